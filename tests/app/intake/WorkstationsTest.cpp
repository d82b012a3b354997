// Two workstations on one tracking database on the server: each is a process
// with an installation and in-process store of its own, and its own user. At
// the same time they take bundles in, hold an abstract of each for the other
// workstation's user, pull back what is held for their own and release.
// Afterwards no id was handed out twice, every abstract is released once or
// still held once, and every event is logged once.
#include "BundleAbort.h"
#include "BundleIntake.h"
#include "IniFile.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "PgSupport.h"
#include "ServerDatabase.h"
#include "UserStore.h"
#include "QuarnelIni.h"
#include "SqlStatement.h"
#include "clsUser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

constexpr int kRounds = 6;
constexpr int kPerBundle = 3;

// Points the installation's tracking database at another connection string,
// as a second workstation is set up.
void useTracking(const shell::test::ShellInstallation& inst, const std::string& connectionString)
{
    IniFile ini = IniFile::load(inst.ini());
    ini.setValue(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key,
                 connectionString);
    ini.save(inst.ini());
}

// One workstation's rounds; true when every step did what it should.
bool workstation(const shell::test::ShellInstallation& inst, char name, const std::string& user,
                 const std::string& other)
{
    HeadlessProgram h(inst, user);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    ModSystem& mod = end.mod();
    shell::InProcessStore store(*h.s);
    // Every abstract is marked, so that a release leaves none in process.
    const auto releaseAll = [&] {
        mod.marks().ReleaseAllAbstract();
        end.end().release(editor::ReleaseRequest::Release);
    };
    auto pullBackAndRelease = [&] {
        std::vector<int32_t> held;
        for (const HeldRow& r : mod.held().heldRowsFor(user))
            held.push_back(r.absRefId);
        if (held.empty() || mod.held().MoveAbstractsFromHeldToInProc(held).empty())
            return;
        releaseAll();
    };
    for (int round = 0; round < kRounds; ++round) {
        const std::string file = std::string(1, name) + std::to_string(round) + ".DAT";
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / file, std::ios::binary) << demoBundle('9', kPerBundle); }
        takeIn(*h.s, file);
        const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
        if (ids.size() != static_cast<size_t>(kPerBundle))
            return false;
        h.s->gCurrentRecord = store.pullAbstract(ids[0]);
        mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, other);
        releaseAll();
        if (!inProcessIds(*h.s->gInProcessDB).empty())
            return false;
        pullBackAndRelease();
    }
    pullBackAndRelease();
    return inProcessIds(*h.s->gInProcessDB).empty();
}

// The reference numbers of the abstracts in a folder's release files.
std::vector<int32_t> releasedIds(const fs::path& folder)
{
    std::vector<int32_t> ids;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = 0; at + 6694 <= text.size(); at += 6696)
            ids.push_back(std::stoi(text.substr(at + 5954, 10)));
    }
    return ids;
}

TEST(TwoWorkstations, TakeInHoldPullBackAndReleaseAtOnceWithoutLosingOrDoublingAnything)
{
    const shell::test::ShellInstallation first(DbProvider::PostgreSQL);
    const shell::test::ShellInstallation second;
    const std::string server = IniFile::load(first.ini())
                                   .value(inikeys::TrackingDbConnectionString.section,
                                          inikeys::TrackingDbConnectionString.key);
    ASSERT_NE(server.find("PostgreSQL"), std::string::npos);
    useTracking(second, server);
    {
        HeadlessProgram h(first);
        addUser(*h.s, "OTH", "Other, Otto");
    }

    std::fflush(nullptr);
    std::vector<pid_t> children;
    struct Station {
        const shell::test::ShellInstallation* inst;
        char name;
        const char* user;
        const char* other;
    };
    for (const Station& w : {Station{&first, 'A', "TST", "OTH"}, Station{&second, 'B', "OTH", "TST"}}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = false;
            try {
                ok = workstation(*w.inst, w.name, w.user, w.other);
            } catch (...) {
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    HeadlessProgram h(first);
    Connection& track = *h.s->gTrackDB;
    const int32_t abstracts = 2 * kRounds * kPerBundle;
    EXPECT_EQ(countRows(track, "SELECT COUNT(DISTINCT BundleId) FROM Bundle_Registration"), 2 * kRounds);
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Bundle_Registration"), 2 * kRounds);
    EXPECT_EQ(countRows(track, "SELECT COUNT(DISTINCT AbsRefID) FROM Abstract_Registration"), abstracts);
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Abstract_Registration"), abstracts);

    std::vector<int32_t> released = releasedIds(h.s->gQuarnedAbstractsDir);
    {
        HeadlessProgram other(second, "OTH");
        const std::vector<int32_t> more = releasedIds(other.s->gQuarnedAbstractsDir);
        released.insert(released.end(), more.begin(), more.end());
    }
    std::map<int32_t, int> seen;
    for (int32_t id : released)
        ++seen[id];
    for (int32_t id : heldIds(track))
        ++seen[id];
    EXPECT_EQ(seen.size(), static_cast<size_t>(abstracts)) << "every abstract released or held";
    for (const auto& [id, times] : seen)
        EXPECT_EQ(times, 1) << "abstract " << id;

    // Registered, stamped and transferred once each; released once each.
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Abstract_Processing_Event WHERE process_event_code IN (1, 2, 3)"),
              3 * abstracts);
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM (SELECT AbsRefID, process_event_code FROM "
                               "Abstract_Processing_Event GROUP BY AbsRefID, process_event_code "
                               "HAVING COUNT(*) > 1) AS twice"),
              0);
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Abstract_Processing_Event WHERE process_event_code = 4"),
              static_cast<int32_t>(released.size()));
}

