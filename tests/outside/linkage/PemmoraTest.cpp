/*
 * Checks the name-coding and name-comparing functions against known results, partly through the
 * plain C++ functions and partly through the PEMM_ exports. The exports must also accept null
 * pointers, answering with empty text or 0.
 */
#include "Pemmora.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarnel::outside;

namespace {

TEST(SoundexTest, PublishedAmericanSoundexCodes)
{
    // In "Ashcraft" the s and c share code 2 across the h and count once, giving A261. In
    // "Pfister" the f has the same code as the P and is dropped.
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"Robert", "R163"},   {"Rupert", "R163"},  {"Rubin", "R150"},     {"Ashcraft", "A261"},
        {"Ashcroft", "A261"}, {"Tymczak", "T522"}, {"Pfister", "P236"},   {"Honeyman", "H555"},
        {"Lee", "L000"},      {"Gutierrez", "G362"}, {"Jackson", "J250"}, {"Washington", "W252"},
        {"Lloyd", "L300"},    {"O'Brien", "O165"}, {"  smith  ", "S530"}, {"Schmidt", "S530"},
        {"", ""},             {"123", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soundex(c.name), c.code) << c.name;
}

TEST(SoundexTest, TheExportFillsTheFourCharacterBuffer)
{
    // There is no room for a closing NUL, so the buffer is compared with memcmp.
    char code[4] = {'x', 'x', 'x', 'x'};
    EXPECT_STREQ(PEMM_Soundex("Tymczak", code), "T522");
    EXPECT_EQ(std::memcmp(code, "T522", 4), 0);
    EXPECT_STREQ(PEMM_Soundex(nullptr, nullptr), "");
}

TEST(StringComparatorTest, JaroAndJaroWinklerOnTextbookPairs)
{
    const struct {
        const char* a;
        const char* b;
        double jaro;
        double winkler;
    } cases[] = {
        {"MARTHA", "MARHTA", 0.944444, 0.961111},
        {"DWAYNE", "DUANE", 0.822222, 0.840000},
        {"DIXON", "DICKSONX", 0.766667, 0.813333},
        {"JELLYFISH", "SMELLYFISH", 0.896296, 0.896296},   // no common prefix
        {"SMITH", "SMITH", 1.0, 1.0},
        {"ABC", "XYZ", 0.0, 0.0},
        {"SHACKLEFORD", "SHACKELFORD", 0.969697, 0.981818},
        {"CRATE", "TRACE", 0.733333, 0.733333},
        {"AB", "BA", 0.0, 0.0},   // a window of 0: no match out of place
    };
    for (const auto& c : cases) {
        // The last argument chooses the measure: 1 gives plain Jaro, 0 adds the prefix bonus.
        // MARTHA and MARHTA share three leading letters: 0.944444 + 0.3 * 0.055556 = 0.961111.
        EXPECT_NEAR(PEMM_CRStrCmp(c.a, c.b, 1), c.jaro, 1e-6) << c.a << " " << c.b;
        EXPECT_NEAR(PEMM_CRStrCmp(c.a, c.b, 0), c.winkler, 1e-6) << c.a << " " << c.b;
    }
    EXPECT_EQ(PEMM_CRStrCmp("", "SMITH", 0), 0.0);
    EXPECT_EQ(PEMM_CRStrCmp(nullptr, "SMITH", 0), 0.0);
}

TEST(StringComparatorTest, ThePrefixBonusStopsAtFourCharactersAndNeedsJaroAboveSevenTenths)
{
    // Jaro 0.7 exactly: no bonus even with a common prefix.
    const double j = jaro("ABCDEFGHIJ", "ABCDEFXXXX");
    EXPECT_GT(jaroWinkler("ABCDEFGHIJ", "ABCDEFXXXX"), j);
    // Six of ten characters match, so Jaro is (0.6 + 0.6 + 1) / 3 = 0.7333. The common prefix of
    // six counts as four, giving 0.7333 + 0.4 * 0.2667 = 0.84.
    EXPECT_NEAR(jaroWinkler("ABCDEFGHIJ", "ABCDEFXXXX"), j + 0.4 * (1 - j), 1e-12);
    // One match in ten gives (0.1 + 0.1 + 1) / 3 = 0.4, too low for the shared "A" to earn a
    // bonus.
    EXPECT_DOUBLE_EQ(jaroWinkler("AXXXXXXXXX", "AYYYYYYYYY"), jaro("AXXXXXXXXX", "AYYYYYYYYY"));
}

} // namespace
