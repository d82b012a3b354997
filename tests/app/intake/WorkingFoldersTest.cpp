// A colleague of the installation's group, one level up from the folders the
// registrar's program files bundles into, releases into, rejects and reports
// into: every account of the group may rename what the installation's
// folders hold (they are group-writable, without the sticky bit) and edit
// Quarnel.ini. The registrar keeps, in a private folder, files named as
// those folders' files are (the folders of another installation the
// registrar works in, say). A link the colleague puts in place of one of the
// installation's folders, or of a folder on the way to it, or a key made to
// name one of the registrar's folders, leads the registrar's take-in,
// release, reports, rejected take-in and abort to nothing of the
// registrar's: each refuses the folder by its name, with what it is and
// whose, and the registrar's files stay as they were. Played as root with
// account and group numbers the test picks, on folders with and without the
// set-group-id bit.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "DemoBundles.h"
#include "DispositionCommands.h"
#include "Dispositions.h"
#include "GroupOfRegistrars.h"
#include "IntakeFixture.h"
#include "QuarnelIni.h"
#include "TempDir.h"

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

namespace qt = quarnel::test;

// The registrar's own copies, in a private folder laid out as an
// installation's working folders are.
constexpr const char* kKept = "the registrar's own copy";
const std::vector<std::string> kKeptFiles = {"Accepted/A0000001.BUN", "Archive/Z0000001.BUN", "Rejected/KEEP.TXT",
                                             "Released/P0000001.BUN", "RejectedAbstracts/RejAbs.BUN",
                                             "Reports/R0000001.TXT"};

enum class Plant {
    Nothing,
    LinkInPlaceOfRejected,              // mv Bundles/Rejected ...; ln -s <keep>/Rejected Bundles/Rejected
    LinkInPlaceOfBundles,               // mv Bundles ...; ln -s <keep> Bundles
    LinkInPlaceOfReleased,              // ... Released
    LinkInPlaceOfRejectedAbstracts,     // ... RejectedAbstracts
    LinkInPlaceOfReports,               // ... Reports
    LinksInPlaceOfAcceptedAndArchive,   // ... Bundles/Accepted and Bundles/Archive, once the bundle is filed
    KeysNamingTheRegistrarsFolders,     // [TST] AccBun, ArchBun and the system folders at <keep>/...
    KeysNamingGroupFoldersOutside,      // the same keys at folders of the group outside the installation
};

struct Case {
    Plant plant;
    const char* label;
    // What the refusal begins with: the kind of folder and its part under
    // the installation (or under the registrar's folder, for keys).
    const char* kind;
    const char* folder;
};

constexpr Case kCases[] = {
    {Plant::Nothing, "the installation's folders", nullptr, nullptr},
    {Plant::LinkInPlaceOfRejected, "a link in place of Bundles/Rejected", "rejected bundle folder", "Bundles/Rejected"},
    {Plant::LinkInPlaceOfBundles, "a link in place of Bundles", "accepted bundle folder", "Bundles/Accepted"},
    {Plant::LinkInPlaceOfReleased, "a link in place of Released", "release folder", "Released"},
    {Plant::LinkInPlaceOfRejectedAbstracts, "a link in place of RejectedAbstracts", "rejected abstracts folder",
     "RejectedAbstracts"},
    {Plant::LinkInPlaceOfReports, "a link in place of Reports", "reports folder", "Reports"},
    {Plant::LinksInPlaceOfAcceptedAndArchive, "links in place of Bundles/Accepted and Bundles/Archive",
     "accepted bundle folder", "Bundles/Accepted"},
    {Plant::KeysNamingTheRegistrarsFolders, "keys naming the registrar's folders", "accepted bundle folder", "Accepted"},
    {Plant::KeysNamingGroupFoldersOutside, "keys naming folders of the group outside the installation", nullptr,
     nullptr},
};

bool refused(const Case& c) { return c.kind != nullptr; }

// The installation's folder of each kept file's folder.
const std::map<std::string, std::string> kInstallationFolder = {
    {"Accepted", "Bundles/Accepted"}, {"Archive", "Bundles/Archive"}, {"Rejected", "Bundles/Rejected"},
    {"Released", "Released"},         {"RejectedAbstracts", "RejectedAbstracts"}, {"Reports", "Reports"}};

