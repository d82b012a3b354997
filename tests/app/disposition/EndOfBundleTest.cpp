// The end of a bundle, and the recovery at start that finishes what a
// stopped process left of it. A process killed while any message box of a
// take-in or a release is on screen (the summary, the offer of the reports,
// an error) leaves, after the next start, what the uninterrupted road
// leaves: every abstract in one place, nothing released that was not marked,
// the reports offered and every edit result accumulated once, under the
// bundle its abstract belongs to.
#include "AppSession.h"
#include "CrashPoints.h"
#include "EndOfBundle.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "SqlStatement.h"
#include "clsUser.h"
#include "QuarnEngine.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

// The bundles are taken in by the take-in, with its fixture.
using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

std::string outcome(shell::AppSession& s) { return storesOutcome(s); }

fs::path rawFile(shell::AppSession& s, const std::string& name)
{
    return fs::path(s.gCurrentUser->RawAbsDir()) / name;
}

void putBundle(const shell::test::ShellInstallation& inst, const std::string& name)
{
    HeadlessProgram h(inst);
    // A second bundle holds other records.
    std::ofstream(rawFile(*h.s, name), std::ios::binary) << demoBundle('9', 3, name == "ONE.DAT" ? 0 : 2);
}

// The road of one bundle: taken in (with its first edit run), one abstract
// held for OTH, one rejected, one marked, the bundle released; the summary
// and the offer of the reports answered OK.
void releaseRoad(shell::AppSession& s)
{
    takeIn(s, "ONE.DAT");
    setAsideForRelease(s, inProcessIds(*s.gInProcessDB));
    HeadlessEnd(s).end().release(ReleaseRequest::Release);
}

// A registration the tracking database refuses after its first abstract:
// the take-in stops with its error boxes.
void refuseSecondRegistration(Connection& track)
{
    if (track.provider() == DbProvider::PostgreSQL)
        track.executeScript(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF (SELECT COUNT(*) FROM Abstract_Registration) >= 1 THEN RAISE EXCEPTION 'server gone'; END IF; "
            "RETURN NEW; END $$; "
            "CREATE TRIGGER refuse BEFORE INSERT ON Abstract_Registration FOR EACH ROW EXECUTE FUNCTION refuse()");
    else
        track.execute("CREATE TRIGGER refuse BEFORE INSERT ON Abstract_Registration WHEN "
                      "(SELECT COUNT(*) FROM Abstract_Registration) >= 1 BEGIN SELECT RAISE(ABORT, 'server gone'); END");
}

void acceptRegistrations(Connection& track)
{
    if (track.provider() == DbProvider::PostgreSQL)
        track.executeScript("DROP TRIGGER refuse ON Abstract_Registration; DROP FUNCTION refuse()");
    else
        track.execute("DROP TRIGGER refuse");
}

void cutTakeIn(shell::AppSession& s)
{
    refuseSecondRegistration(*s.gTrackDB);
    s.gBundleEngine->setCommitEvery(1);
    takeIn(s, "ONE.DAT");
}

struct Road {
    const char* name;
    // The work, up to the point a kill may come.
    std::function<void(shell::AppSession&)> work;
    // What a registrar does before the next start (the cause mended).
    std::function<void(shell::AppSession&)> mend;
};

const Road kRoads[] = {
    {"release", releaseRoad, [](shell::AppSession&) {}},
    {"cut take-in", cutTakeIn, [](shell::AppSession& s) { acceptRegistrations(*s.gTrackDB); }},
};

// Runs the road in a child that kills itself as box `n` comes up (boxes
// counted from 1); false when the child ended without being killed.
bool killedAtBox(const shell::test::ShellInstallation& inst, const Road& road, int n)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        int shown = 0;
        const MessageBoxHandler answer = setMessageBoxHandler({});
        setMessageBoxHandler([&](const MessageBoxRequest& box) {
            if (++shown == n)
                std::raise(SIGKILL);
            return answer(box);
        });
        road.work(*h.s);
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The next start, after the cause is mended.
void nextStart(const shell::test::ShellInstallation& inst, const Road& road)
{
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    road.mend(*h.s);
    HeadlessEnd(*h.s).recoverAtStart();
}

