#pragma once

// How built-ins read their argument lists from the byte code:
//   ( arg , arg , ... )       a missing ( or ) is syntax error 12, a missing , 18
// Three argument forms recur:
//   text    a string constant or a field reference gives its token text (a
//           field's value); anything else is an expression whose value
//           refers to a text
//   number  an expression; where said, a string constant or field reference
//           gives the decimal value of its text
//   field   must be a field reference (syntax error 21)

#include "Interpreter.h"
#include "TextFunctions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// Syntax errors the built-ins raise.
namespace KZi_SE {
constexpr int32_t Syntax = 0;
constexpr int32_t NotAVariable = 4;
constexpr int32_t Parameter = 5;
constexpr int32_t Semicolon = 6;
constexpr int32_t Parentheses = 12;
constexpr int32_t ClosingQuote = 14;
constexpr int32_t Comma = 18;
constexpr int32_t OutOfMemory = 20;
constexpr int32_t FieldRequired = 21;
constexpr int32_t TableNotFound = 22;
constexpr int32_t NoUserFunction = 23;
constexpr int32_t Overrun = 24;
} // namespace KZi_SE

struct KZi_ListToken;

// The next token of a compiled call's list, taken as the token reader takes
// a token; null when the token reader must read it (KZi_GetToken). The
// current token (KZi_CurrentToken) is not set from a list token.
const KZi_ListToken* KZi_ArgListed();
// The text the token reader gives a list token: a field reference's value
// (read now, valid until the next field is read), else its text.
std::string_view KZi_ListedText(const KZi_ListToken& t);

void KZi_ArgOpen();   // (
void KZi_ArgComma();  // ,
void KZi_ArgClose();  // )
// An optional further argument: consumes a ',' and answers true, or leaves
// the next token unread and answers false.
bool KZi_ArgFollows();

struct KZi_TextArg {
    enum class Kind { Constant, Field, Expression } kind = Kind::Expression;
    std::string text;      // cut to the limit the caller gave
    int32_t localNum = 0;  // a field reference's signed local number
    int32_t value = 0;     // an expression's value
};
// A text argument, cut to `limit` characters.
KZi_TextArg KZi_ArgText(std::size_t limit = 79);

// A number argument; with `textsAsDecimal` a string constant or field
// reference gives the decimal value of its text.
int32_t KZi_ArgNumber(bool textsAsDecimal);
// A number where a string constant is syntax error 5 (flag and message numbers).
int32_t KZi_ArgNumberNoString();
// A field argument: the field reference's signed local number.
int32_t KZi_ArgField();

// The list of codes that the string constant just read as a text argument
// holds (`text`: that argument's text), read once and kept in the decoded
// form of the logic; null when the logic runs without one.
const KZi_CodeList* KZi_ConstantCodeList(std::string_view text);

// A built-in's text result: a new temporary text under the current block.
int32_t KZi_TemporaryResult(std::string_view text);

} // namespace ketrel
