/*
 * Reproduces the VB string, number and conversion functions on 8-bit text. Positions count from 1,
 * case is folded byte by byte as Latin-1, and wrong arguments are raised as numbered errors
 * through raise(). Two scanners, readRadix and readDecimal, do the number reading for both Val,
 * which takes what it can from the front, and parseNumber, which wants the whole text. Variant's
 * own conversions rest on parseNumber, roundHalfEven and formatDouble.
 */
#include "VbHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quarnel::vb {

std::string errorDescription(int32_t number)
{
    switch (number) {
    case ErrInvalidCall: return "Invalid procedure call or argument";
    case ErrOverflow: return "Overflow";
    case 7: return "Out of memory";
    case ErrSubscript: return "Subscript out of range";
    case ErrDivisionByZero: return "Division by zero";
    case ErrTypeMismatch: return "Type mismatch";
    case ErrFileNotFound: return "File not found";
    case ErrInvalidNull: return "Invalid use of Null";
    default: return "Application-defined or object-defined error";
    }
}

ComError error(int32_t number, std::string source)
{
    return ComError(number, std::move(source), errorDescription(number));
}

// Does not return; callers rely on that and put no return after it.
void raise(int32_t number, std::string source) { throw error(number, std::move(source)); }

// Strips spaces only; tabs and line breaks stay, here and in RTrim and Trim.
std::string LTrim(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s)
{
    size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string Trim(std::string_view s) { return RTrim(LTrim(s)); }

Variant TrimVariant(const Variant& v)
{
    // Null passes through as Null, where toText() would raise an error. Other types come back as
    // Text.
    if (v.isNull())
        return v;
    return Variant(Trim(v.toText()));
}

// In Latin-1 the small accented letters lie 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7
// is the division sign and not a letter, and 0xFF has no capital in this set, so both stay. The
// result does not depend on the locale.
static unsigned char upper1(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 0x20);
    return c;
}

