// Two workstations on one tracking database on the server: each is a process
// with an installation and in-process store of its own, and its own user. At
// the same time they take bundles in, hold an abstract of each for the other
// workstation's user, pull back what is held for their own and release.
// Afterwards no id was handed out twice, every abstract is released once or
// still held once, and every event is logged once.
//
// And a move between the held store and a store cut on one workstation, the
// abstracts pulled back on the other before the first starts again: its
// next start finishes the move from what its own transaction did, whatever
// the held store holds by then.
#include "AppSession.h"
#include "CrashPoints.h"
#include "BundleAbort.h"
#include "BundleIntake.h"
#include "HeldStore.h"
#include "IniFile.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "PgSupport.h"
#include "ServerDatabase.h"
#include "SetupTool.h"
#include "TempDir.h"
#include "UserStore.h"
#include "QuarnelIni.h"
#include "SqlStatement.h"
#include "InProcessTables.h"
#include "clsUser.h"
#include "frmMainMDI.h"

#include <QAction>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>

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

// The server database an installation's tracking database is in.
std::string serverDatabaseOf(const shell::test::ShellInstallation& inst)
{
    const std::string server = IniFile::load(inst.ini())
                                   .value(inikeys::TrackingDbConnectionString.section,
                                          inikeys::TrackingDbConnectionString.key);
    const size_t at = server.find("Database=") + 9;
    return server.substr(at, server.find(';', at) - at);
}

// One workstation's rounds; true when every step did what it should.
bool workstation(const shell::test::ShellInstallation& inst, char name, const std::string& user,
                 const std::string& other)
{
    HeadlessProgram h(inst, user);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    ModSystem& mod = end.mod();
    shell::InProcessStore store(h.s->stores(), h.s->inProcess());
    // Every abstract is marked, so that a release leaves none in process.
    const auto releaseAll = [&] {
        mod.marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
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
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / file, std::ios::binary) << demoBundle('9', kPerBundle, 2 * round + (name - 'A')); }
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

// Each of the `abstracts` registered is in the release files of the first
// workstation's (`h`) or the second's installation, or held, once; the
// number released.
size_t expectReleasedOrHeldOnce(HeadlessProgram& h, const shell::test::ShellInstallation& second, int32_t abstracts)
{
    std::vector<int32_t> released = releasedIds(h.s->gQuarnedAbstractsDir);
    {
        HeadlessProgram other(second, "OTH");
        const std::vector<int32_t> more = releasedIds(other.s->gQuarnedAbstractsDir);
        released.insert(released.end(), more.begin(), more.end());
    }
    std::map<int32_t, int> seen;
    for (int32_t id : released)
        ++seen[id];
    for (int32_t id : heldIds(*h.s->gTrackDB))
        ++seen[id];
    EXPECT_EQ(seen.size(), static_cast<size_t>(abstracts)) << "every abstract released or held";
    for (const auto& [id, times] : seen)
        EXPECT_EQ(times, 1) << "abstract " << id;
    return released.size();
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
    EXPECT_EQ(registeredBundles(track), 2 * kRounds);
    EXPECT_EQ(bundleRows(track), 2 * kRounds);
    EXPECT_EQ(registeredAbstracts(track), abstracts);
    EXPECT_EQ(registeredRows(track), abstracts);

    const size_t released = expectReleasedOrHeldOnce(h, second, abstracts);

    // Registered, stamped and transferred once each; released once each.
    EXPECT_EQ(eventsNamed(track, "Register Abstract") + eventsNamed(track, "Stamp Abstract") +
                  eventsNamed(track, "Transfer InProcess"),
              3 * abstracts);
    EXPECT_EQ(repeatedEvents(track), 0);
    EXPECT_EQ(eventsNamed(track, "Relase Abstract"), static_cast<int32_t>(released));
}

// ---------------------------------------------------------------- a move cut, then a pull elsewhere

// A registrar at a workstation.
struct Seat {
    const shell::test::ShellInstallation* inst;
    std::string user;
};

