// A take-in or a release killed (SIGKILL) at a database call picked at
// random: after the next start the stores hold what an uninterrupted run
// leaves, with no abstract lost or doubled, no reference number given twice
// and every event logged once.
//
// Each case first runs the work uninterrupted on a fresh installation,
// counting its database calls (every statement step and transaction
// command, on the tracking database, the in-process store and the edits
// database alike) and keeping the outcome. Each round then repeats the work
// on another fresh installation in a child process that kills itself at a
// call drawn from that count, starts the program again as the next start
// does, and compares. QUARNEL_KILL_ROUNDS (rounds per case) and
// QUARNEL_KILL_SEED widen or vary the draw; scripts/kill-runs runs many.
#include "BundleIntake.h"
#include "Connection.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "ModSystem.h"
#include "SqlStatement.h"
#include "StatementHook.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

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

// Checks that hold whatever the outcome: reference numbers unique and
// never handed out again, each abstract in one place only, each event once.
void expectNothingDoubled(shell::AppSession& s)
{
    Connection& track = *s.gTrackDB;
    Connection& in = *s.gInProcessDB;
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Abstract_Registration"),
              countRows(track, "SELECT COUNT(DISTINCT AbsRefID) FROM Abstract_Registration"));
    EXPECT_GE(countRows(track, "SELECT COALESCE(MAX(AbsRefID), 0) FROM AbsRefID"),
              countRows(track, "SELECT COALESCE(MAX(AbsRefID), 0) FROM Abstract_Registration"))
        << "the counter is past every number given out";
    EXPECT_GE(countRows(track, "SELECT COALESCE(MAX(BundleId), 0) FROM BundleID"),
              countRows(track, "SELECT COALESCE(MAX(BundleId), 0) FROM Bundle_Registration"));
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM (SELECT AbsRefID, process_event_code FROM "
                               "Abstract_Processing_Event GROUP BY AbsRefID, process_event_code "
                               "HAVING COUNT(*) > 1) AS twice"),
              0);
    // An abstract in process is a registered one carrying its own number.
    SqlStatement st(in, "SELECT AbsRefID, substr(Abstract, 5955, 10) FROM tblProcessHeld");
    while (st.step()) {
        const int32_t id = st.column(0).toInt32();
        EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Abstract_Registration WHERE AbsRefID = ?", {Variant(id)}), 1);
        EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)}), 0);
        std::string expected = std::to_string(id);
        expected.resize(10, ' ');
        EXPECT_EQ(st.column(1).toText(), expected);
    }
}

using Arm = std::function<void()>;
// The work of a case; it calls `arm` once start-up is over, so that only
// the calls of the work itself are counted and may be the last.
using Work = std::function<void(const shell::test::ShellInstallation&, const Arm&)>;

// Runs the work here, counting the database calls after `arm`.
long countCalls(const shell::test::ShellInstallation& inst, const Work& work)
{
    long calls = 0;
    work(inst, [&] { setStatementHook([&] { ++calls; }); });
    setStatementHook({});
    return calls;
}

// Runs the work in a child that kills itself at database call `n` after
// `arm`. Returns false when the child ended without being killed.
bool runKilledAtCall(const shell::test::ShellInstallation& inst, const Work& work, long n)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        long calls = 0;
        work(inst, [&] {
            setStatementHook([&] {
                if (++calls == n)
                    std::raise(SIGKILL);
            });
        });
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
}

struct Case {
    // Prepares a fresh installation for the work.
    std::function<void(const shell::test::ShellInstallation&)> prepare;
    Work work;
    // What the next start does, then whatever a registrar does to finish.
    std::function<void(shell::AppSession&)> recover;
};

void runCase(DbProvider tracking, const Case& c)
{
    std::string expected;
    long calls = 0;
    {
        shell::test::ShellInstallation inst(tracking);
        c.prepare(inst);
        calls = countCalls(inst, c.work);
        HeadlessProgram h(inst);
        expected = outcome(*h.s);
        expectNothingDoubled(*h.s);
    }
    ASSERT_GT(calls, 10);
    const int rounds = envNumber("QUARNEL_KILL_ROUNDS", 3);
    const auto seed = static_cast<unsigned>(envNumber("QUARNEL_KILL_SEED", 20260611));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> pick(1, calls);
    for (int round = 0; round < rounds; ++round) {
        const long n = pick(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed at call " + std::to_string(n) + " of " +
                     std::to_string(calls));
        shell::test::ShellInstallation inst(tracking);
        c.prepare(inst);
        EXPECT_TRUE(runKilledAtCall(inst, c.work, n));
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        c.recover(*h.s);
        EXPECT_EQ(outcome(*h.s), expected);
        expectNothingDoubled(*h.s);
        for (const MessageBoxRequest& b : boxes.shown())
            ADD_FAILURE() << "box: " << b.text;
        if (::testing::Test::HasFailure())
            break;   // one round's story is enough to read
    }
}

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
        EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration"), 0);
        EXPECT_EQ(countRows(*s.gInProcessDB, "SELECT COUNT(*) FROM tblProcessHeld"), 0);
        EXPECT_EQ(fileText(rawFile(s)), bundleText()) << "the file as received is kept";
        takeIn(s, "KILLED.DAT");
    }
}

const Case kTakeIn{
    putRawFile,
    [](const shell::test::ShellInstallation& inst, const Arm& arm) {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        h.s->gBundleEngine->setCommitEvery(1);   // a batch per abstract: more points between the stores
        arm();
        takeIn(*h.s, "KILLED.DAT");
    },
    recoverTakeIn,
};

// A bundle taken in, one abstract held for another user, one rejected and
// one marked for release: the release has every kind of work to do.
void prepareRelease(const shell::test::ShellInstallation& inst)
{
    putRawFile(inst);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "KILLED.DAT");
    setAsideForRelease(*h.s, inProcessIds(*h.s));
}

const Case kRelease{
    prepareRelease,
    [](const shell::test::ShellInstallation& inst, const Arm& arm) {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        arm();
        end.end().release(editor::ReleaseRequest::Release);
    },
    [](shell::AppSession& s) {
        HeadlessEnd end(s);
        ScriptedMessageBox boxes;
        if (end.end().completePending()) {
            // The release finished now ends as it would have: its summary,
            // unless the summary had been seen, then the offer of the reports.
            ASSERT_GE(boxes.shown().size(), 1u);
            for (const MessageBoxRequest& b : boxes.shown())
                EXPECT_TRUE(b.text.find(" abstracts rebundled as") != std::string::npos ||
                            b.text == "Press OK to view, print, or save the KETREL report.?")
                    << b.text;
        }
        EXPECT_FALSE(end.end().completePending()) << "the note is gone once the release is done";
        EXPECT_EQ(fs::file_size(end.mod().rejectedAbstractsFile()), kRecordBytes);
    },
};

class KilledAnywhere : public ::testing::TestWithParam<DbProvider> {};

TEST_P(KilledAnywhere, TakeIn) { runCase(GetParam(), kTakeIn); }

TEST_P(KilledAnywhere, Release) { runCase(GetParam(), kRelease); }

INSTANTIATE_TEST_SUITE_P(Tracking, KilledAnywhere, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return quarnel::test::providerName(info.param);
                         });

} // namespace
} // namespace quarnel::intake::test
