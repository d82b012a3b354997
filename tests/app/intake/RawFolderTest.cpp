// A colleague of the installation's group, one level up from the raw folder:
// every account of the group may rename what the installation folder holds
// (it is group-writable, without the sticky bit) and edit Quarnel.ini. What
// the colleague plants on the way to the registrar's raw folder, or the
// folder the registrar's Raw key is made to name, leads the registrar's next
// Open New Bundle, take-in (from the raw folder or drive A) and start to
// nothing of the registrar's own: each refuses the folder by its name, with
// what it is and whose, and the registrar's files stay as they were. Played
// as root with account and group numbers the test picks, on folders with
// and without the set-group-id bit.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "GroupOfRegistrars.h"
#include "IntakeFixture.h"
#include "PlantedName.h"
#include "QuarnelIni.h"
#include "TempDir.h"
#include "clsUser.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

namespace qt = quarnel::test;

enum class Plant {
    Nothing,
    LinkInPlaceOfRaw,          // mv Raw Raw.real; ln -s <home>/private Raw
    LinkAboveRaw,              // Raw=Data/private; mv Data Data.real; ln -s <home> Data
    RawKeyToPrivateFolder,     // [TST] Raw=<home>/private, written by the colleague
    RawKeyToGroupFolderOutside,   // [TST] Raw=<a folder of the group outside the installation>
};

struct Case {
    Plant plant;
    const char* label;
};

constexpr Case kCases[] = {
    {Plant::Nothing, "the installation's raw folder"},
    {Plant::LinkInPlaceOfRaw, "a link in place of Raw"},
    {Plant::LinkAboveRaw, "a link in place of a folder on the way to the raw folder"},
    {Plant::RawKeyToPrivateFolder, "a Raw key naming the registrar's private folder"},
    {Plant::RawKeyToGroupFolderOutside, "a Raw key naming a folder of the group outside the installation"},
};

bool refused(Plant p) { return p != Plant::Nothing && p != Plant::RawKeyToGroupFolderOutside; }

// The registrar's Open New Bundle, take-in of `file`, take-in of B.DAT from
// drive A (`medium`) and start, in a process of the registrar's account:
// each refused with one box that begins with `refusal` and holds `saying`
// when `refusal` is given, else the file listed and taken in. What differs is
// written to standard error; 0 when nothing does.
int registrarWorks(const shell::test::ShellInstallation& inst, const fs::path& home, const std::string& file,
                   const fs::path& medium, const std::string& refusal, const std::string& saying)
{
    ::umask(007);
    ::setenv("HOME", home.c_str(), 1);
    keepInstallationGroupOfWrittenFiles(inst.root());
    std::string failures;
    const auto expectRefused = [&](const char* action, const ScriptedMessageBox& boxes) {
        const std::string text = boxes.shown().empty() ? "(no box)" : boxes.shown()[0].text;
        if (boxes.shown().size() != 1 || text.rfind(refusal, 0) != 0 || text.find(saying) == std::string::npos)
            failures += std::string("\n") + action + ": " + text;
    };
    HeadlessProgram h(inst);
    shell::AppSession& s = *h.s;
    {
        ScriptedMessageBox boxes;
        SelectionControls view;
        BundSelLogic logic(s.stores(), s.folders(), s.editSettings(), s.objects(), view);
        logic.Form_Load();
        const bool listed = std::find(view.files.begin(), view.files.end(), file) != view.files.end();
        if (!refusal.empty()) {
            expectRefused("Open New Bundle", boxes);
            if (!view.files.empty())
                failures += "\nOpen New Bundle listed " + view.files.front();
        } else if (!listed || !boxes.shown().empty()) {
            failures += "\nOpen New Bundle did not list " + file;
        }
    }
    {
        ScriptedMessageBox boxes;
        FilledSelection view;
        view.folder = s.gCurrentUser->RawAbsDir();
        view.name = file;
        intakeOn(s, view).cmdOk_Click();
        if (!refusal.empty())
            expectRefused("take-in", boxes);
        else if (!boxes.shown().empty() || bundleRows(*s.gTrackDB) != 1)
            failures += "\ntake-in: " + (boxes.shown().empty() ? "nothing taken in" : boxes.shown()[0].text);
    }
    if (!refusal.empty()) {
        ScriptedMessageBox boxes;
        FilledSelection view;
        view.folder = medium.string();
        view.name = "B.DAT";
        view.fromDriveA = true;
        intakeOn(s, view).cmdOk_Click();
        expectRefused("take-in from drive A", boxes);
        if (bundleRows(*s.gTrackDB) != 0)
            failures += "\na bundle was registered";
    }
    takeInRecovery(s.stores(), s.folders(), s.inProcess(), s.objects(), {}).removeLeftFolders();
    if (failures.empty())
        return 0;
    std::fprintf(stderr, "%s\n", failures.c_str());
    return 1;
}

