#pragma once

#include "ComError.h"
#include "PlatformApi.h"
#include "Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The VB run-time behaviour the system's code relies on, in one place:
// run-time error numbers, text trimming and searching, number parsing and
// conversion with banker's rounding.
namespace quarnel::vb {

// VB run-time error numbers.
enum : int32_t {
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrSubscript = 9,
    ErrDivisionByZero = 11,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrInvalidNull = 94,
};

// The standard description of a VB run-time error ("Overflow", ...).
QUARNEL_PLATFORM_API std::string errorDescription(int32_t number);
// A ComError carrying a VB run-time error; the source is left empty unless given.
QUARNEL_PLATFORM_API ComError error(int32_t number, std::string source = {});
[[noreturn]] QUARNEL_PLATFORM_API void raise(int32_t number, std::string source = {});

// Trim, LTrim, RTrim remove blanks (code 32) only, as VB does.
QUARNEL_PLATFORM_API std::string Trim(std::string_view s);
QUARNEL_PLATFORM_API std::string LTrim(std::string_view s);
QUARNEL_PLATFORM_API std::string RTrim(std::string_view s);
QUARNEL_PLATFORM_API Variant TrimVariant(const Variant& v);   // Null stays Null

// Upper/lower case over Latin-1 letters.
QUARNEL_PLATFORM_API std::string UCase(std::string_view s);
QUARNEL_PLATFORM_API std::string LCase(std::string_view s);
// Case-blind (Latin-1) equality.
QUARNEL_PLATFORM_API bool equalsNoCase(std::string_view a, std::string_view b);

// Comparison modes of InStr and Replace.
enum Compare : int16_t { BinaryCompare = 0, TextCompare = 1 };

// 1-based position of `find` in `s` at or after `start`, 0 when absent.
// start < 1 fails with 5. An empty `find` gives `start` (when within s+1).
QUARNEL_PLATFORM_API int32_t InStr(int32_t start, std::string_view s, std::string_view find,
                                   Compare mode = BinaryCompare);
// Mid$(s, start[, length]): start < 1 or length < 0 fails with 5.
QUARNEL_PLATFORM_API std::string Mid(std::string_view s, int32_t start, int32_t length = -1);
QUARNEL_PLATFORM_API std::string Left(std::string_view s, int32_t length);
QUARNEL_PLATFORM_API std::string Right(std::string_view s, int32_t length);

// Val: the number at the start of the text, blanks, tabs and line feeds
// skipped anywhere; "&H" and "&O" prefixes; 0 when there is none.
QUARNEL_PLATFORM_API double Val(std::string_view s);
// IsNumeric: Empty and numbers are numeric, Null is not, a text when it
// parses as a whole number (blanks around allowed).
QUARNEL_PLATFORM_API bool IsNumeric(const Variant& v);
// Strict parse of a whole text as a number (the rule of CDbl and IsNumeric).
QUARNEL_PLATFORM_API std::optional<double> parseNumber(std::string_view s);

// Round half to even, as CInt/CLng/Round do.
QUARNEL_PLATFORM_API double roundHalfEven(double d);

QUARNEL_PLATFORM_API int16_t CInt(const Variant& v);
QUARNEL_PLATFORM_API int32_t CLng(const Variant& v);
QUARNEL_PLATFORM_API double CDbl(const Variant& v);
QUARNEL_PLATFORM_API bool CBool(const Variant& v);
QUARNEL_PLATFORM_API std::string CStr(const Variant& v);

// CStr of a double: at most 15 significant digits, no trailing zeros,
// exponent form "1E+20" for large and small magnitudes.
QUARNEL_PLATFORM_API std::string formatDouble(double d);

} // namespace quarnel::vb