// The mirror of upper1, leaving out the multiplication sign 0xD7.
static unsigned char lower1(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

std::string UCase(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(upper1(static_cast<unsigned char>(c)));
    return r;
}

std::string LCase(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(lower1(static_cast<unsigned char>(c)));
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper1(static_cast<unsigned char>(a[i])) != upper1(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Returns a position counted from 1, or 0 when nothing is found: looking for "b" in "abcabc" from
// 3 gives 5. A start one past the end is still allowed, so an empty search text is found there.
int32_t InStr(int32_t start, std::string_view s, std::string_view find, Compare mode)
{
    if (start < 1)
        raise(ErrInvalidCall);
    if (static_cast<size_t>(start) > s.size() + 1)
        return 0;
    if (find.empty())
        return start;
    for (size_t i = static_cast<size_t>(start - 1); i + find.size() <= s.size(); ++i) {
        bool hit = mode == BinaryCompare ? s.compare(i, find.size(), find) == 0
                                         : equalsNoCase(s.substr(i, find.size()), find);
        if (hit)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

std::string Mid(std::string_view s, int32_t start, int32_t length)
{
    // A length of -1 stands for the rest of the text. Mid("abcdef", 3, 2) gives "cd".
    if (start < 1 || length < -1)
        raise(ErrInvalidCall);
    // substr would throw for a position beyond the end; VB gives the empty text.
    if (static_cast<size_t>(start) > s.size())
        return {};
    return std::string(s.substr(static_cast<size_t>(start - 1), length < 0 ? std::string_view::npos : static_cast<size_t>(length)));
}

std::string Left(std::string_view s, int32_t length)
{
    if (length < 0)
        raise(ErrInvalidCall);
    return std::string(s.substr(0, static_cast<size_t>(length)));
}

std::string Right(std::string_view s, int32_t length)
{
    if (length < 0)
        raise(ErrInvalidCall);
    // Limited to the text's size, as the subtraction below would wrap round otherwise.
    size_t n = std::min(s.size(), static_cast<size_t>(length));
    return std::string(s.substr(s.size() - n));
}

// Reads "&H..." or "&O..." at s[i]; the value is a 32-bit pattern as VB reads it.
static bool readRadix(std::string_view s, size_t& i, double& out, bool skipBlanks)
{
    // The position i moves only on success, so a caller can try readDecimal from the same place.
    if (i + 1 >= s.size() || s[i] != '&')
        return false;
    char k = static_cast<char>(upper1(static_cast<unsigned char>(s[i + 1])));
    int base = k == 'H' ? 16 : k == 'O' ? 8 : 0;
    if (!base)
        return false;
    size_t j = i + 2;
    uint64_t v = 0;
    int digits = 0;
    for (; j < s.size(); ++j) {
        char c = s[j];
        if (skipBlanks && (c == ' ' || c == '\t' || c == '\n'))
            continue;
        int d = (c >= '0' && c <= '9') ? c - '0'
              : (base == 16 && upper1(static_cast<unsigned char>(c)) >= 'A' && upper1(static_cast<unsigned char>(c)) <= 'F')
                  ? upper1(static_cast<unsigned char>(c)) - 'A' + 10
                  : 99;
        if (d >= base)
            break;
        // Eleven octal digits are enough for 32 bits, and eleven hexadecimal ones still fit into
        // v, so the sum cannot overflow before the range check. Leading zeros count as digits.
        if (++digits > 11)
            return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    if (digits == 0 || v > 0xFFFFFFFFull)
        return false;
    // Four or fewer hex digits are a 16-bit pattern, more a 32-bit one.
    if (base == 16 && digits <= 4 && v > 0x7FFF)
        out = static_cast<double>(static_cast<int16_t>(v));
    else
        out = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    i = j;
    return true;
}

// Reads a decimal number (sign, digits, point, exponent E or D) at s[i].
static bool readDecimal(std::string_view s, size_t& i, double& out, bool skipBlanks)
{
    // Collects the number without its blanks for strtod. Like readRadix, it moves i only when it
    // succeeds.
    std::string buf;
    size_t j = i;
    auto skip = [&] {
        while (skipBlanks && j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n'))
            ++j;
    };
    skip();
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        buf += s[j++];
    int mant = 0;
    for (bool point = false;; ) {
        skip();
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            buf += s[j++];
            ++mant;
        } else if (!point && j < s.size() && s[j] == '.') {
            buf += s[j++];
            point = true;
        } else {
            break;
        }
    }
    // A sign or a point alone is not a number; ".5" and "5." are.
    if (mant == 0)
        return false;
    size_t beforeExp = j;
    skip();
    if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
        // VB also writes exponents with D, which strtod does not know, so 1.5D3 is passed on as
        // 1.5e3.
        std::string e = "e";
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            e += s[k++];
        int ed = 0;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
            e += s[k++];
            ++ed;
        }
        if (ed) {
            buf += e;
            j = k;
        } else {
            // An E without digits is not part of the number: the position goes back to before it
            // and the blanks ahead of it. Val then reads "12E" as 12, and parseNumber refuses it
            // for the letter left over.
            j = beforeExp;
        }
    } else {
        j = beforeExp;
    }
    out = std::strtod(buf.c_str(), nullptr);
    i = j;
    return true;
}

// Blanks between digits are skipped, so "1 2 3" gives 123, and reading ends at the first character
// that does not fit: "12abc" gives 12. Text that starts with no number gives 0, not an error.
double Val(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n'))
        ++i;
    double d = 0;
    if (readRadix(s, i, d, true) || readDecimal(s, i, d, true))
        return d;
    return 0;
}

// Spaces and tabs are allowed only around the number; "1 2" and "12abc" give no value.
std::optional<double> parseNumber(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    std::string_view t = s.substr(b, e - b);
    if (t.empty())
        return std::nullopt;
    size_t i = 0;
    double d = 0;
    if (!readRadix(t, i, d, false)) {
        i = 0;
        if (!readDecimal(t, i, d, false))
            return std::nullopt;
    }
    // A number too large for a double, such as 1E400, comes out of strtod as infinity and is
    // refused too.
    if (i != t.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

bool IsNumeric(const Variant& v)
{
    switch (v.type()) {
    case VarType::Null: return false;
    case VarType::Text: return parseNumber(v.toText()).has_value();
    // Empty and Boolean count as numeric, as in VB.
    default: return true;
    }
}

double roundHalfEven(double d) { return std::nearbyint(d); }   // the default rounding mode is to even

int16_t CInt(const Variant& v) { return v.toInt16(); }
int32_t CLng(const Variant& v) { return v.toInt32(); }
double CDbl(const Variant& v) { return v.toDouble(); }
bool CBool(const Variant& v) { return v.toBool(); }
std::string CStr(const Variant& v) { return v.toText(); }

std::string formatDouble(double d)
{
    // Catches negative zero as well, which would print as "-0".
    if (d == 0)
        return "0";
    char buf[40];
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3. From 1E+15
    // upwards the form with an exponent is used.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    size_t ePos = s.find('E');
    // The exponent is split off so that trimming zeros from the right cannot touch the one in
    // "E+20".
    std::string mant = s.substr(0, ePos);
    std::string exp = ePos == std::string::npos ? std::string() : s.substr(ePos);
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0')
            mant.pop_back();
        if (!mant.empty() && mant.back() == '.')
            mant.pop_back();
    }
    return mant + exp;
}

} // namespace quarnel::vb
