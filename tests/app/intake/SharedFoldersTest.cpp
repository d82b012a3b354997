// The folders of an installation shared by its registrars, each under an
// account of their own in the installation's group, where the folders do not
// pass their group on (no set-group-id bit: an administrator who skipped
// that step, or a copy that lost it). Every file the program makes or
// replaces there stays the group's, so that one registrar's work never
// locks another out. And a registrar who leaves the group between two
// releases, on folders with and without the set-group-id bit: the shared
// files that registrar made stay the installation's, for the others.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "IntakeFixture.h"
#include "PlantedName.h"
#include "Startup.h"
#include "TempDir.h"
#include "clsUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

// The installation with a second user, OTH, shared with `group` as
// shareInstallationWithGroup does it.
bool shareWithOthOf(const shell::test::ShellInstallation& inst, gid_t group, bool setGroupId)
{
    {
        shell::DefaultShellServices services;
        auto s = shell::test::openSession(inst, services);
        addUser(*s, "OTH", "Other, Otto");
        s->closeConnections();
    }
    return shell::test::shareInstallationWithGroup(inst.root(), group, setGroupId);
}

// A registrar's work in a process of its account, as the program starts
// it, under a umask that keeps the registrar's own files to the registrar:
// `work` says what went wrong ("" when nothing did). 0 when all of it went,
// else what stopped it on standard error, with the boxes shown.
int registrarsWork(const shell::test::ShellInstallation& inst, const std::string& user,
                   const std::function<std::string(ScriptedMessageBox&)>& work)
{
    ::umask(077);
    keepInstallationGroupOfWrittenFiles(inst.root());
    ScriptedMessageBox boxes;
    std::string failure;
    try {
        failure = work(boxes);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "%s: %s\n", user.c_str(), failure.c_str());
    for (const MessageBoxRequest& box : boxes.shown())
        std::fprintf(stderr, "  box: %s\n", box.text.c_str());
    return 1;
}

// One registrar's work on a bundle, in a process of its account: the login
// (the first one writes the user's keys into Quarnel.ini), a take-in of
// three abstracts, one held for OTH, one rejected (RejAbs.BUN), the third
// released (the release file), and the reports; `setGroupId`: the folders
// pass their group on.
int workOnABundle(const shell::test::ShellInstallation& inst, const std::string& user, const std::string& bundle,
                  bool setGroupId = false)
{
    return registrarsWork(inst, user, [&](ScriptedMessageBox& boxes) -> std::string {
        HeadlessProgram h(inst, user);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / bundle, std::ios::binary) << demoBundle('9', 3);
        takeIn(*h.s, bundle);
        const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
        if (ids.size() != 3)
            return "the take-in left " + std::to_string(ids.size()) + " abstracts in process";
        setAsideForRelease(*h.s, ids);
        HeadlessEnd end(*h.s);
        end.end().release(ReleaseRequest::Release);
        if (!inProcessIds(*h.s->gInProcessDB).empty() || end.viewedReports.size() != 2)
            return "the release did not end the bundle with its reports";
        // What start-up says of these folders: nothing where they pass
        // their group on; else the databases' journals are the one thing
        // the program cannot give the group.
        boxes.clear();
        shell::WarnOfDataOutsideTheGroup(*h.s);
        const std::string warning = boxes.shown().empty() ? "" : boxes.shown()[0].text;
        if (setGroupId)
            return warning.empty() ? "" : "start-up's warning: " + warning;
        const std::string mdbs = "\n" + (inst.root() / "Mdbs").string() + " (the journal of a change to a database";
        if (boxes.shown().size() != 1 || warning.find(mdbs) == std::string::npos ||
            warning.find("\n" + inst.root().string() + " (") != std::string::npos)
            return "start-up's warning: " + warning;
        return "";
    });
}

// The abstracts held for the registrar pulled back, in a process of its
// account, and released.
int pullBackAndRelease(const shell::test::ShellInstallation& inst, const std::string& user)
{
    return registrarsWork(inst, user, [&](ScriptedMessageBox&) -> std::string {
        HeadlessProgram h(inst, user);
        HeadlessEnd end(*h.s);
        const std::vector<int32_t> held = heldIdsFor(*h.s->gTrackDB, user);
        if (held.empty() || end.mod().held().MoveAbstractsFromHeldToInProc(held).size() != held.size())
            return "the " + std::to_string(held.size()) + " abstracts held were not all pulled back";
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        return inProcessIds(*h.s->gInProcessDB).empty() ? "" : "the release left abstracts in process";
    });
}

