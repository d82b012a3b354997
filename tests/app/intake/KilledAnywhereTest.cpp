// A take-in or a release stopped at a point drawn at random: after the next
// start the stores hold what an uninterrupted run leaves, with no abstract
// lost, doubled or in two places, no reference number given twice, the
// counters past every id and every event logged once.
//
// A round stops the work in one of these ways (Stop):
//  - killed (SIGKILL) after a database call: every statement step and
//    transaction command, on the tracking database, the in-process store and
//    the edits database alike;
//  - killed inside a commit: at a write, sync, truncate or delete of one of
//    the three databases or of its journal or log (the fault-injecting layer
//    under SQLite, FaultVfs.h), so also between the files of one commit;
//  - killed at a file call of the program's own outside the databases: a
//    write, flush, rename, removal or copy of a note, of Quarnel.ini, of the
//    store's first copy, of a release file, a report or a bundle's copy
//    (FileCalls.h), as a stop injected at that system call does;
//  - on a server tracking database, the connection lost: the reply to a
//    statement never arrives (the statement took effect) and the connection
//    is gone; the program goes on as it does and ends.
//
// Other rounds stop the work at each named point of its road, and write the
// notes it left again as an earlier version wrote the same notes (the
// previous version's, without the closing line; or closed, without the mark
// of the format): an installation upgraded over work in progress. The next
// start finishes that work as this version's notes have it finished.
//
// Some rounds stop the next start as well, at a point drawn among its own
// (its login and every note its recovery finishes), and a third start then
// recovers.
//
// Each case first runs the work uninterrupted on a fresh installation,
// counting the points of the round's kind, and keeps the outcome. Each round
// then repeats the work on another fresh installation in a child process
// that is stopped at a point drawn from that count (or at every point, for a
// sweep), starts the program again as the next start does, and compares;
// then no temporary file or partial copy may be left in any folder of the
// installation, and the registrar goes on working: releases what is left in
// process and takes the next bundle in.
// QUARNEL_KILL_ROUNDS (rounds per case) and QUARNEL_KILL_SEED widen or vary
// the draw; scripts/kill-runs runs many.
//
// A new case is a row of kCases: how a fresh installation is prepared, the
// work (which calls `arm` once its start-up is over), and what the next
// start and the registrar then do.
#include "AppSession.h"
#include "BundleIntake.h"
#include "ComError.h"
#include "Connection.h"
#include "CrashPoints.h"
#include "DbErrors.h"
#include "FaultVfs.h"
#include "FileCalls.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "ModSystem.h"
#include "NoteDamage.h"
#include "ReferenceNumber.h"
#include "ServerDatabase.h"
#include "SqlStatement.h"
#include "clsUser.h"
#include "QuarnEngine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

using quarnel::test::armFaults;
using quarnel::test::disarmFaults;
using quarnel::test::Fault;
using quarnel::test::FaultPlan;

constexpr int kAbstracts = 3;
constexpr uintmax_t kRecordBytes = 6694;

int envNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string outcome(shell::AppSession& s) { return storesOutcome(s); }

uintmax_t rejectedBytes(shell::AppSession& s)
{
    const fs::path file = fs::path(s.gRejectedAbsDir) / "RejAbs.BUN";
    return fs::exists(file) ? fs::file_size(file) : 0;
}

