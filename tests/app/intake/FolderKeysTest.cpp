// Every folder key of Quarnel.ini, and Quarnel.ini itself, as a colleague of
// the installation's group may change them (the file and its folder are the
// group's to write): a key naming the registrar's private folder, a folder
// of the colleague's own outside the installation, or a folder of the
// installation reached through a link the colleague put on the way; or a
// link in place of Quarnel.ini leading to a private configuration file of
// the registrar's. The registrar's login names each key (its value, what
// stands there and whose), and the take-in that works there refuses the
// folder by its name; the start names the link and where it leads, and
// ends. Nothing of the registrar's is made, read or changed. Played as root with
// account and group numbers the test picks, on folders with and without the
// set-group-id bit.
#include "Accounts.h"
#include "AppSession.h"
#include "AtomicWrite.h"
#include "GroupOfRegistrars.h"
#include "IntakeFixture.h"
#include "QuarnelIni.h"
#include "TempDir.h"

#include <unistd.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

namespace qt = quarnel::test;

struct Key {
    const char* section;   // "TST": the user's own section
    const char* key;
    const char* kind;      // the working folder's kind, as its refusal names it
    bool takeInUses;       // the take-in works in the folder (the user's keys name the raw and filing folders)
};

constexpr Key kKeys[] = {
    {"TST", "Raw", "raw bundle folder", true},
    {"TST", "AccBun", "accepted bundle folder", true},
    {"TST", "ArchBun", "bundle archive folder", true},
    {"SystemDefaultDirs", "RawAbstracts ", "raw bundle folder", false},
    {"SystemDefaultDirs", "QuarnedAbstracts ", "release folder", false},
    {"SystemDefaultDirs", "Reports ", "reports folder", false},
    {"SystemDefaultDirs", "AcceptedBundleFolder ", "accepted bundle folder", false},
    {"SystemDefaultDirs", "RejectedBundleFolder", "rejected bundle folder", true},
    {"SystemDefaultDirs", "RejectedAbsFolder", "rejected abstracts folder", false},
    {"SystemDefaultDirs", "ArchiveBundleFolder", "bundle archive folder", false},
};

enum class Plant { RegistrarsPrivateFolder, ColleaguesOwnFolder, LinkOnTheWay };
constexpr std::pair<Plant, const char*> kPlants[] = {
    {Plant::RegistrarsPrivateFolder, "the registrar's private folder"},
    {Plant::ColleaguesOwnFolder, "a folder of the colleague's own outside the installation"},
    {Plant::LinkOnTheWay, "a folder of the installation with a link on the way to the registrar's private folder"},
};

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// What the registrar's start is to show: the texts its first box holds,
// and whether the start ends there or the take-in of KEYS.DAT is refused
// by the folder's own check, or goes on (a folder the take-in does not use).
struct Expected {
    std::vector<std::string> texts;
    enum { StartEnds, TakeInRefused, TakeInGoesOn } then;
};

// The registrar logs in (in a process of the registrar's account) and takes
// in KEYS.DAT: 0 when it goes as `expected` says; what differs on standard
// error.
int registrarLogsIn(const shell::test::ShellInstallation& inst, const Expected& expected)
{
    ::umask(007);
    keepInstallationGroupOfWrittenFiles(inst.root());
    ScriptedMessageBox boxes;
    bool ended = false;
    int32_t taken = 0;
    try {
        HeadlessProgram h(inst);
        takeIn(*h.s, "KEYS.DAT");
        taken = inProcessRows(*h.s->gInProcessDB);
    } catch (...) {
        ended = true;
    }
    std::string failures;
    if (ended != (expected.then == Expected::StartEnds))
        failures += ended ? "\nthe program ended" : "\nthe start went on";
    if (taken != (expected.then == Expected::TakeInGoesOn ? 3 : 0))
        failures += "\n" + std::to_string(taken) + " abstracts taken in";
    if (boxes.shown().empty())
        failures += "\nno box";
    else
        for (const std::string& text : expected.texts)
            if (boxes.shown()[0].text.find(text) == std::string::npos)
                failures += "\nno \"" + text + "\" in: " + boxes.shown()[0].text;
    if (expected.then == Expected::TakeInRefused &&
        (boxes.shown().size() < 2 || boxes.shown()[1].text.find(" is not used: ") == std::string::npos))
        failures += "\nthe take-in was not refused by the folder's name";
    if (failures.empty())
        return 0;
    for (const MessageBoxRequest& b : boxes.shown())
        failures += "\nbox: " + b.text;
    std::fprintf(stderr, "%s\n", failures.c_str());
    return 1;
}

