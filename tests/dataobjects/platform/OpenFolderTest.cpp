#include "OpenFolder.h"

#include "Connection.h"
#include "MessageBox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using quarnel::FolderRefused;
using quarnel::openFolder;
using quarnel::OpenFolder;
using quarnel::test::TempDir;

namespace {

// A folder of the installation is reached with no link followed below the
// installation folder, whatever part of the way the link stands at; the
// installation folder itself, and a folder outside it, are taken as their
// paths lead.
TEST(OpenFolder, NoLinkIsFollowedBelowTheInstallationFolder)
{
    TempDir tmp;
    const fs::path inst = tmp / "inst", elsewhere = tmp / "elsewhere";
    fs::create_directories(inst / "A" / "B");
    fs::create_directories(elsewhere / "B");
    fs::create_directory_symlink(elsewhere, inst / "L");
    std::ofstream(inst / "F") << "x";
    fs::create_directory_symlink(inst, tmp / "inst-link");
    fs::create_directory_symlink(elsewhere, tmp / "outside-link");

    const struct {
        fs::path installation, folder;
        int refusal;              // 0: opened
        fs::path part;
        const char* saying;
    } rows[] = {
        {inst, inst / "A" / "B", 0, {}, nullptr},
        {inst, inst, 0, {}, nullptr},
        {tmp / "inst-link", tmp / "inst-link" / "A", 0, {}, nullptr},
        {inst, tmp / "outside-link" / "B", 0, {}, nullptr},
        {inst, inst / "L", ELOOP, inst / "L", " is a symbolic link to "},
        {inst, inst / "L" / "B", ELOOP, inst / "L", " is a symbolic link to "},
        {inst, inst / "A" / ".." / "L" / "B", ELOOP, inst / "L", " is a symbolic link to "},
        {inst, inst / "F" / "B", ENOTDIR, inst / "F", " is a plain file, not a folder. It belongs to the account "},
        {inst, inst / "A" / "missing", ENOENT, inst / "A" / "missing", " cannot be opened (No such file or directory)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder.string());
        try {
            const OpenFolder open = openFolder(row.installation, row.folder);
            EXPECT_EQ(row.refusal, 0);
            EXPECT_EQ(open.path(), row.folder);
            EXPECT_TRUE(S_ISDIR(open.status().st_mode));
        } catch (const FolderRefused& e) {
            EXPECT_EQ(e.code().value(), row.refusal) << e.what();
            EXPECT_EQ(e.part(), row.part);
            EXPECT_EQ(std::string(e.what()).rfind(row.part.string() + row.saying, 0), 0u) << e.what();
        }
    }
    EXPECT_TRUE(quarnel::liesIn(inst, inst / "A" / "." / "B"));
    EXPECT_FALSE(quarnel::liesIn(inst, inst / ".." / "elsewhere"));
}

// What is in an open folder is reached through it, though its path has been
// given to another folder since.
TEST(OpenFolder, WhatItHoldsIsReachedThroughTheOpenFolder)
{
    TempDir tmp;
    fs::create_directory(tmp / "raw");
    std::ofstream(tmp / "raw" / "B.DAT") << "bundle";
    const OpenFolder raw = openFolder(tmp.path(), tmp / "raw");
    fs::rename(tmp / "raw", tmp / "raw.real");
    fs::create_directory(tmp / "raw");
    EXPECT_EQ(raw.names(), std::vector<std::string>{"B.DAT"});
    EXPECT_EQ(quarnel::test::readFile(raw.through("B.DAT")), "bundle");
    EXPECT_EQ(raw.named("cannot write " + raw.through("B.DAT").string() + ": it is full"),
              "cannot write " + (tmp / "raw" / "B.DAT").string() + ": it is full");

    const OpenFolder made = quarnel::makeFolderIn(raw, "temp.");
    const std::string name = made.path().filename().string();
    EXPECT_EQ(made.path(), tmp / "raw" / name);
    EXPECT_EQ(name.size(), 11u);
    EXPECT_EQ(made.status().st_mode & 07777, 0700u);
    EXPECT_EQ(made.status().st_uid, ::geteuid());
    EXPECT_TRUE(fs::is_directory(tmp / "raw.real" / name));
}

// A database in an open folder, opened through it, stays the one reached:
// its journal and its write-ahead log are made and written beside it though
// the folder's path has been given to another folder since it was opened
// (SQLite would turn the path through the folder back into the folder's
// name, and make them there). Boxes name it by the folder's own name.
TEST(OpenFolder, ADatabaseOpenedThroughItKeepsToItWithItsJournals)
{
    TempDir tmp;
    const fs::path user = tmp / "user", elsewhere = tmp / "user.real";
    fs::create_directory(user);
    {
        auto db = quarnel::Connection::create();
        quarnel::test::writeFile(user / "store.db", "");
        db->open(quarnel::connectionStringFor(user / "store.db"), "", "");
        db->execute("CREATE TABLE t (a INTEGER)");
        db->close();
    }
    const OpenFolder folder = openFolder(tmp.path(), user);
    auto db = quarnel::Connection::create();
    db->open(quarnel::connectionStringFor(folder.through("store.db")), "", "");
    fs::rename(user, elsewhere);
    fs::create_directory(user);
    // Where the rollback journal would be made by the folder's name.
    fs::create_directory(user / "store.db-journal");
    db->execute("INSERT INTO t VALUES (1)");
    db->execute("PRAGMA journal_mode=WAL");
    db->execute("INSERT INTO t VALUES (2)");
    EXPECT_TRUE(fs::exists(elsewhere / "store.db-wal"));
    EXPECT_EQ(quarnel::test::folderEntries(user), std::vector<std::string>{"store.db-journal"});
    EXPECT_TRUE(fs::is_empty(user / "store.db-journal"));
    db->close();
    auto byName = quarnel::Connection::create();
    byName->open(quarnel::connectionStringFor(elsewhere / "store.db"), "", "");
    EXPECT_EQ(byName->scalar("SELECT COUNT(*) FROM t").toInt32(), 2);
    byName->close();

    quarnel::ScriptedMessageBox boxes;
    {
        const quarnel::NamedInBoxes named(folder);
        quarnel::showMessageBox("cannot read " + folder.through("store.db").string() + ".");
    }
    quarnel::showMessageBox("cannot read " + folder.through("store.db").string() + ".");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "cannot read " + (user / "store.db").string() + ".");
    EXPECT_EQ(boxes.shown()[1].text, "cannot read " + folder.through("store.db").string() + ".");
}

} // namespace