// Checks that hold whatever the outcome: reference numbers unique and never
// handed out again, each abstract in one place only, each event once.
void expectNothingDoubled(shell::AppSession& s)
{
    Connection& track = *s.gTrackDB;
    Connection& in = *s.gInProcessDB;
    const int32_t registered = registeredRows(track);
    EXPECT_EQ(registered, registeredAbstracts(track));
    EXPECT_GE(countRows(track, "SELECT COALESCE(MAX(AbsRefID), 0) FROM AbsRefID"),
              countRows(track, "SELECT COALESCE(MAX(AbsRefID), 0) FROM Abstract_Registration"))
        << "the counter is past every number given out";
    EXPECT_GE(countRows(track, "SELECT COALESCE(MAX(BundleId), 0) FROM BundleID"),
              countRows(track, "SELECT COALESCE(MAX(BundleId), 0) FROM Bundle_Registration"));
    EXPECT_EQ(repeatedEvents(track), 0);
    // An abstract in process is a registered one carrying its own number,
    // and in no other place.
    SqlStatement st(in, "SELECT AbsRefID, substr(Abstract, 5955, 10) FROM tblProcessHeld");
    while (st.step()) {
        const int32_t id = st.column(0).toInt32();
        EXPECT_EQ(registeredRows(track, id), 1);
        EXPECT_EQ(heldRows(track, id), 0);
        EXPECT_EQ(setAsideRows(in, id), 0);
        std::string expected = std::to_string(id);
        expected.resize(10, ' ');
        EXPECT_EQ(st.column(1).toText(), expected);
    }
    // Every registered abstract is in exactly one place: in process, set
    // aside, in the held store, in a release file or in RejAbs.BUN.
    const uintmax_t released = folderBytes(s.gQuarnedAbstractsDir) / (kRecordBytes + 2);
    const uintmax_t rejected = rejectedBytes(s) / kRecordBytes;
    EXPECT_EQ(static_cast<uintmax_t>(registered),
              static_cast<uintmax_t>(inProcessRows(in)) +
                  static_cast<uintmax_t>(setAsideRows(in)) +
                  static_cast<uintmax_t>(heldRows(track)) + released +
                  rejected);
}

// ---------------------------------------------------------------- how a round stops

struct Stop {
    enum Kind {
        Statement,    // SIGKILL after the n-th statement or transaction command
        FileCall,     // SIGKILL at the n-th write, sync, truncate or delete of a database file
        ProgramFile,  // SIGKILL at the n-th call changing another file of the installation
        LostServer,   // the reply to the n-th statement sent to the server lost, the connection gone
        NamedPoint,   // SIGKILL at the n-th named point of the road (intakeCheckpoint)
    };
    const char* name;
    Kind kind;
    unsigned files = quarnel::test::kAllFiles;   // FileCall: the files whose calls count
    unsigned ops = quarnel::test::kAllOps;       // FileCall: the calls that count
    bool every = false;                          // every point in turn instead of drawn ones
    // The notes the stopped work left written again in an earlier version's
    // form before the next start.
    std::optional<EarlierForm> rewrite = std::nullopt;
};

bool serverStatement(const CrashPoint& p) { return p.connection && p.connection->provider() == DbProvider::PostgreSQL; }

using Arm = std::function<void()>;
// The work of a case; it calls `arm` once start-up is over, so that only
// the points of the work itself are counted and may be the last.
using Work = std::function<void(const shell::test::ShellInstallation&, const Arm&)>;

// Arms the stop's counting on the installation: the process is stopped at
// point `n` (0: points only counted). `points` counts the statement points.
void arm(const Stop& stop, const shell::test::ShellInstallation& inst, long n, long& points)
{
    switch (stop.kind) {
    case Stop::FileCall:
        armFaults(FaultPlan{stop.files, stop.ops, n, n > 0 ? Fault::Kill : Fault::None, false});
        break;
    case Stop::ProgramFile:
        quarnel::test::armFileCalls(inst.root(), n);
        break;
    case Stop::Statement:
        setCrashPointHook([&points, n](const CrashPoint& p) {
            if (p.connection && ++points == n)
                std::raise(SIGKILL);
        });
        break;
    case Stop::NamedPoint:
        setCrashPointHook([&points, n](const CrashPoint& p) {
            if (p.name && ++points == n)
                std::raise(SIGKILL);
        });
        break;
    case Stop::LostServer:
        setCrashPointHook([&points, n](const CrashPoint& p) {
            if (serverStatement(p) && ++points == n) {
                quarnel::test::cutServerConnection(*p.connection);
                throw ComError(dberr::ProviderFailure, "Quarnel.Connection",
                               "The connection to the database server was lost; the work in progress "
                               "was not saved. (cut by the test)");
            }
        });
        break;
    }
}

// The points counted since the stop was armed, and the counting ended.
long disarm(const Stop& stop, long points)
{
    if (stop.kind == Stop::FileCall)
        points = quarnel::test::faultCalls();
    else if (stop.kind == Stop::ProgramFile)
        points = quarnel::test::fileCalls();
    disarmFaults();
    quarnel::test::disarmFileCalls();
    setCrashPointHook({});
    return points;
}