// The keys that name the working folders, set to `folders`/<kept folder>.
bool nameFolders(const fs::path& ini, const fs::path& folders)
{
    using namespace inikeys;
    const auto at = [&](const char* name) { return (folders / name).string(); };
    return WriteQuarnelIni(ini, "TST", kUserAccBun, at("Accepted")) &&
           WriteQuarnelIni(ini, "TST", kUserArchBun, at("Archive")) &&
           WriteQuarnelIni(ini, RejectedBundleFolder.section, RejectedBundleFolder.key, at("Rejected")) &&
           WriteQuarnelIni(ini, QuarnedAbstracts.section, QuarnedAbstracts.key, at("Released")) &&
           WriteQuarnelIni(ini, RejectedAbsFolder.section, RejectedAbsFolder.key, at("RejectedAbstracts")) &&
           WriteQuarnelIni(ini, Reports.section, Reports.key, at("Reports"));
}

// A bundle the take-in converts and the bundle engine rejects: records of
// type I.
std::string rejectedBundle()
{
    std::string record = setup::demoBundleRecords('A').front().substr(0, 1946);
    record[0] = 'I';
    return record + "\r\n" + record + "\r\n";
}

// The registrar's work, in a process of the registrar's account: with
// `abort`, the bundle taken in before is aborted; else GROUP.DAT is taken
// in, one abstract of it held, one rejected, one released (the edit reports
// written), and KEEP.TXT (a bundle the engine rejects) taken in. Refused,
// some box says `refusal` (the release's own box tells it within its
// text); else no box names a folder as not used.
// What differs is written to standard error; 0 when nothing does.
int registrarWorks(const shell::test::ShellInstallation& inst, bool abort, const std::string& refusal)
{
    ::umask(007);
    keepInstallationGroupOfWrittenFiles(inst.root());
    HeadlessProgram h(inst);
    shell::AppSession& s = *h.s;
    ScriptedMessageBox boxes;
    if (abort) {
        ProposedSaveAs view;
        abortBundle(s, view);
    } else {
        takeIn(s, "GROUP.DAT");
        const std::vector<int32_t> ids = inProcessIds(*s.gInProcessDB);
        if (ids.size() == 3) {
            setAsideForRelease(s, ids);
            HeadlessEnd end(s);
            end.end().release(ReleaseRequest::Release);
        }
        takeIn(s, "KEEP.TXT", FirstEdits::Skip);
    }
    std::string failures;
    bool named = false;
    for (const MessageBoxRequest& b : boxes.shown()) {
        named = named || (!refusal.empty() && b.text.find(refusal) != std::string::npos);
        if (refusal.empty() && b.text.find(" is not used: ") != std::string::npos)
            failures += "\nrefused: " + b.text;
    }
    if (!refusal.empty() && !named) {
        failures += "\nno box begins with: " + refusal;
        for (const MessageBoxRequest& b : boxes.shown())
            failures += "\nbox: " + b.text;
    }
    if (failures.empty())
        return 0;
    std::fprintf(stderr, "%s\n", failures.c_str());
    return 1;
}

// Where the registrar's own text stands under `folder`.
std::vector<std::string> holdingKeptText(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !e.is_symlink() && qt::readFile(e.path()).find(kKept) != std::string::npos)
            found.push_back(e.path().string());
    return found;
}

