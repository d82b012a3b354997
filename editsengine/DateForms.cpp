/*
 * Converts dates between their ten stored layouts and the engine's own forms. KZi_DecodeDate
 * checks digits and yields a number with status flags, while KZi_StoredDateToYmdText rearranges
 * characters unchecked and yields text; KZi_EncodeDate goes back from text to stored bytes. The
 * two readers differ on month-precision forms: the number gets day 1, the text gets day 99. All of
 * them select the layout by the form character, so a change to one form has to be made in each
 * switch.
 */
#include "DateForms.h"

#include "MetafileReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ketrel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int32_t decimalValue(std::string_view s) { return static_cast<int32_t>(KZi_ParseNumber(s.data(), s.size())); }

// One two- or four-digit part of a date; a part that is not all digits reads
// as 0 and reports itself through `ok`.
int32_t datePart(std::string_view s, std::size_t pos, std::size_t len, bool& ok)
{
    int32_t v = 0;
    ok = true;
    for (std::size_t i = pos; i < pos + len; ++i) {
        if (i >= s.size() || !isDigit(s[i])) {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Built byte by byte, so the result does not depend on the machine's byte order: BB D7 34 01 reads
// as 20240315. Bytes missing from a short field count as zero.
int32_t binaryValue(std::string_view s)
{
    unsigned char b[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < s.size(); ++i)
        b[i] = static_cast<unsigned char>(s[i]);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

std::string binaryBytes(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return out;
}

// The first `width` bytes, blank-padded when shorter.
std::string blankPadded(std::string_view text, size_t width)
{
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

// Only blanks, with '/' or '-' allowed where forms 5 and 6 keep separators.
bool isBlankDate(char form, std::string_view s, std::size_t width)
{
    const bool separators = form == '5' || form == '6';
    for (std::size_t i = 0; i < width; ++i) {
        // A short field reads as NUL past its end, and NUL is not a blank, so a truncated field
        // does not count as blank.
        const char c = i < s.size() ? s[i] : '\0';
        if (c == ' ')
            continue;
        if (separators && (i == 2 || i == 5) && (c == '/' || c == '-'))
            continue;
        return false;
    }
    return width > 0;
}

} // namespace

int32_t KZi_DateFormWidth(char form)
{
    switch (form) {
    case '1': return 8;
    case '2': return 4;
    case '3': return 6;
    case '4': return 4;
    case '5': return 8;
    case '6': return 10;
    case '7': return 6;
    case '8': return 8;
    case '9': return 6;
    case 'A': return 4;
    default: return 0;
    }
}

KZi_DecodedDate KZi_DecodeDate(char form, std::string_view stored, bool blankFirstMonthDigit)
{
    KZi_DecodedDate d;
    const std::size_t width = static_cast<std::size_t>(KZi_DateFormWidth(form));
    if (width == 0)
        return d;
    // Set independently of the other results: a blank form 1 date also reports KZi_DateBadYear,
    // and four blanks in a binary form still decode to a non-zero number.
    d.blank = isBlankDate(form, stored, width);

    // Positions of the parts: {position, length}; a length of 0 = no such part.
    struct Part { std::size_t pos, len; };
    Part day{0, 0}, month{0, 0}, year{0, 0};
    switch (form) {
    case '1': year = {0, 4}; month = {4, 2}; day = {6, 2}; break;
    case '3': year = {0, 2}; month = {2, 2}; day = {4, 2}; break;
    case '5': month = {0, 2}; day = {3, 2}; year = {6, 2}; break;
    case '6': month = {0, 2}; day = {3, 2}; year = {6, 4}; break;
    case '7': month = {0, 2}; day = {2, 2}; year = {4, 2}; break;
    case '8': month = {0, 2}; day = {2, 2}; year = {4, 4}; break;
    case '9': month = {0, 2}; year = {2, 4}; break;
    case 'A': month = {0, 2}; year = {2, 2}; break;
    case '2': d.ymd = binaryValue(stored); return d;
    case '4': {
        const int32_t n = binaryValue(stored);
        // 991231 becomes 19991231. The sum is unsigned because the stored bytes can hold any
        // 32-bit value and a signed sum could overflow.
        d.ymd = n == 0 ? 0 : static_cast<int32_t>(19000000u + static_cast<uint32_t>(n));
        return d;
    }
    default: return d;
    }

    bool ok = true;
    int32_t dd = 0, mm = 0, yy = 0;
    if (day.len) {
        dd = datePart(stored, day.pos, day.len, ok);
        if (!ok)
            d.status = KZi_DateBadDay;
    }
    mm = datePart(stored, month.pos, month.len, ok);
    // Lets " 3/15/99" read as March. Clearing the failure here keeps the month code out of the
    // status but leaves a day code already set.
    if (!ok && form == '5' && blankFirstMonthDigit && stored.size() > 1 && stored[0] == ' ' &&
        isDigit(stored[1])) {
        mm = stored[1] - '0';
        ok = true;
    }
    // A bad part leaves a zero in the number rather than stopping the decode: "2024AB15" in form 1
    // gives 20240015 with this status.
    if (!ok)
        d.status = KZi_DateBadMonth;
    yy = datePart(stored, year.pos, year.len, ok);
    if (!ok)
        d.status = KZi_DateBadYear;

    switch (form) {
    case '1':
    case '6':
    case '8':
        d.ymd = yy * 10000 + mm * 100 + dd;
        break;
    case '3': {
        const int32_t n = yy * 10000 + mm * 100 + dd;
        d.ymd = n == 0 ? 0 : 19000000 + n;
        break;
    }
    case '5':
    case '7':
        d.ymd = 19000000 + yy * 10000 + mm * 100 + dd;
        if (d.ymd == 19000000)
            d.ymd = 0;
        break;
    case '9': {
        const int32_t n = yy * 10000 + mm * 100;
        // The + 1 supplies the first of the month: "032024" becomes 20240301. An all-zero field
        // stays 0 instead of turning into day 1 of nothing.
        d.ymd = n == 0 ? 0 : n + 1;
        break;
    }
    case 'A': {
        const int32_t n = 19000000 + yy * 10000 + mm * 100;
        d.ymd = n == 19000000 ? 0 : n + 1;
        break;
    }
    }
    return d;
}

std::string KZi_EncodeDate(char form, std::string_view ymdText)
{
    // The padding guarantees eight characters, so the fixed offsets below stay in range for short
    // text.
    const std::string padded = blankPadded(ymdText, 8);
    const std::string_view s(padded);
    const auto cc_yy = s.substr(0, 4), yy = s.substr(2, 2), mm = s.substr(4, 2), dd = s.substr(6, 2);
    std::string out;
    switch (form) {
    case '1': out = s; break;
    case '2': out = binaryBytes(decimalValue(s)); break;
    // Two-digit-year forms drop the century. "20240315" is stored as "240315", which the readers
    // here take as 1924, so only 19YY dates survive a round trip.
    case '3': out = s.substr(2, 6); break;
    case '4': out = binaryBytes(decimalValue(s.substr(2, 6))); break;
    case '5': out.append(mm).append("/").append(dd).append("/").append(yy); break;
    case '6': out.append(mm).append("/").append(dd).append("/").append(cc_yy); break;
    case '7': out.append(mm).append(dd).append(yy); break;
    case '8': out.append(mm).append(dd).append(cc_yy); break;
    case '9': out.append(mm).append(cc_yy); break;
    case 'A': out.append(mm).append(yy); break;
    default: break;
    }
    return out;
}

std::string KZi_StoredDateToYmdText(char form, std::string_view stored)
{
    // Eleven characters cover the widest layout, so each substr below stays in range.
    const std::string padded = blankPadded(stored, 11);
    const std::string_view s(padded);
    std::string out;
    char num[32];
    switch (form) {
    case '2':
        std::snprintf(num, sizeof num, "%8ld", static_cast<long>(binaryValue(s)));
        out = num;
        break;
    case '3': out.append("19").append(s.substr(0, 6)); break;
    case '4':
        // The zero fill keeps the digits in their columns: 10315 becomes "010315" and then
        // "19010315".
        std::snprintf(num, sizeof num, "%06ld", static_cast<long>(binaryValue(s)));
        out.append("19").append(num);
        break;
    case '5': out.append("19").append(s.substr(6, 2)).append(s.substr(0, 2)).append(s.substr(3, 2)); break;
    case '6': out.append(s.substr(6, 4)).append(s.substr(0, 2)).append(s.substr(3, 2)); break;
    case '7': out.append("19").append(s.substr(4, 2)).append(s.substr(0, 2)).append(s.substr(2, 2)); break;
    case '8': out.append(s.substr(4, 4)).append(s.substr(0, 2)).append(s.substr(2, 2)); break;
    case '9':
        out.append(s.substr(2, 4)).append(s.substr(0, 2)).append("99");
        // The "99" day is appended before the text is examined, so zero and blank fields are
        // recognised with that suffix and turned back into plain zeros or blanks.
        if (out == "00000099")
            out = "00000000";
        else if (out == "      99")
            out = "        ";
        break;
    case 'A':
        out.append("19").append(s.substr(2, 2)).append(s.substr(0, 2)).append("99");
        if (out == "19000099")
            out = "00000000";
        else if (out == "19    99")
            out = "        ";
        break;
    default: out = s.substr(0, 8); break;
    }
    // A binary value too wide for its digits must not make the text longer
    // than a date.
    out.resize(8, ' ');
    // Forms with a two-digit year got their "19" regardless of content, so zero and blank fields
    // show up here with that prefix and are reduced to eight zeros or blanks. Eight asterisks
    // become the all-unknown date. The comparisons need exactly eight characters, hence the resize
    // first.
    if (out == "19000000")
        out = "00000000";
    else if (out == "********")
        out = "99999999";
    else if (out == "19      ")
        out = "        ";
    return out;
}

} // namespace ketrel