// Runs `work` for the seat's registrar in a child killed at the named point.
void killedAt(const Seat& seat, const char* point, const std::function<void(HeadlessProgram&, HeadlessEnd&)>& work)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            HeadlessProgram h(*seat.inst, seat.user);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            setCrashPointHook([point](const CrashPoint& p) {
                if (p.name && std::string(p.name) == point)
                    std::raise(SIGKILL);
            });
            work(h, end);
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not stopped at " << point;
}

// The start of the seat's registrar, then a pull of everything held for him.
void startAndPull(const Seat& seat)
{
    HeadlessProgram h(*seat.inst, seat.user);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    end.recoverAtStart();
    end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, seat.user));
}

// Where each abstract is: the seats' stores (in process or set aside), the
// held store, the release files of the installations.
std::map<int32_t, std::vector<std::string>> placesAcross(const std::vector<Seat>& seats)
{
    std::map<int32_t, std::vector<std::string>> places;
    std::set<const shell::test::ShellInstallation*> installations;
    for (const Seat& seat : seats) {
        HeadlessProgram h(*seat.inst, seat.user);
        const std::string who = seat.user + "@" + seat.inst->root().string();
        for (int32_t id : inProcessIds(*h.s->gInProcessDB))
            places[id].push_back("in process " + who);
        for (const auto& [id, status] : setAsideWithStatus(*h.s->gInProcessDB))
            places[id].push_back("set aside " + status + " " + who);
        if (installations.insert(seat.inst).second) {
            for (int32_t id : releasedIds(h.s->gQuarnedAbstractsDir))
                places[id].push_back("released");
            for (const auto& [id, user] : heldWithUser(*h.s->gTrackDB))
                if (installations.size() == 1)
                    places[id].push_back("held for " + user);
        }
    }
    return places;
}

struct CutMove {
    const char* name;
    const char* point;   // where the first workstation's command is stopped
    // The command cut on the first seat (TST on A holds, or OTH on B pulls).
    std::function<void(HeadlessProgram&, HeadlessEnd&)> work;
    bool onB;            // the cut command is OTH's on B (else TST's on A)
    // Where the abstracts end: OTH's store on B (else OTH's store on A).
    bool endOnB;
};

TEST(AMoveCutOnOneWorkstation, IsFinishedFromWhatItDidAfterThePullOnAnother)
{
    const auto holdAllForOth = [](HeadlessProgram&, HeadlessEnd& end) {
        if (end.mod().held().HoldAllAbstracts("OTH"))
            end.end().release(ReleaseRequest::HoldAll);
    };
    const auto pullAll = [](HeadlessProgram& h, HeadlessEnd& end) {
        end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "OTH"));
    };
    const auto releaseHeldForOth = [](HeadlessProgram& h, HeadlessEnd& end) {
        shell::InProcessStore store(h.s->stores(), h.s->inProcess());
        for (int32_t id : inProcessIds(*h.s->gInProcessDB)) {
            h.s->gCurrentRecord = store.pullAbstract(id);
            end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
        }
        end.end().release(ReleaseRequest::Release);
    };
    const CutMove cases[] = {
        // OTH's pull on B stopped before its claim committed, then OTH pulls
        // on A: B's copies go again.
        {"pull cut before its claim", "pull-copied", pullAll, true, false},
        // Stopped once its claim committed: A finds nothing to pull, and B
        // keeps what its claim took.
        {"pull cut after its claim", "pull-claim-committed", pullAll, true, true},
        // TST's Hold All for OTH on A stopped once the held store had them;
        // OTH pulls them on B: A's store lets them go all the same.
        {"Hold All cut after the held store's commit", "hold-all-held", holdAllForOth, false, true},
        // TST's release of abstracts set aside for OTH, the same.
        {"release cut after the held store's commit", "release-held-written", releaseHeldForOth, false, true},
    };
    for (const CutMove& c : cases) {
        SCOPED_TRACE(c.name);
        const shell::test::ShellInstallation a(DbProvider::PostgreSQL);
        const shell::test::ShellInstallation b;
        useTracking(b, IniFile::load(a.ini()).value(inikeys::TrackingDbConnectionString.section,
                                                    inikeys::TrackingDbConnectionString.key));
        const Seat tstA{&a, "TST"}, othA{&a, "OTH"}, othB{&b, "OTH"};
        {
            HeadlessProgram h(a);
            ScriptedMessageBox boxes;
            addUser(*h.s, "OTH", "Other, Otto");
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CUT.DAT", std::ios::binary)
                << demoBundle('9', kPerBundle, 20);
            takeIn(*h.s, "CUT.DAT");
        }
        if (c.onB) {
            HeadlessProgram h(a);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            holdAllForOth(h, end);
            killedAt(othB, c.point, c.work);
            startAndPull(othA);
        } else {
            killedAt(tstA, c.point, c.work);
            startAndPull(othB);
        }
        {
            HeadlessProgram h(c.onB ? b : a, c.onB ? "OTH" : "TST");
            ScriptedMessageBox boxes;
            HeadlessEnd(*h.s).recoverAtStart();
        }
        const std::string end = "in process OTH@" + (c.endOnB ? b : a).root().string();
        const auto places = placesAcross({tstA, othA, othB});
        EXPECT_EQ(places.size(), static_cast<size_t>(kPerBundle));
        for (const auto& [id, where] : places)
            EXPECT_EQ(where, std::vector<std::string>{end}) << "abstract " << id;
    }
}

