/*
 * Reads numbers from text, finds, compares and trims texts, tests values against comma-separated
 * lists and formats one integer. The trimming functions answer with views into the caller's text,
 * so that text must outlive the answer. Both list tests go through anyListItem, which splits the
 * list and reads range ends with KZi_DecimalValue; KZi_ListHolds answers during that walk, while
 * KZi_CodeList keeps the items at construction and answers from them later.
 */
#include "TextFunctions.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ketrel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

int32_t KZi_DecimalValue(std::string_view text, std::size_t maxChars)
{
    const char* p = text.data();
    // The limit counts leading white space and the sign too, not just the digits.
    const std::size_t n = std::min(text.size(), maxChars);
    std::size_t i = 0;
    while (i < n && isSpace(p[i]))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    // The magnitude stops at 2^31. It never falls from digit to digit, so
    // stopping it once after the first 18 digits (which cannot overflow)
    // answers as stopping it at every digit does.
    constexpr int64_t kMost = int64_t(INT32_MAX) + 1;
    uint64_t digits = 0;
    for (const std::size_t fast = std::min(n, i + 18); i < fast; ++i) {
        // Characters below '0' wrap to a large unsigned number, so the single test d > 9 stops at
        // them as well as at those above '9'.
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - unsigned{'0'};
        if (d > 9)
            break;
        digits = digits * 10 + d;
    }
    int64_t magnitude = static_cast<int64_t>(std::min<uint64_t>(digits, kMost));
    // Goes on only when all 18 digits were taken; after an earlier stop the loop ends at once. The
    // product stays far inside 64 bits because magnitude is held at 2^31 or less.
    for (; i < n && isDigit(p[i]); ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (p[i] - '0'), kMost);
    // 2^31 itself is kept only for negative numbers: "-2147483648" comes out exact, while
    // "2147483648" becomes 2147483647.
    const int64_t value = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
    return static_cast<int32_t>(value);
}

int32_t KZi_SteppedFind(std::string_view needle, std::string_view haystack, int32_t step)
{
    if (step < 1)
        step = 1;
    // Overlapping occurrences are tried too, because the search resumes one character on. For "01"
    // in "201501" with step 2, offset 1 is passed over and offset 4 answers 4 / 2 + 1 = 3. An
    // empty needle is found at offset 0 and answers 1.
    for (std::size_t offset = haystack.find(needle); offset != std::string_view::npos;
         offset = haystack.find(needle, offset + 1)) {
        if (offset % static_cast<std::size_t>(step) == 0)
            return static_cast<int32_t>(offset / static_cast<std::size_t>(step) + 1);
    }
    return 0;
}

int32_t KZi_CompareTexts(std::string_view a, std::string_view b, int32_t count)
{
    const std::size_t n = count < 0 ? std::max(a.size(), b.size()) + 1 : static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < n; ++i) {
        // Past its end a text reads as code 0, so "AB" against "ABC" meets 0 against 'C' and
        // answers -1.
        const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

std::string_view KZi_TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::string_view KZi_TrimText(std::string_view text, int32_t mode)
{
    if (mode == 0 || mode == 2)
        text = KZi_TrimEnd(text);
    if (mode == 1 || mode == 2) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
    }
    return text;
}

namespace {

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

// An item lo-hi: a '-' that is not part of "(-" or "-)".
bool isRange(std::string_view item, std::size_t& dash)
{
    dash = item.find('-');
    if (dash == std::string_view::npos)
        return false;
    const bool openBefore = dash > 0 && item[dash - 1] == '(';
    const bool closeAfter = dash + 1 < item.size() && item[dash + 1] == ')';
    return !openBefore && !closeAfter;
}

} // namespace

