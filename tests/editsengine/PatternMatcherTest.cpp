#include "PatternMatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace ketrel;

struct MatchCase {
    const char* pattern;
    std::string value;
    int expected;
};

std::ostream& operator<<(std::ostream& os, const MatchCase& c)
{
    return os << "pattern \"" << c.pattern << "\" value \"" << c.value << "\" -> " << c.expected;
}

class PatternMatcherTest : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatcherTest, Matches)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(KZi_MatchPattern(c.pattern, c.value), c.expected);
}

const MatchCase kElements[] = {
    {"d", "5", 1}, {"d", "x", 0}, {"ddd", "12a", 0}, {"d*a", "12a", 1},
    {"d+", "", 0}, {"d+", "1", 1}, {"d+a", "12a", 1},
    {"d*d", "12", 0},  // greedy, never gives back
    {"a", "Z", 1}, {"l", "Z", 0}, {"u", "Z", 1}, {"x", "_", 0}, {"x", "q", 1},
    {"?x", " x", 1}, {"@", " ", 0}, {"@", "~", 1}, {"?", "\x7f", 0},
    {"bd", "\t5", 1}, {"b", "\t", 0},
    {"A:Z", "Q", 1}, {"A:Z", "q", 0}, {"0:!9", "5", 1},
    {"!!", "!", 1}, {"!d", "d", 1}, {"!d", "5", 0},
    {"d!", "5", 0},  // an escape with nothing to escape
    {"dd/dd/dddd", "12/31/2001", 1}, {"dd/dd/dddd", "12-31-2001", 0},
};
INSTANTIATE_TEST_SUITE_P(Elements, PatternMatcherTest, testing::ValuesIn(kElements));

// Characters above 126 belong to no class; ASCII only, whatever the locale.
const MatchCase kHighCharacters[] = {
    {"a", "\xe9", 0}, {"?", "\xe9", 0}, {"@", "\xa0", 0}, {"b", "\xa0", 0}, {"\xe9", "\xe9", 1},
};
INSTANTIATE_TEST_SUITE_P(HighCharacters, PatternMatcherTest, testing::ValuesIn(kHighCharacters));

const MatchCase kBlanks[] = {
    {"dd", "12   ", 1}, {"dd", " 12", 0}, {"ddb", "12", 1}, {"ddb", "12 ", 1},
    {"", "", 1}, {"", "x", 0}, {"", "   ", 1},
    {"a!b", "ab", 1},  // an escaped b at the end asks for the letter b
    {"a!b", "a", 0},
};
INSTANTIATE_TEST_SUITE_P(Blanks, PatternMatcherTest, testing::ValuesIn(kBlanks));

const MatchCase kAlternativesAndGroups[] = {
    {"dd,aa", "12", 1}, {"dd,aa", "ab", 1}, {"dd,aa", "1a", 0},
    {"dd,", "", 1}, {",dd", "", 1}, {"dd, aa", "ab", 1},
    {"[d]", "", 1}, {"[d]", "5", 1}, {"[d]", "55", 0},
    {"[d]d", "5", 0}, {"[d]d", "55", 1}, {"[d]dd", "", 1},
    {"E[F]H", "EH", 1}, {"E[F]H", "EFH", 1}, {"E[F]H", "EFFH", 0},
    {"E{FG}*H", "EH", 1}, {"E{FG}*H", "EFGFGH", 1}, {"E{FG}+H", "EH", 0}, {"E{FG}+H", "EFGH", 1},
    {"{d*}*", "12", 1},
    {"a{d,u}*", "x1A2", 1},
    {"{b,d}d", "5", 0},
    // Unbalanced or unclosed constructs make the pattern fail, never crash.
    {"[d", "5", 0}, {"d]", "5", 0}, {"{d]", "5", 0}, {"d^3", "5", 0}, {"^3^", "", 0},
};
INSTANTIATE_TEST_SUITE_P(AlternativesAndGroups, PatternMatcherTest, testing::ValuesIn(kAlternativesAndGroups));

