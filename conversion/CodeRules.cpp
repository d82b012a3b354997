/*
 * Maps codes from one field layout to the next with functions that keep nothing between calls, so
 * a result depends on the arguments alone. Fields have fixed widths and no terminator, and put
 * writes exactly the width given. Input that matches no case falls through to a fallback, which
 * differs from rule to rule. The two date rules choose among whole dates, bare years and fill
 * values, with recode_code_date relying on the calendar checks of DateHelpers.
 */
#include "CodeRules.h"

#include "DateHelpers.h"
#include "FieldText.h"

namespace morvet {

// The three unknown forms are matched first, because dropping five characters alone would turn the
// six-nines form into "0000999999", which looks like a real number.
void facility_number_10(const char* in15, char* out10)
{
    if (text_equals(in15, "999999999999999", 15) || text_equals(in15, "000000000999999", 15)
        || text_equals(in15, "000000009999999", 15))
        put(out10, "0099999999", 10);
    else
        put(out10, in15 + 5, 10);
}

// County 025 changes only together with state FL; the same number under another state is kept.
void fix_county_code(const char* state, const char* county, char* out3)
{
    if (text_equals(state, "FL", 2) && text_equals(county, "025", 3))
        put(out3, "086", 3);
    else
        put(out3, county, 3);
}

void rule_411(const char* in, char* out)
{
    if (in[0] == in[1] && in[0] >= 'A' && in[0] <= 'W') {
        if (in[0] == 'A') {
            put(out, "60", 2);
        } else {
            // The character code less four is the new number: 'B' (66) gives 62 and 'W' (87) gives
            // 83. 'A' would give 61, hence its own branch for 60.
            const int code = in[0] - 4;
            out[0] = static_cast<char>('0' + code / 10);
            out[1] = static_cast<char>('0' + code % 10);
        }
        return;
    }
    // Non-digits read as -1, so they end in "88" together with 36 to 98.
    const int value = digits_value(in, 2);
    if ((value >= 0 && value <= 35) || value == 99)
        put(out, in, 2);
    else
        put(out, "88", 2);
}

char rule_440(char code) { return (code >= '0' && code <= '6') || code == '8' || code == '9' ? code : '9'; }

void rule_445(const char* in, char* out)
{
    // Preset for numbers without a case; two blanks, for instance, read as -176 and keep it.
    const char* result = "99";
    switch (two_char_number(in)) {
    case 0: case 1: result = "01"; break;
    case 2: result = "02"; break;
    case 10: case 88: result = "10"; break;
    case 20: case 21: case 22: result = "20"; break;
    case 30: case 31: result = "31"; break;
    case 40: case 41: result = "50"; break;
    case 42: result = "51"; break;
    case 43: result = "53"; break;
    case 44: result = "54"; break;
    case 45: result = "55"; break;
    case 46: case 47: result = "56"; break;
    default: break;
    }
    put(out, result, 2);
}

void rule_539(int year, const char* code, const char* second, char* out)
{
    put(out, code, 2);
    // Year 9999 is numerically late but takes the recoding for years before 2004.
    if (year != 9999 && year >= 2004)
        return;
    const int c = two_char_number(code);
    const bool secondIs95 = two_char_number(second) == 95;
    // This exit has to precede the range test, which would turn 95 into 90. With a second code of
    // 00, 95 does become 90.
    if (c == 95 && secondIs95)
        return;
    if (c >= 91 && c <= 96)
        put(out, "90", 2);
    else if (c == 97 && secondIs95)
        put(out, "95", 2);
}

char rule_572(char code)
{
    if (code >= '0' && code <= '6')
        return code;
    return code == '7' ? '0' : '9';
}

void rule_593(char code, char* out)
{
    if (code >= '0' && code <= '5') {
        out[0] = '0';
        out[1] = code;
    } else {
        put(out, code == '8' ? "88" : "99", 2);
    }
}

void rule_1202(char code, char* out)
{
    if (code >= '0' && code <= '7') {
        out[0] = '0';
        out[1] = code;
    } else if (code == '9') {
        put(out, "99", 2);
    } else {
        // Remaining characters are passed on behind a blank, not replaced: '8' gives " 8", and a
        // blank gives two blanks.
        out[0] = ' ';
        out[1] = code;
    }
}

void rule_811(const char* date, char code, char* out)
{
    put(out, code == '0' ? "00000000" : date, 8);
}

// Reasons shared by the rules for the systemic treatment codes.
static const char* reason_code(char reason)
{
    // Null means that the reason settles nothing and the caller must supply its own default.
    switch (reason) {
    case '2': return "82";
    case '6': return "86";
    case '7': return "87";
    case '8': return "88";
    default: return nullptr;
    }
}

void rule_464(char code, char reason, char* out)
{
    const char* result = "99";
    // Only codes 0 and 9 consult the reason. Code 0 gives "86" with reason 6 but "00" with reason
    // 1; code 9 gives "99" with reason 3.
    switch (code) {
    case '0':
        result = reason == '3' ? "99" : reason_code(reason);
        if (!result)
            result = "00";
        break;
    case '1': result = "01"; break;
    case '2': result = "02"; break;
    case '3': result = "03"; break;
    case '7': result = "87"; break;
    case '8': result = "88"; break;
    case '9':
        result = reason == '1' ? "00" : reason_code(reason);
        if (!result)
            result = "99";
        break;
    default: break;
    }
    put(out, result, 2);
}

void rule_464_alt(char code, char* out)
{
    if (code >= '0' && code <= '3') {
        out[0] = '0';
        out[1] = code;
    } else if (code == '7' || code == '8') {
        out[0] = '8';
        out[1] = code;
    } else {
        put(out, "99", 2); // no version 10 code: unknown
    }
}

void rule_466(char code, char reason, char* out)
{
    const char* result = nullptr;
    // The order sets the priority: codes 1, 2 and 3 override the reason, and the reason overrides
    // the other codes. Code 7 with reason 6 therefore gives "86", and with reason 0 it gives "87".
    if (code == '2')
        result = "00";
    else if (code == '1' || code == '3')
        result = "01";
    else if (reason == '1')
        result = "00";
    else if ((result = reason_code(reason)) == nullptr)
        result = code == '7' ? "87" : code == '8' ? "88" : code == '9' ? "99" : "00";
    put(out, result, 2);
}

void rule_468(char code, char* out)
{
    // Code 9 and blanks also end as "00" here, not as "99".
    const char* result = "00";
    if (code == '1' || code == '6')
        result = "01";
    else if (code == '7')
        result = "87";
    else if (code == '8')
        result = "88";
    put(out, result, 2);
}

void recode_code_date(const char* code, const char* date, RecodeKind kind, char* out)
{
    // A code with a non-digit becomes 9999, so it shares the default branch with 7 to 99. Callers
    // must pass the same code for each kind to get matching fields: code 04 gives "00", flag '1'
    // and date "00000000".
    const int value = all_digits(code, 2) ? digits_value(code, 2) : 9999;
    switch (value) {
    case 0:
    case 4:
        if (kind == RecodeKind::Code)
            put(out, "00", 2);
        else if (kind == RecodeKind::Flag)
            out[0] = value == 0 ? '0' : '1';
        else
            put(out, "00000000", 8);
        return;
    case 1: case 2: case 3: case 5: case 6:
        if (kind == RecodeKind::Code) {
            put(out, code, 2);
        } else if (kind == RecodeKind::Flag) {
            out[0] = '0';
        } else {
            // A known date inside the years the layout can hold is kept; any
            // other date is unknown.
            if (is_known_date(date) && !text_equals(date, "99999999", 8)
                && compare_dates(date, "01011950") == 1 && compare_dates(date, "12312037") == -1)
                put(out, date, 8);
            else
                put(out, "99999999", 8);
        }
        return;
    default:
        if (kind == RecodeKind::Code)
            put(out, "09", 2);
        else if (kind == RecodeKind::Flag)
            out[0] = '9';
        else
            put(out, "99999999", 8);
        return;
    }
}

static bool is_empty_date(const char* date)
{
    // The blank test comes first because it also accepts null, which the comparisons would read
    // through. A partial date such as "99992004" does not count as empty.
    return is_blank_field(date, 8) || text_equals(date, "00000000", 8) || text_equals(date, "99999999", 8);
}

static bool is_empty_year(const char* year)
{
    return is_blank_field(year, 4) || text_equals(year, "0000", 4) || text_equals(year, "9999", 4);
}

// The first usable source wins, so a bare year in c outranks a full date in b. From d only the
// year is taken: with the others empty, "03152001" gives "99992001".
void rule_416(const char* a, const char* c, const char* b, const char* d, char* out)
{
    if (!is_empty_date(a)) {
        put(out, a, 8);
    } else if (!is_empty_year(c)) {
        put(out, "9999", 4);
        put(out + 4, c, 4);
    } else if (!is_empty_date(b)) {
        put(out, b, 8);
    } else if (!is_empty_year(d + 4)) {
        put(out, "9999", 4);
        put(out + 4, d + 4, 4);
    } else {
        put(out, "99999999", 8);
    }
}

} // namespace morvet
