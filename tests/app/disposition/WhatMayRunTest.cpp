// The one answer to whether each command of the windows may run, over the
// states the registrar's stores can be in: every command (the tab's buttons
// and the main window's Open New Bundle, Select Held Abstracts and Resume
// In-Process) in every state, each cell the kind of answer.
#include "AppSession.h"
#include "CrashPoints.h"
#include "HeldAbstracts.h"
#include "EndOfBundle.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "QuarnEngine.h"
#include "ReleaseProgress.h"
#include "ServerDatabase.h"
#include "WhatMayRun.h"
#include "clsUser.h"

#include <map>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

using namespace quarnel::intake;
using namespace quarnel::intake::test;

namespace {

using Kind = CommandAnswer::Kind;

// The columns of the table, in order.
constexpr Command kCommands[] = {Command::Hold,    Command::MarkForRelease, Command::Reject, Command::HoldAll,
                                 Command::MarkAll, Command::RejectAll,      Command::UnHold, Command::UnReject,
                                 Command::Unmark,  Command::Release,        Command::Abort,  Command::TakeIn,
                                 Command::Pull,    Command::Resume};

// One letter a kind of answer.
const std::map<char, Kind> kKinds = {
    {'R', Kind::Runs},          {'D', Kind::DamagedNote},       {'K', Kind::WorkLeft},
    {'W', Kind::ReleaseWaits},  {'S', Kind::NoAbstractShown},   {'H', Kind::NothingSetAside},
    {'M', Kind::NothingMarked}, {'N', Kind::NothingToRelease},  {'T', Kind::TakeInUnfinished},
    {'E', Kind::EditsNotRun},   {'B', Kind::NoBundleToAbort},   {'U', Kind::EndUnderWay},
    {'L', Kind::AbstractsLeft}, {'C', Kind::CannotTell},        {'P', Kind::AbstractsInProcess},
    {'O', Kind::NothingInProcess}, {'G', Kind::AbstractOpen},   {'X', Kind::BundleNotEnded},
};

char letterOf(Kind kind)
{
    for (const auto& [letter, k] : kKinds)
        if (k == kind)
            return letter;
    return '?';
}

// The state the registrar's stores are in, and whether an abstract is on
// screen.
struct Registrar {
    shell::AppSession& s;
    HeadlessEnd& end;
    std::vector<int32_t> ids;   // the abstracts taken in, in process then
    bool shown = false;

