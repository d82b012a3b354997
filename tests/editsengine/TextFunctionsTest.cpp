#include "TextFunctions.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ketrel;

namespace {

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

struct ListCase {
    const char* value;
    const char* list;
    bool expected;
};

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
    EXPECT_EQ(KZi_CompareTexts("\xE9", "A", 80), 1);
    EXPECT_EQ(KZi_CompareTexts("X", "Y", 0), 0);
}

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
    for (const char* format : {"%s", "%n", "%d%d", "plain", "%x", "%5", "%*d", "%d %s", "%"}) {
        std::string out = "untouched";
        EXPECT_FALSE(KZi_FormatInteger(format, 1, out)) << format;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(TextFunctions, FormatIntegerCutsToTheWorkText)
{
    std::string out;
    ASSERT_TRUE(KZi_FormatInteger("%-200d", 1, out));
    EXPECT_EQ(out.size(), 79u);
    EXPECT_EQ(out.front(), '1');
    ASSERT_TRUE(KZi_FormatInteger("%100000d", 1, out));  // a huge width costs nothing
    EXPECT_EQ(out, std::string(79, ' '));
}

} // namespace
