// A command that stops part-way while the program goes on: what the
// registrar does next never takes an abstract that has already gone (into a
// release file, the held store or RejAbs.BUN) for work, and the tab offers
// only what may run.
#include "AppSession.h"
#include "DispositionPanel.h"
#include "DispositionTabState.h"
#include "DemoBundles.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "ModSystem.h"
#include "NAACCRLayout.h"
#include "QuarnEngine.h"
#include "ReleaseFile.h"
#include "ReleasedAbstracts.h"
#include "clsUser.h"

#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

using namespace quarnel::intake;
using namespace quarnel::intake::test;

namespace {

class RecordedPanel : public shell::DispositionPanel {
public:
    std::map<int, std::string> counts;
    std::string inpro;
    std::map<DispositionButton, bool> enabled;
    void setTxtCount(int index, const std::string& text) override { counts[index] = text; }
    std::string txtCount(int index) const override { return counts.at(index); }
    void setTxtInpro(const std::string& text) override { inpro = text; }
    void setButtonEnabled(DispositionButton b, bool on) override { enabled[b] = on; }
};

RecordedPanel tabOf(shell::AppSession& s, bool abstractShown = true)
{
    RecordedPanel panel;
    SetDisTabStatus(s.stores(), s.inProcess(), s.objects(), panel, abstractShown);
    return panel;
}

fs::path releaseFileOf(shell::AppSession& s)
{
    const int32_t bundleId = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
    return fs::path(s.gBundleEngine->QuarnedAbsDir()) / release::releaseFileName(bundleId);
}

std::set<int32_t> releasedIn(shell::AppSession& s)
{
    return release::abstractsIn(releaseFileOf(s), s.gNAACCRLayout->RecordLength(vexRecordTypeA),
                                s.gBundleEngine->crlf());
}

void showAbstract(shell::AppSession& s, int32_t id) { s.gCurrentRecord = abstractText(*s.gInProcessDB, id); }

// Resume In-Process given, with no abstract open in the editor: its gate.
bool resumeAllowed(HeadlessEnd& end)
{
    end.abstractShown = false;
    const bool allowed = end.mod().dispositions().allows(Command::Resume);
    end.abstractShown = true;
    return allowed;
}

// The in-process store refusing to let abstracts go (`only` that one, when
// given) with `cause`, as a failing disk refuses; `mended` drops it.
void refuseDeletes(Connection& in, const std::string& cause, std::optional<int32_t> only = std::nullopt)
{
    in.execute("CREATE TRIGGER refuse BEFORE DELETE ON tblProcessHeld " +
               (only ? "WHEN OLD.AbsRefID = " + std::to_string(*only) + " " : std::string()) +
               "BEGIN SELECT RAISE(ABORT, '" + cause + "'); END");
}
void mended(Connection& in) { in.execute("DROP TRIGGER refuse"); }

// Where each abstract is: in process or set aside, held, in the release
// file; each once, and every one of `ids` somewhere.
void expectEachInOnePlace(shell::AppSession& s, const std::vector<int32_t>& ids)
{
    const std::set<int32_t> released = releasedIn(s);
    for (int32_t id : ids) {
        const int places = inProcessRows(*s.gInProcessDB, id) + setAsideRows(*s.gInProcessDB, id) +
                           heldRows(*s.gTrackDB, id) + static_cast<int>(released.count(id));
        EXPECT_EQ(places, 1) << "abstract " << id;
    }
    EXPECT_EQ(repeatedEvents(*s.gTrackDB), 0);
}

} // namespace

// ---------------------------------------------------------------- a release cut after its moment