// Runs the work here, counting the stop's points after `arm`.
long countPoints(const shell::test::ShellInstallation& inst, const Work& work, const Stop& stop)
{
    long points = 0;
    work(inst, [&] { arm(stop, inst, 0, points); });
    return disarm(stop, points);
}

// How a child ran: killed (or, for a lost server, cut), or to its end with
// the points it counted.
struct ChildEnd {
    bool stopped = false;
    long points = 0;
};

// Runs `run` in a child stopped at point `n` of the stop's kind once `run`
// arms it.
ChildEnd runChildStoppedAt(const shell::test::ShellInstallation& inst, const Stop& stop, long n,
                           const std::function<void(const Arm&)>& run)
{
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(channel[0]);
        long points = 0;
        bool armed = false;
        try {
            run([&] {
                armed = true;
                arm(stop, inst, n, points);
            });
        } catch (...) {
            // A fatal report ends the program here, as it would.
        }
        const long counted = armed ? disarm(stop, points) : 0;
        (void)!::write(channel[1], &counted, sizeof counted);
        _exit(0);
    }
    ::close(channel[1]);
    long counted = 0;
    const bool reported = ::read(channel[0], &counted, sizeof counted) == static_cast<ssize_t>(sizeof counted);
    ::close(channel[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return {true, 0};
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // A lost server cuts the run at its point and lets the program end.
    return {stop.kind == Stop::LostServer ? counted >= n : false, reported ? counted : 0};
}

// Where each registered abstract must be once the work is done, by the
// position of its number among them (ascending), as the registrar's actions
// say it must be, whatever the program's own road: "in process", "held for
// X", "set aside H", "set aside R", "released", "rejected".
using Model = std::vector<std::string>;

struct Case {
    const char* name;
    // Prepares a fresh installation for the work.
    std::function<void(const shell::test::ShellInstallation&)> prepare;
    Work work;
    // What the next start does, then whatever a registrar does to finish.
    std::function<void(shell::AppSession&)> recover;
    // The work writes to the tracking database (its commits and the server's
    // connection are stop points of their own).
    bool tracking = true;
    // Where the abstracts must be afterwards; empty: none is registered.
    Model model;
    // Anything else the work must leave (checked after the model).
    std::function<void(shell::AppSession&)> also = {};
    // Stopped at every file call of its own, not at drawn ones (with the
    // tracking file: the work writes nothing to the tracking database).
    bool sweep = false;
    // The work passes named points of its road, and leaves notes there.
    bool noted = true;
};

// Every place an abstract is found in: the store, the set-aside table, the
// held store, the release files and RejAbs.BUN.
std::map<int32_t, std::vector<std::string>> placesOf(shell::AppSession& s)
{
    std::map<int32_t, std::vector<std::string>> places;
    for (int32_t id : inProcessIds(*s.gInProcessDB))
        places[id].push_back("in process");
    for (const auto& [id, status] : setAsideWithStatus(*s.gInProcessDB))
        places[id].push_back("set aside " + status);
    for (const auto& [id, user] : heldWithUser(*s.gTrackDB))
        places[id].push_back("held for " + user);
    const auto records = [&](const fs::path& file, size_t slot, const char* place) {
        const std::string text = fileText(file);
        for (size_t at = 0; at + kRecordBytes <= text.size(); at += slot)
            places[inprocess::referenceNumberOrZero(text.substr(at, kRecordBytes))].push_back(place);
    };
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.gQuarnedAbstractsDir, ec))
        records(e.path(), kRecordBytes + 2, "released");
    records(fs::path(s.gRejectedAbsDir) / "RejAbs.BUN", kRecordBytes, "rejected");
    return places;
}

// The recovered stores against the model: each registered abstract in
// exactly the place the model gives, nothing anywhere that is not
// registered, and every stored failure accumulated at most once.
void expectModel(shell::AppSession& s, const Model& model)
{
    const std::vector<int32_t> registered = registeredIds(*s.gTrackDB);
    ASSERT_EQ(registered.size(), model.size()) << "registered abstracts";
    std::map<int32_t, std::vector<std::string>> places = placesOf(s);
    for (size_t i = 0; i < registered.size(); ++i) {
        EXPECT_EQ(places[registered[i]], std::vector<std::string>{model[i]}) << "abstract " << registered[i];
        places.erase(registered[i]);
    }
    for (const auto& [id, where] : places)
        ADD_FAILURE() << "abstract " << id << " is " << (where.empty() ? "" : where.front())
                      << ", but no abstract of that number is registered";
    EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM (SELECT absrefid, errormessage FROM editresults_accumulate "
                                     "GROUP BY absrefid, errormessage HAVING COUNT(*) > 1) AS twice"),
              0)
        << "a stored failure accumulated twice";
    expectAccumulatedUnderOwnBundles(s);
}