// A Hold All releases nothing and writes no release file: its summary keeps
// its words and says so in place of a file name, never an empty name after
// "as".
TEST(EndOfBundleSummary, AHoldAllShowsNoEmptyFileName)
{
    shell::test::ShellInstallation inst;
    putBundle(inst, "ONE.DAT");
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "ONE.DAT");
    boxes.clear();
    HeadlessEnd end(*h.s);
    ASSERT_TRUE(end.mod().held().HoldAllAbstracts("TST"));
    end.end().release(ReleaseRequest::HoldAll);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].text,
              "0 abstracts rebundled as \r(no release file: no abstract was released)\r0 abstracts remain in-process.");
}

class KilledAtABox : public ::testing::TestWithParam<DbProvider> {};

TEST_P(KilledAtABox, TheNextStartFinishesTheRoadAsIfUninterrupted)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        // The road uninterrupted, then the next start.
        std::string expected;
        size_t boxCount = 0;
        {
            shell::test::ShellInstallation inst(GetParam());
            putBundle(inst, "ONE.DAT");
            {
                HeadlessProgram h(inst);
                ScriptedMessageBox boxes;
                road.work(*h.s);
                boxCount = boxes.shown().size();
            }
            nextStart(inst, road);
            HeadlessProgram h(inst);
            expected = outcome(*h.s);
            expectAccumulatedUnderOwnBundles(*h.s);
        }
        ASSERT_GE(boxCount, 2u);
        for (size_t n = 1; n <= boxCount; ++n) {
            SCOPED_TRACE("killed at box " + std::to_string(n) + " of " + std::to_string(boxCount));
            shell::test::ShellInstallation inst(GetParam());
            putBundle(inst, "ONE.DAT");
            ASSERT_TRUE(killedAtBox(inst, road, static_cast<int>(n)));
            nextStart(inst, road);
            HeadlessProgram h(inst);
            EXPECT_EQ(outcome(*h.s), expected);
            expectAccumulatedUnderOwnBundles(*h.s);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Killed while the summary is on screen: the next start shows it again,
// offers the bundle's reports and accumulates its edit results under its
// own id; the next bundle's accumulation leaves them there.
TEST_P(KilledAtABox, TheSummaryIsShownAgainAndTheReportsOfferedAtTheNextStart)
{
    shell::test::ShellInstallation inst(GetParam());
    putBundle(inst, "ONE.DAT");
    putBundle(inst, "TWO.DAT");
    ASSERT_TRUE(killedAtBox(inst, kRoads[0], 1));
    int32_t firstResults = 0;
    {
        HeadlessProgram h(inst);
        firstResults = storedFailures(*h.s->gEditDB);
        ASSERT_GT(firstResults, 0);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.recoverAtStart();
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].title, std::optional<std::string>("Quarnel Release"));
        EXPECT_EQ(boxes.shown()[0].text.rfind("1 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
        EXPECT_EQ(boxes.shown()[1].text, "Press OK to view, print, or save the KETREL report.?");
        EXPECT_EQ(end.viewedReports.size(), 2u);
        EXPECT_EQ(accumulatedRowsOfBundle(*h.s->gTrackDB, 1), firstResults);
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "TWO.DAT");
    HeadlessEnd end(*h.s);
    end.mod().marks().ReleaseAllAbstract();
    end.end().release(ReleaseRequest::Release);
    EXPECT_EQ(accumulatedRowsOfBundle(*h.s->gTrackDB, 1), firstResults);
    EXPECT_GT(accumulatedRowsOfBundle(*h.s->gTrackDB, 2), 0);
    expectAccumulatedUnderOwnBundles(*h.s);
}

// A take-in whose registration stopped leaves its abstracts unedited: none
// can be released, and the next start completes the take-in and runs their
// edits before anything else.
TEST_P(KilledAtABox, ACutTakeInIsNeitherEditedNorReleasedUntilItIsComplete)
{
    shell::test::ShellInstallation inst(GetParam());
    putBundle(inst, "ONE.DAT");
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        cutTakeIn(*h.s);
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_NE(boxes.shown()[0].text.find("server gone"), std::string::npos) << boxes.shown()[0].text;
        EXPECT_NE(boxes.shown()[1].text.find("What stopped it: the tracking database ("), std::string::npos)
            << boxes.shown()[1].text;
        EXPECT_NE(boxes.shown()[1].text.find("Once the tracking database can be reached, choose Resume In-Process: "
                                             "it completes the take-in"),
                  std::string::npos)
            << boxes.shown()[1].text;
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 1);
        EXPECT_LT(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_EQ(storedFailures(*h.s->gEditDB), 0) << "no edit run";

        boxes.clear();
        HeadlessEnd end(*h.s);
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind("The take-in of the bundle is not finished", 0), 0u);
        EXPECT_EQ(folderBytes(h.s->gQuarnedAbstractsDir), 0u) << "nothing released";
        acceptRegistrations(*h.s->gTrackDB);
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    EXPECT_GT(originalFailures(*h.s->gEditDB), 0);
    EXPECT_FALSE(processingDue(inProcessFolder(h.s->stores())));
    EXPECT_EQ(folderBytes(h.s->gQuarnedAbstractsDir), 0u);
}