TEST(WorkingFolders, WhatAColleaguePlantsInPlaceOfThemLeadsToNothingOfTheRegistrars)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    const qt::Account& registrar = accounts.registrar;
    for (const bool setGroupId : {false, true})
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.label) + (setGroupId ? ", set-group-id folders" : ", folders without set-group-id"));
            shell::test::ShellInstallation inst;
            const fs::path root = inst.root();
            // The registrar's home, which the colleague cannot enter, with
            // the kept copies: files of the installation's group, as copied
            // from it.
            qt::TempDir home;
            const fs::path keep = home / "keep";
            for (const std::string& file : kKeptFiles) {
                fs::create_directories((keep / file).parent_path());
                qt::writeFile(keep / file, kKept);
                give(keep / file, registrar.uid, accounts.group, 0640);
            }
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path()))
                if (e.is_directory())
                    give(e.path(), registrar.uid, accounts.registrarOwn, 0700);
            give(home.path(), registrar.uid, accounts.registrarOwn, 0700);
            // Folders of the group outside the installation.
            qt::TempDir outside;
            for (const auto& [kept, folder] : kInstallationFolder)
                fs::create_directories(outside / kept);
            shareWithGroup(outside.path(), accounts.group, setGroupId);
            if (c.plant == Plant::KeysNamingGroupFoldersOutside) {
                ASSERT_TRUE(nameFolders(inst.ini(), outside.path()));
            }
            {
                // OTH, for whom the registrar holds an abstract.
                shell::DefaultShellServices services;
                auto s = shell::test::openSession(inst, services);
                addUser(*s, "OTH", "Other, Otto");
                s->closeConnections();
            }
            qt::writeFile(root / "Raw/GROUP.DAT", demoBundle('9', 3));
            qt::writeFile(root / "Raw/KEEP.TXT", rejectedBundle());
            shareWithGroup(root, accounts.group, setGroupId);
            asAnEarlierVersionLeftIt(root);
            const std::map<std::string, std::string> before = snapshot(home.path());

            // The colleague plants.
            const auto linkInPlaceOf = [&](const std::string& folder, const fs::path& target) {
                fs::rename(root / folder, root / (folder + ".real"));
                fs::create_directory_symlink(target, root / folder);
            };
            const auto colleaguePlants = [&](const std::function<void()>& plant) {
                ASSERT_EQ(qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group, [&] {
                              plant();
                              return 0;
                          }),
                          0);
            };
            colleaguePlants([&] {
                switch (c.plant) {
                case Plant::LinkInPlaceOfRejected: linkInPlaceOf("Bundles/Rejected", keep / "Rejected"); break;
                case Plant::LinkInPlaceOfBundles: linkInPlaceOf("Bundles", keep); break;
                case Plant::LinkInPlaceOfReleased: linkInPlaceOf("Released", keep / "Released"); break;
                case Plant::LinkInPlaceOfRejectedAbstracts:
                    linkInPlaceOf("RejectedAbstracts", keep / "RejectedAbstracts");
                    break;
                case Plant::LinkInPlaceOfReports: linkInPlaceOf("Reports", keep / "Reports"); break;
                case Plant::KeysNamingTheRegistrarsFolders:
                    // Written in place: the file stays the group's as it was.
                    if (!nameFolders(inst.ini(), keep))
                        throw std::runtime_error("Quarnel.ini not written");
                    break;
                default: break;
                }
            });

            std::string refusal;
            if (refused(c)) {
                const fs::path folder = (c.plant == Plant::KeysNamingTheRegistrarsFolders ? keep : root) / c.folder;
                refusal = "The " + std::string(c.kind) + " " + folder.string() + " is not used: ";
            }
            const auto registrarDoes = [&](bool abort) {
                return qt::runAs(registrar, accounts.registrarOwn, accounts.group,
                                 [&] { return registrarWorks(inst, abort, refusal); });
            };
            if (c.plant == Plant::LinksInPlaceOfAcceptedAndArchive) {
                // The bundle is filed as usual; then the links, then the abort.
                ASSERT_EQ(qt::runAs(registrar, accounts.registrarOwn, accounts.group, [&] {
                              ::umask(007);
                              keepInstallationGroupOfWrittenFiles(root);
                              HeadlessProgram h(inst);
                              takeIn(*h.s, "GROUP.DAT");
                              return inProcessIds(*h.s->gInProcessDB).size() == 3 ? 0 : 1;
                          }),
                          0);
                colleaguePlants([&] {
                    linkInPlaceOf("Bundles/Accepted", keep / "Accepted");
                    linkInPlaceOf("Bundles/Archive", keep / "Archive");
                });
                EXPECT_EQ(registrarDoes(true), 0);
            } else {
                EXPECT_EQ(registrarDoes(false), 0);
            }

            EXPECT_EQ(snapshot(home.path()), before) << "the registrar's own files are as they were";
            EXPECT_EQ(holdingKeptText(root), std::vector<std::string>{}) << "nothing of them is in the installation";
            EXPECT_EQ(holdingKeptText(outside.path()), std::vector<std::string>{});
            if (!refused(c) && c.plant != Plant::LinksInPlaceOfAcceptedAndArchive) {
                // Filed, released, rejected and reported where the keys say.
                const fs::path folders = c.plant == Plant::KeysNamingGroupFoldersOutside ? outside.path() : root;
                for (const std::string& file : kKeptFiles) {
                    const fs::path kept(file);
                    const fs::path in = c.plant == Plant::KeysNamingGroupFoldersOutside
                                            ? folders / kept
                                            : root / kInstallationFolder.at(kept.parent_path().string()) / kept.filename();
                    EXPECT_TRUE(fs::is_regular_file(in)) << in;
                }
            }
        }
}

} // namespace
} // namespace quarnel::intake::test
