/*
 * Checks the rules that recode single fields of a record on conversion, mostly from tables of
 * input and expected output. Where a rule writes into a buffer, that buffer starts out filled with
 * tildes and is one character longer than the field, so a position the rule leaves unwritten shows
 * up as a mismatch. The comparison goes through a helper that takes the field at its full width.
 * Rules with the same signature share a table through a function pointer, with the rule's number
 * kept as text for the failure message.
 */
#include "CodeRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvet;

namespace {

// N is deduced from the array and counts the terminator, so char out[11] gives a text of exactly
// 10 characters. Because the length doesn't come from searching for a NUL, one written inside the
// field is compared like any other character.
template <size_t N>
std::string field(const char (&buf)[N])
{
    return std::string(buf, N - 1);
}

TEST(CodeRules, FacilityNumber)
{
    // Fifteen characters go in and ten come out. An ordinary number keeps its last ten digits, so
    // 000001234567890 becomes 1234567890. The nines, whether six, seven or fifteen of them, come
    // out as 0099999999, and a blank field stays blank.
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"999999999999999", "0099999999"}, {"000000000999999", "0099999999"},
        {"000000009999999", "0099999999"}, {"000001234567890", "1234567890"},
        {"               ", "          "},
    };
    for (const auto& c : cases) {
        char out[11] = "~~~~~~~~~~";
        facility_number_10(c.in, out);
        EXPECT_EQ(field(out), c.out) << c.in;
    }
}

TEST(CodeRules, CountyCode)
{
    // The change depends on state and county together: 025 becomes 086 in FL only, and FL leaves
    // 026 alone. The buffer isn't refilled between calls, but each expected value differs from the
    // one before, so a call that wrote nothing would still fail.
    char out[4] = "~~~";
    fix_county_code("FL", "025", out);
    EXPECT_EQ(field(out), "086");
    fix_county_code("GA", "025", out);
    EXPECT_EQ(field(out), "025");
    fix_county_code("FL", "026", out);
    EXPECT_EQ(field(out), "026");
}

