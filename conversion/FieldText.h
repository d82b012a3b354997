#pragma once

// Small tests on fixed-width character fields (no terminator) shared by every
// rule of the converter.

#include <cstring>

namespace morvet {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the first `count` characters are all decimal digits.
inline bool all_digits(const char* text, int count)
{
    for (int i = 0; i < count; ++i)
        if (!is_digit(text[i]))
            return false;
    return true;
}

// The number the first `count` (1 to 4) digits form; -1 when a character is
// not a digit or the count is out of range.
inline int digits_value(const char* text, int count)
{
    if (count < 1 || count > 4 || !all_digits(text, count))
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// True when the text is absent or empty or its first `count` characters are blanks.
inline bool is_blank_field(const char* text, int count)
{
    if (text == nullptr || *text == '\0')
        return true;
    for (int i = 0; i < count; ++i)
        if (text[i] != ' ')
            return false;
    return true;
}

// The two-character code read as 10 * (first - '0') + (second - '0'), digits or not.
inline int two_char_number(const char* code) { return 10 * (code[0] - '0') + (code[1] - '0'); }

// memcmp's order on `n` characters (as unsigned bytes). The codes compared
// are a few characters long, for which a loop the compiler sees through is
// several times cheaper than a call.
inline int compare_text(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Text comparison of `n` characters: the field lies within [low, high].
inline bool text_between(const char* field, const char* low, const char* high, int n)
{
    return compare_text(field, low, n) >= 0 && compare_text(field, high, n) <= 0;
}

inline bool text_equals(const char* field, const char* text, int n) { return compare_text(field, text, n) == 0; }

// The character is one of `chars` (a NUL is never a member).
inline bool one_of(char c, const char* chars) { return c != '\0' && std::strchr(chars, c) != nullptr; }

// Membership in a set of codes written as text, e.g. "0-7" or "1-2-3-4-5":
// some rules test a code as a substring of that written form, so a hyphen
// belongs to every such set.
inline bool in_written_set(char c, const char* written) { return one_of(c, written); }

// Writes n characters; the source may be the destination itself.
inline void put(char* out, const char* text, int n) { std::memmove(out, text, n); }

} // namespace morvet