namespace {

// Calls onRange(lo, hi) for every item lo-hi of the list and onCode(code)
// for every other item, in list order, until one of them answers true.
template <class OnRange, class OnCode>
bool anyListItem(std::string_view list, OnRange&& onRange, OnCode&& onCode)
{
    std::size_t begin = 0;
    // The <= gives the empty item after a last comma its turn, and an empty list one empty item,
    // so a blank value is found in an empty list.
    while (begin <= list.size()) {
        std::size_t end = list.find(',', begin);
        if (end == std::string_view::npos)
            end = list.size();
        const std::string_view item = trimBlanks(list.substr(begin, end - begin));
        std::size_t dash = 0;
        if (isRange(item, dash)) {
            const int32_t lo = KZi_DecimalValue(item.substr(0, dash));
            int32_t hi = KZi_DecimalValue(item.substr(dash + 1));
            // Both "100-" and "100-0" read as 100 and up, since a missing number also reads as 0.
            if (hi == 0)
                hi = INT32_MAX;
            if (onRange(lo, hi))
                return true;
        } else if (onCode(item)) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

} // namespace

bool KZi_ListHolds(std::string_view value, std::string_view list)
{
    value = trimBlanks(value);
    // Ranges are open only to values that begin with a digit. Their leading digits alone count
    // there, so "12X" falls into 10-20, while a code must match as text: "01" is in 1-5 but is not
    // the code "1".
    const bool numeric = !value.empty() && isDigit(value.front());
    const int32_t number = numeric ? KZi_DecimalValue(value) : 0;
    return anyListItem(
        list, [&](int32_t lo, int32_t hi) { return numeric && number >= lo && number <= hi; },
        [&](std::string_view code) { return code == value; });
}

KZi_CodeList::KZi_CodeList(std::string_view list)
{
    std::memset(oneCharacter_, -1, sizeof oneCharacter_);
    anyListItem(
        list,
        [this](int32_t lo, int32_t hi) {
            ranges_.emplace_back(lo, hi);
            return false;
        },
        [this](std::string_view code) {
            // The code is copied into a string of its own, so the list text may go away after
            // construction.
            codes_.emplace_back(code);
            return false;
        });
}

bool KZi_CodeList::holds(std::string_view value) const
{
    if (value.size() != 1)
        return search(value);
    // The character is made unsigned so that codes above 127 stay inside the 256 entries. A kept
    // answer stays right because the items are fixed at construction.
    int8_t& known = oneCharacter_[static_cast<unsigned char>(value[0])];
    if (known < 0)
        known = search(value) ? 1 : 0;
    return known == 1;
}

bool KZi_CodeList::search(std::string_view value) const
{
    value = trimBlanks(value);
    if (!value.empty() && isDigit(value.front())) {
        const int32_t number = KZi_DecimalValue(value);
        for (const auto& [lo, hi] : ranges_)
            if (number >= lo && number <= hi)
                return true;
    }
    for (const std::string& code : codes_)
        if (code == value)
            return true;
    return false;
}

namespace {

// Reads a run of digits into a bounded number (widths beyond 999 add nothing:
// every result is cut to a working text anyway).
std::size_t readCount(std::string_view f, std::size_t& i)
{
    std::size_t n = 0;
    while (i < f.size() && isDigit(f[i])) {
        n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(f[i] - '0'), 999);
        ++i;
    }
    return n;
}

} // namespace

bool KZi_FormatInteger(std::string_view format, int32_t value, std::string& out, std::size_t limit)
{
    std::string text;
    int conversions = 0;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i++];
        if (c != '%') {
            text += c;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // The flags may come in any order and repeat. A leading 0 is taken here, so "%05d" gives
        // zero padding and width 5.
        bool left = false, plus = false, space = false, zero = false;
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '-') left = true;
            else if (f == '+') plus = true;
            else if (f == ' ') space = true;
            else if (f == '0') zero = true;
            else break;
        }
        const std::size_t width = readCount(format, i);
        bool hasPrecision = false;
        std::size_t precision = 0;
        if (i < format.size() && format[i] == '.') {
            ++i;
            hasPrecision = true;
            precision = readCount(format, i);
        }
        while (i < format.size() && (format[i] == 'h' || format[i] == 'l'))
            ++i;
        if (i >= format.size() || (format[i] != 'd' && format[i] != 'i'))
            return false;
        ++i;
        if (++conversions > 1)
            return false;

        const bool negative = value < 0;
        // Widened before the sign is turned, since 2147483648 does not fit in 32 bits.
        const int64_t magnitude = negative ? -static_cast<int64_t>(value) : value;
        std::string digits = (hasPrecision && precision == 0 && magnitude == 0) ? "" : std::to_string(magnitude);
        // Precision counts digits without the sign: "%.3d" turns -5 into "-005".
        if (digits.size() < precision)
            digits.insert(0, precision - digits.size(), '0');
        const std::string sign = negative ? "-" : plus ? "+" : space ? " " : "";
        std::string field = sign + digits;
        // Left alignment beats zero padding, and so does a precision. Zeros go in behind the sign,
        // so "%05d" turns -42 into "-0042".
        if (field.size() < width) {
            const std::size_t pad = width - field.size();
            if (left)
                field.append(pad, ' ');
            else if (zero && !hasPrecision)
                field.insert(sign.size(), pad, '0');
            else
                field.insert(0, pad, ' ');
        }
        text += field;
    }
    if (conversions != 1)
        return false;
    // out is written only here, so a refused format leaves it as it was.
    out = text.substr(0, std::min(text.size(), limit));
    return true;
}

} // namespace ketrel