    void show(int32_t id)
    {
        s.gCurrentRecord = abstractText(*s.gInProcessDB, id);
        shown = true;
    }
    void setAside(int32_t id, inprocess::SetAsideStatus status)
    {
        show(id);
        ASSERT_TRUE(end.mod().setAside().TempHoldAbstract(status, status == inprocess::SetAsideStatus::Held ? "OTH" : ""));
        shown = false;
    }
};

// The release's work list refused at its end, once its abstracts have left
// the store and their events are written: the release is cut after its
// moment, its end not begun.
struct WorkListKept : ReleaseProgress {
    Connection& in;
    explicit WorkListKept(Connection& c) : in(c) {}
    void step(const std::string& what, int64_t, int64_t) override
    {
        if (what == "Logging the release events")
            in.execute("CREATE TRIGGER keep BEFORE DELETE ON Temp BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    }
    void finish() override {}
};

struct State {
    const char* name;
    int takenIn;                 // abstracts taken in first (with their first edit run, unless skipped)
    FirstEdits edits;
    std::function<void(Registrar&)> make;
    const char* expected;        // a letter a command, in kCommands' order (blanks ignored)
};

const State kStates[] = {
    {"nothing at work", 0, FirstEdits::Run, [](Registrar&) {}, "SSSSSS HHM N B RRO"},
    {"a bundle in process, none on screen", 4, FirstEdits::Run, [](Registrar&) {}, "SSSSSS HHM R R PPR"},
    {"a bundle in process, one on screen", 4, FirstEdits::Run, [](Registrar& r) { r.show(r.ids[3]); },
     "RRRRRR HHM R R PPG"},
    {"abstracts held, rejected and marked, one on screen", 4, FirstEdits::Run,
     [](Registrar& r) {
         r.setAside(r.ids[0], inprocess::SetAsideStatus::Held);
         r.setAside(r.ids[1], inprocess::SetAsideStatus::Rejected);
         r.show(r.ids[2]);
         ASSERT_TRUE(r.end.mod().marks().ReleaseAbstract());
         r.show(r.ids[3]);
     },
     "RRRRRR RRR R R PPG"},
    // The last abstract set aside, and the release that follows it refused:
    // the bundle has not ended, and no release is under way.
    {"every abstract set aside, no release under way", 2, FirstEdits::Run,
     [](Registrar& r) {
         r.setAside(r.ids[0], inprocess::SetAsideStatus::Held);
         r.setAside(r.ids[1], inprocess::SetAsideStatus::Rejected);
     },
     "SSSSSS RRM R R XXO"},
    {"the first edit run not run", 3, FirstEdits::Skip, [](Registrar&) {}, "SSSSSS HHM E R PPR"},
    // Every abstract released into the release file and out of the store;
    // the end of the bundle (the summary, the reports) still to come.
    {"a release cut after its moment, none of its abstracts left in the store", 3, FirstEdits::Run,
     [](Registrar& r) {
         Connection& in = *r.s.gInProcessDB;
         r.end.mod().marks().ReleaseAllAbstract();
         WorkListKept cut(in);
         r.s.gBundleEngine->setReleaseProgress(&cut);
         r.end.end().release(ReleaseRequest::Release);
         r.s.gBundleEngine->setReleaseProgress(nullptr);
         in.execute("DROP TRIGGER keep");
         ASSERT_EQ(inProcessRows(in), 0);
         ASSERT_TRUE(readBundleEnding(inProcessFolder(r.s.stores())).whole());
     },
     "SSSSSS HHM R B RRR"},
    // Its abstracts taken up, the store refusing to let them go: they are
    // the release's alone.
    {"a release refused at its moment, its abstracts taken up", 3, FirstEdits::Run,
     [](Registrar& r) {
         Connection& in = *r.s.gInProcessDB;
         in.execute("UPDATE tblProcessHeld SET EditsError = 0 WHERE AbsRefID <> ?", {Variant(r.ids[2])});
         in.execute("CREATE TRIGGER refuse BEFORE DELETE ON tblProcessHeld BEGIN SELECT RAISE(ABORT, 'disk I/O "
                    "error'); END");
         in.execute("CREATE TRIGGER keep BEFORE DELETE ON Temp BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
         r.end.end().release(ReleaseRequest::Release);
         in.execute("DROP TRIGGER refuse");
         in.execute("DROP TRIGGER keep");
         ASSERT_GT(countRows(in, "SELECT COUNT(*) FROM Temp"), 0);
     },
     "WWWWWW WWW R W WWR"},
    {"the end of a bundle stopped at its reports", 3, FirstEdits::Run,
     [](Registrar& r) {
         r.end.mod().marks().ReleaseAllAbstract();
         r.end.end().release(ReleaseRequest::Release);
         BundleEnding ending;
         ending.stage = EndStage::Reports;
         ending.bundleId = shell::InProcessStore(r.s.stores(), r.s.inProcess()).GetActiveBundleID();
         writeBundleEnding(inProcessFolder(r.s.stores()), ending);
     },
     "SSSSSS HHM R B RRR"},
    {"a Hold All whose release has not run", 3, FirstEdits::Run,
     [](Registrar& r) { ASSERT_TRUE(r.end.mod().held().HoldAllAbstracts("OTH")); }, "SSSSSS HHM R B RRR"},
    {"abstracts pulled back from the held store, one on screen", 3, FirstEdits::Run,
     [](Registrar& r) {
         ASSERT_TRUE(r.end.mod().held().HoldAllAbstracts("TST"));
         r.end.end().release(ReleaseRequest::HoldAll);
         ASSERT_EQ(r.end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*r.s.gTrackDB, "TST")).size(), 3u);
         runEditsAfterPull(r.s);
         r.show(inProcessIds(*r.s.gInProcessDB)[0]);
     },
     "RRRRRR HHM R B PPG"},
    // A damaged note stops the moves across stores, never opening the
    // abstracts nor disposing of one at a time.
    {"the end of a bundle's note damaged, one abstract on screen", 3, FirstEdits::Run,
     [](Registrar& r) {
         quarnel::test::writeFile(notePath(inProcessFolder(r.s.stores()), NoteKind::BundleEnding), "zz\n");
         r.show(r.ids[0]);
     },
     "RRRDRD HHM D D DDG"},
};

TEST(WhatMayRun, AnswersEveryCommandInEveryState)
{
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        shell::test::ShellInstallation inst;
        std::vector<int32_t> ids;
        if (state.takenIn > 0)
            ids = takeInBundle(inst, state.takenIn, state.edits);
        HeadlessProgram h(inst);
        addUser(*h.s, "OTH", "Other Registrar");
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        Registrar r{*h.s, end, ids};
        state.make(r);
        if (::testing::Test::HasFatalFailure())
            return;

        const WhatMayRun may(h.s->stores(), h.s->inProcess(), h.s->objects(), r.shown);
        std::string expected, got;
        for (const char c : std::string(state.expected))
            if (c != ' ')
                expected += c;
        ASSERT_EQ(expected.size(), std::size(kCommands));
        for (size_t i = 0; i < std::size(kCommands); ++i) {
            const CommandAnswer answer = may.answer(kCommands[i]);
            got += letterOf(answer.kind);
            // A refusal says why; the window's own refusals are its words.
            if (!answer.runs()) {
                EXPECT_FALSE(answer.why.empty()) << "command " << i;
            }
            if (answer.byThePermissions()) {
                EXPECT_NE(answer.title, "Quarnel") << "command " << i;
            }
        }
        EXPECT_EQ(got, expected);
        // The same answer, read for one command alone.
        for (size_t i = 0; i < std::size(kCommands); ++i)
            EXPECT_EQ(whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), kCommands[i], r.shown).kind,
                      may.answer(kCommands[i]).kind)
                << "command " << i;
    }
}