// A release completed after a stop takes only the abstracts that were in
// process when it began, never one that came into the store since.
TEST_P(KilledAtABox, AReleaseCompletedAtStartTakesOnlyWhatItBeganWith)
{
    shell::test::ShellInstallation inst(GetParam());
    putBundle(inst, "ONE.DAT");
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        takeIn(*h.s, "ONE.DAT");
    }
    const auto stopBeforeTheEngine = [&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.mod().marks().ReleaseAllAbstract();
        setCrashPointHook([](const CrashPoint& p) {
            if (p.name && std::string(p.name) == "release-noted")
                std::raise(SIGKILL);
        });
        end.end().release(ReleaseRequest::Release);
    };
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        stopBeforeTheEngine();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    HeadlessProgram h(inst);
    // An abstract that came in after the release began, with no error.
    const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
    const std::string record = shell::InProcessStore(h.s->stores(), h.s->inProcess()).pullAbstract(ids[0]);
    h.s->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, 0)",
                               {Variant(999999), Variant(record)});
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    EXPECT_TRUE(end.end().completePending());
    EXPECT_EQ(inProcessIds(*h.s->gInProcessDB), std::vector<int32_t>{999999});
    EXPECT_EQ(folderBytes(h.s->gQuarnedAbstractsDir), 3u * (6694u + 2u));
}