// The released abstracts leave the store a batch at a time after the
// release's moment; a store that refuses a later batch leaves released
// abstracts in it. Until they are out, every command that would take one
// (hold, reject, mark, Hold All, Reject All, the pull, the abort, the
// take-in) refuses with a box naming what finishes the release. The tab
// offers the commands all the same, but for the abort: the gate before
// each takes the released abstracts out first, which only a cause that
// lasts refuses. Once the cause is mended, whatever runs next takes them
// out first, each once, with its event.
TEST(ReleaseCutAfterItsMoment, NoCommandTakesAReleasedAbstractAndWhatRunsNextFinishesIt)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 6);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    Connection& in = *h.s->gInProcessDB;
    // The last two stay in process with errors; the first four are released
    // one a batch, and the store refuses to let the third go.
    in.execute("UPDATE tblProcessHeld SET EditsError = 0 WHERE AbsRefID IN (?, ?, ?, ?)",
               {Variant(ids[0]), Variant(ids[1]), Variant(ids[2]), Variant(ids[3])});
    in.execute("UPDATE tblProcessHeld SET EditsError = 3 WHERE AbsRefID IN (?, ?)", {Variant(ids[4]), Variant(ids[5])});
    h.s->gEditDB->execute("UPDATE ImportEditResult SET Fix = 0");
    h.s->gBundleEngine->setRemoveEvery(1);
    refuseDeletes(in, "database or disk is full", ids[2]);
    end.end().release(ReleaseRequest::Release);
    ASSERT_EQ(releasedIn(*h.s), (std::set<int32_t>{ids[0], ids[1], ids[2], ids[3]}));
    ASSERT_EQ(inProcessIds(in), (std::vector<int32_t>{ids[2], ids[3], ids[4], ids[5]}));

    // The cause stands: nothing takes the released abstracts.
    const struct {
        const char* name;
        std::function<bool()> command;
        const char* refused;
    } commands[] = {
        {"Hold", [&] { showAbstract(*h.s, ids[2]); return end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"); },
         "No abstract can be held, rejected or marked now."},
        {"Reject of one still in work", [&] { showAbstract(*h.s, ids[4]); return end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""); },
         "No abstract can be held, rejected or marked now."},
        {"Mark", [&] { showAbstract(*h.s, ids[3]); return end.mod().marks().ReleaseAbstract(); },
         "No abstract can be held, rejected or marked now."},
        {"Hold All", [&] { return end.mod().held().HoldAllAbstracts("OTH"); }, "Hold All and Reject All cannot run now."},
        {"Reject All", [&] { return end.mod().rejected().RejectAllAbstracts(); }, "Hold All and Reject All cannot run now."},
        {"the take-in", [&] { return end.mod().dispositions().allows(Command::TakeIn); },
         "No bundle can be taken in now."},
        {"the pull", [&] { return end.mod().dispositions().allows(Command::Pull); },
         "No held abstract can be pulled back now."},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_FALSE(c.command());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind(c.refused, 0), 0u) << boxes.shown()[0].text;
        EXPECT_NE(boxes.shown()[0].text.find("The last release did not finish: " + releaseFileOf(*h.s).string() +
                                             " holds all 4 abstracts of the release; 2 have left the in-process "
                                             "store, and 2 are still in it. Nothing but the release may take them "
                                             "(Quarnel could not take them out: database or disk is full).\rOnce the "
                                             "cause is mended, press Release"),
                  std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_FALSE(resumeAllowed(end));
    // A released abstract on screen is none to hold, reject or mark.
    EXPECT_FALSE(tabOf(*h.s).enabled.at(DispositionButton::Hold));
    showAbstract(*h.s, ids[4]);
    const RecordedPanel tab = tabOf(*h.s);
    for (DispositionButton b : {DispositionButton::Hold, DispositionButton::Reject, DispositionButton::MarkForRelease,
                                DispositionButton::HoldAll, DispositionButton::RejectAll, DispositionButton::MarkAll,
                                DispositionButton::Release})
        EXPECT_TRUE(tab.enabled.at(b)) << static_cast<int>(b);
    EXPECT_FALSE(tab.enabled.at(DispositionButton::Abort)) << "its release file holds abstracts of the bundle";
    EXPECT_EQ(heldRows(*h.s->gTrackDB), 0);
    EXPECT_EQ(setAsideRows(in), 0);
    EXPECT_EQ(inProcessIds(in), (std::vector<int32_t>{ids[2], ids[3], ids[4], ids[5]}));

    // Mended: Resume In-Process takes them out before it shows anything, and
    // the abstracts still in work can be disposed of.
    mended(in);
    boxes.clear();
    EXPECT_TRUE(resumeAllowed(end));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(inProcessIds(in), (std::vector<int32_t>{ids[4], ids[5]}));
    EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Relase Abstract"), 4);
    showAbstract(*h.s, ids[4]);
    EXPECT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"));
    showAbstract(*h.s, ids[5]);
    EXPECT_TRUE(tabOf(*h.s).enabled.at(DispositionButton::Hold));
    expectEachInOnePlace(*h.s, ids);
}

