#include "PasswordHash.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Widget tests run on the offscreen platform; gtest_discover_tests runs
    // the binaries at build time, where no display exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Suites make many password hashes; the production cost is checked on
    // what the installation tool writes, from its own process.
    quarnel::setPasswordHashCost(quarnel::PasswordHashCost::Minimum);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