TEST(RawFolder, WhatAColleaguePlantsOnTheWayToItLeadsToNothingOfTheRegistrars)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    const qt::Account& registrar = accounts.registrar;
    const std::string bundle = demoBundle('9', 2);
    // A medium the registrar reads (drive A).
    qt::TempDir medium;
    qt::writeFile(medium / "B.DAT", bundle);
    give(medium.path(), 0, 0, 0755);
    give(medium / "B.DAT", 0, 0, 0644);
    for (const bool setGroupId : {false, true})
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.label) + (setGroupId ? ", set-group-id folders" : ", folders without set-group-id"));
            shell::test::ShellInstallation inst;
            const fs::path root = inst.root();
            // The registrar's home, which the colleague cannot enter: a private
            // folder with a bundle of the registrar's, a file named as the
            // medium's, and a folder named as a take-in's own.
            qt::TempDir home;
            const fs::path own = home / "private";
            fs::create_directories(own / "temp.abcdef");
            qt::writeFile(own / "PRIVATE.DAT", bundle);
            qt::writeFile(own / "B.DAT", qt::kUsersOwn);
            qt::writeFile(own / "temp.abcdef" / "KEPT.DAT", qt::kUsersOwn);
            for (const fs::path& p : {home.path(), own, own / "temp.abcdef"})
                give(p, registrar.uid, accounts.registrarOwn, 0700);
            for (const char* f : {"PRIVATE.DAT", "B.DAT", "temp.abcdef/KEPT.DAT"})
                give(own / f, registrar.uid, accounts.registrarOwn, 0600);
            qt::TempDir outside;
            if (c.plant == Plant::LinkAboveRaw) {
                fs::create_directories(root / "Data" / "private");
                ASSERT_TRUE(WriteQuarnelIni(inst.ini(), "TST", "Raw", "Data/private"));
            }
            if (c.plant == Plant::RawKeyToGroupFolderOutside) {
                give(outside.path(), 0, accounts.group, setGroupId ? 02770 : 0770);
                ASSERT_TRUE(WriteQuarnelIni(inst.ini(), "TST", "Raw", outside.path().string()));
            }
            shareWithGroup(root, accounts.group, setGroupId);
            asAnEarlierVersionLeftIt(root);
            const std::map<std::string, std::string> before = snapshot(home.path());

            // The colleague plants, or drops a bundle into the raw folder.
            const int planted = qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group, [&] {
                ::umask(007);
                keepInstallationGroupOfWrittenFiles(root);
                switch (c.plant) {
                // A bundle the group reads, in folders with the set-group-id
                // bit or without it.
                case Plant::Nothing:
                    writeFileAtomically(root / "Raw" / "GROUP.DAT", bundle);
                    break;
                case Plant::RawKeyToGroupFolderOutside:
                    writeFileAtomically(outside / "GROUP.DAT", bundle);
                    break;
                case Plant::LinkInPlaceOfRaw:
                    fs::rename(root / "Raw", root / "Raw.real");
                    fs::create_directory_symlink(own, root / "Raw");
                    break;
                case Plant::LinkAboveRaw:
                    fs::rename(root / "Data", root / "Data.real");
                    fs::create_directory_symlink(home.path(), root / "Data");
                    break;
                case Plant::RawKeyToPrivateFolder:
                    return WriteQuarnelIni(inst.ini(), "TST", "Raw", own.string()) ? 0 : 1;
                }
                return 0;
            });
            ASSERT_EQ(planted, 0);

            std::string refusal, saying;
            const std::string colleagues = "It belongs to the account " + std::to_string(accounts.colleague.uid);
            switch (c.plant) {
            case Plant::LinkInPlaceOfRaw:
                refusal = "The raw bundle folder " + (root / "Raw").string() + " is not used: " + (root / "Raw").string() +
                          " is a symbolic link to " + own.string();
                saying = colleagues;
                break;
            case Plant::LinkAboveRaw:
                refusal = "The raw bundle folder " + (root / "Data/private").string() + " is not used: " +
                          (root / "Data").string() + " is a symbolic link to " + home.path().string();
                saying = colleagues;
                break;
            case Plant::RawKeyToPrivateFolder:
                refusal = "The raw bundle folder " + own.string() + " is not used: it lies outside the installation folder";
                saying = "It belongs to the account " + std::to_string(registrar.uid);
                break;
            default:
                break;
            }
            const std::string file = refused(c.plant) ? "PRIVATE.DAT" : "GROUP.DAT";
            EXPECT_EQ(qt::runAs(registrar, accounts.registrarOwn, accounts.group,
                                [&] { return registrarWorks(inst, home.path(), file, medium.path(), refusal, saying); }),
                      0);

            EXPECT_EQ(snapshot(home.path()), before) << "the registrar's own files are as they were";
            const size_t filed = refused(c.plant) ? 0u : 1u;
            EXPECT_EQ(folderEntries(root / "Bundles/Accepted").size(), filed);
            EXPECT_EQ(folderEntries(root / "Bundles/Archive").size(), filed);
            EXPECT_TRUE(fs::is_empty(root / "Bundles/Rejected"));
            if (!refused(c.plant)) {
                EXPECT_FALSE(fs::exists(root / "Raw/GROUP.DAT"));
                EXPECT_FALSE(fs::exists(outside / "GROUP.DAT"));
            }
        }
}

} // namespace
} // namespace quarnel::intake::test
