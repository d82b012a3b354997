// Holding, rejecting, marking, releasing and aborting, on a bundle taken in
// for the test user, without windows.
#include "AppSession.h"
#include "Clock.h"
#include "CrashPoints.h"
#include "HeldStore.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "ModSystem.h"
#include "PlantedName.h"
#include "ProcessAfterIntake.h"
#include "SqlStatement.h"
#include "UserDefinedFunctions.h"
#include "UserStore.h"
#include "clsUser.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

// The bundles are taken in by the take-in, with its fixture.
using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

struct CountingHost : NoDispositionHost {
    int32_t errors = 0;
    int rebuilt = 0;
    int32_t errorListCount() override { return errors; }
    void rebuildLists() override { ++rebuilt; }
};

// On an installation whose tracking database is a file, and one whose
// tracking database is on the server.
class DispositionTest : public ::testing::TestWithParam<DbProvider> {
protected:
    DispositionTest()
        : inst(GetParam()), h(inst), mod(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host),
          store(h.s->stores(), h.s->inProcess())
    {
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', 3); }
        takeIn(*h.s, "B.DAT");
        ids = inProcessIds(*h.s->gInProcessDB);
        for (int32_t id : ids)
            h.s->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, Disposition, Fix, UserID) VALUES (?, "
                                  "'InProcess', 0, ?)",
                                  {Variant(id), Variant(h.s->gUserId)});
    }
    void show(int32_t id) { h.s->gCurrentRecord = store.pullAbstract(id); }
    std::string disposition(int32_t id) { return dispositionOf(*h.s->gEditDB, id); }
    // Every abstract held for TST, then pulled back (`wanted`) while another
    // workstation runs `meanwhile` on the second abstract's held row once
    // this one has read it and copied it into its store; what was pulled.
    std::vector<int32_t> pullWhileAnotherWorkstation(const std::vector<int32_t>& wanted, const std::string& meanwhile)
    {
        mod.held().HoldAllAbstracts("TST");
        auto other = Connection::create();
        other->open(h.s->gTrackDB->connectionString(), "", "");
        setCrashPointHook([&](const CrashPoint& p) {
            if (p.name && std::string(p.name) == "pull-copied")
                other->execute(meanwhile, {Variant(ids[1])});
        });
        const std::vector<int32_t> moved = mod.held().MoveAbstractsFromHeldToInProc(wanted);
        setCrashPointHook({});
        return moved;
    }

    shell::test::ShellInstallation inst;
    ScriptedMessageBox boxes;
    HeadlessProgram h;
    CountingHost host;
    ModSystem mod;
    shell::InProcessStore store;
    std::vector<int32_t> ids;
};

TEST_P(DispositionTest, SettingAsideAndTakingBackKeepEachAbstractInExactlyOneTable)
{
    FakeClock fixed;
    fixed.set(std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours(12));
    show(ids[0]);
    host.errors = 4;
    mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
    show(ids[1]);
    host.errors = 2;
    mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, "IGN");
    Connection& in = *h.s->gInProcessDB;
    SqlStatement held(in, "SELECT Status, heldfor, HeldBy, DateHeld, EditsError FROM tblProcessHeldTemp ORDER BY AbsRefID");
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.column(0).concatText(), "H");
    EXPECT_EQ(held.column(1).concatText(), "OTH");
    EXPECT_EQ(held.column(2).concatText(), "TST");
    EXPECT_EQ(held.column(3).concatText(), "03/09/2024");
    EXPECT_EQ(held.column(4).toInt32(), 4) << "the editor's error count, not the stored one";
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.column(0).concatText(), "R");
    EXPECT_TRUE(held.column(1).isNull()) << "a rejection is held for nobody";
    EXPECT_EQ(inProcessRows(in), 1);
    EXPECT_EQ(disposition(ids[0]), "H");
    EXPECT_EQ(disposition(ids[1]), "R");
    EXPECT_EQ(host.rebuilt, 2);
    EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Hold Abstract", ids[0]), 1);

    mod.setAside().UnHoldAllAbstracts(inprocess::SetAsideStatus::Held);
    EXPECT_EQ(inProcessRows(in, ids[0]), 1);
    EXPECT_EQ(editsError(in, ids[0]), 4);
    EXPECT_EQ(setAsideRowsWithStatus(in, "R"), 1) << "rejections stay set aside";
    EXPECT_EQ(disposition(ids[0]), "InProcess");
    EXPECT_EQ(disposition(ids[1]), "R");
}