// Rounds asked for (scripts/kill-runs), not ctest's few.
bool longRuns() { return std::getenv("QUARNEL_KILL_ROUNDS") != nullptr; }

// No temporary file or partial copy in any folder of the installation.
void expectNothingLeft(const shell::test::ShellInstallation& inst)
{
    for (const fs::path& left : leftPartialFiles(inst.root()))
        ADD_FAILURE() << "left behind: " << left.string();
}

// What the registrar does after the start: the work goes on.
void registrarGoesOn(shell::AppSession& s);

void runCase(DbProvider tracking, const Case& c, const Stop& stop, bool twice)
{
    std::string expected;
    long points = 0;
    {
        shell::test::ShellInstallation inst(tracking);
        c.prepare(inst);
        points = countPoints(inst, c.work, stop);
        HeadlessProgram h(inst);
        expected = outcome(*h.s);
        expectNothingDoubled(*h.s);
        // The uninterrupted road is held to the model too.
        expectModel(*h.s, c.model);
        if (c.also)
            c.also(*h.s);
        expectNothingLeft(inst);
    }
    ASSERT_GT(points, 0);
    // A work of few points is stopped at each of them.
    const bool sweep = c.sweep && stop.kind == Stop::ProgramFile && tracking == DbProvider::SQLite;
    const bool each = !twice && (stop.every || sweep || points <= 10);
    const int rounds = each ? static_cast<int>(points) : envNumber("QUARNEL_KILL_ROUNDS", 3);
    const auto seed = static_cast<unsigned>(envNumber("QUARNEL_KILL_SEED", 20260611));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> pick(1, points);
    // The next start's point is drawn among as many as a start was seen to
    // run through (at first, the work's own).
    long startPoints = points;
    for (int round = 0; round < rounds; ++round) {
        const long n = each ? round + 1 : pick(random);
        SCOPED_TRACE(std::string(stop.name) + ", seed " + std::to_string(seed) + ", stopped at point " +
                     std::to_string(n) + " of " + std::to_string(points));
        shell::test::ShellInstallation inst(tracking);
        c.prepare(inst);
        EXPECT_TRUE(runChildStoppedAt(inst, stop, n, [&](const Arm& a) { c.work(inst, a); }).stopped);
        if (stop.rewrite) {
            HeadlessProgram h(inst);
            rewriteNotesAs(inProcessFolder(h.s->stores()), *stop.rewrite, h.s->gTrackDB.get(),
                           disposition::notesInstallation(h.s->objects()));
        }
        std::string second = "the next start not stopped";
        if (twice) {
            const long m = std::uniform_int_distribution<long>(1, startPoints)(random);
            const ChildEnd start = runChildStoppedAt(inst, stop, m, [&](const Arm& a) {
                HeadlessProgram h(inst, "TST", a);
                ScriptedMessageBox boxes;
                c.recover(*h.s);
            });
            second = start.stopped ? "the next start stopped at its point " + std::to_string(m)
                                   : "the next start ran through its " + std::to_string(start.points) + " points";
            if (!start.stopped)
                startPoints = std::max(start.points, 1L);
        }
        SCOPED_TRACE(second);
        HeadlessProgram h(inst);
        {
            ScriptedMessageBox boxes;
            c.recover(*h.s);
            expectModel(*h.s, c.model);
            if (c.also)
                c.also(*h.s);
            EXPECT_EQ(outcome(*h.s), expected);
            expectNothingDoubled(*h.s);
            for (const MessageBoxRequest& b : boxes.shown())
                ADD_FAILURE() << "box: " << b.text;
        }
        expectNothingLeft(inst);
        // Going on costs a release and a take-in: in ctest's few rounds, the
        // first shows it; the long runs go on after every round.
        if (!::testing::Test::HasFailure() && (round == 0 || longRuns()))
            registrarGoesOn(*h.s);
        if (::testing::Test::HasFailure())
            break;   // one round's story is enough to read
    }
}

