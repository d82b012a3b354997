#pragma once

// The compiled logic of one edit, as the metafile stores it.
//
//   byte 0        '@' + N            N user functions ('@' = none; NUL = no logic)
//   bytes 1..5N   ddddd ddddd ...    offset (from byte 0) of the '(' of function i
//   then          main code          tokens, up to the first NUL or 'n'
//   then          n A ( params ) { body }   n B ( ... ) { ... }   ...   NUL
//
// Every token starts with one byte that names it; some carry operands:
//
//   F dddd ( cond ) stmt  [A dddd stmt]        if / else
//        |          '--D1-->|   '--D2-->|      D1 counts from the byte after ')',
//                                              D2 from the byte after else's digits
//   B dddd ( cond ) stmt                       while: D counts from the token
//                  '--D-->|                    after the condition
//   C dddd ( init ; cond ; step ) stmt         for: D counts from after ')'
//   L dddd stmt B dddd ( cond )                do ... while (L's digits unused)
//   U nn ddd..      number      N nn name..     variable
//   " nn text..     string      ' c             character
//   # [-] ddd       field by its local number
//   M c             built-in number c - 'A'     m c   call of user function c - 'A'
//   n c             definition of user function c - 'A' (ends the main code)
//   D return  H char  I int   O dt_today  P dt_unknown  Q fail  R pass
//   S dt_max  T dt_exact   E ==  G >=  J !=  K <=   & &&   | ||   % mod
//   ! + - * / < > = , ; ( ) [ ] { } . :   themselves
//
// A newline byte (0x0A) may precede any token and starts a new source line;
// lines are counted from the start of the main code, the first being line 1.
// Skip distances, lengths and offsets are decimal digits. None of them is
// trusted: the reader checks every operand against the end of the logic.

#include <cstdint>

namespace ketrel {

// Token classes as KZi_GetToken reports them.
enum class KZi_TokenClass : int32_t {
    None = 0,
    Operator,
    String,
    Field,
    Character,
    Punctuation,
    BlockKeyword,
    Keyword,
    Function,
    Variable,
    Constant,
    Number,
    Block,
};

// Token bytes (and, for most tokens, the token value too).
namespace KZi_Byte {
constexpr char Not = '!';
constexpr char String = '"';
constexpr char Field = '#';
constexpr char Mod = '%';
constexpr char And = '&';
constexpr char Character = '\'';
constexpr char Open = '(';
constexpr char Close = ')';
constexpr char Times = '*';
constexpr char Plus = '+';
constexpr char Comma = ',';
constexpr char Minus = '-';
constexpr char Divide = '/';
constexpr char Semicolon = ';';
constexpr char Less = '<';
constexpr char Assign = '=';
constexpr char Greater = '>';
constexpr char Else = 'A';
constexpr char While = 'B';
constexpr char For = 'C';
constexpr char Return = 'D';
constexpr char Equal = 'E';
constexpr char If = 'F';
constexpr char GreaterEqual = 'G';
constexpr char Char = 'H';
constexpr char Int = 'I';
constexpr char NotEqual = 'J';
constexpr char LessEqual = 'K';
constexpr char Do = 'L';
constexpr char LibFunction = 'M';
constexpr char Variable = 'N';
constexpr char Today = 'O';
constexpr char Unknown = 'P';
constexpr char Fail = 'Q';
constexpr char Pass = 'R';
constexpr char Max = 'S';
constexpr char Exact = 'T';
constexpr char Number = 'U';
constexpr char IndexOpen = '[';
constexpr char IndexClose = ']';
constexpr char CallFunction = 'm';
constexpr char DefineFunction = 'n';
constexpr char BlockOpen = '{';
constexpr char Or = '|';
constexpr char BlockClose = '}';
constexpr char Newline = '\n';
constexpr char FunctionCountBase = '@';
constexpr char IndexBase = 'A';
} // namespace KZi_Byte

// The token value of the end of the logic (a NUL, or an 'n' met while reading).
inline constexpr int32_t KZi_TokenEnd = 0x7E;
// The token value of a string constant.
inline constexpr int32_t KZi_TokenString = 11;

// One row of the token table.
struct KZi_TokenRow {
    const char* text;  // as rendered
    int32_t value;
    KZi_TokenClass tokenClass;
    char byte;
};

inline constexpr int KZi_TokenRows = 47;
extern const KZi_TokenRow KZi_TokenTable[KZi_TokenRows];

// The row of a token byte, or null for a byte that is no token.
const KZi_TokenRow* KZi_TokenRowOf(char byte);

// Widths of operands.
inline constexpr int KZi_SkipDigits = 4;        // skip distance of a block keyword
inline constexpr int KZi_LengthDigits = 2;      // length of a number, name or string
inline constexpr int KZi_OffsetDigits = 5;      // user-function offset
inline constexpr int KZi_MaxUserFunctions = 27;
inline constexpr int KZi_MaxCallDepth = 16;     // nested user-function calls
inline constexpr int KZi_MaxArguments = 16;

} // namespace ketrel
