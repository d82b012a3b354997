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
//
// A built-in's body is written once, as a template over its argument
// reader, and made twice: with KZi_TokenArgs, which reads the list token by
// token through the token reader (the interpreter's calls), and with
// KZi_CompiledArgs (CompiledArgs.h), which takes each argument as the
// compiled call worked it out when the logic was compiled (compiled logic's
// calls). Both readers have the members below; a body does nothing but its
// own work between them, so that either reader reads, charges and fails
// exactly alike.

#include "Interpreter.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ketrel {

struct KZi_TableMemo;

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

// The longest text an argument keeps: string constants hold at most 99
// characters, field values as tokens 79, and every other text is cut to
// the limit its built-in gives (99 at most, inlist's whole value of a
// constant or field aside, which is one of those).
inline constexpr std::size_t KZi_ArgTextLength = 99;

// A text argument's characters, held in the argument itself.
class KZi_ArgString {
public:
    KZi_ArgString() = default;
    KZi_ArgString(const KZi_ArgString& o) : length_(o.length_) { move(data_, o.data_, length_); }
    KZi_ArgString& operator=(const KZi_ArgString& o)
    {
        length_ = o.length_;
        move(data_, o.data_, length_);
        return *this;
    }
    KZi_ArgString& operator=(std::string_view text)
    {
        length_ = std::min(text.size(), KZi_ArgTextLength);
        move(data_, text.data(), length_);
        return *this;
    }
    operator std::string_view() const { return {data_, length_}; }
    std::string_view view() const { return {data_, length_}; }
    const char* data() const { return data_; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char front() const { return data_[0]; }
    char back() const { return data_[length_ - 1]; }

private:
    // memmove of n bytes. Most argument texts are short: up to 32 bytes they
    // are moved in line, every byte read before any is written (so the two
    // may overlap), in at most two loads and two stores.
    static void move(char* to, const char* from, std::size_t n)
    {
        if (n > 32) [[unlikely]] {
            std::memmove(to, from, n);
            return;
        }
        const auto pair = [&]<class Word>(Word) {
            Word a, b;
            __builtin_memcpy(&a, from, sizeof a);
            __builtin_memcpy(&b, from + n - sizeof b, sizeof b);
            __builtin_memcpy(to, &a, sizeof a);
            __builtin_memcpy(to + n - sizeof b, &b, sizeof b);
        };
        struct Sixteen {
            char bytes[16];
        };
        if (n >= 16)
            pair(Sixteen{});
        else if (n >= 8)
            pair(uint64_t{});
        else if (n >= 4)
            pair(uint32_t{});
        else if (n >= 2)
            pair(uint16_t{});
        else if (n == 1)
            to[0] = from[0];
    }

    char data_[KZi_ArgTextLength];
    std::size_t length_ = 0;
};

struct KZi_TextArg {
    enum class Kind { Constant, Field, Expression } kind = Kind::Expression;
    KZi_ArgString text;    // cut to the limit the caller gave
    int32_t localNum = 0;  // a field reference's signed local number
    int32_t value = 0;     // an expression's value
};

// Where strcpy, strcat and fmtstr write. A declared char array also brings
// its declared size, which the copy must respect (syntax error 24); any other
// destination is only bounded by its storage.
struct KZi_Destination {
    int32_t value = 0;
    KZi_TextRef ref;
    char arrayName[sizeof KZi_Variable::name] = {};  // the declared array's name (NUL-terminated)
    int32_t arraySize = -1;  // -1: not a declared array

    std::size_t length() const { return strnlen(ref.data, static_cast<std::size_t>(ref.capacity)); }
};

// The answer of a match whose pattern is a constant, kept with its compiled
// call with the value it was given: the matcher answers alike for alike texts.
struct KZi_MatchMemo {
    KZi_ArgString value;
    int32_t answer = -1;  // -1: none yet
    // The answers for values of one character, by the character (-1: none
    // yet): a loop over a text's characters matches each against the same
    // pattern.
    int8_t oneCharacter[256];