// A pull stopped on B once its copies were in B's store, before its claim;
// the same registrar pulls the abstracts on A, corrects one and holds them
// all again: B's next start claims none of the later hold's rows (they are
// that hold's, whatever their reference numbers), and its stale copies
// leave its store; its main window then offers a new bundle and the held
// abstracts, not the emptied store. On the server and on an SQLite tracking
// file the two workstations share.
class PullFinishedAtTheNextStart : public ::testing::TestWithParam<DbProvider> {};

TEST_P(PullFinishedAtTheNextStart, LeavesTheRowsALaterHoldWrote)
{
    for (const char* later : {"OTH", "TST"}) {
        SCOPED_TRACE(std::string("held again for ") + later);
        const shell::test::ShellInstallation a(GetParam());
        const shell::test::ShellInstallation b;
        useTracking(b, IniFile::load(a.ini()).value(inikeys::TrackingDbConnectionString.section,
                                                    inikeys::TrackingDbConnectionString.key));
        const Seat othA{&a, "OTH"}, othB{&b, "OTH"};
        {
            HeadlessProgram h(a);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            addUser(*h.s, "OTH", "Other, Otto");
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CUT.DAT", std::ios::binary)
                << demoBundle('9', kPerBundle, 20);
            takeIn(*h.s, "CUT.DAT");
            ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));
            end.end().release(ReleaseRequest::HoldAll);
        }
        killedAt(othB, "pull-copied", [](HeadlessProgram& h, HeadlessEnd& end) {
            end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "OTH"));
        });
        std::string corrected;
        int32_t first = 0;
        {
            HeadlessProgram h(a, "OTH");
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            end.recoverAtStart();
            ASSERT_EQ(end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "OTH")).size(),
                      static_cast<size_t>(kPerBundle));
            first = inProcessIds(*h.s->gInProcessDB).front();
            corrected = abstractText(*h.s->gInProcessDB, first);
            corrected.replace(100, 9, "CORRECTED");
            ASSERT_TRUE(inprocess::InProcessTables(*h.s->gInProcessDB).writeAbstract(first, corrected));
            ASSERT_TRUE(end.mod().held().HoldAllAbstracts(later));
            end.end().release(ReleaseRequest::HoldAll);
        }
        {
            ProgramForUser oth(b, "OTH");
            ScriptedMessageBox boxes;
            oth.services().StartupFinished(oth.session());
            EXPECT_FALSE(fs::exists(inProcessFolder(oth.session().stores()) / "Moves.pending"));
            EXPECT_EQ(inProcessRows(*oth.session().gInProcessDB), 0);
            EXPECT_TRUE(oth.main().action("mnuNewBundle")->isEnabled());
            EXPECT_TRUE(oth.main().action("mnuHeldAbs")->isEnabled());
            EXPECT_FALSE(oth.main().action("mnuResumeInProcess")->isEnabled());
        }
        const auto places = placesAcross({othA, othB});
        EXPECT_EQ(places.size(), static_cast<size_t>(kPerBundle));
        for (const auto& [id, where] : places)
            EXPECT_EQ(where, std::vector<std::string>{std::string("held for ") + later}) << "abstract " << id;
        HeadlessProgram h(a);
        const std::optional<inprocess::HeldCopy> held = inprocess::HeldStore(*h.s->gTrackDB).read(first);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->abstract.concatText(), corrected);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, PullFinishedAtTheNextStart, shell::test::bothTrackingDatabases(),
                         shell::test::trackingName);