// A release cut after its moment, and Release pressed again while its cause
// (or another failure before the engine's turn) still stands: every box of
// the release says what the release file holds, how many abstracts have
// left the store and how many are still in it, never that nothing was
// released. Once mended, the next Release finishes it.
TEST(ReleaseCutAfterItsMoment, EveryBoxSaysWhatTheFileHoldsAndWhatHasLeftTheStore)
{
    const struct {
        const char* name;
        bool setAsideRefused;   // the held store refuses an abstract set aside, before the engine's turn
    } cases[] = {{"the store still refuses to let an abstract go", false},
                 {"the held store refuses an abstract set aside", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        const std::vector<int32_t> ids = takeInBundle(inst, 4);
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        Connection& in = *h.s->gInProcessDB;
        // Three releasable, released one a batch; the store refuses to let the
        // second go. The fourth stays in process with errors.
        in.execute("UPDATE tblProcessHeld SET EditsError = CASE WHEN AbsRefID = ? THEN 3 ELSE 0 END",
                   {Variant(ids[3])});
        h.s->gEditDB->execute("UPDATE ImportEditResult SET Fix = 0");
        h.s->gBundleEngine->setRemoveEvery(1);
        refuseDeletes(in, "disk I/O error", ids[1]);
        const std::string stands = releaseFileOf(*h.s).string() +
                                   " holds all 3 abstracts of the release; 1 has left the in-process store, and 2 "
                                   "are still in it.";
        const auto everyBoxSaysWhereItStands = [&] {
            ASSERT_FALSE(boxes.shown().empty());
            for (const MessageBoxRequest& box : boxes.shown()) {
                EXPECT_NE(box.text.find(stands), std::string::npos) << box.text;
                EXPECT_EQ(box.text.find("Nothing was released"), std::string::npos) << box.text;
            }
        };
        end.end().release(ReleaseRequest::Release);
        everyBoxSaysWhereItStands();
        if (c.setAsideRefused) {
            // The fourth set aside for a colleague, and the held store full.
            inOneTransaction(in, [&] {
                inprocess::InProcessTables(in).setAside({ids[3], inprocess::SetAsideStatus::Held,
                                                         abstractText(in, ids[3]), 3, Variant("OTH"),
                                                         h.s->gUserId, "01/02/2024"});
                in.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(ids[3])});
            });
            h.s->gTrackDB->execute("CREATE TRIGGER refuseHeld BEFORE INSERT ON tblProcessHeld "
                                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        }
        boxes.clear();
        end.end().release(ReleaseRequest::Release);
        everyBoxSaysWhereItStands();
        EXPECT_EQ(releasedIn(*h.s), (std::set<int32_t>{ids[0], ids[1], ids[2]}));
        EXPECT_EQ(inProcessRows(in) + setAsideRows(in), 3);

        mended(in);
        if (c.setAsideRefused)
            h.s->gTrackDB->execute("DROP TRIGGER refuseHeld");
        boxes.clear();
        ASSERT_TRUE(resumeAllowed(end));
        end.end().release(ReleaseRequest::Release);
        EXPECT_EQ(releasedIn(*h.s), (std::set<int32_t>{ids[0], ids[1], ids[2]}));
        EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Relase Abstract"), 3);
        expectEachInOnePlace(*h.s, ids);
    }
}

