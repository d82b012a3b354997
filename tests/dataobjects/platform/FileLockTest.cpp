// The lock of a user's in-process store, in the user's folder held open:
// one holder at a time, and what stands under the lock file's name that is
// not this account's own file with one name (another account's, a second
// name, a link, a pipe) is replaced, never followed, read or written, and
// keeps no copy out nor lets two in.
#include "FileLock.h"

#include "OpenFolder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace fs = std::filesystem;
using quarnel::FileLock;
using quarnel::OpenFolder;
using quarnel::openFolder;
using quarnel::test::TempDir;

namespace {

TEST(FileLock, WhatStandsInPlaceOfTheLockFileIsReplacedAndOneHolderAtATimeRemains)
{
    TempDir tmp;
    const fs::path folder = tmp / "TST", lock = folder / "quarnel.lock", aside = tmp / "aside";
    fs::create_directory(aside);
    const fs::path privateFile = aside / "private";
    const struct Case {
        const char* standing;
        bool needsRoot;
        std::function<void()> plant;
    } cases[] = {
        {"nothing", false, [] {}},
        {"the account's own file", false, [&] { quarnel::test::writeFile(lock, ""); }},
        {"another account's file, mode 0600", true,
         [&] {
             quarnel::test::writeFile(lock, "theirs");
             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
         }},
        {"another account's file, mode 0666", true,
         [&] {
             quarnel::test::writeFile(lock, "theirs");
             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
         }},
        {"a second name of a file", false, [&] { fs::create_hard_link(privateFile, lock); }},
        {"a link to a file", false, [&] { fs::create_symlink(privateFile, lock); }},
        {"a named pipe", false, [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standing);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        quarnel::test::writeFile(privateFile, "the user's own");
        c.plant();
        const OpenFolder held = openFolder(tmp.path(), folder);
        std::unique_ptr<FileLock> first = FileLock::tryTakeIn(held, "quarnel.lock");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->file(), lock);
        struct stat st {};
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(quarnel::test::readFile(privateFile), "the user's own");
        EXPECT_EQ(fs::hard_link_count(privateFile), 1u);
        EXPECT_EQ(quarnel::test::folderEntries(folder), std::vector<std::string>{"quarnel.lock"});
        // A second copy is kept out while the first holds it, and takes it
        // once the first has ended.
        const OpenFolder again = openFolder(tmp.path(), folder);
        EXPECT_EQ(FileLock::tryTakeIn(again, "quarnel.lock"), nullptr);
        first.reset();
        EXPECT_NE(FileLock::tryTakeIn(again, "quarnel.lock"), nullptr);
    }
}

} // namespace