// A bundle is not taken in, nor held abstracts pulled back, while abstracts
// of the bundle in work wait set aside: the refusal says what finishes it,
// and Release, which it names, is offered.
TEST(WhatMayRun, ANewBundleWaitsForTheSetAsideAbstractsRelease)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 1);
    HeadlessProgram h(inst);
    addUser(*h.s, "OTH", "Other Registrar");
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    Registrar r{*h.s, end, ids};
    r.setAside(ids[0], inprocess::SetAsideStatus::Held);
    const WhatMayRun may(h.s->stores(), h.s->inProcess(), h.s->objects(), false);
    EXPECT_EQ(may.answer(Command::TakeIn).why,
              "No bundle can be taken in now. 1 abstract of the bundle in work is set aside (1 held, 0 rejected) and "
              "waits for the bundle's release, which ends the bundle with its edit reports.\rPress Release to release "
              "the bundle; a new bundle can be taken in once it has ended.");
    EXPECT_TRUE(may.answer(Command::Release).offered());
    boxes.clear();
    EXPECT_FALSE(end.mod().dispositions().allows(Command::Pull));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("No held abstract can be pulled back now. 1 abstract", 0), 0u);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Exclamation);

    end.end().release(ReleaseRequest::Release);
    EXPECT_TRUE(whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), Command::TakeIn, false).runs());
}

// A Hold All cut by a server stop with its batch on its way to the held
// store: while the held store cannot say whether the batch reached it, the
// answers are those of the counts as read (Abort Bundle, which asks the
// tracking database itself, cannot tell), not a failure that would end the
// program as the windows are set; once the server is back, they are as the
// stores stand.
TEST(WhatMayRun, ABatchTheHeldStoreCannotPlaceLeavesTheCountsAsRead)
{
    shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    addUser(*h.s, "OTH", "Other Registrar");
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    quarnel::test::ServerAway server(*h.s->gTrackDB);
    setCrashPointHook([&server](const CrashPoint& p) {
        if (p.name && std::string(p.name) == "hold-all-noted")
            server.leave();
    });
    EXPECT_FALSE(end.mod().held().HoldAllAbstracts("OTH"));
    setCrashPointHook({});
    ASSERT_TRUE(readMoveNote(inProcessFolder(h.s->stores())).whole());
    const auto answers = [&] {
        std::string got;
        const WhatMayRun may(h.s->stores(), h.s->inProcess(), h.s->objects(), false);
        for (const Command command : kCommands)
            got += letterOf(may.answer(command).kind);
        return got;
    };
    EXPECT_EQ(answers(), "SSSSSSHHMRCPPR");
    server.back();
    EXPECT_EQ(answers(), "SSSSSSHHMRRPPR");
}

} // namespace
} // namespace quarnel::disposition::test
