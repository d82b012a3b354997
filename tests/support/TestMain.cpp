#include "PasswordHash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    // Widget tests run on the offscreen platform; gtest_discover_tests runs
    // the binaries at build time, where no display exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Each test process has a runtime folder of its own: the program keeps
    // its lock and print file there, and test processes running side by side
    // must not print into one another's file.
    std::string runtime = (std::filesystem::temp_directory_path() / "quarnel-test-run-XXXXXX").string();
    const bool ownRuntime = mkdtemp(runtime.data()) != nullptr;
    if (ownRuntime)
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Suites make many password hashes; the production cost is checked on
    // what the installation tool writes, from its own process.
    quarnel::setPasswordHashCost(quarnel::PasswordHashCost::Minimum);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (ownRuntime) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    return status;
}