// A workstation whose role has only the rights Quarnel needs on the tracking
// tables (the statements start-up and the set-up tool give for a role that
// lacks them) does all of a registrar's and an administrator's work: takes
// bundles in, holds for another user, rejects, releases with the reports and
// the accumulation, pulls back what is held for its user, aborts a bundle,
// and maintains the users and the administrator password.
TEST(TwoWorkstations, ARoleWithOnlyTheRightsQuarnelNeedsDoesAllOfItsWork)
{
    const quarnel::test::PasswordRole role;   // before the database it is given rights in
    const shell::test::ShellInstallation first(DbProvider::PostgreSQL);
    const shell::test::ShellInstallation second;
    const std::string server = IniFile::load(first.ini())
                                   .value(inikeys::TrackingDbConnectionString.section,
                                          inikeys::TrackingDbConnectionString.key);
    const size_t at = server.find("Database=") + 9;
    const std::string database = server.substr(at, server.find(';', at) - at);
    quarnel::test::asServerAdministrator(database, pg::grantStatements(role.name(), "public"));
    useTracking(second, role.connectionString(database));
    {
        HeadlessProgram h(first);
        addUser(*h.s, "OTH", "Other, Otto");
    }
    // Each holds for the other: the second pulls back what the first held.
    ASSERT_TRUE(workstation(first, 'A', "TST", "OTH"));
    ASSERT_TRUE(workstation(second, 'B', "OTH", "TST"));

    HeadlessProgram h(second, "OTH");
    ScriptedMessageBox boxes;
    ASSERT_EQ(h.s->gTrackDB->scalar("SELECT current_user").toText(), role.name());
    { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "SETASIDE.DAT", std::ios::binary) << demoBundle('9', 3); }
    takeIn(*h.s, "SETASIDE.DAT");
    setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
    HeadlessEnd end(*h.s);
    end.end().release(editor::ReleaseRequest::Release);
    EXPECT_EQ(end.viewedReports.size(), 2u);
    { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ABORTED.DAT", std::ios::binary) << demoBundle('9', 3); }
    takeIn(*h.s, "ABORTED.DAT");
    const int32_t aborted = shell::InProcessStore(*h.s).GetActiveBundleID();
    const fs::path raw = fs::path(h.s->gCurrentUser->RawAbsDir());
    end.mod().abort().AbortBundle(
        aborted, {},
        BundleAbort::PutBack{fs::path(h.s->gCurrentUser->AccBunDir()) / acceptedCopyName(aborted), raw / "ABORTED.DAT"});
    Connection& track = *h.s->gTrackDB;
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Bundle_Registration WHERE BundleId = ?", {Variant(aborted)}), 0);

    shell::AddUser(track, "NEW, NELL", "NEW", "Newpw1");
    shell::ChangePassword(track, "NEW", "Newpw2");
    EXPECT_TRUE(shell::CheckPassword(track, "NEW", "Newpw2"));
    shell::DeleteUser(track, "NEW");
    shell::SaveAdminPassword(track, "Admin-2");
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM UserPassword WHERE userid = 'NEW'"), 0);
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.text.find("permission denied"), std::string::npos) << box.text;
}

} // namespace
} // namespace quarnel::intake::test
