// The folders of an installation shared by its registrars, each under an
// account of their own in the installation's group, where the folders do not
// pass their group on (no set-group-id bit: an administrator who skipped
// that step, or a copy that lost it). Every file the program makes or
// replaces there stays the group's, so that one registrar's work never
// locks another out.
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
#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

// The installation's folders given to `group` and opened to it (0770, no
// set-group-id bit), its files to it as well (0660), the folders above it
// passable; false when a folder above the temporary folder is closed to
// other accounts.
bool shareWithGroupWithoutSetGroupId(const fs::path& root, gid_t group)
{
    using P = fs::perms;
    const fs::path tmp = fs::temp_directory_path();
    for (fs::path up = tmp; up != up.root_path(); up = up.parent_path())
        if ((fs::status(up).permissions() & P::others_exec) == P::none)
            return false;
    for (fs::path up = root.parent_path(); up != tmp && up != up.root_path(); up = up.parent_path())
        fs::permissions(up, P::others_exec, fs::perm_options::add);
    const auto share = [&](const fs::path& p, mode_t mode) {
        EXPECT_EQ(::chown(p.c_str(), 0, group), 0) << p;
        EXPECT_EQ(::chmod(p.c_str(), mode), 0) << p;
    };
    share(root, 0770);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        share(e.path(), e.is_directory() ? 0770 : 0660);
    return true;
}

// One registrar's work on a bundle, in a process of its account: the login
// (the first one writes the user's keys into Quarnel.ini), a take-in of
// three abstracts, one held for OTH, one rejected (RejAbs.BUN), the third
// released (the release file), and the reports. 0 when all of it went, else
// what stopped it on standard error.
int workOnABundle(const shell::test::ShellInstallation& inst, const std::string& user, const std::string& bundle)
{
    // As the program starts.
    ::umask(007);
    keepInstallationGroupOfWrittenFiles(inst.root());
    ScriptedMessageBox boxes;
    const auto failed = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", user.c_str(), what.c_str());
        for (const MessageBoxRequest& box : boxes.shown())
            std::fprintf(stderr, "  box: %s\n", box.text.c_str());
        return 1;
    };
    try {
        HeadlessProgram h(inst, user);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / bundle, std::ios::binary) << demoBundle('9', 3);
        takeIn(*h.s, bundle);
        const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
        if (ids.size() != 3)
            return failed("the take-in left " + std::to_string(ids.size()) + " abstracts in process");
        setAsideForRelease(*h.s, ids);
        HeadlessEnd end(*h.s);
        end.end().release(ReleaseRequest::Release);
        if (!inProcessIds(*h.s->gInProcessDB).empty() || end.viewedReports.size() != 2)
            return failed("the release did not end the bundle with its reports");
        // What start-up says of these folders: the databases' journals are
        // the one thing the program cannot give the group.
        boxes.clear();
        shell::WarnOfDataOutsideTheGroup(*h.s);
        const std::string warning = boxes.shown().empty() ? "" : boxes.shown()[0].text;
        const std::string mdbs = "\n" + (inst.root() / "Mdbs").string() + " (the journal of a change to a database";
        if (boxes.shown().size() != 1 || warning.find(mdbs) == std::string::npos ||
            warning.find("\n" + inst.root().string() + " (") != std::string::npos)
            return failed("start-up's warning: " + warning);
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    return 0;
}

// Two registrars, one after the other on the same installation and then
// the first again: each starts where the other's work left Quarnel.ini, the
// release and report folders and the rejected abstracts' file, and every
// file made there is the installation's group's.
TEST(SharedFolders, TwoRegistrarsWorkInFoldersWithoutSetGroupId)
{
    const auto accounts = quarnel::test::twoAccountsOfOneGroup();
    if (::geteuid() != 0 || !accounts)
        GTEST_SKIP() << "playing two accounts of one group needs root, and two such accounts";
    shell::test::ShellInstallation inst;
    {
        shell::DefaultShellServices services;
        auto s = shell::test::openSession(inst, services);
        addUser(*s, "OTH", "Other, Otto");
        s->closeConnections();
    }
    if (!shareWithGroupWithoutSetGroupId(inst.root(), accounts->group))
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

} // namespace
} // namespace quarnel::intake::test