// Of two moves of one file, one alone moves it; a name taken is never
// replaced, and the file then stays where it was.
TEST(OpenFolder, ARenameThatReplacesNothing)
{
    TempDir tmp;
    fs::create_directory(tmp / "raw");
    quarnel::test::writeFile(tmp / "raw" / "RS.TXT", "delivery");
    const OpenFolder raw = openFolder(tmp.path(), tmp / "raw");
    const OpenFolder first = quarnel::makeFolderIn(raw, "temp.");
    const OpenFolder second = quarnel::makeFolderIn(raw, "temp.");
    EXPECT_EQ(quarnel::renameWithoutReplacing(raw, "RS.TXT", first, "RS.TXT"), 0);
    EXPECT_EQ(quarnel::renameWithoutReplacing(raw, "RS.TXT", second, "RS.TXT"), ENOENT);
    EXPECT_TRUE(fs::exists(first.path() / "RS.TXT"));
    EXPECT_FALSE(fs::exists(second.path() / "RS.TXT"));

    quarnel::test::writeFile(tmp / "raw" / "RS.TXT", "the next delivery");
    EXPECT_EQ(quarnel::renameWithoutReplacing(first, "RS.TXT", raw, "RS.TXT"), EEXIST);
    EXPECT_EQ(quarnel::test::readFile(tmp / "raw" / "RS.TXT"), "the next delivery");
    EXPECT_EQ(quarnel::test::readFile(first.path() / "RS.TXT"), "delivery");
}

// A rename that replaces only the file a user chose: while the name leads to
// that file it is replaced (and gone); a file that has come under the name
// since stays, and so does the file that was to be renamed; with nothing
// under the name, nothing is replaced.
TEST(OpenFolder, ARenameThatReplacesOnlyTheFileChosen)
{
    TempDir tmp;
    const fs::path folder = tmp / "raw";
    fs::create_directory(folder);
    const OpenFolder raw = openFolder(tmp.path(), folder);
    quarnel::test::writeFile(folder / "RS.TXT", "the delivery chosen");
    const std::optional<quarnel::FileIdentity> chosen = quarnel::identityOf(raw, "RS.TXT");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(quarnel::identityOf(raw, "NONE.TXT"), std::nullopt);
    quarnel::test::writeFile(folder / ".new", "the bundle");

    // The next delivery renamed over it since (another file, another inode).
    quarnel::test::writeFile(folder / ".next", "the next delivery");
    fs::rename(folder / ".next", folder / "RS.TXT");
    EXPECT_EQ(quarnel::renameReplacingOnly(raw, ".new", "RS.TXT", *chosen), EEXIST);
    EXPECT_EQ(quarnel::test::readFile(folder / "RS.TXT"), "the next delivery");
    EXPECT_EQ(quarnel::test::readFile(folder / ".new"), "the bundle");

    const quarnel::FileIdentity next = *quarnel::identityOf(raw, "RS.TXT");
    EXPECT_EQ(quarnel::renameReplacingOnly(raw, ".new", "RS.TXT", next), 0);
    EXPECT_EQ(quarnel::test::readFile(folder / "RS.TXT"), "the bundle");
    EXPECT_EQ(quarnel::test::folderEntries(folder), std::vector<std::string>{"RS.TXT"}) << "the file replaced is gone";

    quarnel::test::writeFile(folder / ".new", "another bundle");
    EXPECT_EQ(quarnel::renameReplacingOnly(raw, ".new", "FREE.TXT", next), 0);
    EXPECT_EQ(quarnel::test::readFile(folder / "FREE.TXT"), "another bundle");
    EXPECT_EQ(quarnel::test::readFile(folder / "RS.TXT"), "the bundle");
    EXPECT_EQ(quarnel::renameReplacingOnly(raw, ".gone", "FREE.TXT", next), EEXIST);
    EXPECT_EQ(quarnel::renameReplacingOnly(raw, ".gone", "OTHER.TXT", next), ENOENT);
}
