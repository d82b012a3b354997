#include "AsciiCase.h"

#include <gtest/gtest.h>

using namespace quarnel;

TEST(AsciiCase, ChangesOnlyAsciiLetters)
{
    // Latin-1 letters (e-acute 0xE9, E-acute 0xC9) and punctuation stay as they are.
    EXPECT_EQ(ascii::upper("naaccr_10 #s\xE9\xC9z"), "NAACCR_10 #S\xE9\xC9Z");
    EXPECT_EQ(ascii::lower("NAACCR_10 #S\xE9\xC9Z"), "naaccr_10 #s\xE9\xC9z");
    EXPECT_EQ(ascii::upper('@'), '@');
    EXPECT_EQ(ascii::upper('['), '[');
    EXPECT_EQ(ascii::lower('`'), '`');
}

TEST(AsciiCase, EqualsNoCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"PrimarySite", "PRIMARYSITE", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"\xE9", "\xC9", false},   // not an ASCII letter pair
        {"a[", "A{", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ascii::equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
