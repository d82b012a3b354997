/*
 * Checks that stored passwords are salted hashes compared without regard to case or surrounding
 * blanks, and that random passwords keep to a fixed alphabet.
 */
#include "PasswordHash.h"

#include <gtest/gtest.h>

using namespace quarnel;

TEST(PasswordHash, SaltedHashVerifiesWithoutRegardToCaseAndBlanks)
{
    const std::string a = hashPassword("Dem0pw");
    const std::string b = hashPassword("Dem0pw");
    EXPECT_NE(a, b);   // salted
    EXPECT_EQ(a.find("Dem0pw"), std::string::npos);
    EXPECT_EQ(a.find("DEM0PW"), std::string::npos);
    EXPECT_TRUE(isPasswordHash(a));
    EXPECT_TRUE(verifyPassword(a, "DEM0PW"));
    EXPECT_TRUE(verifyPassword(a, " dem0pw "));
    EXPECT_FALSE(verifyPassword(a, "DEM0P"));
    // A value that is not a hash (a password stored in clear) never matches.
    EXPECT_FALSE(isPasswordHash("DEM0PW"));
    EXPECT_FALSE(verifyPassword("DEM0PW", "DEM0PW"));
}

TEST(PasswordHash, RandomPasswordsUseTheUnambiguousAlphabet)
{
    const std::string p = randomPassword(7);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
    // The alphabet has 24 letters and 8 digits, so 32 to the power 7, about 34 billion, passwords
    // make a chance repeat negligible.
    EXPECT_NE(randomPassword(7), p);
}