// The start is what runs next after a stop: it takes the released
// abstracts out before anything else.
TEST(ReleaseCutAfterItsMoment, TheNextStartTakesTheReleasedAbstractsOutFirst)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 3);
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 0");
        h.s->gBundleEngine->setRemoveEvery(1);
        refuseDeletes(*h.s->gInProcessDB, "disk I/O error", ids[1]);
        end.end().release(ReleaseRequest::Release);
        mended(*h.s->gInProcessDB);
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 2);
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(releasedIn(*h.s), (std::set<int32_t>(ids.begin(), ids.end())));
    EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Relase Abstract"), 3);
    EXPECT_EQ(repeatedEvents(*h.s->gTrackDB), 0);
    EXPECT_FALSE(fs::exists(inProcessFolder(h.s->stores()) / "Release.pending"));
}

// A release whose store fails at its moment, so badly that its work list
// cannot be dropped either: nothing was released and its file holds nothing
// of it. Once the disk is mended, Resume In-Process forgets the list, and
// the abstracts are everybody's work again.
TEST(ReleaseRefusedAtItsMoment, LeavesNothingToWaitForOnceTheStoreIsMended)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    Connection& in = *h.s->gInProcessDB;
    in.execute("UPDATE tblProcessHeld SET EditsError = 0 WHERE AbsRefID <> ?", {Variant(ids[2])});
    refuseDeletes(in, "disk I/O error");
    in.execute("CREATE TRIGGER keep BEFORE DELETE ON Temp BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    end.end().release(ReleaseRequest::Release);
    ASSERT_EQ(inProcessRows(in), 3);
    ASSERT_GT(countRows(in, "SELECT COUNT(*) FROM Temp"), 0);
    EXPECT_TRUE(releasedIn(*h.s).empty());
    mended(in);
    in.execute("DROP TRIGGER keep");

    boxes.clear();
    EXPECT_TRUE(resumeAllowed(end));
    EXPECT_EQ(countRows(in, "SELECT COUNT(*) FROM Temp"), 0);
    showAbstract(*h.s, ids[2]);
    EXPECT_TRUE(tabOf(*h.s).enabled.at(DispositionButton::Hold));
    EXPECT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"));
    EXPECT_TRUE(boxes.shown().empty());
    end.end().release(ReleaseRequest::Release);
    EXPECT_EQ(releasedIn(*h.s), (std::set<int32_t>{ids[0], ids[1]}));
    expectEachInOnePlace(*h.s, ids);
}

// ---------------------------------------------------------------- a Hold All cut between its two stores

// A Hold All whose batch the held store took, the in-process store then
// refusing to let it go: the batch stands in both until it is finished.
// While the cause stands, no command takes those abstracts (Hold, Release);
// once it is mended, whatever runs next finishes the batch first, so the
// release that follows puts none of them into a release file.
TEST(HoldAllCutBetweenItsStores, NoCommandTakesTheBatchAndWhatRunsNextFinishesIt)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    Connection& in = *h.s->gInProcessDB;
    in.execute("UPDATE tblProcessHeld SET EditsError = 0");
    refuseDeletes(in, "disk I/O error");
    ASSERT_FALSE(end.mod().held().HoldAllAbstracts("OTH"));
    ASSERT_TRUE(fs::exists(inProcessFolder(h.s->stores()) / "Moves.pending"));
    ASSERT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), 3);
    ASSERT_EQ(inProcessRows(in), 3);

    boxes.clear();
    showAbstract(*h.s, ids[0]);
    EXPECT_FALSE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""));
    end.end().release(ReleaseRequest::Release);
    ASSERT_EQ(boxes.shown().size(), 2u);
    for (const MessageBoxRequest& box : boxes.shown())
        EXPECT_NE(box.text.find("A command that stopped part-way left work unfinished: a batch of abstracts is still "
                                "on its way between the held store and the in-process store, and Quarnel could not "
                                "finish it now (disk I/O error)."),
                  std::string::npos)
            << box.text;
    EXPECT_TRUE(releasedIn(*h.s).empty());
    EXPECT_EQ(setAsideRows(in), 0);

    mended(in);
    boxes.clear();
    showAbstract(*h.s, ids[0]);
    EXPECT_FALSE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("A command that stopped part-way had left the abstract " +
                                         std::to_string(ids[0]) + " on its way out of the in-process store; Quarnel "
                                         "has now finished that"),
              std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_EQ(inProcessRows(in), 0);
    boxes.clear();
    end.end().release(ReleaseRequest::Release);
    EXPECT_TRUE(releasedIn(*h.s).empty());
    EXPECT_EQ(inProcessRows(in), 0);
    EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), 3);
    EXPECT_FALSE(fs::exists(inProcessFolder(h.s->stores()) / "Moves.pending"));
    expectEachInOnePlace(*h.s, ids);
}

