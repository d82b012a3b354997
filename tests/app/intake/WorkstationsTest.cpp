// Two workstations on one tracking database on the server: each is a process
// with an installation and in-process store of its own, and its own user. At
// the same time they take bundles in, hold an abstract of each for the other
// workstation's user, pull back what is held for their own and release.
// Afterwards no id was handed out twice, every abstract is released once or
// still held once, and every event is logged once.
#include "IniFile.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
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

} // namespace
} // namespace quarnel::intake::test