TEST_P(DispositionTest, ReleaseMarksAndTheirUndo)
{
    Connection& in = *h.s->gInProcessDB;
    in.execute("UPDATE tblProcessHeld SET EditsError = 3 WHERE AbsRefID = ?", {Variant(ids[0])});
    show(ids[0]);
    mod.marks().ReleaseAbstract();
    EXPECT_EQ(editsError(in, ids[0]), 0);
    EXPECT_EQ(prevEditsError(in, ids[0]), 3);
    EXPECT_EQ(disposition(ids[0]), "Release");
    mod.marks().UndoReleaseAllAbstract();
    EXPECT_EQ(editsError(in, ids[0]), 3);
    EXPECT_EQ(prevEditsError(in, ids[0]), 0);
    // Marked once, then with all the others: the undo still finds its count.
    mod.marks().ReleaseAbstract();
    mod.marks().ReleaseAllAbstract();
    EXPECT_EQ(erringRows(in), 0);
    for (int32_t id : ids)
        EXPECT_EQ(disposition(id), "Release");
    mod.marks().UndoReleaseAllAbstract();
    EXPECT_EQ(editsError(in, ids[0]), 3);
    for (int32_t id : ids)
        EXPECT_EQ(disposition(id), "InProcess");
}

// Mark All goes a batch at a time (one abstract a batch here), each batch
// the store's marks and the edit results' dispositions together: a batch
// refused leaves those before it marked in both, the rest as they were, and
// says how far it came; Mark All again marks the rest.
TEST_P(DispositionTest, MarkingAllGoesABatchAtATimeAndARefusedBatchKeepsThoseBefore)
{
    Connection& in = *h.s->gInProcessDB;
    in.execute("UPDATE tblProcessHeld SET EditsError = 2");
    std::vector<int32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    h.s->gEditDB->execute("CREATE TRIGGER refuse BEFORE UPDATE ON ImportEditResult WHEN OLD.AbsRefID = " +
                          std::to_string(sorted[2]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    mod.marks().setMarkEvery(1);
    EXPECT_FALSE(mod.marks().ReleaseAllAbstract());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("2 of the 3 abstracts are marked for release, the others are as they "
                                         "were: Mark All marks them too."),
              std::string::npos)
        << boxes.shown()[0].text;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(editsError(in, sorted[i]), i < 2 ? 0 : 2) << i;
        EXPECT_EQ(disposition(sorted[i]), i < 2 ? "Release" : "InProcess") << i;
    }

    h.s->gEditDB->execute("DROP TRIGGER refuse");
    EXPECT_TRUE(mod.marks().ReleaseAllAbstract());
    EXPECT_EQ(erringRows(in), 0);
    for (int32_t id : ids) {
        EXPECT_EQ(prevEditsError(in, id), 2);
        EXPECT_EQ(disposition(id), "Release");
    }
}

