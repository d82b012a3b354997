/*
 * Pins the exact results of the VB-style text and number helpers: lenient number reading, the
 * stricter numeric check, blank trimming, 1-based searching and cutting, and the printing of
 * doubles. The tests share no state; they pass literal input to free functions and compare the
 * answers, using tables of cases where a rule has many edges. Bad arguments are expected to raise
 * a ComError carrying the VB number and text, not to return a fallback value.
 */
#include "VbHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace vb = quarnel::vb;
using quarnel::ComError;
using quarnel::Variant;

namespace {

TEST(VbHelpers, ValReadsTheLeadingNumber)
{
    // Blanks between digits are skipped, so "1 2 3" reads as 123, and reading stops at the first
    // character that does not fit. An exponent without digits is dropped ("2e" gives 2), and D
    // works like E. Four hex digits are taken as a signed 16-bit number: 65535 - 65536 = -1.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},           {"abc", 0},       {"  42", 42},       {"1 2 3", 123},    {"12abc", 12},
        {"-3.5e2x", -350}, {"1.2.3", 1.2},   {"&H1F", 31},       {"&HFFFF", -1},    {"&O17", 15},
        {"2e", 2},         {"\t\n7", 7},     {".5", 0.5},        {"1D3", 1000},     {"+4", 4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(vb::Val(c.text), c.value) << '"' << c.text << '"';
}

TEST(VbHelpers, IsNumericFollowsTheConversionRule)
{
    // An empty Variant is numeric although the empty string below is not; Null is not either.
    EXPECT_TRUE(vb::IsNumeric(Variant()));
    EXPECT_FALSE(vb::IsNumeric(Variant::null()));
    EXPECT_TRUE(vb::IsNumeric(Variant(true)));
    const struct {
        const char* text;
        bool numeric;
    } cases[] = {
        {"12", true}, {" -1.5 ", true}, {"1e5", true}, {"&H10", true}, {"", false},
        {" ", false}, {"1 2", false},   {"1e", false}, {"abc", false}, {".", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::IsNumeric(Variant(c.text)), c.numeric) << '"' << c.text << '"';
}

TEST(VbHelpers, TrimRemovesBlanksOnly)
{
    EXPECT_EQ(vb::Trim("  a b  "), "a b");
    EXPECT_EQ(vb::LTrim("  a "), "a ");
    EXPECT_EQ(vb::RTrim(" a  "), " a");
    // Tabs stay, although Val skips them.
    EXPECT_EQ(vb::Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(vb::Trim("   "), "");
    EXPECT_TRUE(vb::TrimVariant(Variant::null()).isNull());
}

TEST(VbHelpers, TextSearchAndCutting)
{
    EXPECT_EQ(vb::InStr(1, "abcabc", "c"), 3);
    // The result counts from the start of the text, not from the start position: searching from 4
    // finds the second "c" at 6.
    EXPECT_EQ(vb::InStr(4, "abcabc", "c"), 6);
    EXPECT_EQ(vb::InStr(1, "abc", "B"), 0);
    EXPECT_EQ(vb::InStr(1, "abc", "B", vb::TextCompare), 2);
    EXPECT_EQ(vb::InStr(9, "abc", "a"), 0);
    EXPECT_EQ(vb::Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(vb::Mid("abc", 3, 10), "c");
    EXPECT_EQ(vb::Mid("abc", 5, 1), "");
    EXPECT_EQ(vb::Right("abc", 5), "abc");
    // Upper-casing also covers the single-byte accented letters: 0xE9 becomes 0xC9.
    EXPECT_EQ(vb::UCase("dxdate\xe9"), "DXDATE\xc9");
    // The std::function wrappers give the three lambdas one type, which the braced list needs. A
    // start below 1 or a negative length is an error, whereas a start past the end gives 0 or an
    // empty text above.
    for (auto bad : {std::function<void()>([] { vb::InStr(0, "a", "a"); }),
                     std::function<void()>([] { vb::Mid("abc", 0, 1); }),
                     std::function<void()>([] { vb::Left("abc", -1); })}) {
        try {
            bad();
            ADD_FAILURE() << "expected error 5";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.description(), "Invalid procedure call or argument");
        }
    }
}

TEST(VbHelpers, DoublesPrintAsVbDoes)
{
    // At most 15 significant digits are printed, so 1234567890123456 is rounded to
    // 1.23456789012346E+15.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"}, {1.5, "1.5"}, {-0.25, "-0.25"}, {100, "100"}, {1e15, "1E+15"},
        {1234567890123456.0, "1.23456789012346E+15"}, {1e-20, "1E-20"}, {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::formatDouble(c.value), c.text);
}

} // namespace