TEST(CodeRules, TwoCharacterRules)
{
    using Rule = void (*)(const char*, char*);
    // The two rules treat input without a match differently: rule_411 turns blanks, AB and 36 into
    // 88, while rule_445 turns blanks and 48 into 99. In rule_445 an incoming 88 is itself
    // recoded, to 10.
    struct Case {
        Rule rule;
        const char* name;
        const char* in;
        const char* out;
    } const cases[] = {
        {rule_411, "411", "AA", "60"}, {rule_411, "411", "BB", "62"}, {rule_411, "411", "WW", "83"},
        {rule_411, "411", "XX", "88"}, {rule_411, "411", "AB", "88"}, {rule_411, "411", "35", "35"},
        {rule_411, "411", "36", "88"}, {rule_411, "411", "99", "99"}, {rule_411, "411", "00", "00"},
        {rule_411, "411", "  ", "88"},
        {rule_445, "445", "00", "01"}, {rule_445, "445", "01", "01"}, {rule_445, "445", "02", "02"},
        {rule_445, "445", "88", "10"}, {rule_445, "445", "22", "20"}, {rule_445, "445", "31", "31"},
        {rule_445, "445", "41", "50"}, {rule_445, "445", "42", "51"}, {rule_445, "445", "43", "53"},
        {rule_445, "445", "44", "54"}, {rule_445, "445", "45", "55"}, {rule_445, "445", "47", "56"},
        {rule_445, "445", "48", "99"}, {rule_445, "445", "  ", "99"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        c.rule(c.in, out);
        EXPECT_EQ(field(out), c.out) << "rule_" << c.name << " of '" << c.in << "'";
    }
}

TEST(CodeRules, OneCharacterRules)
{
    // These two return the new character instead of writing to a buffer. The same input parts ways
    // between them: 7 becomes 9 in rule_440 but 0 in rule_572, and 8 stays 8 in the first but
    // becomes 9 in the second.
    EXPECT_EQ(rule_440('6'), '6');
    EXPECT_EQ(rule_440('7'), '9');
    EXPECT_EQ(rule_440('8'), '8');
    EXPECT_EQ(rule_440(' '), '9');
    EXPECT_EQ(rule_572('6'), '6');
    EXPECT_EQ(rule_572('7'), '0');
    EXPECT_EQ(rule_572('8'), '9');

    // One character widens to two, and the padding depends on the rule and the value. In rule_1202
    // a 7 gets a leading zero, 8 and X get a leading blank, and 9 is doubled. rule_468 maps both 1
    // and 6 to 01.
    struct Case {
        void (*rule)(char, char*);
        const char* name;
        char in;
        const char* out;
    } const cases[] = {
        {rule_593, "593", '0', "00"},  {rule_593, "593", '5', "05"},  {rule_593, "593", '6', "99"},
        {rule_593, "593", '8', "88"},  {rule_593, "593", ' ', "99"},  {rule_1202, "1202", '7', "07"},
        {rule_1202, "1202", '8', " 8"}, {rule_1202, "1202", '9', "99"}, {rule_1202, "1202", 'X', " X"},
        {rule_468, "468", '1', "01"},  {rule_468, "468", '6', "01"},  {rule_468, "468", '7', "87"},
        {rule_468, "468", '8', "88"},  {rule_468, "468", '2', "00"},  {rule_464_alt, "464_alt", '0', "00"},
        {rule_464_alt, "464_alt", '3', "03"}, {rule_464_alt, "464_alt", '7', "87"},
        {rule_464_alt, "464_alt", '8', "88"},
        // No version 10 code: the field gets its unknown code rather than nothing.
        {rule_464_alt, "464_alt", '4', "99"}, {rule_464_alt, "464_alt", '9', "99"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        c.rule(c.in, out);
        EXPECT_EQ(field(out), c.out) << "rule_" << c.name << " of '" << c.in << "'";
    }
}

TEST(CodeRules, TreatmentCodeWithReason)
{
    // With code 0 the reason decides: 0 with reason 2 gives 82. Code 1 with reason 2 still gives
    // 01, so the reason doesn't matter there. The rules differ in places: code 7 with reason 2 is
    // 87 in rule_464 but 82 in rule_466, and code 4 is 99 in the first and 00 in the second.
    struct Case {
        char code;
        char reason;
        const char* r464;
        const char* r466;
    } const cases[] = {
        {'0', '2', "82", "82"}, {'0', '3', "99", "00"}, {'0', '6', "86", "86"}, {'0', '7', "87", "87"},
        {'0', '8', "88", "88"}, {'0', '0', "00", "00"}, {'0', '1', "00", "00"}, {'1', '2', "01", "01"},
        {'2', '7', "02", "00"}, {'3', '0', "03", "01"}, {'7', '0', "87", "87"}, {'8', '0', "88", "88"},
        {'9', '1', "00", "00"}, {'9', '2', "82", "82"}, {'9', '0', "99", "99"}, {'9', '6', "86", "86"},
        {'4', '0', "99", "00"}, {' ', ' ', "99", "00"}, {'7', '2', "87", "82"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        rule_464(c.code, c.reason, out);
        EXPECT_EQ(field(out), c.r464) << "rule_464 " << c.code << c.reason;
        rule_466(c.code, c.reason, out);
        EXPECT_EQ(field(out), c.r466) << "rule_466 " << c.code << c.reason;
    }
}

TEST(CodeRules, Rule539ChangesOnlyCodesOfEarlyYears)
{
    // From 2004 on the code stays as it is. For 2003, a second code of 95 turns 97 into 95, and 91
    // with second code 00 becomes 90. Year 9999 counts as early although it is the larger number:
    // 92 becomes 90. Codes such as 98 pass unchanged even in 1990.
    struct Case {
        int year;
        const char* code;
        const char* second;
        const char* out;
    } const cases[] = {
        {2004, "93", "00", "93"}, {2004, "97", "95", "97"}, {2003, "95", "95", "95"}, {2003, "95", "00", "90"},
        {2003, "91", "00", "90"}, {2003, "96", "00", "90"}, {2003, "97", "95", "95"}, {2003, "97", "00", "97"},
        {9999, "92", "00", "90"}, {1990, "90", "00", "90"}, {1990, "98", "95", "98"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        rule_539(c.year, c.code, c.second, out);
        EXPECT_EQ(field(out), c.out) << c.year << " " << c.code << " " << c.second;
    }
}

TEST(CodeRules, Rule811)
{
    char out[9] = "~~~~~~~~";
    rule_811("12252003", '0', out);
    EXPECT_EQ(field(out), "00000000");
    rule_811("12252003", '1', out);
    EXPECT_EQ(field(out), "12252003");
}

TEST(CodeRules, RecodeCodeDate)
{
    // One code and date pair yields three fields, chosen by the kind. Codes 00 and 04 both give
    // code 00 and a date of zeros whatever date came in, and only the flag, 0 or 1, keeps them
    // apart. A partly known date such as 06992003 is kept, but month 13 makes it all nines. The
    // limits themselves are already outside: 01011950 becomes 99999999, while 01021950 is kept.
    struct Case {
        const char* code;
        const char* date;
        const char* asCode;
        const char* asFlag;
        const char* asDate;
    } const cases[] = {
        {"00", "12252003", "00", "0", "00000000"},
        {"04", "12252003", "00", "1", "00000000"},
        {"01", "12252003", "01", "0", "12252003"},
        {"06", "        ", "06", "0", "99999999"},
        {"02", "99999999", "02", "0", "99999999"},
        {"03", "13012003", "03", "0", "99999999"},
        {"05", "06992003", "05", "0", "06992003"},
        // Known dates outside the layout's years are unknown in version 10.
        {"01", "01011950", "01", "0", "99999999"},
        {"01", "12312037", "01", "0", "99999999"},
        {"01", "01021950", "01", "0", "01021950"},
        {"07", "12252003", "09", "9", "99999999"},
        {"  ", "12252003", "09", "9", "99999999"},
    };
    for (const auto& c : cases) {
        char code[3] = "~~";
        char flag[2] = "~";
        char date[9] = "~~~~~~~~";
        recode_code_date(c.code, c.date, RecodeKind::Code, code);
        recode_code_date(c.code, c.date, RecodeKind::Flag, flag);
        recode_code_date(c.code, c.date, RecodeKind::Date, date);
        EXPECT_EQ(field(code), c.asCode) << c.code << " " << c.date;
        EXPECT_EQ(field(flag), c.asFlag) << c.code << " " << c.date;
        EXPECT_EQ(field(date), c.asDate) << c.code << " " << c.date;
    }
}

TEST(CodeRules, Rule416TakesTheFirstDateThatIsGiven)
{
    // The members stand in the order in which the rule tries them: a, c, b, d. Blanks, zeros and
    // nines count as not given. A year alone is completed with an unknown month and day, so c of
    // 2001 gives 99992001. Of d only the last four characters matter: 03032003 gives 99992003, not
    // the full date.
    struct Case {
        const char* a;
        const char* c;
        const char* b;
        const char* d;
        const char* out;
    } const cases[] = {
        {"12252003", "2001", "01012002", "03032003", "12252003"},
        {"        ", "2001", "01012002", "03032003", "99992001"},
        {"00000000", "0000", "01012002", "03032003", "01012002"},
        {"99999999", "9999", "        ", "03032003", "99992003"},
        {"99999999", "    ", "00000000", "0303    ", "99999999"},
        {"99999999", "    ", "99999999", "03039999", "99999999"},
    };
    for (const auto& c : cases) {
        char out[9] = "~~~~~~~~";
        rule_416(c.a, c.c, c.b, c.d, out);
        EXPECT_EQ(field(out), c.out) << "'" << c.a << "' '" << c.c << "' '" << c.b << "'";
    }
}

} // namespace