// ---------------------------------------------------------------- the cases

const std::string& bundleText()
{
    static const std::string text = demoBundle('9', kAbstracts);
    return text;
}

fs::path rawFile(shell::AppSession& s) { return fs::path(s.gCurrentUser->RawAbsDir()) / "KILLED.DAT"; }

void putRawFile(const shell::test::ShellInstallation& inst)
{
    HeadlessProgram h(inst);
    std::ofstream(rawFile(*h.s), std::ios::binary) << bundleText();
}

// The next start completes or undoes the take-in; a file undone is still
// in the raw folder as received, and the registrar takes it in again.
void recoverTakeIn(shell::AppSession& s)
{
    HeadlessEnd(s).recoverAtStart();
    if (fs::exists(rawFile(s))) {
        EXPECT_EQ(bundleRows(*s.gTrackDB), 0);
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_EQ(fileText(rawFile(s)), bundleText()) << "the file as received is kept";
        takeIn(s, "KILLED.DAT");
    }
}

// A bundle taken in, one abstract held for another user, one rejected and
// one marked for release: the release has every kind of work to do.
void prepareRelease(const shell::test::ShellInstallation& inst)
{
    putRawFile(inst);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "KILLED.DAT");
    setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
}

// A bundle taken in with its first edit run.
void prepareTakenIn(const shell::test::ShellInstallation& inst)
{
    putRawFile(inst);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "KILLED.DAT");
}

// The store and the edit results agree on every mark: an abstract with
// stored failures is marked (its count 0) exactly when they all say
// "Release"; true when every such abstract is marked.
bool marksInStep(shell::AppSession& s)
{
    bool all = true;
    for (int32_t id : inProcessIds(*s.gInProcessDB)) {
        const int32_t rows = storedFailures(*s.gEditDB, id);
        if (rows == 0)
            continue;
        const int32_t released = failuresWithDisposition(*s.gEditDB, "Release", id);
        const bool marked =
            editsError(*s.gInProcessDB, id) == 0;
        EXPECT_EQ(released, marked ? rows : 0) << "abstract " << id;
        all = all && marked;
    }
    return all;
}

const Model kInProcess{"in process", "in process", "in process"};

void registrarGoesOn(shell::AppSession& s)
{
    ScriptedMessageBox boxes;
    HeadlessEnd end(s);
    if (!inProcessIds(*s.gInProcessDB).empty() || setAsideRows(*s.gInProcessDB) > 0) {
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        EXPECT_TRUE(inProcessIds(*s.gInProcessDB).empty()) << "the registrar releases what is in process";
    }
    // The next delivery: other records.
    std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "AGAIN.DAT", std::ios::binary)
        << demoBundle('9', kAbstracts, kAbstracts);
    takeIn(s, "AGAIN.DAT");
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), kAbstracts) << "the registrar takes the next bundle in";
    for (const MessageBoxRequest& b : boxes.shown())
        if (b.text.find(" abstracts rebundled as") == std::string::npos &&
            b.text != "Press OK to view, print, or save the KETREL report.?")
            ADD_FAILURE() << "box as the registrar goes on: " << b.text;
}

// The whole of a disposition of every abstract as the registrar's command
// runs it: the disposition, then the release of the bundle.
void holdAll(HeadlessEnd& end, const std::string& user)
{
    if (end.mod().held().HoldAllAbstracts(user))
        end.end().release(ReleaseRequest::HoldAll);
}

void rejectAll(HeadlessEnd& end)
{
    if (end.mod().rejected().RejectAllAbstracts())
        end.end().release(ReleaseRequest::RejectAll);
}

// A bundle taken in, then every abstract held for the user himself and the
// bundle released: the held store has them for the pull.
void prepareHeldForSelf(const shell::test::ShellInstallation& inst)
{
    prepareTakenIn(inst);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    holdAll(end, "TST");
}

// Where the abort puts the bundle back, and the copies it removes.
struct AbortFiles {
    explicit AbortFiles(shell::AppSession& s)
        : bundleId(shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID()),
          accepted(fs::path(s.gCurrentUser->AccBunDir()) / acceptedCopyName(bundleId)), target(rawFile(s))
    {
    }
    int32_t bundleId;
    fs::path accepted, target;
};

