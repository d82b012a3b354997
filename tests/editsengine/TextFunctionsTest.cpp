/*
 * Checks the text helpers for searching, number reading, code lists, trimming, comparing and
 * integer formatting, with no engine started. Most tests run a table of inputs and expected
 * results through one function. Two go further: number reading is compared with a plain second
 * implementation on random texts, and each code list is asked both directly and in its parsed
 * form. The tests share no state and can run in any order.
 */
#include "TextFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

using namespace ketrel;

namespace {

// expected is the 1-based number of the step at which the needle starts, or 0. BB at offset 2
// gives 2 / 1 + 1 = 3 with step 1 and 2 / 2 + 1 = 2 with step 2.
struct FindCase {
    const char* needle;
    const char* haystack;
    int32_t step;
    int32_t expected;
};

TEST(TextFunctions, SteppedFindCountsInSteps)
{
    const FindCase cases[] = {
        {"BB", "AABBCC", 1, 3},
        {"BB", "AABBCC", 2, 2},
        {"AB", "XAB", 2, 0},      // the only occurrence is at an odd offset
        {"AB", "XABXAB", 2, 3},   // the later, aligned occurrence counts
        {"BB", "AABBCC", 0, 3},   // a step below 1 counts as 1
        {"Z", "AABBCC", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZi_SteppedFind(c.needle, c.haystack, c.step), c.expected) << c.needle << " in " << c.haystack;
}

// The decimal value as its definition reads: blanks, a sign, then digits
// with the magnitude stopped at 2^31 after every digit, of the first
// `most` characters.
int32_t decimalByDefinition(std::string_view text, std::size_t most)
{
    // The cut comes first, so blanks and the sign use up part of the limit.
    text = text.substr(0, std::min(text.size(), most));
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t magnitude = 0;
    // Stopping after each digit keeps the product small: at most 2147483648 * 10 + 9, far inside
    // 64 bits however many digits follow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    // The magnitude may reach 2^31, which is valid with a minus sign alone; a positive value is
    // lowered to 2^31 - 1.
    return static_cast<int32_t>(negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX));
}

TEST(TextFunctions, DecimalValuesStopAtTheLimitsOfThirtyTwoBits)
{
    EXPECT_EQ(KZi_DecimalValue("  42xyz"), 42);
    EXPECT_EQ(KZi_DecimalValue("-2147483648"), INT32_MIN);
    EXPECT_EQ(KZi_DecimalValue("-99999999999999999999"), INT32_MIN);
    EXPECT_EQ(KZi_DecimalValue("2147483648"), INT32_MAX);
    EXPECT_EQ(KZi_DecimalValue("000000000000000000000000012", 30), 12) << "zeros past 18 digits";
    EXPECT_EQ(KZi_DecimalValue("1234", 2), 12);
    EXPECT_EQ(KZi_DecimalValue("99999999999999999999999", 30), INT32_MAX) << "more digits than 64 bits hold";
    EXPECT_EQ(KZi_DecimalValue("-99999999999999999999999", 30), INT32_MIN);

    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(54);
    const std::string characters = "0123456789000 -+x\t";
    for (int i = 0; i < 20000; ++i) {
        // Every other text mostly digits, so that long runs of them come up.
        const bool digits = i % 2 == 0;
        std::string text(random() % 30, ' ');
        for (char& c : text)
            c = digits && random() % 16 != 0 ? static_cast<char>('0' + random() % 10) : characters[random() % characters.size()];
        // The limit is sometimes longer than the text, which has at most 29 characters, and
        // sometimes cuts into it.
        const std::size_t most = random() % 2 ? 19 : 1 + random() % 40;
        ASSERT_EQ(KZi_DecimalValue(text, most), decimalByDefinition(text, most)) << '"' << text << "\" " << most;
    }
}

struct ListCase {
    const char* value;
    const char* list;
    bool expected;
};

// Both forms must agree on every case. An empty value is found through the empty item in "1,,2"
// but is in no range.
TEST(TextFunctions, ListHoldsItemsAndRanges)
{
    const ListCase cases[] = {
        {"5", "1-3,5,7-9", true},
        {"4", "1-3,5,7-9", false},
        {"10", "7-9,10-", true},       // an open upper bound
        {"A5", "1-9", false},          // a range needs a leading digit
        {" 8 ", "7 - 9", true},        // blanks around value and items
        {"ab", "x, ab ,y", true},
        {"(-)", "X,(-)", true},        // "(-" and "-)" are plain items, not ranges
        {"A-)", "A-)", true},
        {"", "1,,2", true},            // an empty item equals an empty value
        {"", "1-9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KZi_ListHolds(c.value, c.list), c.expected) << "'" << c.value << "' in '" << c.list << "'";
        EXPECT_EQ(KZi_CodeList(c.list).holds(c.value), c.expected)
            << "read once: '" << c.value << "' in '" << c.list << "'";
    }
}

// Mode 0 trims the end, 1 the start and 2 both; 7 stands for an unknown mode and changes nothing.
TEST(TextFunctions, TrimModes)
{
    EXPECT_EQ(KZi_TrimText("  X  ", 2), "X");
    EXPECT_EQ(KZi_TrimText(" \tX \r\n", 0), " \tX");
    EXPECT_EQ(KZi_TrimText(" \tX \r\n", 1), "X \r\n");
    EXPECT_EQ(KZi_TrimText("  X  ", 7), "  X  ");
}

TEST(TextFunctions, CompareIsUnsignedAndBounded)
{
    EXPECT_EQ(KZi_CompareTexts("ABC", "ABD", 2), 0);
    EXPECT_EQ(KZi_CompareTexts("ABC", "ABD", 3), -1);
    EXPECT_EQ(KZi_CompareTexts("AB", "A", 80), 1);
    // As a signed char, 0xE9 would be negative and sort before 'A'.
    EXPECT_EQ(KZi_CompareTexts("\xE9", "A", 80), 1);
    EXPECT_EQ(KZi_CompareTexts("X", "Y", 0), 0);
}

// A printf-like format with one integer, and the text it must give.
struct FormatCase {
    const char* format;
    int32_t value;
    const char* expected;
};

TEST(TextFunctions, FormatIntegerFollowsTheUsualConventions)
{
    const FormatCase cases[] = {
        {"%d", 42, "42"},
        {"%5i", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%+d", 42, "+42"},
        {"% d", 42, " 42"},
        {"%.3d", 7, "007"},
        {"%.0d", 0, ""},
        {"No. %4ld.", 12, "No.   12."},
        {"%%%d%%", 5, "%5%"},
        {"%d", INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(KZi_FormatInteger(c.format, c.value, out)) << c.format;
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

TEST(TextFunctions, FormatIntegerRefusesAnythingButOneIntegerConversion)
{
    // These include formats that would make printf take an argument nobody passed, and ones that
    // end before their conversion letter.
    for (const char* format : {"%s", "%n", "%d%d", "plain", "%x", "%5", "%*d", "%d %s", "%"}) {
        std::string out = "untouched";
        EXPECT_FALSE(KZi_FormatInteger(format, 1, out)) << format;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(TextFunctions, FormatIntegerCutsToTheWorkText)
{
    std::string out;
    // The 1 stands on the left and blanks fill up to 200, of which 79 characters stay. In the
    // second format the 1 is at the far right, so the cut leaves blanks alone.
    ASSERT_TRUE(KZi_FormatInteger("%-200d", 1, out));
    EXPECT_EQ(out.size(), 79u);
    EXPECT_EQ(out.front(), '1');
    ASSERT_TRUE(KZi_FormatInteger("%100000d", 1, out));  // a huge width costs nothing
    EXPECT_EQ(out, std::string(79, ' '));
}

} // namespace