// A Hold All cut by the edits database once its abstracts have left the
// store: their edit results still say they are marked until the next
// command puts them in step, but the tab counts none marked, as the store
// holds none.
TEST(HoldAllCutBetweenItsStores, TheMarkedCountIsOfTheAbstractsInProcess)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    ASSERT_TRUE(end.mod().marks().ReleaseAllAbstract());
    const std::string marked = tabOf(*h.s).counts.at(1);
    ASSERT_NE(marked, "0");
    Connection& edits = *h.s->gEditDB;
    edits.execute("CREATE TRIGGER refuse BEFORE UPDATE ON ImportEditResult BEGIN "
                  "SELECT RAISE(ABORT, 'database or disk is full'); END");
    ASSERT_FALSE(end.mod().held().HoldAllAbstracts("OTH"));
    ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    ASSERT_EQ(std::to_string(abstractsWithDisposition(edits, "Release")), marked) << "not yet in step";
    const RecordedPanel tab = tabOf(*h.s, false);
    EXPECT_EQ(tab.inpro, "0");
    EXPECT_EQ(tab.counts.at(1), "0");
    EXPECT_FALSE(tab.enabled.at(DispositionButton::Unmark));

    edits.execute("DROP TRIGGER refuse");
    end.end().release(ReleaseRequest::HoldAll);
    EXPECT_FALSE(fs::exists(inProcessFolder(h.s->stores()) / "Moves.pending"));
    EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), 3);
}

// A Reject All whose last abstract the store refuses to let go once it is
// in RejAbs.BUN: the box counts that one as on its way, not as one still in
// process for Reject All again, and Release finishes it.
TEST(RejectAllCutAtItsLastAbstract, TheBoxCountsNoneLeftInProcessAndReleaseFinishesIt)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    Connection& in = *h.s->gInProcessDB;
    const int32_t last = inprocess::InProcessTables(in).idsInStoredOrder().back();
    refuseDeletes(in, "database or disk is full", last);
    EXPECT_FALSE(end.mod().rejected().RejectAllAbstracts());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("\r\rRejecting stopped part-way: 2 of the 3 abstracts are rejected, and the "
                                         "rejection of abstract " + std::to_string(last) +
                                         " is not finished; no other is in process.\rRelease, or the next start, "
                                         "finishes it and releases the bundle.\r"),
              std::string::npos)
        << boxes.shown()[0].text;
    mended(in);
    end.end().release(ReleaseRequest::Release);
    EXPECT_EQ(inProcessRows(in), 0);
    for (int32_t id : ids)
        EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Reject Abstract", id), 1) << id;
    EXPECT_EQ(fs::file_size(fs::path(h.s->gRejectedAbsDir) / "RejAbs.BUN"), 3u * 6694u);
}

// ---------------------------------------------------------------- a disposition done but for its token

// A disposition whose store committed is done, even when its journal's
// token cannot then be removed (the disk failing just after the commit):
// the box does not call it undone, and the edit results keep it.
TEST(DispositionCommitted, IsDoneWhenItsTokenCannotBeForgotten)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 2);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    Connection& in = *h.s->gInProcessDB;
    inprocess::InProcessTables(in).ensureDispositionJournal();
    in.execute("CREATE TRIGGER keep BEFORE DELETE ON tblDispositionJournal "
               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    showAbstract(*h.s, ids[0]);
    EXPECT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(setAsideWithStatus(in), (std::vector<std::pair<int32_t, std::string>>{{ids[0], "R"}}));
    EXPECT_EQ(failuresWithDispositionOtherThan(*h.s->gEditDB, "InProcess"),
              failuresWithDisposition(*h.s->gEditDB, "R", ids[0]));
    EXPECT_GT(failuresWithDisposition(*h.s->gEditDB, "R", ids[0]), 0);
    in.execute("DROP TRIGGER keep");
    showAbstract(*h.s, ids[1]);
    EXPECT_TRUE(end.mod().marks().ReleaseAbstract());
    EXPECT_EQ(failuresWithDisposition(*h.s->gEditDB, "R", ids[0]), failuresWithDisposition(*h.s->gEditDB, "R"));
    EXPECT_GT(failuresWithDisposition(*h.s->gEditDB, "R"), 0);
}