TEST_P(DispositionTest, RejectingAllAppendsTheRecordsBackToBackAfterWhatTheFileHeld)
{
    { std::ofstream(mod.rejected().rejectedAbstractsFile(), std::ios::binary) << "EARLIER"; }
    mod.rejected().RejectAllAbstracts();
    const std::string text = [&] {
        std::ifstream in(mod.rejected().rejectedAbstractsFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    ASSERT_EQ(text.size(), 7u + 3u * 6694u);
    EXPECT_EQ(text.substr(0, 7), "EARLIER");
    EXPECT_EQ(text[7], 'A');
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    for (int32_t id : ids)
        EXPECT_EQ(disposition(id), "Rejected");
}

// Every user of the installation appends to the one file, as to every other
// data file: its group may read and write it (the umask decides the rest).
TEST_P(DispositionTest, TheRejectedAbstractsFileIsMadeForTheGroupToWrite)
{
    fs::remove(mod.rejected().rejectedAbstractsFile());
    const mode_t before = ::umask(007);
    mod.rejected().RejectAllAbstracts();
    ::umask(before);
    EXPECT_EQ(fs::status(mod.rejected().rejectedAbstractsFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
}

// The rejected-abstracts folder is shared by the installation's users, and
// may be on a disk other accounts write too. What such an account put under
// the file's name is refused with a message that says what it is: nothing is
// written through it and every abstract stays in process.
TEST_P(DispositionTest, RejectingIntoANameTakenByAnotherAccountIsRefusedAndLosesNothing)
{
    const fs::path file = mod.rejected().rejectedAbstractsFile();
    fs::remove(file);
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        const auto planted = quarnel::test::PlantedName::plant(c.kind, file);
        if (!planted) {
            skipped = true;
            continue;
        }
        boxes.clear();
        mod.rejected().RejectAllAbstracts();
        planted->expectUntouched();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find(file.string()), std::string::npos) << boxes.shown()[0].text;
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        for (int32_t id : ids)
            EXPECT_EQ(disposition(id), "InProcess");
        fs::remove(file);
        fs::remove(planted->privateFile());
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// The release files lie in a folder others may write too: a name another
// account took (a link, a file of its own, a folder) is neither followed nor
// copied into the release, which then does not happen, and says why.
TEST_P(DispositionTest, ReleasingIntoANameTakenByAnotherAccountIsRefusedAndLosesNothing)
{
    const fs::path file = fs::path(h.s->gQuarnedAbstractsDir) / "P0000001.BUN";
    mod.marks().ReleaseAllAbstract();
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        const auto planted = quarnel::test::PlantedName::plant(c.kind, file);
        if (!planted) {
            skipped = true;
            continue;
        }
        boxes.clear();
        EXPECT_FALSE(mod.release().ReleaseBundle().finished);
        planted->expectUntouched();
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_NE(boxes.shown()[0].text.find(file.string()), std::string::npos) << boxes.shown()[0].text;
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        fs::remove_all(file);
        fs::remove(planted->privateFile());
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// An abstract set aside for a colleague whom the administrator deletes as a
// user before the release (the deletion names it) is held for the registrar
// who releases it, with a box that names it; one set aside for a user who
// stays is held for that user. So too when the deletion has looked at the
// held store and deleted the user, but not yet committed, as the release
// begins: the release reads who is a user once the deletion is done.
TEST_P(DispositionTest, AnAbstractSetAsideForAUserDeletedSinceIsHeldForTheRegistrarWhoReleasesIt)
{
    for (const bool whileReleasing : {false, true}) {
        SCOPED_TRACE(whileReleasing ? "deleted while the release begins" : "deleted before the release");
        shell::test::ShellInstallation fresh(GetParam());
        HeadlessProgram p(fresh);
        ModSystem m(p.s->stores(), p.s->folders(), p.s->inProcess(), p.s->objects(), host);
        shell::InProcessStore in(p.s->stores(), p.s->inProcess());
        { std::ofstream(fs::path(p.s->gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', 3); }
        takeIn(*p.s, "B.DAT");
        const std::vector<int32_t> taken = inProcessIds(*p.s->gInProcessDB);
        addUser(*p.s, "EVE", "Eve, Eva");
        p.s->gCurrentRecord = in.pullAbstract(taken[0]);
        m.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
        p.s->gCurrentRecord = in.pullAbstract(taken[1]);
        m.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "EVE");
        Connection& track = *p.s->gTrackDB;

        auto admin = Connection::create();
        admin->open(track.connectionString(), "", "");
        std::promise<void> deleted;
        std::thread deletion;
        if (!whileReleasing) {
            // The deletion names it, from the event of its hold.
            const std::vector<inprocess::SetAsideFor> named = shell::DeleteUser(*admin, "OTH");
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named[0].absRefId, taken[0]);
            EXPECT_EQ(named[0].by, "TST");
        } else {
            deletion = std::thread([&] {
                Transaction t(*admin);
                inprocess::HeldStore held(*admin);
                held.keepOthersOut();
                EXPECT_EQ(held.countHeldFor("OTH"), 0);
                admin->execute("DELETE FROM UserPassword WHERE userid = 'OTH'");
                deleted.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                t.commit();
            });
            deleted.get_future().wait();
        }
        boxes.clear();
        m.marks().ReleaseAllAbstract();
        const bool finished = m.release().ReleaseBundle().finished;
        if (deletion.joinable())
            deletion.join();
        EXPECT_TRUE(finished);
        EXPECT_EQ(heldRowsFor(track, "OTH"), 0) << "held for no one";
        EXPECT_EQ(heldRowsFor(track, "TST", taken[0]), 1);
        EXPECT_EQ(heldRowsFor(track, "EVE", taken[1]), 1);
        EXPECT_EQ(setAsideRowsWithStatus(*p.s->gInProcessDB, "H"), 0);
        const std::string said = "The abstract " + std::to_string(taken[0]) +
                                 " was set aside to be held for OTH, who is no longer a user: it is held for you (TST) "
                                 "instead.\r\rTo pass it on, pull it back with File > Select Held Abstracts, and hold "
                                 "it for a colleague or release it.";
        const auto box = std::find_if(boxes.shown().begin(), boxes.shown().end(),
                                      [&](const MessageBoxRequest& b) { return b.text == said; });
        ASSERT_NE(box, boxes.shown().end());
        EXPECT_EQ(box->title, "Quarnel Release");
    }
}

// Hold All for a user the administrator has deleted since the editor's list
// was filled holds nothing: the abstracts stay in process, and the box says
// why.
TEST_P(DispositionTest, HoldingAllForAUserDeletedSinceHoldsNothing)
{
    EXPECT_TRUE(shell::DeleteUser(*h.s->gTrackDB, "OTH").empty());
    EXPECT_FALSE(mod.held().HoldAllAbstracts("OTH"));
    EXPECT_EQ(heldRows(*h.s->gTrackDB), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    EXPECT_EQ(mod.dispositions().pendingWholeDisposition(), "");
    ASSERT_FALSE(boxes.shown().empty());
    const std::string& said = boxes.shown().back().text;
    EXPECT_NE(said.find("The abstracts cannot be held for OTH: OTH is no longer a user."), std::string::npos) << said;
    EXPECT_NE(said.find("The abstracts are as they were before."), std::string::npos) << said;
}

TEST_P(DispositionTest, HoldingAllAndPullingBackMoveEachAbstractOnce)
{
    mod.held().HoldAllAbstracts("TST");
    Connection& track = *h.s->gTrackDB;
    EXPECT_EQ(heldRowsFor(track, "TST"), 3);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(mod.held().heldRowsFor("TST").size(), 3u);
    EXPECT_TRUE(mod.held().heldRowsFor("OTH").empty());
    // The third was pulled meanwhile by another workstation: left out.
    track.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(ids[2])});
    const std::vector<int32_t> moved = mod.held().MoveAbstractsFromHeldToInProc(ids);
    EXPECT_EQ(moved, (std::vector<int32_t>{ids[0], ids[1]}));
    EXPECT_EQ(heldRows(track), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 2);
    EXPECT_EQ(disposition(ids[0]), "Inprocess");
}

TEST_P(DispositionTest, AnAbstractPulledBackOnAnotherWorkstationMeanwhileIsNotTakenTwice)
{
    // The same user pulls the second abstract back on another workstation
    // after this one read it and before this one claimed it.
    const std::vector<int32_t> moved =
        pullWhileAnotherWorkstation({ids[1]}, "DELETE FROM tblProcessHeld WHERE AbsRefID = ?");
    Connection& track = *h.s->gTrackDB;
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(heldRows(track), 2);
    EXPECT_EQ(mod.held().MoveAbstractsFromHeldToInProc({ids[0], ids[2]}), (std::vector<int32_t>{ids[0], ids[2]}));
}

// The same registrar pulls the abstract back on another workstation and
// holds it again (for another user) after this one read it: the later
// hold's row is not this pull's, and stays held.
TEST_P(DispositionTest, AnAbstractHeldAgainMeanwhileIsLeftToThatHold)
{
    const std::vector<int32_t> moved = pullWhileAnotherWorkstation(
        {ids[0], ids[1]}, "UPDATE tblProcessHeld SET heldfor = 'OTH', HeldBy = 'TST' WHERE AbsRefID = ?");
    Connection& track = *h.s->gTrackDB;
    EXPECT_EQ(moved, std::vector<int32_t>{ids[0]});
    EXPECT_EQ(inProcessIds(*h.s->gInProcessDB), std::vector<int32_t>{ids[0]});
    EXPECT_EQ(heldRowsFor(track, "OTH", ids[1]), 1);
    EXPECT_EQ(heldRowsFor(track, "TST", ids[2]), 1);
}

// A pull noted before its notes carried the marks of the holds it copied
// ("<id>" alone), stopped before its claim: the start cannot tell its rows
// from a later hold's, so it claims none. The copies leave the store and the
// abstracts stay held, to be pulled back again.
TEST_P(DispositionTest, APullNotedWithoutTheMarksOfItsHoldsClaimsNothingAtTheStart)
{
    mod.held().HoldAllAbstracts("TST");
    Connection& track = *h.s->gTrackDB;
    inprocess::InProcessTables in(*h.s->gInProcessDB);
    inprocess::HeldStore held(track);
    std::vector<std::string> lines = {"pull", "token 3f9c2a7e01b4d6c8"};
    for (int32_t id : ids) {
        lines.push_back(std::to_string(id));
        const std::optional<inprocess::HeldCopy> copy = held.read(id);
        ASSERT_TRUE(copy.has_value());
        in.takeIn(id, copy->abstract, copy->editsError);
    }
    writeNote(inProcessFolder(h.s->stores()), NoteKind::Moves, lines);
    const NoteRead<HeldMove> note = readMoveNote(inProcessFolder(h.s->stores()));
    ASSERT_TRUE(note.whole());
    EXPECT_EQ(note->ids, ids);
    EXPECT_TRUE(note->holds.empty());
    EXPECT_TRUE(mod.held().CompletePendingMoves());
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(heldRowsFor(track, "TST"), 3);
    EXPECT_TRUE(readMoveNote(inProcessFolder(h.s->stores())).absent());
}

TEST_P(DispositionTest, AbortRemovesTheBundlesRowsFromTheThreeDatabases)
{
    const int32_t bundleId = store.GetActiveBundleID();
    show(ids[0]);
    mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, "");
    std::vector<std::string> progress;
    const fs::path accepted = fs::path(h.s->gCurrentUser->AccBunDir()) / acceptedCopyName(bundleId);
    const fs::path target = fs::path(h.s->gCurrentUser->RawAbsDir()) / "BACK.DAT";
    mod.abort().AbortBundle(bundleId, [&](const std::string& t) { progress.push_back(t); },
                            BundleAbort::PutBack{accepted, target});
    Connection& track = *h.s->gTrackDB;
    EXPECT_EQ(bundleRows(track), 0);
    EXPECT_EQ(registeredRows(track), 0);
    EXPECT_EQ(track.scalar("SELECT COUNT(*) FROM Bundle_FirstAbstract").toInt32(), 0);
    EXPECT_EQ(eventRows(track), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(storedFailures(*h.s->gEditDB), 0);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(accepted));
    ASSERT_EQ(progress.size(), 2u + 2u * 3u + 2u);
    EXPECT_EQ(progress[0], "Copied the bundle to the original file.");
    EXPECT_EQ(progress[1], "Cleaning up the tables.");
    EXPECT_EQ(progress[2], "Cleaning up tables for AbsRefId = " + std::to_string(ids[0]));
    EXPECT_EQ(progress.back(), "Cleaned the Bundle_Registration table. ");
}

// The bundle's file goes back into the raw folder only: a place chosen
// elsewhere in the Save As window (the registrar's home folder) is refused
// before anything is noted, written or removed.
TEST_P(DispositionTest, AbortPutsTheBundlesFileBackIntoTheRawFolderOnly)
{
    const int32_t bundleId = store.GetActiveBundleID();
    const fs::path accepted = fs::path(h.s->gCurrentUser->AccBunDir()) / acceptedCopyName(bundleId);
    quarnel::test::TempDir home;
    const fs::path bashrc = home / ".bashrc";
    quarnel::test::writeFile(bashrc, "the registrar's own");
    boxes.clear();
    mod.abort().AbortBundle(bundleId, {}, BundleAbort::PutBack{accepted, bashrc});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("goes back into a raw bundle folder only, and " + bashrc.string() +
                                         " is not in one"),
              std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_NE(boxes.shown()[0].text.find("The raw bundle folder " + home.path().string() + " is not used: "),
              std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_EQ(quarnel::test::readFile(bashrc), "the registrar's own");
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    EXPECT_TRUE(fs::exists(accepted));
    EXPECT_TRUE(readAbortNote(inProcessFolder(h.s->stores()), notesInstallation(h.s->objects())).absent());
}

// A component whose functions return the codes it is given, in turn.
struct ScriptedFunctions : outside::UserDefinedFunctions {
    std::vector<int16_t> codes;
    std::string name = "Checker";
    std::string record;
    std::string RecordText() const override { return record; }
    void setRecordText(const std::string& r) override { record = r; }
    int16_t FunctionCount() const override { return static_cast<int16_t>(codes.size()); }
    int16_t RunFunction(int16_t& index) override
    {
        if (codes[static_cast<size_t>(index - 1)] >= 4000)
            record[100] = 'Z';
        return codes[static_cast<size_t>(index - 1)];
    }
    std::string ComponentName() const override { return name; }
    Variant FunctionMessage() const override { return Variant("checked"); }
};

struct NoWindow : UdfProgress {
    bool isLoaded = false;
    int unloads = 0;
    void bringToFront() override { isLoaded = true; }
    void showModeless() override {}
    int32_t percent() const override { return 0; }
    void setPercent(int32_t) override {}
    void setFunctionCount(const std::string&) override {}
    bool loaded() const override { return isLoaded; }
    void unload() override
    {
        isLoaded = false;
        ++unloads;
    }
};

TEST_P(DispositionTest, UserDefinedFunctionsChangeRemoveOrOnlyLogAbstracts)
{
    const struct {
        const char* name;
        std::vector<int16_t> codes;
        std::string component;
        bool stays, changed;
    } cases[] = {
        {"no finding", {0}, "Checker", true, false},
        {"changed", {4000}, "Checker", true, true},
        {"changed, then no finding", {4000, 0}, "Checker", true, false},
        {"stand-by component keeps it", {3000}, "Dummy", true, false},
        {"removed", {4000, 3000, 4000}, "Checker", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFunctions udf;
        udf.codes = c.codes;
        udf.name = c.component;
        NoWindow window;
        ProcessAfterIntake after(h.s->stores(), h.s->inProcess(), h.s->editSettings(), h.s->objects(), mod, udf,
                                 window);
        const std::string before = store.pullAbstract(ids[0]);
        after.CheckAbstractChanged(ids[0]);
        const std::string now = store.pullAbstract(ids[0]);
        EXPECT_EQ(!now.empty(), c.stays);
        if (c.stays) {
            EXPECT_EQ(now[100] == 'Z', c.changed);
        }
        if (c.stays && c.changed)
            h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET Abstract = ? WHERE AbsRefID = ?",
                                       {Variant(before), Variant(ids[0])});
    }
    // An abstract the component removed went nowhere: the bundle can still
    // be aborted, its file holding it again.
    const CommandAnswer abort = whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), Command::Abort, true);
    EXPECT_TRUE(abort.runs()) << abort.why;
    // The default component has no functions; the editing still starts.
    NoWindow window;
    ProcessAfterIntake after(h.s->stores(), h.s->inProcess(), h.s->editSettings(), h.s->objects(), mod,
                             outside::userDefinedFunctions(), window);
    after.ProcessLoadedBundle();
    EXPECT_EQ(window.unloads, 1);
}

INSTANTIATE_TEST_SUITE_P(Tracking, DispositionTest, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return std::string(quarnel::test::providerName(info.param));
                         });

} // namespace
} // namespace quarnel::disposition::test
