#pragma once

// The edit-language compiler: readable edit logic in, the engine's byte code
// out (the layout is drawn in editsengine/ByteCode.h).
//
// The language is small and C-like:
//
//     char site[5];                      // char and int variables, arrays, char *
//     int age;
//     if (empty(#S"PSite")) return pass; // fields by their S name, or #390
//     strcpy(site, #S"PSite");
//     age = val(#S"AgeDx");
//     while (age > 0) { age = age - 10; }
//     for (age = 0; age < 3; age = age + 1) ;
//     do { age = age + 1; } while (age < 5);
//     return check(age, 120);            // user functions follow the main code
//
//     function check(int value, int most) { if (value > most) return fail; return pass; }
//
// Rendered logic (the text KZ_GetEditLogic gives back) compiles to the same
// bytes, so `mod`, #S"name", funccall_A(...) and funcdecl_A(...) are
// understood as well.
//
// The compiler guards against the places where the engine departs from C,
// refusing rather than compiling something that would run differently from
// how it reads: chained comparisons (a < b < c), && mixed with || without
// parentheses (the engine gives them equal binding), two unary operators in a
// row, a for loop without a condition (the engine runs its body never), and
// strings or fields anywhere but as a whole built-in argument, and variables
// that are never declared (unless the edit opens a table, whose columns
// become variables as it runs). A while or do
// loop that is the sole statement of an if, else or loop body is compiled
// inside braces: the engine runs such a loop's later passes as statements of
// the enclosing block, which would end the inner loop early.
//
// Each source line starts a new line of the byte code, so the line numbers
// of syntax errors and of the debugger are those of the source.

#include "CompileError.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::editc {

// Resolves the S name of a field (#S"name") to its LocalNum; nullopt when
// the dictionary has no such name. A resolver that knows local numbers can
// also vouch for #number references through `knowsLocal`.
struct FieldDictionary {
    std::function<std::optional<long>(std::string_view sName)> localOf;
    std::function<bool(long localNum)> knowsLocal;  // empty: any number is accepted
};

struct CompiledEdit {
    std::string byteCode;     // without the closing NUL
    std::vector<long> fields; // LocalNums referred to, in order of first use
};

// Compiles one edit's logic. Throws CompileError naming line, column and
// what is wrong.
CompiledEdit compileEditLogic(std::string_view source, const FieldDictionary& dictionary = {});

// Limits of the byte code that the compiler enforces.
inline constexpr int kMaxUserFunctions = 27;
inline constexpr int kMaxArguments = 16;
inline constexpr int kMaxNameLength = 19;
inline constexpr int kMaxOperandLength = 99;
inline constexpr int kMaxSkipDistance = 9999;
inline constexpr int kMaxLookupTableName = 39;

} // namespace quarnel::editc