// ---------------------------------------------------------------- the summary's count

// A release refused by its release file, then (the cause mended) the one
// abstract held instead: the next release's summary counts what the release
// file received (nothing), not what left the store.
TEST(ReleaseSummary, CountsWhatTheReleaseFileReceived)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 1);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 0");
    const fs::path file = releaseFileOf(*h.s);
    fs::create_symlink(file.string() + ".elsewhere", file);
    end.end().release(ReleaseRequest::Release);
    ASSERT_TRUE(fs::exists(inProcessFolder(h.s->stores()) / "Release.pending"));
    ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 1);
    fs::remove(file);

    h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 4");
    showAbstract(*h.s, ids[0]);
    ASSERT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"));
    boxes.clear();
    end.end().release(ReleaseRequest::Release);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].text.rfind("0 abstracts rebundled as ", 0), 0u) << boxes.shown()[0].text;
    EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH", ids[0]), 1);
    EXPECT_FALSE(fs::exists(file));
}

// ---------------------------------------------------------------- the abort once abstracts have left

// A Hold All stopped part-way has put some of the bundle in the held store:
// the abort is refused (it would put the whole file back while they stay
// held), whether the command's note stands or a start has ended it, and the
// tab offers no abort; Hold All again finishes the bundle, each abstract
// once.
TEST(AbortAfterAPartWayHoldAll, IsRefusedAndHoldAllAgainFinishesTheBundle)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a start" : "at once");
        shell::test::ShellInstallation inst;
        constexpr int kAbstracts = 600;   // past one batch of the move
        const std::vector<int32_t> ids = takeInBundle(inst, kAbstracts);
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            h.s->gTrackDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblProcessHeld "
                                   "WHEN (SELECT COUNT(*) FROM tblProcessHeld) >= 500 "
                                   "BEGIN SELECT RAISE(ABORT, 'the held store refuses'); END");
            ASSERT_FALSE(end.mod().held().HoldAllAbstracts("OTH"));
            h.s->gTrackDB->execute("DROP TRIGGER refuse");
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        if (restart)
            end.recoverAtStart();
        boxes.clear();
        const CommandAnswer answer = whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), Command::Abort, true);
        EXPECT_EQ(answer.kind, CommandAnswer::Kind::AbstractsLeft);
        const std::string& refused = answer.why;
        EXPECT_EQ(refused.rfind("500 abstracts of this bundle have already left the in-process store (500 held for a "
                                "user in the held store)",
                                0),
                  0u)
            << refused;
        EXPECT_NE(refused.find("Press Release (or Hold All or Reject All) to finish the bundle"), std::string::npos)
            << refused;
        EXPECT_FALSE(tabOf(*h.s).enabled.at(DispositionButton::Abort));
        const int32_t bundleId = shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetActiveBundleID();
        end.mod().abort().AbortBundle(bundleId, {},
                                      BundleAbort::PutBack{fs::path(h.s->gCurrentUser->AccBunDir()) /
                                                               acceptedCopyName(bundleId),
                                                           fs::path(h.s->gCurrentUser->RawAbsDir()) / "CMD.DAT"});
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, refused);
        EXPECT_FALSE(fs::exists(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CMD.DAT"));
        EXPECT_EQ(registeredAbstracts(*h.s->gTrackDB), kAbstracts);

        boxes.clear();
        ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));
        end.end().release(ReleaseRequest::HoldAll);
        EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), kAbstracts);
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        EXPECT_EQ(repeatedEvents(*h.s->gTrackDB), 0);
        (void)ids;
    }
}

