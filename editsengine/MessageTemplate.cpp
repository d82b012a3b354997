/*
 * Builds the final text of a message in one pass over its template: ordinary characters are
 * copied, and each percent sign takes the code letter after it and appends what that code stands
 * for. The edit's name, the failure count and the date wording come straight from the context,
 * while the other codes ask the context's callback for a field and format it. Bad positions and
 * absent fields turn into filler text or nothing, so no error is reported to the caller.
 */
#include "MessageTemplate.h"

#include "AsciiCase.h"
#include "TextFunctions.h"

#include <array>

namespace ketrel {

namespace {

constexpr std::string_view kBlank = "<BLANK>";
constexpr std::string_view kBadPosition = "xxx";
// The input prompt %W draws: one "_ " per character of the field.
constexpr std::string_view kUnderscores = "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits directly after a code letter: only these leave the text, even
// though the position is read as a decimal reader reads numbers (leading
// blanks and a sign accepted).
std::size_t leadingDigits(std::string_view rest)
{
    std::size_t n = 0;
    while (n < rest.size() && isDigit(rest[n]))
        ++n;
    return n;
}

bool validPosition(int32_t p)
{
    return p >= 1 && p <= KZi_MessageFieldSlots;
}

} // namespace

std::string_view KZi_DateStatusWording(int32_t status)
{
    // Codes are matched whole, not bit by bit: 24, which is 8 plus 16, has no wording and gives an
    // empty view.
    switch (status) {
    case 0: return "no error / other";
    case 1: return "missing";
    case 2: return "invalid";
    case 4: return "invalid as today";
    case 8: return "invalid as to month";
    case 16: return "invalid as to year";
    case 32: return "missing the day";
    case 64: return "missing the month";
    case 128: return "missing the year";
    case 256: return "unknown as to day";
    case 512: return "unknown as to month";
    case 1024: return "unknown as to year";
    case 0x7FFFFFFF: return "unknown";
    default: return {};
    }
}

std::string KZi_ExpandTemplate(std::string_view tmpl, const KZi_MessageContext& context)
{
    std::string out;
    out.reserve(tmpl.size() + 32);
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const char c = tmpl[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        // A percent sign that ends the template has no code letter, so "100%" comes out as
        // "100xxx".
        if (i >= tmpl.size()) {
            out += kBadPosition;
            break;
        }
        const char code = quarnel::ascii::upper(tmpl[i++]);
        // The codes without a position still take the digits after them out
        // of the text, as every code does.
        if (code == 'E') {
            out += context.editName;
            i += leadingDigits(tmpl.substr(i));
            continue;
        }
        if (code == 'K') {
            out += std::to_string(context.failureCount);
            i += leadingDigits(tmpl.substr(i));
            continue;
        }
        // Tested before a position is read; otherwise the C would read as a missing position and
        // give "xxx".
        if (code == 'D' && i < tmpl.size() && quarnel::ascii::upper(tmpl[i]) == 'C') {
            ++i;
            out += KZi_DateStatusWording(context.dateStatus);
            continue;
        }

        // A missing position reads as 0, which is no valid one either.
        const int32_t position = KZi_DecimalValue(tmpl.substr(i), 19);
        // The position reader accepts more than is skipped here: "%C 7" shows field 7, yet the "
        // 7" stays in the text.
        i += leadingDigits(tmpl.substr(i));
        if (!validPosition(position)) {
            out += kBadPosition;
            continue;
        }
        // The position has to be valid but selects nothing: %D5 and %D7 give the same wording.
        if (code == 'D') {
            out += KZi_DateStatusWording(context.dateStatus);
            continue;
        }
        // An unknown letter leaves here before the callback is asked: "%Q3" vanishes, while "%Q"
        // has already become "xxx".
        if (code != 'C' && code != 'F' && code != 'L' && code != 'N' && code != 'S' && code != 'V' && code != 'W')
            continue;

        const KZi_MessageField* field = context.field ? context.field(position) : nullptr;
        if (!field) {
            if (code == 'V')
                out += kBlank;
            continue;
        }
        switch (code) {
        case 'C':
            out += '(';
            out += std::to_string(field->start);
            out += ')';
            break;
        case 'F': out += field->tName; break;
        case 'L': out += field->lName; break;
        case 'N':
            out += field->sName;
            out += '/';
            out += field->lName;
            break;
        case 'S': out += field->sName; break;
        case 'V': {
            // A value of blanks alone is trimmed to nothing and shows as an absent field does.
            const std::string_view value = KZi_TrimEnd(field->value);
            out += value.empty() ? kBlank : value;
            break;
        }
        case 'W': {
            // Doubled in 64 bits so that a large length cannot overflow; a length of 3 gives the
            // six characters "_ _ _ ", and longer ones are cut at the end of kUnderscores.
            const int64_t n = 2 * static_cast<int64_t>(std::max(field->length, 0));
            out += kUnderscores.substr(0, static_cast<std::size_t>(std::min<int64_t>(n, kUnderscores.size())));
            break;
        }
        }
    }
    return out;
}

} // namespace ketrel
