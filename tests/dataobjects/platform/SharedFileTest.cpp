#include "SharedFile.h"

#include "Accounts.h"
#include "PlantedName.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace fs = std::filesystem;
using quarnel::cutSharedFileBack;
using quarnel::openSharedFileForAppend;
using quarnel::openSharedFileForReading;
using quarnel::SharedFileRefused;
using quarnel::test::expectOwnFile;
using quarnel::test::Planted;
using quarnel::test::PlantedName;
using quarnel::test::readFile;
using quarnel::test::TempDir;

namespace {

void append(const fs::path& file, const fs::path& installation, const std::string& bytes)
{
    const int fd = openSharedFileForAppend(file, installation);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The refusal's text, "" when the file was opened.
std::string refusal(const fs::path& file, const fs::path& installation)
{
    try {
        ::close(openSharedFileForAppend(file, installation));
        return "";
    } catch (const SharedFileRefused& e) {
        return e.what();
    }
}

TEST(SharedFile, IsMadeForTheGroupAppendedToCutBackAndRead)
{
    const quarnel::test::ScopedUmask mask(007);
    TempDir dir;
    const fs::path file = dir / "RejAbs.BUN";
    cutSharedFileBack(file, 0, dir.path());
    EXPECT_FALSE(fs::exists(file)) << "cutting back makes nothing";
    append(file, dir.path(), "first");
    append(file, dir.path(), "second");
    expectOwnFile(file, 0660, "firstsecond");
    cutSharedFileBack(file, 8, dir.path());
    cutSharedFileBack(file, 20, dir.path());
    EXPECT_EQ(readFile(file), "firstsec");
    const int fd = openSharedFileForReading(file, dir.path());
    char bytes[16] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 8);
    ::close(fd);
    EXPECT_EQ(openSharedFileForReading(dir / "missing", dir.path()), -1);
}

// What another account may have put under the name is refused, with a text
// that says what it is, and left as it was (neither appended to, cut nor
// read); so is a named pipe (at once, not
// waiting for a reader) and a second name of another file.
TEST(SharedFile, ANameTakenByAnotherAccountIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        const auto planted = PlantedName::plant(c.kind, dir / (std::string("RejAbs-") + std::to_string(int(c.kind))));
        if (!planted) {
            skipped = true;
            continue;
        }
        EXPECT_THROW(cutSharedFileBack(planted->at(), 0, dir.path()), SharedFileRefused);
        EXPECT_THROW(openSharedFileForReading(planted->at(), dir.path()), SharedFileRefused);
        const std::string why = refusal(planted->at(), dir.path());
        const char* expected = c.kind == Planted::Link               ? "is a link"
                               : c.kind == Planted::OtherAccountsFile ? "not to the installation's group"
                                                                       : "is not a plain file";
        EXPECT_NE(why.find(expected), std::string::npos) << why;
        EXPECT_NE(why.find(planted->at().string()), std::string::npos) << why;
        planted->expectUntouched();
    }

    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0660), 0);
    EXPECT_NE(refusal(pipe, dir.path()).find("is not a plain file"), std::string::npos);
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// A snapshot backup on the same disk (cp -al) gives the file a second name.
// The group's own file (one its accounts may read and write) is used under
// any number of names; one the group may not read and write is refused with
// a second name, which may be an account's way into a file it cannot reach.
TEST(SharedFile, ASecondNameRefusesOnlyAFileTheGroupMayNotReadAndWrite)
{
    const quarnel::test::ScopedUmask mask(007);
    const struct {
        mode_t mode;
        bool used;
    } cases[] = {{0660, true}, {0640, false}, {0620, false}, {0600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const fs::path file = dir / "RejAbs.BUN", snapshot = dir / "snapshot";
        append(file, dir.path(), "first");
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        fs::create_directory(snapshot);
        fs::create_hard_link(file, snapshot / "RejAbs.BUN");
        if (c.used) {
            append(file, dir.path(), "second");
            cutSharedFileBack(file, 8, dir.path());
            EXPECT_EQ(quarnel::sharedFileLength(file, dir.path()), 8u);
            EXPECT_EQ(readFile(snapshot / "RejAbs.BUN"), "firstsec");
        } else {
            EXPECT_NE(refusal(file, dir.path()).find("has another name"), std::string::npos);
            EXPECT_THROW(cutSharedFileBack(file, 0, dir.path()), SharedFileRefused);
            EXPECT_THROW(openSharedFileForReading(file, dir.path()), SharedFileRefused);
            EXPECT_EQ(readFile(file), "first");
        }
    }
}

// The installation's users share the file: one of them may have made it.
// A file made in a folder that does not pass the installation's group on is
// given to that group.
TEST(SharedFile, AnotherAccountOfTheInstallationsGroupMayOwnIt)
{
    const auto other = quarnel::test::otherAccount();
    if (!other || ::geteuid() != 0)
        GTEST_SKIP() << "giving files to another account needs root";
    TempDir dir;
    const fs::path installation = dir / "site", shared = dir / "shared";
    fs::create_directories(installation);
    fs::create_directories(shared);
    ASSERT_EQ(::chown(installation.c_str(), static_cast<uid_t>(-1), other->gid), 0);

    const fs::path theirs = shared / "theirs.BUN";
    quarnel::test::writeFile(theirs, "a");
    ASSERT_EQ(::chown(theirs.c_str(), other->uid, other->gid), 0);
    append(theirs, installation, "b");
    EXPECT_EQ(readFile(theirs), "ab");

    const fs::path made = shared / "made.BUN";
    append(made, installation, "x");
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, other->gid);

    // The installation's account, but another group: the administrator
    // gives it to the group where it is.
    ASSERT_EQ(::chown(theirs.c_str(), other->uid, 0), 0);
    const std::string why = refusal(theirs, installation);
    EXPECT_NE(why.find("belongs to the group " + quarnel::groupName(0) + ", not to the installation's group " +
                       quarnel::groupName(other->gid)),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("sudo chown " + quarnel::accountName(::geteuid()) + ":" + quarnel::groupName(other->gid) +
                       " '" + theirs.string() + "'"),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("moved away"), std::string::npos) << why;
}