// ---------------------------------------------------------------- the tab's one home

// The tab's counts and commands as the stores stand, from one place.
TEST(DispositionTabState, CountsAndCommandsFollowTheStores)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 4);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    showAbstract(*h.s, ids[3]);
    RecordedPanel tab = tabOf(*h.s);
    EXPECT_EQ(tab.inpro, "4");
    EXPECT_EQ(tab.counts, (std::map<int, std::string>{{0, "0"}, {1, "0"}, {2, "0"}}));
    for (DispositionButton b : {DispositionButton::Hold, DispositionButton::MarkForRelease, DispositionButton::Reject,
                                DispositionButton::HoldAll, DispositionButton::MarkAll, DispositionButton::RejectAll})
        EXPECT_TRUE(tab.enabled.at(b));
    EXPECT_FALSE(tab.enabled.at(DispositionButton::UnHold));
    EXPECT_FALSE(tab.enabled.at(DispositionButton::UnReject));
    EXPECT_FALSE(tab.enabled.at(DispositionButton::Unmark));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::Release));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::Abort));
    EXPECT_FALSE(tabOf(*h.s, false).enabled.at(DispositionButton::Hold)) << "no abstract on screen";
    EXPECT_TRUE(tabOf(*h.s, false).enabled.at(DispositionButton::Release));

    showAbstract(*h.s, ids[0]);
    ASSERT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"));
    showAbstract(*h.s, ids[1]);
    ASSERT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""));
    showAbstract(*h.s, ids[2]);
    ASSERT_TRUE(end.mod().marks().ReleaseAbstract());
    tab = tabOf(*h.s);
    EXPECT_EQ(tab.inpro, "2");
    EXPECT_EQ(tab.counts, (std::map<int, std::string>{{0, "1"}, {1, "1"}, {2, "1"}}));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::UnHold));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::UnReject));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::Unmark));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::Abort)) << "set aside, nothing has left the store";

    showAbstract(*h.s, ids[0]);
    EXPECT_FALSE(tabOf(*h.s).enabled.at(DispositionButton::Hold)) << "the abstract on screen is set aside";

    h.s->gHeldMode = true;
    EXPECT_FALSE(tabOf(*h.s).enabled.at(DispositionButton::Abort));
    h.s->gHeldMode = false;
    // Once the release has taken the marked abstract, the held and the
    // rejected one out of the store, the abort is refused.
    h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 3 WHERE AbsRefID = ?", {Variant(ids[3])});
    end.end().release(ReleaseRequest::Release);
    ASSERT_EQ(inProcessIds(*h.s->gInProcessDB), (std::vector<int32_t>{ids[3]}));
    showAbstract(*h.s, ids[3]);
    tab = tabOf(*h.s);
    EXPECT_FALSE(tab.enabled.at(DispositionButton::Abort));
    EXPECT_FALSE(tab.enabled.at(DispositionButton::UnHold));
    EXPECT_TRUE(tab.enabled.at(DispositionButton::Release));
}


// A button greyed for a cause the counts and the abstract on screen do not
// show says why in the status bar (Release before the first edit run over
// the bundle taken in has run), and goes with the cause, the status it stood
// over back.
TEST(DispositionTabState, WhatIsGreyedForACauseTheTabDoesNotShowIsSaidInTheStatusBar)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3, FirstEdits::Skip);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    h.s->gCurrentUser->setStatus("System set for visual editing.");
    EXPECT_FALSE(tabOf(*h.s).enabled.at(DispositionButton::Release));
    EXPECT_EQ(h.s->gCurrentUser->status(),
              "Not available now: The edits have not yet run on the abstracts of the bundle taken in, so they cannot "
              "be released yet. Choose Resume In-Process: the edits run, and the abstracts can then be released.");
    // The edits' note gone, as their run ends it.
    clearProcessingDue(inProcessFolder(h.s->stores()));
    EXPECT_TRUE(tabOf(*h.s).enabled.at(DispositionButton::Release));
    EXPECT_EQ(h.s->gCurrentUser->status(), "System set for visual editing.");
}

} // namespace quarnel::disposition::test
