#pragma once

// What the compiler knows of the engine's 70 built-in functions: the index
// compiled logic calls each by, and the arguments each reads, so that a
// wrong argument list is refused when the edit is compiled rather than
// ending a run with a syntax error.

#include <string_view>

namespace quarnel::editc {

// Argument kinds, one letter each:
//   T  text: a string constant, a field reference, or an expression referring to a text
//   D  number, where a string constant or field reference gives the decimal value of its text
//   N  number: an expression only
//   F  a field reference only
//   S  a string constant only (the table name of a look-up)
//   W  a destination: a char array (any expression) or a field reference, never a string constant
struct BuiltinSignature {
    const char* name;
    int index;              // the byte after 'M' is 'A' + index
    const char* required;   // kinds of the arguments that must be given
    const char* optional;   // kinds of the arguments that may follow, in order
    bool repeatsLast;       // the last required kind may repeat (flag and message numbers)
    const char* refusal;    // non-null: the built-in has no use in an edit; the reason
};

inline constexpr int kBuiltinCount = 70;

// The signature of the built-in `name` (exact, lower case), or null.
const BuiltinSignature* findBuiltin(std::string_view name);
// The signature at `index` (0..69), or null.
const BuiltinSignature* builtinAt(int index);

} // namespace quarnel::editc
