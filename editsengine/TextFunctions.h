#pragma once

// The text work behind the edit language's text and list built-ins, kept
// apart from the argument reading so that it can be tested on plain texts.
// Character classes are ASCII only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ketrel {

// Working texts of the built-ins hold 79 characters and a terminator.
inline constexpr std::size_t KZi_WorkTextLength = 79;

// Decimal value of a text as the engine reads numbers: leading white space,
// an optional sign, then the digits up to the first other character; at most
// `maxChars` characters are looked at. Values beyond 32 bits saturate.
int32_t KZi_DecimalValue(std::string_view text, std::size_t maxChars = 19);

// `s` cut to at most `n` characters.
inline std::string_view KZi_Cut(std::string_view s, std::size_t n = KZi_WorkTextLength)
{
    return {s.data(), s.size() < n ? s.size() : n};
}

// Position of the first occurrence of `needle` in `haystack` whose offset is a
// multiple of `step`, counted in steps (offset / step + 1); 0 when there is
// none. A step below 1 counts as 1.
int32_t KZi_SteppedFind(std::string_view needle, std::string_view haystack, int32_t step);

// -1, 0 or 1 as the first `count` characters of a and b compare (unsigned
// codes, the end of a text comparing below any character). A negative count
// compares the whole texts.
int32_t KZi_CompareTexts(std::string_view a, std::string_view b, int32_t count);

// Mode 0 drops trailing blanks, carriage returns and line feeds; mode 1
// leading blanks and tabs; mode 2 both; any other mode nothing.
std::string_view KZi_TrimText(std::string_view text, int32_t mode);

// Blanks, carriage returns and line feeds cut from the end.
std::string_view KZi_TrimEnd(std::string_view text);

// True when `value` is one of the comma-separated items of `list`: an item
// lo-hi is a numeric range (hi 0 = no upper bound) that a value beginning
// with a digit falls into; any other item must equal the value. Blanks around
// the value and the items do not count.
bool KZi_ListHolds(std::string_view value, std::string_view list);

// A list of inlist read once into its items, for a list that is a constant
// of the logic: holds() answers what KZi_ListHolds answers for the text it
// was read from.
class KZi_CodeList {
public:
    explicit KZi_CodeList(std::string_view list);
    bool holds(std::string_view value) const;

private:
    bool search(std::string_view value) const;

    std::vector<std::pair<int32_t, int32_t>> ranges_;
    std::vector<std::string> codes_;
    // The answers for values of one character, by the character (-1: none
    // yet): a loop over a text's characters asks the same list of each.
    mutable int8_t oneCharacter_[256];
};

// Formats one integer by a format text holding exactly one %d or %i
// conversion (flags - + blank 0, width, precision, length letters h l).
// "%%" stands for a percent sign. Any other conversion, none, or more than
// one is refused (false), so format text from a metafile can never make
// the engine read or write memory it does not own. The result is cut to
// `limit` characters.
bool KZi_FormatInteger(std::string_view format, int32_t value, std::string& out,
                       std::size_t limit = KZi_WorkTextLength);

} // namespace ketrel