// Every stored failure of the registrar's has been accumulated.
void expectEverythingAccumulated(shell::AppSession& s)
{
    EXPECT_EQ(storedFailures(*s.gEditDB), 0);
    EXPECT_TRUE(readBundleEnding(inProcessFolder(s.stores())).absent()) << "the end of the bundle is done";
}

const Case kCases[] = {
    // The first login of a user: the user's keys written into Quarnel.ini,
    // then the store copied from the template. Stopped anywhere, the next
    // login finishes the set-up and the registrar works.
    {"FirstLogin", [](const shell::test::ShellInstallation&) {},
     [](const shell::test::ShellInstallation& inst, const Arm& arm) { HeadlessProgram h(inst, "TST", arm); },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd(s).recoverAtStart();
     },
     false, {}, {}, true, false},
    {"TakeIn", putRawFile,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         h.s->gBundleEngine->setCommitEvery(1);   // a batch per abstract: more points between the stores
         arm();
         takeIn(*h.s, "KILLED.DAT");
     },
     recoverTakeIn, true, kInProcess},
    {"Release", prepareRelease,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         arm();
         end.end().release(ReleaseRequest::Release);
     },
     [](shell::AppSession& s) {
         HeadlessEnd end(s);
         ScriptedMessageBox boxes;
         end.recoverAtStart();
         // A release stopped before it noted itself did nothing; the
         // registrar releases again.
         if (end.mod().release().AbstractsLeftInProcess())
             end.end().release(ReleaseRequest::Release);
         // The release finished now ends as it would have: its summary,
         // unless the summary had been seen, then the offer of the reports
         // unless the accumulation that ends the offer had begun.
         for (const MessageBoxRequest& b : boxes.shown())
             EXPECT_TRUE(b.text.find(" abstracts rebundled as") != std::string::npos ||
                         b.text == "Press OK to view, print, or save the KETREL report.?")
                 << b.text;
         EXPECT_FALSE(end.end().completePending()) << "the note is gone once the release is done";
         EXPECT_EQ(fs::file_size(end.mod().rejected().rejectedAbstractsFile()), kRecordBytes);
     },
     true, {"held for OTH", "released", "rejected"}},
    // The abort with the bundle's file saved under another name (the abort's
    // Save As): the next start finishes it from anywhere.
    {"Abort", prepareTakenIn,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         const AbortFiles files(*h.s);
         arm();
         end.mod().abort().AbortBundle(files.bundleId, {},
                                       BundleAbort::PutBack{files.accepted, files.target.parent_path() / "AGAIN.DAT"});
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd end(s);
         end.recoverAtStart();
         // An abort stopped before it noted itself did nothing; the
         // registrar aborts again.
         if (inProcessRows(*s.gInProcessDB) > 0) {
             const AbortFiles files(s);
             end.mod().abort().AbortBundle(files.bundleId, {},
                                           BundleAbort::PutBack{files.accepted, files.target.parent_path() / "AGAIN.DAT"});
         }
     },
     true, {},
     [](shell::AppSession& s) {
         EXPECT_EQ(fs::file_size(rawFile(s).parent_path() / "AGAIN.DAT"), 3u * (kRecordBytes + 2));
         EXPECT_EQ(folderFiles(s.gCurrentUser->AccBunDir()), 0u);
     }},
    // The abort as the button runs it: the bundle's file put back into the
    // raw folder first, then the rest; the next start finishes it from
    // anywhere, so the file is back as received and nothing of the bundle is
    // left registered to be taken in twice.
    {"AbortPutBack", prepareTakenIn,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         const AbortFiles files(*h.s);
         arm();
         end.mod().abort().AbortBundle(files.bundleId, {}, BundleAbort::PutBack{files.accepted, files.target});
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd end(s);
         end.recoverAtStart();
         if (inProcessRows(*s.gInProcessDB) > 0) {
             const AbortFiles files(s);
             end.mod().abort().AbortBundle(files.bundleId, {}, BundleAbort::PutBack{files.accepted, files.target});
         }
     },
     true, {},
     [](shell::AppSession& s) {
         EXPECT_EQ(fs::file_size(rawFile(s)), 3u * (kRecordBytes + 2)) << "the bundle's file is back, whole";
         EXPECT_EQ(folderFiles(s.gCurrentUser->AccBunDir()), 0u);
         EXPECT_EQ(folderFiles(s.gCurrentUser->ArchBunDir()), 0u);
         EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
     }},
    {"MarkAll", prepareTakenIn,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         end.mod().marks().setMarkEvery(1);   // a batch per abstract: points between the batches
         arm();
         end.mod().marks().ReleaseAllAbstract();
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd end(s);
         end.recoverAtStart();
         // Each batch marked or not, in both stores alike; the registrar
         // marks again what is not.
         if (!marksInStep(s))
             end.mod().marks().ReleaseAllAbstract();
         EXPECT_TRUE(marksInStep(s));
     },
     false, kInProcess},
    // Mark All and the release, a batch of one abstract at a time: the next
    // start finishes a release cut anywhere (after its moment, the abstracts
    // still in the store leave it), and the registrar marks and releases
    // what is still in process; each abstract is released once and its
    // failures accumulated once.
    {"MarkAllAndReleaseInBatches", prepareTakenIn,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         h.s->gBundleEngine->setRemoveEvery(1);
         HeadlessEnd end(*h.s);
         end.mod().marks().setMarkEvery(1);
         arm();
         end.mod().marks().ReleaseAllAbstract();
         end.end().release(ReleaseRequest::Release);
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         s.gBundleEngine->setRemoveEvery(1);
         HeadlessEnd end(s);
         end.recoverAtStart();
         if (!inProcessIds(*s.gInProcessDB).empty()) {
             end.mod().marks().ReleaseAllAbstract();
             end.end().release(ReleaseRequest::Release);
         }
         EXPECT_TRUE(inProcessIds(*s.gInProcessDB).empty());
     },
     true, {"released", "released", "released"}, expectEverythingAccumulated},
    // Hold All for another user, and the release it ends with: the next start
    // finishes the abstract on its way, and Hold All again (when some were
    // still in process) holds the rest; each abstract is held once, never
    // held and in process at once, and its failures are accumulated once.
    {"HoldAll", prepareTakenIn,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         arm();
         holdAll(end, "OTH");
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd end(s);
         end.recoverAtStart();
         if (!inProcessIds(*s.gInProcessDB).empty())
             holdAll(end, "OTH");
     },
     true, {"held for OTH", "held for OTH", "held for OTH"}, expectEverythingAccumulated},
    // Reject All and its release: every abstract in RejAbs.BUN once, with one
    // reject event each.
    {"RejectAll", prepareTakenIn,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         arm();
         rejectAll(end);
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd end(s);
         end.recoverAtStart();
         if (!inProcessIds(*s.gInProcessDB).empty())
             rejectAll(end);
     },
     true, {"rejected", "rejected", "rejected"},
     [](shell::AppSession& s) {
         EXPECT_EQ(eventsNamed(*s.gTrackDB, "Reject Abstract"), 3);
         expectEverythingAccumulated(s);
     }},
    // Select Held Abstracts: the pull back into process; the next start
    // finishes the abstracts on their way, and the registrar pulls the rest.
    {"Pull", prepareHeldForSelf,
     [](const shell::test::ShellInstallation& inst, const Arm& arm) {
         HeadlessProgram h(inst);
         ScriptedMessageBox boxes;
         HeadlessEnd end(*h.s);
         const std::vector<int32_t> ids = heldIdsFor(*h.s->gTrackDB, "TST");
         arm();
         end.mod().held().MoveAbstractsFromHeldToInProc(ids);
     },
     [](shell::AppSession& s) {
         ScriptedMessageBox boxes;
         HeadlessEnd end(s);
         end.recoverAtStart();
         if (const std::vector<int32_t> left = heldIdsFor(*s.gTrackDB, "TST"); !left.empty())
             end.mod().held().MoveAbstractsFromHeldToInProc(left);
     },
     true, kInProcess,
     [](shell::AppSession& s) {
         EXPECT_TRUE(shell::InProcessStore(s.stores(), s.inProcess()).GetAbstractsStatus()) << "the store holds pulled-back abstracts";
     }},
};