// A file of the installation's group that an account outside the group
// owns (a registrar who left the group made it) is the installation's while
// that account cannot reach it: the group may read and write it, it has one
// name, and a folder on the way to it is closed to that account. Where the
// account may still reach it, the refusal says so and how the administrator
// gives the file to the group where it is, never to move it away.
TEST(SharedFile, AFileOfAnAccountOutsideTheGroupIsTheInstallationsWhileThatAccountCannotReachIt)
{
    const auto other = quarnel::test::otherAccount();
    if (!other || ::geteuid() != 0)
        GTEST_SKIP() << "giving files to another account needs root";
    const struct {
        const char* what;
        mode_t folder, file;
        bool secondName;
        const char* refused;   // nullptr: used
    } cases[] = {
        {"a folder closed to the owner", 0770, 0660, false, nullptr},
        {"a folder the owner passes", 0771, 0660, false,
         "the folders on the way to it let that account in, so it may still read what is written to it or change "
         "what it holds."},
        {"a file the group may not write", 0770, 0640, false, "the installation's group may not read and write it."},
        {"a second name", 0770, 0660, true,
         "it has another name as well (a hard link), through which that account may still reach it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Every folder above the test's folder lets the owner pass, so that
        // the test's folder decides.
        for (fs::path up = dir.path().parent_path(); up != up.root_path(); up = up.parent_path())
            if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none)
                GTEST_SKIP() << up << " is closed to other accounts";
        const gid_t group = quarnel::test::unusedGroup();
        const fs::path folder = dir / "RejectedAbstracts", file = folder / "RejAbs.BUN";
        fs::create_directory(folder);
        ASSERT_EQ(::chown(dir.path().c_str(), 0, group), 0);
        ASSERT_EQ(::chown(folder.c_str(), 0, group), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folder), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        quarnel::test::writeFile(file, "theirs");
        ASSERT_EQ(::chown(file.c_str(), other->uid, group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.file), 0);
        if (c.secondName)
            fs::create_hard_link(file, dir / "snapshot.BUN");
        if (!c.refused) {
            append(file, dir.path(), "+ours");
            EXPECT_EQ(quarnel::sharedFileLength(file, dir.path()), 11u);
            cutSharedFileBack(file, 6, dir.path());
            EXPECT_EQ(readFile(file), "theirs");
            continue;
        }
        const std::string why = refusal(file, dir.path());
        EXPECT_NE(why.find(file.string() + " belongs to the account " + other->name + ", which is not in the "
                           "installation's group " + quarnel::groupName(group) + ", and " + c.refused),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find("sudo chown " + quarnel::accountName(::geteuid()) + ":" + quarnel::groupName(group) +
                           " '" + file.string() + "'"),
                  std::string::npos)
            << why;
        EXPECT_EQ(why.find("moved away"), std::string::npos) << why;
        EXPECT_THROW(cutSharedFileBack(file, 0, dir.path()), SharedFileRefused);
        EXPECT_EQ(readFile(file), "theirs");
    }
}

} // namespace