const MatchCase kCounts[] = {
    {"{E,F}^2^", "EF", 1}, {"{E,F}^2^", "EFE", 0},
    {"{d}^3^", "12", 1}, {"{d}^3^", "123", 1}, {"{d}^3^", "1234", 0},
    {"d^3^", "123", 1}, {"d^3^", "1234", 0},
    {"{d}^W2.3^", "1", 0}, {"{d}^W2.3^", "12", 1},
    {"{d}^R10.50^", "12", 1}, {"{d}^R10.50^", "7", 0},
    {"{d}^M5^", "10", 1}, {"{d}^M5^", "12", 0},
    {"{d}^W4, R1900.2099^", "2005", 1}, {"{d}^W4, R1900.2099^", "1800", 0},
    {"{d}^W4, R1900.2099^", "205", 0}, {"{d}^W4, R1900.2099^", "20051", 0},
    // No separator after W4: 900 becomes the maximum and the W bound, no R.
    {"{d}^W4R1900.2099^", "1800", 1},
    {"{d}^3-15^", "12345", 1}, {"{d}^3-15^", "123456", 0},
    {"{d}^M0^", "00", 1}, {"{d}^M0^", "10", 0},  // a multiple of 0 is only 0
    {"{d}^W2.3^x", "", 0},  // top-level shortcut still asks the count
    {"{d}^3^x", "", 1},  // ... and then ignores what follows
};
INSTANTIATE_TEST_SUITE_P(Counts, PatternMatcherTest, testing::ValuesIn(kCounts));

const MatchCase kNegation[] = {
    {"-d", "a", 1}, {"-d", "5", 0}, {"-[d]", "", 1},
    {"-", "x", 1}, {"-", "", 0}, {"-[d", "x", 0},
};
INSTANTIATE_TEST_SUITE_P(Negation, PatternMatcherTest, testing::ValuesIn(kNegation));

const MatchCase kLimits[] = {
    {"d*", std::string(100, '1'), 1},
    {"d*", std::string(101, '1'), 0},
    {"-d", std::string(101, 'x'), 0},  // too long never matches, negated or not
};
INSTANTIATE_TEST_SUITE_P(Limits, PatternMatcherTest, testing::ValuesIn(kLimits));

TEST(PatternMatcherLimits, PatternOf101CharactersNeverMatches)
{
    EXPECT_EQ(KZi_MatchPattern(std::string(100, '?'), std::string(100, 'z')), 1);
    EXPECT_EQ(KZi_MatchPattern(std::string(101, '?'), std::string(100, 'z')), 0);
}

// Deeply nested groups and alternatives once took a third of a second for
// one match of 100 characters; the answers of repeated sub-matches are now
// kept. The answer itself is unchanged.
TEST(PatternMatcher, NestedGroupsOfAFullLengthPatternAnswer)
{
    const std::string pattern = "{[dd,{[dd{[dd,{_[dd]*'\x8E"",\x3F""}^01..r-^3011]*'\x8A"",\x3F""}^\x01"":0\xFF""\xFF""\xFF""\xFF""/\xD9""^0\x0A""F]*'\x8E"",\x3F""}^01..3\x15""0r^11]*'\x8A"",\x3F""}^\x01"":0\xFF""\xFF""\xFF""\xFF""/\xD9""^0\x0A""F9";
    const std::string value = "d{555555555555555555555555555555555555M555555555555555555555555555[d,{[dd{[dd,{[dd84959@4W:&\xA2""\xED""\xA1""";
    ASSERT_EQ(pattern.size(), 100u);
    EXPECT_EQ(KZi_MatchPattern(pattern, value), 0);
    EXPECT_EQ(KZi_MatchPattern("{{{d,a}*,b}*,x}*", "ab12c"), 1);
    EXPECT_EQ(KZi_MatchPattern("{{{d,a}*,b}*,x}*", "ab1 2c"), 0);
    EXPECT_EQ(KZi_MatchPattern("{{{d,a}*,b}*,x}*!.", "ab12c."), 1);
    EXPECT_EQ(KZi_MatchPattern("{{{d,a}*,b}*,x}*!.", "ab12c"), 0);
}