const Stop kBetweenCalls{"killed after a database call", Stop::Statement};
const Stop kInsideCommits{"killed at a file write, sync, truncate or delete", Stop::FileCall};
// The commit point of each transaction of an SQLite tracking file: the
// deletion of its rollback journal; every one in turn.
const Stop kAtTrackingCommits{"killed at each commit point of the tracking file", Stop::FileCall,
                              quarnel::test::kTrackingFile, quarnel::test::kDelete, true};
const Stop kServerLost{"the server connection lost", Stop::LostServer};
const Stop kAtProgramFiles{"killed at a write, sync, rename or removal of another file", Stop::ProgramFile};
// Every named point in turn, the notes then written as an earlier version
// wrote them.
const Stop kPreviousVersionsNotes{"killed at each named point, its notes then the previous version's",
                                  Stop::NamedPoint, quarnel::test::kAllFiles, quarnel::test::kAllOps, true,
                                  EarlierForm::PreviousVersion};
const Stop kClosedUnmarkedNotes{"killed at each named point, its notes then closed without a mark",
                                Stop::NamedPoint, quarnel::test::kAllFiles, quarnel::test::kAllOps, true,
                                EarlierForm::ClosedUnmarked};
const Stop kBetweenCallsPreviousVersionsNotes{"killed after a database call, its notes then the previous version's",
                                              Stop::Statement, quarnel::test::kAllFiles, quarnel::test::kAllOps, false,
                                              EarlierForm::PreviousVersion};

