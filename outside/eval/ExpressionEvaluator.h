#pragma once

#include "Variant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarnel::outside {

// Evaluates one expression of the match configuration, in the syntax of the
// script language the configuration was written for:
//
//   expression := comparison
//   comparison := concat { ("=" | "<>" | "<" | ">" | "<=" | ">=") concat }
//   concat     := sum { "&" sum }
//   sum        := product { ("+" | "-") product }
//   product    := unary { ("*" | "/" | "\" | "Mod") unary }
//   unary      := ["-" | "+"] primary
//   primary    := number | "text" ("" inside for a quote) | Null | True | False
//               | name "(" [expression {"," expression}] ")" | "(" expression ")"
//
// name is a built-in text or conversion function (Left, Right, Mid, Len,
// UCase, LCase, Trim, LTrim, RTrim, InStr, Replace, Space, CStr, CInt, CLng,
// CDbl, IsNull) or a member of an object the host added, written with or
// without the object's name (Functions.Soundex or Soundex). Nothing else runs:
// an unknown name, a syntax error or a failing function raises ComError
// (1002 syntax, 13 unknown name or type mismatch, 5 bad argument, 94 Null),
// with source "Expression". Null follows the script rules: & treats it as
// empty text, arithmetic and the text functions give Null.
class ExpressionEvaluator {
public:
    using Function = std::function<Variant(const std::vector<Variant>&)>;

    // Adds an object's members; their names are also usable without the
    // object's name. Names compare without regard to case.
    void addObject(const std::string& objectName, const std::map<std::string, Function>& members);
    Variant eval(const std::string& expression) const;

    static constexpr size_t kMaxLength = 4096;
    static constexpr int kMaxDepth = 64;

private:
    std::map<std::string, std::map<std::string, Function>> objects_;   // upper-case names
    std::map<std::string, Function> globals_;
};

} // namespace quarnel::outside
