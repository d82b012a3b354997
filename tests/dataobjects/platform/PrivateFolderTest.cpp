/*
 * Exercises ensurePrivateFolder and privateRunFolder against real folders inside a TempDir. One
 * test checks the permissions left on a new and on an existing folder, and another checks the
 * wording of the refusals. The last redirects XDG_RUNTIME_DIR and HOME, which belong to the whole
 * process, so it puts back the saved values at its end.
 */
#include "PrivateFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using quarnel::ensurePrivateFolder;
using quarnel::test::TempDir;

namespace {

// Turns a refusal into text to search. "(accepted)" holds none of the phrases looked for, so a
// folder wrongly let through fails the check.
std::string refusal(const fs::path& folder)
{
    try {
        ensurePrivateFolder(folder);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(PrivateFolder, IsMadeOrNarrowedToTheOwnerAlone)
{
    TempDir tmp;
    EXPECT_EQ(ensurePrivateFolder(tmp / "new"), tmp / "new");
    EXPECT_EQ(fs::status(tmp / "new").permissions(), fs::perms::owner_all);
    fs::create_directory(tmp / "wide");
    // Set explicitly because the umask limits what create_directory grants.
    fs::permissions(tmp / "wide", fs::perms::all);
    ensurePrivateFolder(tmp / "wide");
    EXPECT_EQ(fs::status(tmp / "wide").permissions(), fs::perms::owner_all);
}

TEST(PrivateFolder, RefusesALinkAFileAndAnotherUsersFolder)
{
    TempDir tmp;
    fs::create_directory(tmp / "target");
    // The target is an ordinary folder, so only the link itself can cause the refusal.
    fs::create_directory_symlink(tmp / "target", tmp / "link");
    EXPECT_NE(refusal(tmp / "link").find("symbolic link"), std::string::npos);
    std::ofstream(tmp / "file") << "x";
    EXPECT_NE(refusal(tmp / "file").find("not a folder"), std::string::npos);
    // Skipping leaves the test body here, after the link and file checks have already run.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make";
    fs::create_directory(tmp / "theirs");
    ASSERT_EQ(::chown((tmp / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_NE(refusal(tmp / "theirs").find("another user"), std::string::npos);
}

TEST(PrivateFolder, RunFolderIsInTheRuntimeFolderElseTheHomeFolderNeverTheTemporaryFolder)
{
    TempDir tmp;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may overwrite the text getenv returned; later the pointer only tells
    // whether the variable was set.
    const std::string savedRuntime = runtime ? runtime : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    fs::create_directory(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
    EXPECT_EQ(quarnel::privateRunFolder(), tmp / "run" / "quarnel");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("HOME", tmp.path().c_str(), 1);
    EXPECT_EQ(quarnel::privateRunFolder(), tmp / ".quarnel-run");
    EXPECT_EQ(fs::status(tmp / ".quarnel-run").permissions(), fs::perms::owner_all);
    setenv("HOME", savedHome.c_str(), 1);
    if (runtime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

} // namespace