struct Round {
    const Case* c;
    const Stop* stop;
    DbProvider tracking;
    bool twice = false;   // the next start stopped too
};

std::vector<Round> rounds()
{
    std::vector<Round> out;
    for (const Case& c : kCases)
        for (DbProvider p : {DbProvider::SQLite, DbProvider::PostgreSQL}) {
            out.push_back({&c, &kBetweenCalls, p});
            out.push_back({&c, &kInsideCommits, p});
            out.push_back({&c, &kAtProgramFiles, p});
            // The next start stopped too: at its file calls (its notes) in
            // ctest, after a database call as well in the long runs.
            out.push_back({&c, &kAtProgramFiles, p, true});
            if (longRuns())
                out.push_back({&c, &kBetweenCalls, p, true});
            // The notes do not depend on the tracking database.
            if (c.noted && p == DbProvider::SQLite) {
                out.push_back({&c, &kPreviousVersionsNotes, p});
                out.push_back({&c, &kClosedUnmarkedNotes, p});
                out.push_back({&c, &kBetweenCallsPreviousVersionsNotes, p});
            }
            if (!c.tracking)
                continue;
            if (p == DbProvider::SQLite)
                out.push_back({&c, &kAtTrackingCommits, p});
            else
                out.push_back({&c, &kServerLost, p});
        }
    return out;
}

std::string roundName(const Round& r)
{
    const Stop& s = *r.stop;
    const char* how = &s == &kBetweenCalls        ? "BetweenCalls"
                      : &s == &kInsideCommits     ? "InsideCommits"
                      : &s == &kAtProgramFiles    ? "AtProgramFiles"
                      : &s == &kAtTrackingCommits ? "AtEachTrackingCommit"
                      : &s == &kPreviousVersionsNotes ? "AtNamedPointsNotesOfThePreviousVersion"
                      : &s == &kClosedUnmarkedNotes   ? "AtNamedPointsNotesClosedWithoutMark"
                      : &s == &kBetweenCallsPreviousVersionsNotes ? "BetweenCallsNotesOfThePreviousVersion"
                                                  : "ServerLost";
    return std::string(r.c->name) + "_" + how + (r.twice ? "_ThenInTheNextStart_" : "_") +
           quarnel::test::providerName(r.tracking);
}

void PrintTo(const Round& r, std::ostream* os) { *os << roundName(r); }

class StoppedAnywhere : public ::testing::TestWithParam<Round> {
protected:
    static void SetUpTestSuite() { quarnel::test::installFaultVfs(); }
};

TEST_P(StoppedAnywhere, TheNextStartLeavesWhatAnUninterruptedRunLeaves)
{
    runCase(GetParam().tracking, *GetParam().c, *GetParam().stop, GetParam().twice);
}

INSTANTIATE_TEST_SUITE_P(Rounds, StoppedAnywhere, ::testing::ValuesIn(rounds()),
                         [](const ::testing::TestParamInfo<Round>& info) { return roundName(info.param); });

} // namespace
} // namespace quarnel::intake::test