TEST(FolderKeys, WhatAColleagueWritesIntoQuarnelIniIsNamedByItsKeyAndItsFolderNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    for (const bool setGroupId : {false, true})
        for (const auto& [plant, label] : kPlants)
            for (const Key& key : kKeys) {
                SCOPED_TRACE(std::string("[") + key.section + "] " + key.key + " naming " + label +
                             (setGroupId ? ", set-group-id folders" : ", folders without set-group-id"));
                shell::test::ShellInstallation inst;
                const fs::path root = inst.root();
                {
                    // The registrar's first login wrote the user's keys.
                    qt::writeFile(root / "Raw" / "KEYS.DAT", demoBundle('9', 3));
                    shareWithGroup(root, accounts.group, setGroupId);
                    ASSERT_EQ(qt::runAs(accounts.registrar, accounts.registrarOwn, accounts.group, [&] {
                                  ::umask(007);
                                  keepInstallationGroupOfWrittenFiles(root);
                                  HeadlessProgram h(inst);
                                  return 0;
                              }),
                              0);
                }
                // The registrar's home, which the colleague cannot enter.
                qt::TempDir home;
                const fs::path privateFolder = home / "private";
                fs::create_directories(privateFolder);
                qt::writeFile(privateFolder / "KEEP.TXT", "the registrar's own");
                give(privateFolder / "KEEP.TXT", accounts.registrar.uid, accounts.registrarOwn, 0600);
                give(privateFolder, accounts.registrar.uid, accounts.registrarOwn, 0700);
                give(home.path(), accounts.registrar.uid, accounts.registrarOwn, 0711);
                // The colleague's own folder outside the installation.
                qt::TempDir colleagues;
                give(colleagues.path(), accounts.colleague.uid, accounts.colleagueOwn, 0770);
                const std::map<std::string, std::string> before = snapshot(home.path());

                const Plant planted = plant;
                const std::string value = planted == Plant::RegistrarsPrivateFolder ? privateFolder.string()
                                          : planted == Plant::ColleaguesOwnFolder
                                              ? colleagues.path().string()
                                              : (root / "Elsewhere" / "private").string();
                Expected expected{{}, key.takeInUses ? Expected::TakeInRefused : Expected::TakeInGoesOn};
                ASSERT_EQ(qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group, [&] {
                              if (planted == Plant::LinkOnTheWay)
                                  fs::create_directory_symlink(home.path(), root / "Elsewhere");
                              // Written in place: the file stays the group's as it was.
                              return WriteQuarnelIni(inst.ini(), key.section, key.key, value) ? 0 : 1;
                          }),
                          0);
                const std::string name = trimmed(key.key);
                expected.texts.push_back("The key " + name + " of the section [" + key.section + "] of " +
                                   inst.ini().string() + " says " + name + "=" + value + ". The " + key.kind + " " +
                                   value + " is not used: ");
                expected.texts.push_back(planted == Plant::LinkOnTheWay ? "is a symbolic link to " + home.path().string()
                                   : planted == Plant::ColleaguesOwnFolder
                                       ? "It belongs to the account " + accountName(accounts.colleague.uid)
                                       : "It belongs to the account " + accountName(accounts.registrar.uid));
                EXPECT_EQ(qt::runAs(accounts.registrar, accounts.registrarOwn, accounts.group,
                                    [&] { return registrarLogsIn(inst, expected); }),
                          0);
                EXPECT_EQ(snapshot(home.path()), before) << "the registrar's own files are as they were";
                EXPECT_EQ(qt::folderEntries(colleagues.path()), std::vector<std::string>{})
                    << "nothing was made in the colleague's folder";
            }
}

// A link in place of Quarnel.ini, to a private configuration file of the
// registrar's holding an installation's keys: the start names the link and
// where it leads, reads nothing through it, and writes nothing back.
TEST(FolderKeys, ALinkInPlaceOfQuarnelIniIsRefusedNamingWhereItLeads)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    for (const bool setGroupId : {false, true}) {
        SCOPED_TRACE(setGroupId ? "set-group-id folders" : "folders without set-group-id");
        shell::test::ShellInstallation inst;
        qt::TempDir home;
        const fs::path privateIni = home / "private.ini";
        const std::string text = qt::readFile(inst.ini()) + "[Secret]\nPassword=the registrar's own\n";
        qt::writeFile(privateIni, text);
        give(privateIni, accounts.registrar.uid, accounts.registrarOwn, 0600);
        give(home.path(), accounts.registrar.uid, accounts.registrarOwn, 0711);
        shareWithGroup(inst.root(), accounts.group, setGroupId);
        asAnEarlierVersionLeftIt(inst.root());
        ASSERT_EQ(qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group, [&] {
                      fs::remove(inst.ini());
                      fs::create_symlink(privateIni, inst.ini());
                      return 0;
                  }),
                  0);
        const Expected expected = {{inst.ini().string() + " is a symbolic link (to " + privateIni.string() +
                                        ") of the account " + accountName(accounts.colleague.uid) +
                                        ", not Quarnel.ini itself",
                                    "Nothing was read through it."},
                                   Expected::StartEnds};
        EXPECT_EQ(qt::runAs(accounts.registrar, accounts.registrarOwn, accounts.group,
                            [&] { return registrarLogsIn(inst, expected); }),
                  0);
        EXPECT_TRUE(fs::is_symlink(inst.ini())) << "the link is left as it is, nothing written in its place";
        EXPECT_EQ(qt::readFile(privateIni), text);
    }
}

} // namespace
} // namespace quarnel::intake::test