// A string of `least` to `most` characters, each drawn from `from`.
std::string randomString(std::mt19937& random, const std::string& from, std::size_t least, std::size_t most)
{
    std::string s(least + random() % (most - least + 1), ' ');
    for (char& c : s)
        c = from[random() % from.size()];
    return s;
}

// Patterns of single characters only are matched by a shorter road than
// groups and alternatives take. As the first of two alternatives (the other
// a '~' no value below holds) a pattern goes the long road, so both roads
// must answer alike for every value, with and without negation.
TEST(PatternMatcher, SingleCharacterPatternsAnswerAsAnAlternativeDoes)
{
    const std::string elements = "adlux?@ACZ059/.#";
    const std::string characters = "aZz09/.# \tA5C";
    std::mt19937 random(54);
    auto pick = [&](const std::string& from, std::size_t most) { return randomString(random, from, 0, most); };
    for (int i = 0; i < 20000; ++i) {
        const std::string pattern = (random() % 4 == 0 ? "-" : "") + pick(elements, 5);
        const std::string value = pick(characters, 6);
        ASSERT_EQ(KZi_MatchPattern(pattern, value), KZi_MatchPattern(pattern + ",~", value))
            << "pattern \"" << pattern << "\" value \"" << value << "\"";
    }
    EXPECT_EQ(KZi_MatchPattern("C44d", "C449"), 1);
    EXPECT_EQ(KZi_MatchPattern("ddddd", "1234 "), 0);
    EXPECT_EQ(KZi_MatchPattern("dddd", "1234 "), 1);
    EXPECT_EQ(KZi_MatchPattern("-dd", "12"), 0);
    EXPECT_EQ(KZi_MatchPattern("", ""), 1);
}

// A repeated group whose alternatives are one character each ("{u,-,'}*")
// is matched a character at a time. Each alternative wrapped in a group of
// its own ("{{u},{-},{'}}*") means the same and goes the long road, so both
// must answer alike for every value.
TEST(PatternMatcher, RepeatedSingleCharacterAlternativesAnswerAsGroupsOfThemDo)
{
    const std::string alternatives = "adlux?@-'.AZ09*+c";
    const std::string characters = "aZz09-'. \tA5C*+c";
    const char* repeats[] = {"*", "+"};
    std::mt19937 random(54);
    auto pick = [&](const std::string& from, std::size_t least, std::size_t most) {
        return randomString(random, from, least, most);
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string alts = pick(alternatives, 1, 9);
        std::string listed, wrapped;
        for (char c : alts) {
            listed += (listed.empty() ? "" : ",") + std::string(1, c);
            wrapped += (wrapped.empty() ? "{" : ",{") + std::string(1, c) + "}";
        }
        const bool optional = random() % 3 == 0;
        const std::string open = optional ? "[" : "{", close = optional ? "]" : "}";
        const std::string before = (random() % 4 == 0 ? "-" : "") + pick("ud.", 0, 2);
        const std::string after = repeats[random() % 2] + pick("dx.", 0, 2);
        const std::string fast = before + open + listed + close + after;
        const std::string slow = before + open + wrapped + close + after;
        const std::string value = pick(characters, 0, 8);
        ASSERT_EQ(KZi_MatchPattern(fast, value), KZi_MatchPattern(slow, value))
            << "pattern \"" << fast << "\" value \"" << value << "\"";
    }
    EXPECT_EQ(KZi_MatchPattern("u{u,-,'}*", "O'NEIL-SMITH"), 1);
    EXPECT_EQ(KZi_MatchPattern("u{u,-,'}*", "O'Neil"), 0);
    EXPECT_EQ(KZi_MatchPattern("u.,u{u}*", "J."), 1);
}

} // namespace