// Two registrars, one after the other on the same installation and then
// the first again: each starts where the other's work left Quarnel.ini, the
// release and report folders and the rejected abstracts' file, and every
// file made there is the installation's group's.
TEST(SharedFolders, TwoRegistrarsWorkInFoldersWithoutSetGroupId)
{
    const auto accounts = std::optional(quarnel::test::madeUpGroupOfTwo());
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    shell::test::ShellInstallation inst;
    if (!shareWithOthOf(inst, accounts->group, false))
        GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";

    const gid_t firstOwn = quarnel::test::unusedGroup(), secondOwn = quarnel::test::unusedGroup(firstOwn);
    const auto as = [&](const quarnel::test::Account& a, gid_t own, const std::string& user, const std::string& b) {
        return quarnel::test::runAs(a, own, accounts->group, [&] { return workOnABundle(inst, user, b); });
    };
    ASSERT_EQ(as(accounts->first, firstOwn, "TST", "ONE.DAT"), 0);
    ASSERT_EQ(as(accounts->second, secondOwn, "OTH", "TWO.DAT"), 0);
    ASSERT_EQ(as(accounts->first, firstOwn, "TST", "THREE.DAT"), 0);

    const fs::path root = inst.root();
    for (const char* file : {"Quarnel.ini", "Released/P0000001.BUN", "Released/P0000002.BUN", "Released/P0000003.BUN",
                             "Reports/R0000002.TXT", "Reports/S0000003.TXT", "RejectedAbstracts/RejAbs.BUN"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    EXPECT_EQ(fs::file_size(root / "RejectedAbstracts/RejAbs.BUN"), 3u * 6694u);
    // Everything outside the registrars' own in-process folders is the
    // group's, and the group may read and change every file.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().parent_path() == root / "InProcess" && it->is_directory()) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, accounts->group) << it->path();
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 0060, 0060u) << it->path();
        }
    }
}

// A registrar (TST) who has left the installation's group (gpasswd -d) after
// a release: the rejected abstracts' file and the release file of the bundle
// are that registrar's, the group's and readable and writable by it, in
// folders that registrar can no longer enter. They are the installation's:
// the next registrar (OTH) rejects into the one and releases into the other
// what TST had held for OTH, on folders with and without the set-group-id
// bit alike.
TEST(SharedFolders, TheFilesOfARegistrarWhoLeftTheGroupStayTheInstallations)
{
    const auto accounts = std::optional(quarnel::test::madeUpGroupOfTwo());
    // An account the computer does not have is of no group it knows.
    const auto left = std::optional(quarnel::test::madeUpAccount(quarnel::test::unusedGroup(), accounts->second.uid));
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    for (const bool setGroupId : {false, true}) {
        SCOPED_TRACE(setGroupId ? "set-group-id folders" : "folders without set-group-id");
        shell::test::ShellInstallation inst;
        if (!shareWithOthOf(inst, accounts->group, setGroupId))
            GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
        const gid_t leftOwn = quarnel::test::unusedGroup(), stayedOwn = quarnel::test::unusedGroup(leftOwn);
        // TST works while still in the group: a session of that account
        // begun before it was taken out holds the group.
        ASSERT_EQ(quarnel::test::runAs(*left, leftOwn, accounts->group,
                                       [&] { return workOnABundle(inst, "TST", "ONE.DAT", setGroupId); }),
                  0);
        const fs::path root = inst.root();
        for (const char* file : {"RejectedAbstracts/RejAbs.BUN", "Released/P0000001.BUN"}) {
            struct stat st {};
            ASSERT_EQ(::stat((root / file).c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_uid, left->uid) << file;
            EXPECT_EQ(st.st_gid, accounts->group) << file;
        }
        const auto asOth = [&](const std::function<int()>& work) {
            return quarnel::test::runAs(accounts->first, stayedOwn, accounts->group, work);
        };
        ASSERT_EQ(asOth([&] { return workOnABundle(inst, "OTH", "TWO.DAT", setGroupId); }), 0);
        ASSERT_EQ(asOth([&] { return pullBackAndRelease(inst, "OTH"); }), 0);

        EXPECT_EQ(fs::file_size(root / "RejectedAbstracts/RejAbs.BUN"), 2u * 6694u);
        // TST's released abstract and the one TST held for OTH.
        EXPECT_EQ(fs::file_size(root / "Released/P0000001.BUN"), 2u * 6696u);
    }
}

} // namespace
} // namespace quarnel::intake::test
