#pragma once

// Edit logic written by hand for the tests of the built-ins and messages,
// and a metafile to run it on.
//
// The byte code is spelled with small helpers so that a test reads close to
// the logic it stands for:
//     ret(call("at", {str("BB"), str("AABBCC")}))      return at("BB", "AABBCC");

#include "MetafileFixture.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ketrel::test {

std::string str(const std::string& text);       // "text"
std::string num(int32_t value);                 // 42 (a negative value as unary minus)
std::string var(const std::string& name);       // a variable
std::string field(int32_t localNum);            // #localNum
std::string call(const std::string& builtin, std::initializer_list<std::string> args);
std::string ret(const std::string& expression); // return expression;
std::string stmt(const std::string& expression);// expression;
std::string charArray(const std::string& name, int32_t size);  // char name[size];
std::string intVar(const std::string& name);    // int name;
std::string assign(const std::string& name, const std::string& expression);  // name = expression;

// Main code without user functions, ready for the interpreter.
std::string logic(const std::string& mainCode);

// The standard fixture with our own message texts (numbers 1, 5 and 6, see
// the .cpp), a second layout LAYOUT2 (id 8: SITE 400 "C" at 1 length 4,
// DXDATE 390 "D6" at 5 length 10), and two binary tables: BITS.BIN (1-bit
// elements 1000 0000 0000 0001) and WORDS.BIN (signed 16-bit elements -2, 300).
MetafileFixture logicMetafile();

} // namespace ketrel::test