// Held for TST by OTH on B; TST's pull on A stopped once its copies were in
// A's store; TST pulls them on B and holds them for OTH, who pulls them and
// holds them for TST again the same day, each row as it was before: A's
// next start claims none of them (the rows are the later hold's), and its
// copies leave its store.
TEST_P(PullFinishedAtTheNextStart, LeavesTheRowsAColleagueHeldAgainAsTheyWere)
{
    const shell::test::ShellInstallation a(GetParam());
    const shell::test::ShellInstallation b;
    useTracking(b, IniFile::load(a.ini()).value(inikeys::TrackingDbConnectionString.section,
                                                inikeys::TrackingDbConnectionString.key));
    const Seat tstA{&a, "TST"}, tstB{&b, "TST"}, othB{&b, "OTH"};
    const auto holdAll = [](const Seat& seat, const std::string& heldFor) {
        HeadlessProgram h(*seat.inst, seat.user);
        ScriptedMessageBox boxes;
        // As the program's start: the store says whether it holds
        // pulled-back abstracts.
        h.s->gHeldMode = shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetAbstractsStatus();
        HeadlessEnd end(*h.s);
        ASSERT_TRUE(end.mod().held().HoldAllAbstracts(heldFor));
        end.end().release(ReleaseRequest::HoldAll);
    };
    {
        HeadlessProgram h(a);
        addUser(*h.s, "OTH", "Other, Otto");
    }
    {
        HeadlessProgram h(b, "OTH");
        ScriptedMessageBox boxes;
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "OTH.DAT", std::ios::binary)
            << demoBundle('9', kPerBundle);
        takeIn(*h.s, "OTH.DAT");
    }
    holdAll(othB, "TST");
    HeadlessProgram track(a);
    std::map<int32_t, std::string> marks;
    for (int32_t id : heldIdsFor(*track.s->gTrackDB, "TST"))
        marks[id] = inprocess::HeldStore(*track.s->gTrackDB).read(id)->hold;
    ASSERT_EQ(marks.size(), static_cast<size_t>(kPerBundle));
    killedAt(tstA, "pull-copied", [](HeadlessProgram& h, HeadlessEnd& end) {
        end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "TST"));
    });
    startAndPull(tstB);
    holdAll(tstB, "OTH");
    startAndPull(othB);
    holdAll(othB, "TST");
    for (const auto& [id, mark] : marks)
        ASSERT_EQ(inprocess::HeldStore(*track.s->gTrackDB).read(id)->hold, mark) << "abstract " << id;
    {
        HeadlessProgram h(a);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
    }
    const auto places = placesAcross({tstA, tstB, othB});
    EXPECT_EQ(places.size(), static_cast<size_t>(kPerBundle));
    for (const auto& [id, where] : places)
        EXPECT_EQ(where, std::vector<std::string>{"held for TST"}) << "abstract " << id;
}