    KZi_MatchMemo() { std::memset(oneCharacter, -1, sizeof oneCharacter); }
    // The answer kept for `text` (-1: none).
    int32_t answerFor(std::string_view text) const;
    void keep(std::string_view text, int32_t answerGiven);
};

// The argument reader of the interpreter: every argument read token by
// token from the current position.
class KZi_TokenArgs {
public:
    void open();   // (
    void comma();  // ,
    void close();  // )
    // An optional further argument: consumes a ',' and answers true, or
    // leaves the next token unread and answers false.
    bool follows();
    // A text argument, cut to `limit` characters (KZi_ArgTextLength at most).
    KZi_TextArg text(std::size_t limit = KZi_WorkTextLength);
    // A number argument; with `textsAsDecimal` a string constant or field
    // reference gives the decimal value of its text.
    int32_t number(bool textsAsDecimal);
    // A number where a string constant is syntax error 5 (flag and message numbers).
    int32_t numberNoString();
    // A field argument: the field reference's signed local number.
    int32_t field();
    // The destination of strcpy, strcat and fmtstr (`detail` names it in the
    // error of a string constant).
    KZi_Destination destination(std::string_view detail);
    // The table name of lookup, rlookup and ilookup: a string constant
    // (syntax error 14) of fewer than 40 characters (syntax error 5),
    // upper-cased.
    std::string_view lookupTarget();
    // A date argument of the date built-ins; with `variablesAsText` a
    // variable is read as the digits of the text it refers to.
    int32_t date(bool variablesAsText);
    // putfield's layout: a string constant or field reference names a bound
    // layout (its id, 0 when none is bound by that name); any other form is
    // its id.
    int32_t layout();
    // Whether the list closes here: a ')' is consumed (true), anything else
    // left unread (false).
    bool closes();
    // An argument of usr1..usr10: a string constant or field reference is
    // copied (80 characters) into a temporary text whose reference is the
    // value; anything else is an expression.
    int32_t usrArgument();
    // puts and print: the statement's ';' must follow the list; it is left
    // for the statement.
    void statementEnd();
    // The list of codes the string constant just read as `list` holds, read
    // once and kept in the decoded form of the logic; null when there is none.
    const KZi_CodeList* codeList(const KZi_TextArg& list);
    // The memory of a match whose pattern is a constant: none while the
    // interpreter reads.
    KZi_MatchMemo* matchMemo(const KZi_TextArg&) { return nullptr; }
    // Where a look-up found its table last time: not kept while the
    // interpreter reads.
    KZi_TableMemo* tableMemo() { return nullptr; }

private:
    char target_[40] = {};  // lookupTarget's answer (names are shorter)
};

// What both readers share. A destination that is a field reference: the
// field's value in the engine's field-value work text (the record itself is
// only written by putfield). A destination that is an expression: its value
// must refer to a text (syntax error 4); when `arrayIndex` is the record of
// the char array the expression started with and the value is that array's,
// the array's name and declared size bound the copy.
void KZi_FieldDestination(KZi_Destination& d, std::string_view fieldText, std::string_view detail);
void KZi_CheckDestination(KZi_Destination& d, int32_t arrayIndex, std::string_view detail);
// The record of the char array a destination expression starts with (the
// variable token's name), -1 when that variable is none.
int32_t KZi_DestinationArray(const KZi_Variable* found);
// A built-in's text result: a new temporary text under the current block.
int32_t KZi_TemporaryResult(std::string_view text);
// The date a string constant gives: "mm/dd/ccyy" reads as that date,
// anything else by its decimal value.
int32_t KZi_DateOfConstant(std::string_view text);
// The date an expression argument gives (see KZi_TokenArgs::date).
int32_t KZi_DateOfValue(int32_t value, bool variableAsText);

} // namespace ketrel