// The tracking database refuses the accumulation: the reports are written,
// the failure is shown, and the end of the bundle stays noted until the next
// start (or the next bundle's take-in) has accumulated its edit results and
// offered the reports it wrote, which are not written again.
// The tracking database refusing (`on`) or taking again the accumulation of
// edit results.
void refuseAccumulation(Connection& track, bool on)
{
    const bool server = track.provider() == DbProvider::PostgreSQL;
    if (on && server)
        track.executeScript("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                            "RAISE EXCEPTION 'disk full'; END $$; CREATE TRIGGER refuse BEFORE INSERT ON "
                            "editresults_accumulate FOR EACH ROW EXECUTE FUNCTION refuse()");
    else if (on)
        track.execute("CREATE TRIGGER refuse BEFORE INSERT ON editresults_accumulate "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    else
        track.executeScript(server ? "DROP TRIGGER refuse ON editresults_accumulate; DROP FUNCTION refuse()"
                                   : "DROP TRIGGER refuse");
}

// A file's device and inode: a report written again (under a temporary
// name, renamed) is another file.
std::pair<uintmax_t, uintmax_t> fileIdentity(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {0, 0};
    return {static_cast<uintmax_t>(st.st_dev), static_cast<uintmax_t>(st.st_ino)};
}

TEST_P(KilledAtABox, AnAccumulationThatFailsIsFinishedLater)
{
    const auto refuse = refuseAccumulation;
    for (const bool nextStart : {true, false}) {
        SCOPED_TRACE(nextStart ? "finished by the next start" : "finished before the next take-in");
        shell::test::ShellInstallation inst(GetParam());
        putBundle(inst, "ONE.DAT");
        int32_t results = 0;
        fs::path reportFile;
        std::pair<uintmax_t, uintmax_t> written;
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            takeIn(*h.s, "ONE.DAT");
            results = storedFailures(*h.s->gEditDB);
            refuse(*h.s->gTrackDB, true);
            HeadlessEnd end(*h.s);
            end.mod().marks().ReleaseAllAbstract();
            end.end().release(ReleaseRequest::Release);
            ASSERT_EQ(boxes.shown().size(), 3u) << "the summary, the offer, the failure";
            EXPECT_NE(boxes.shown()[2].text.find("disk full"), std::string::npos) << boxes.shown()[2].text;
            EXPECT_NE(boxes.shown()[2].text.find("\r\rThe end of the bundle stopped part-way: its edit reports were "
                                                 "written, but its edit results are not yet accumulated.\rOnce the "
                                                 "cause is mended, Open New Bundle, Select Held Abstracts or the next "
                                                 "start of Quarnel finishes it"),
                      std::string::npos)
                << boxes.shown()[2].text;
            EXPECT_EQ(end.viewedReports.size(), 0u);
            EXPECT_EQ(storedFailures(*h.s->gEditDB), results);
            EXPECT_TRUE(readBundleEnding(inProcessFolder(h.s->stores())).whole());
            refuse(*h.s->gTrackDB, false);
            reportFile = fs::path(h.s->gReportsDir) / "R0000001.TXT";
            ASSERT_TRUE(fs::exists(reportFile));
            written = fileIdentity(reportFile);
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        if (nextStart)
            end.recoverAtStart();
        else
            EXPECT_TRUE(end.end().finishLeftOver());
        EXPECT_EQ(accumulatedRowsOfBundle(*h.s->gTrackDB, 1), results);
        EXPECT_EQ(storedFailures(*h.s->gEditDB), 0);
        EXPECT_TRUE(readBundleEnding(inProcessFolder(h.s->stores())).absent());
        ASSERT_EQ(boxes.shown().size(), 1u) << "the reports offered again";
        EXPECT_EQ(boxes.shown()[0].text, "Press OK to view, print, or save the KETREL report.?");
        EXPECT_EQ(end.viewedReports.size(), 2u);
        EXPECT_EQ(fileIdentity(reportFile), written) << "the reports written once, the accumulation finished";
    }
}

// The release of abstracts pulled back from the held store, whose edit
// results are accumulated with no report offer: refused, the box says the
// end stopped part-way and what finishes it, and the program goes on; the
// next command that finishes it accumulates them, with no offer.
TEST_P(KilledAtABox, AHeldModeAccumulationThatFailsIsToldAndFinishedByTheNextCommand)
{
    shell::test::ShellInstallation inst(GetParam());
    putBundle(inst, "ONE.DAT");
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    takeIn(*h.s, "ONE.DAT");
    ASSERT_TRUE(end.mod().held().HoldAllAbstracts("TST"));
    end.end().release(ReleaseRequest::HoldAll);
    ASSERT_EQ(end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "TST")).size(), 3u);
    runEditsAfterPull(*h.s);
    const int32_t results = storedFailures(*h.s->gEditDB);
    ASSERT_GT(results, 0);
    end.mod().marks().ReleaseAllAbstract();
    refuseAccumulation(*h.s->gTrackDB, true);
    boxes.clear();
    EXPECT_NO_THROW(end.end().release(ReleaseRequest::Release));
    ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, the failure";
    const std::string& box = boxes.shown()[1].text;
    EXPECT_NE(box.find("disk full"), std::string::npos) << box;
    EXPECT_NE(box.find("\r\rThe end of the bundle stopped part-way: its edit results are not yet accumulated.\rOnce "
                       "the cause is mended, Open New Bundle, Select Held Abstracts or the next start of Quarnel "
                       "finishes it."),
              std::string::npos)
        << box;
    EXPECT_TRUE(readBundleEnding(inProcessFolder(h.s->stores())).whole());
    refuseAccumulation(*h.s->gTrackDB, false);
    boxes.clear();
    EXPECT_TRUE(end.end().finishLeftOver());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(storedFailures(*h.s->gEditDB), 0);
    EXPECT_TRUE(readBundleEnding(inProcessFolder(h.s->stores())).absent());
}

INSTANTIATE_TEST_SUITE_P(Tracking, KilledAtABox, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return quarnel::test::providerName(info.param);
                         });

} // namespace
} // namespace quarnel::disposition::test