// TST's pull stopped on A (noted, or with its copies in A's store), TST goes
// on elsewhere and OTH on B holds more abstracts for TST before A starts
// again: A's start finishes only the pull of the abstracts its note names,
// and OTH's abstracts stay held for TST until he pulls again, which takes
// them as it takes any abstract held for him.
TEST_P(PullFinishedAtTheNextStart, LeavesWhatAColleagueHeldSinceToTheNextPull)
{
    const struct {
        const char* point;
        bool copied;   // A's store had its copies when it stopped
    } cases[] = {{"pull-noted", false}, {"pull-copied", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        const shell::test::ShellInstallation a(GetParam());
        const shell::test::ShellInstallation b;
        useTracking(b, IniFile::load(a.ini()).value(inikeys::TrackingDbConnectionString.section,
                                                    inikeys::TrackingDbConnectionString.key));
        const Seat tstA{&a, "TST"}, othB{&b, "OTH"};
        const auto holdAllForTst = [](const Seat& seat, char version, int delivery) {
            HeadlessProgram h(*seat.inst, seat.user);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            if (seat.user == "TST")
                addUser(*h.s, "OTH", "Other, Otto");
            const std::string file = seat.user + ".DAT";
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / file, std::ios::binary)
                << demoBundle(version, kPerBundle, delivery);
            takeIn(*h.s, file);
            const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
            EXPECT_TRUE(end.mod().held().HoldAllAbstracts("TST"));
            end.end().release(ReleaseRequest::HoldAll);
            return ids;
        };
        const std::vector<int32_t> first = holdAllForTst(tstA, '9', 0);
        killedAt(tstA, c.point, [](HeadlessProgram& h, HeadlessEnd& end) {
            end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "TST"));
        });
        const std::vector<int32_t> later = holdAllForTst(othB, '8', 1);
        ASSERT_EQ(later.size(), static_cast<size_t>(kPerBundle));
        {
            HeadlessProgram h(a);
            ScriptedMessageBox boxes;
            HeadlessEnd(*h.s).recoverAtStart();
        }
        const std::string atA = "in process TST@" + a.root().string();
        auto places = placesAcross({tstA, othB});
        EXPECT_EQ(places.size(), static_cast<size_t>(2 * kPerBundle));
        for (int32_t id : first)
            EXPECT_EQ(places[id], std::vector<std::string>{c.copied ? atA : "held for TST"}) << "abstract " << id;
        for (int32_t id : later)
            EXPECT_EQ(places[id], std::vector<std::string>{"held for TST"}) << "abstract " << id;
        // TST pulls again: with the stopped pull's abstracts in process, a
        // pull waits for their release.
        startAndPull(tstA);
        places = placesAcross({tstA, othB});
        EXPECT_EQ(places.size(), static_cast<size_t>(2 * kPerBundle));
        for (int32_t id : first)
            EXPECT_EQ(places[id], std::vector<std::string>{atA}) << "abstract " << id;
        for (int32_t id : later)
            EXPECT_EQ(places[id], std::vector<std::string>{c.copied ? "held for TST" : atA}) << "abstract " << id;
    }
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
    const std::string database = serverDatabaseOf(first);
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
    { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "SETASIDE.DAT", std::ios::binary) << demoBundle('9', 3, 30); }
    takeIn(*h.s, "SETASIDE.DAT");
    setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
    HeadlessEnd end(*h.s);
    end.end().release(ReleaseRequest::Release);
    EXPECT_EQ(end.viewedReports.size(), 2u);
    { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ABORTED.DAT", std::ios::binary) << demoBundle('9', 3, 31); }
    takeIn(*h.s, "ABORTED.DAT");
    const int32_t aborted = shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetActiveBundleID();
    const fs::path raw = fs::path(h.s->gCurrentUser->RawAbsDir());
    end.mod().abort().AbortBundle(
        aborted, {},
        BundleAbort::PutBack{fs::path(h.s->gCurrentUser->AccBunDir()) / acceptedCopyName(aborted), raw / "ABORTED.DAT"});
    Connection& track = *h.s->gTrackDB;
    EXPECT_EQ(bundleRows(track, aborted), 0);

    shell::AddUser(track, "NEW, NELL", "NEW", "Newpw1");
    shell::ChangePassword(track, "NEW", "Newpw2");
    EXPECT_TRUE(shell::CheckPassword(track, "NEW", "Newpw2"));
    shell::DeleteUser(track, "NEW");
    shell::SaveAdminPassword(track, "Admin-2");
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM UserPassword WHERE userid = 'NEW'"), 0);
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.text.find("permission denied"), std::string::npos) << box.text;
}


// ---------------------------------------------------------------- a tracking database of the previous version

// What the README of the version before the held store's journal told the
// database's owner to give the registrars' role (its step 7): every right
// Quarnel then needed, on the tables that version had.
std::string previousReadmeGrant(const std::string& role)
{
    return "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role + "; "
           "GRANT INSERT, UPDATE, DELETE ON public.tblprocessheld, public.userpassword TO " + role + "; "
           "GRANT INSERT, DELETE ON public.abstract_processing_event, public.abstract_registration, "
           "public.bundle_registration, public.editresults_accumulate_batch TO " + role + "; "
           "GRANT INSERT ON public.editresults_accumulate, public.source_ref TO " + role + "; "
           "GRANT UPDATE ON public.absrefid, public.adminpass, public.bundleid TO " + role + ";";
}

// The README's upgrade of the tracking database on the server, run as it
// stands there, on the test's server, database, owner and role; what the
// tool said.
std::string upgradeAsTheReadmeSays(const std::string& database, const std::string& role)
{
    std::string command;
    for (const std::string& c : quarnel::test::readmeCommands(quarnel::test::readmeSection("## Upgrading")))
        if (c.rfind("build/tools/quarnel-setup --upgrade-tracking-server", 0) == 0)
            command = c;
    EXPECT_FALSE(command.empty()) << "no upgrade command in the README's section Upgrading";
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"build/", quarnel::test::binaryDir().string() + "/"},
             {"Host=server-name", "Host=" + quarnel::test::testServerSocketDir()},
             {"Database=quarnel_tracking", "Database=" + database},
             {"User ID=quarnel;", "User ID=quarnel_test;"},
             {"--registrars-role registrar", "--registrars-role " + role}}) {
        const size_t at = command.find(from);
        EXPECT_NE(at, std::string::npos) << from << " in " << command;
        if (at != std::string::npos)
            command.replace(at, from.size(), to);
    }
    const auto [status, out] = quarnel::test::runShell(command);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// A tracking database the previous version made (no tblHeldJournal), with
// the rights its README gave the registrars' role and abstracts held on it.
// A workstation on that role is refused at start with the one step the
// owner runs; the README's upgrade, run as written, lets it in, and the
// role does a registrar's day: pulls back what the previous version held,
// takes in, holds, releases. A table lost again (a database put back from
// an older backup) refuses a hold and a pull with the same step, never with
// advice to own the database or to create tables, and the pull does not
// end the program.
TEST(ATrackingDatabaseOfThePreviousVersion, IsUpgradedAsTheReadmeSaysAndTheRegistrarsRoleWorksOn)
{
    const quarnel::test::PasswordRole role;   // before the database it is given rights in
    const shell::test::ShellInstallation first(DbProvider::PostgreSQL);
    const shell::test::ShellInstallation second;
    const std::string database = serverDatabaseOf(first);
    {
        HeadlessProgram h(first);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        addUser(*h.s, "OTH", "Other, Otto");
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "OLD.DAT", std::ios::binary) << demoBundle('9', 3, 40); }
        takeIn(*h.s, "OLD.DAT");
        ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));
    }
    // The previous version had neither the journal nor the table of the
    // bundles' first abstracts (an earlier build of this one indexed every
    // abstract's names in its place).
    quarnel::test::asServerAdministrator(database, "DROP TABLE tblheldjournal; DROP TABLE bundle_firstabstract; "
                                                   "CREATE INDEX abstract_registrationbyname ON abstract_registration "
                                                   "(lastname, firstname); " + previousReadmeGrant(role.name()));
    useTracking(second, role.connectionString(database));

    try {
        HeadlessProgram refused(second, "OTH");
        ADD_FAILURE() << "started on the previous version's database";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("it has no table bundle_firstabstract and tblheldjournal, which this version needs. Its owner, "
                                             "the role quarnel_test, upgrades it once"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("\" --registrars-role " + role.name()), std::string::npos) << e.what();
    }
    const std::string upgraded = upgradeAsTheReadmeSays(database, role.name());
    EXPECT_NE(upgraded.find("the tables bundle_firstabstract and tblheldjournal were made; the index "
                            "abstract_registrationbyname was removed."),
              std::string::npos)
        << upgraded;

    {
        HeadlessProgram h(second, "OTH");
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        Connection& track = *h.s->gTrackDB;
        ASSERT_EQ(track.scalar("SELECT current_user").toText(), role.name());
        // The bundle registered before has its first abstract there.
        EXPECT_EQ(track.scalar("SELECT string_agg(f.bundleid || ':' || f.lastname || ':' || f.firstname, ',') FROM "
                               "bundle_firstabstract f JOIN abstract_registration a ON a.absrefid = f.absrefid AND "
                               "a.bundleid = f.bundleid AND a.absrefid = (SELECT MIN(absrefid) FROM "
                               "abstract_registration)")
                      .concatText(),
                  track.scalar("SELECT bundleid || ':' || lastname || ':' || firstname FROM abstract_registration "
                               "ORDER BY absrefid LIMIT 1")
                      .concatText());
        EXPECT_EQ(track.scalar("SELECT COUNT(*) FROM bundle_firstabstract").toInt32(), 1);
        const std::vector<int32_t> held = heldIdsFor(track, "OTH");
        ASSERT_EQ(held.size(), 3u);
        EXPECT_EQ(end.mod().held().MoveAbstractsFromHeldToInProc(held).size(), 3u);
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        EXPECT_TRUE(inProcessIds(*h.s->gInProcessDB).empty());

        // The table gone again: a pull (given with nothing in process, as
        // the windows give it) and a Hold All name the upgrade.
        quarnel::test::asServerAdministrator(database, "DROP TABLE tblheldjournal");
        boxes.clear();
        EXPECT_NO_THROW(end.mod().held().MoveAbstractsFromHeldToInProc({held[0]}));
        const fs::path next = fs::path(h.s->gCurrentUser->RawAbsDir()) / "NEXT.DAT";
        std::ofstream(next, std::ios::binary) << demoBundle('9', 3, 41);
        takeIn(*h.s, "NEXT.DAT");
        EXPECT_FALSE(end.mod().held().HoldAllAbstracts("TST"));
        ASSERT_EQ(boxes.shown().size(), 2u);
        for (const auto& box : boxes.shown()) {
            EXPECT_NE(box.text.find("quarnel-setup --upgrade-tracking-server"), std::string::npos) << box.text;
            for (const char* advice : {"owner (createdb", "--owner=", "CREATE"})
                EXPECT_EQ(box.text.find(advice), std::string::npos) << box.text;
        }
        EXPECT_NE(boxes.shown()[0].text.find("No abstract was pulled back"), std::string::npos);
        EXPECT_EQ(inProcessIds(*h.s->gInProcessDB).size(), 3u);
        upgradeAsTheReadmeSays(database, role.name());
        ASSERT_TRUE(end.mod().held().HoldAllAbstracts("TST"));
    }
    // A registrar's day on each workstation, the narrow role's first: what
    // each holds for the other is pulled back and released by the other.
    ASSERT_TRUE(workstation(second, 'B', "OTH", "TST"));
    ASSERT_TRUE(workstation(first, 'A', "TST", "OTH"));

    HeadlessProgram h(first);
    expectReleasedOrHeldOnce(h, second, registeredAbstracts(*h.s->gTrackDB));
    EXPECT_EQ(repeatedEvents(*h.s->gTrackDB), 0);
}

} // namespace
} // namespace quarnel::intake::test
