// The edit run over the in-process store on the demo installation's real
// edits, with the progress window stood in by a recorder.

#include "ReferenceNumber.h"
#include "EditRunsFixture.h"
#include "FaultVfs.h"
#include "RunEditsScr.h"
#include "frmRunEdits.h"
#include "clsUser.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using ::testing::ElementsAre;

// Keeps the percentages apart from the calls, so that showing and unloading can be compared as an
// exact sequence.
class RecordingProgress : public RunEditsProgress {
public:
    void Show() override { calls.push_back("Show"); }
    void SetEditSetName(const std::string& name) override { editSet = name; }
    int32_t Percent() const override { return percent; }
    void SetPercent(int32_t p) override
    {
        // percent answers the run when it asks for the current value, while percents keeps the
        // whole course for the test.
        percent = p;
        percents.push_back(p);
    }
    void BringToFront() override {}
    void Unload() override { calls.push_back("Unload"); }

    int32_t percent = 0;
    std::vector<int32_t> percents;
    std::vector<std::string> calls;
    std::string editSet;
};

// Each test starts with three abstracts in the store: 101 is clean, 102 fails one edit and 103
// gives two failures.
class RunEditsScrTest : public EditRunsTest {
protected:
    void SetUp() override
    {
        // The base goes first, as putInProcess needs the store to be there.
        EditRunsTest::SetUp();
        putInProcess(threeAbstracts());
    }
    RecordingProgress progress;
};

TEST_F(RunEditsScrTest, RunsEveryAbstractStoresCountsAndFailuresAndRebuildsTheLists)
{
    RunEditsScr(*runs, false, progress);
    EXPECT_THAT(progress.calls, ElementsAre("Show", "Unload"));
    // One step for each abstract, rounded to the nearest whole: 1 of 3 is 33.3 and gives 33, 2 of
    // 3 is 66.7 and gives 67.
    EXPECT_THAT(progress.percents, ElementsAre(33, 67, 100));
    EXPECT_EQ(progress.editSet, "Demo");
    EXPECT_EQ(editsError(*s->gInProcessDB, 101), 0);
    EXPECT_EQ(editsError(*s->gInProcessDB, 102), 1);
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 2);
    EXPECT_EQ(storedFailures(*s->gEditDB, 101), 0);
    EXPECT_EQ(storedFailures(*s->gEditDB, 102), 1);
    EXPECT_EQ(storedFailures(*s->gEditDB, 103), 2);
    // The stored row names the edit, the item number and the failing value; Fix is 0 as nothing
    // has been corrected yet.
    EXPECT_EQ(s->gEditDB->scalar("SELECT EditName || '/' || ErrFieldNumber || '/' || OldValue || '/' || Fix "
                                 "FROM ImportEditResult WHERE AbsRefID = 102")
                  .concatText(),
              "Sex/220/7/0");
    // Both lists open with a filler 0, so an index of 1 means 101 in the first and 102 in the
    // second.
    EXPECT_THAT(run.lists.gAllIds, ElementsAre(0, 101, 102, 103));
    EXPECT_THAT(run.lists.gErringIds, ElementsAre(0, 102, 103));
    EXPECT_EQ(run.lists.gAllIndex, 1);
    EXPECT_EQ(run.lists.gErringIndex, 1);
    // The last abstract of the store is the current one.
    EXPECT_EQ(s->gCurrentRecord, demoAbstract("born after diagnosis", 103));
    // These are the messages of 103 alone, the last abstract run, not the three of the whole
    // store.
    EXPECT_EQ(run.gEditErrors->Count(), 2);
    EXPECT_EQ(s->gCurrentUser->status(), "Running KETREL ...");
    EXPECT_THAT(boxes.shown(), ::testing::IsEmpty());
}

// The failures of the first run must be replaced or recognised, not added to: 103 stays at 2 and
// does not become 4.
TEST_F(RunEditsScrTest, ASecondRunAddsNoRows)
{
    RunEditsScr(*runs, false, progress);
    const int32_t rows = storedFailures(*s->gEditDB);
    RunEditsScr(*runs, false, progress);
    EXPECT_EQ(storedFailures(*s->gEditDB), rows);
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 2);
}

// The second argument of RunEditsScr limits the counting. 103 had a stored 5, so it is counted
// afresh and gets 2; 102 had 0 and keeps it, although its failure is stored.
TEST_F(RunEditsScrTest, ErringOnlyKeepsAStoredZeroButStillStoresTheFailures)
{
    s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 5 WHERE AbsRefID = 103");
    RunEditsScr(*runs, true, progress);
    EXPECT_EQ(editsError(*s->gInProcessDB, 101), 0);
    EXPECT_EQ(editsError(*s->gInProcessDB, 102), 0);
    EXPECT_EQ(storedFailures(*s->gEditDB, 102), 1);
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 2);
    // The list follows the stored counts and not the stored failures, so 102 is missing from it.
    EXPECT_THAT(run.lists.gErringIds, ElementsAre(0, 103));
}

// 103 still fails its two edits in the second run, but the Release mark makes the stored count 0;
// 102, which is not marked, keeps its 1.
TEST_F(RunEditsScrTest, AnAbstractMarkedForReleaseGetsItsZeroBack)
{
    RunEditsScr(*runs, false, progress);
    s->gEditDB->execute("UPDATE ImportEditResult SET Disposition = 'Release' WHERE AbsRefID = 103");
    RunEditsScr(*runs, false, progress);
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 0);
    EXPECT_EQ(editsError(*s->gInProcessDB, 102), 1);
}

// With no abstract there is no share to report, so the percentage is never set, yet the window is
// still shown and unloaded once.
TEST_F(RunEditsScrTest, AnEmptyStoreRunsNothingAndShowsTheWindowOnce)
{
    s->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    RunEditsScr(*runs, false, progress);
    EXPECT_THAT(progress.calls, ElementsAre("Show", "Unload"));
    EXPECT_THAT(progress.percents, ::testing::IsEmpty());
    EXPECT_THAT(run.lists.gAllIds, ElementsAre(0));
    EXPECT_EQ(storedFailures(*s->gEditDB), 0);
}

TEST_F(RunEditsScrTest, ABrokenRecordIsFatalAndWhatWasStoredStaysStored)
{
    // The third abstract's reference number is no number.
    std::string broken = demoAbstract("sex 7", 104);
    // Overwrites three characters at the start of the reference number; the - 1 turns the column,
    // counted from 1, into a string offset.
    broken.replace(inprocess::kReferenceNumberColumn - 1, 3, "X1Y");
    putInProcess({{104, broken}});
    EXPECT_THROW(RunEditsScr(*runs, false, progress), FatalReport);
    // The window is unloaded even though the run ends in an exception.
    EXPECT_THAT(progress.calls, ElementsAre("Show", "Unload"));
    // Reading the last box of an empty list would be undefined, so the test stops here if there is
    // none.
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_THAT(boxes.shown().back().text, ::testing::HasSubstr("Error in RunEdits_Batch"));
    EXPECT_EQ(storedFailures(*s->gEditDB, 102), 1);
    // The abstracts before the broken one were finished, and their counts survive the failure.
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 2);
}

// The databases' files go through the fault layer, so that the disk can
// fail under a run.
class RunEditsScrOnAFailingDisk : public RunEditsScrTest {
protected:
    void SetUp() override
    {
        // Installed before the base opens the databases, as a file opened earlier would not go
        // through the fault layer.
        quarnel::test::installFaultVfs();
        RunEditsScrTest::SetUp();
    }
    void TearDown() override
    {
        // Disarmed first, so that the clean-up does not run into the fault, even when a test ended
        // early.
        quarnel::test::disarmFaults();
        RunEditsScrTest::TearDown();
    }
};

// The run's last commit refused (the store's disk full): the run did not
// store its counts, and says so as any failure of the run does, never
// letting its caller take it for done (an erring abstract left at 0 would
// be released).
TEST_F(RunEditsScrOnAFailingDisk, ALastCommitRefusedIsFatalNotTakenForDone)
{
    // Armed only after SetUp has filled the store, so that the failing write is one of the run's
    // and not one of the preparation.
    quarnel::test::armFaults(
        {quarnel::test::kInProcessFile, quarnel::test::kWrite, 1, quarnel::test::Fault::DiskFull, true});
    EXPECT_THROW(RunEditsScr(*runs, false, progress), FatalReport);
    // The disk has to work again before the store is read below.
    quarnel::test::disarmFaults();
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_THAT(boxes.shown().back().text, ::testing::HasSubstr("disk is full"));
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 0) << "the count of the run's last group is not stored";
    // The failed commit must not leave a transaction open, or later work on this connection would
    // join it.
    EXPECT_EQ(s->gInProcessDB->transactionLevel(), 0);
}

TEST_F(RunEditsScrTest, WithTheErrorOptionOnlyTheFieldsOfTheDisplayTypeTakePart)
{
    NAACCRLayout& layout = *s->gNAACCRLayout;
    // Fields are numbered from 1 up to and including the count. A row of -1 takes a field out of
    // the display type.
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i)
        layout.setFieldRow(i, -1);
    std::string record = demoAbstract("sex 7", 102);
    // With the option on and no field in the display type, the failing Sex edit does not count;
    // giving Sex row 5 brings it back.
    s->gErrorOption = 1;
    EXPECT_EQ(runs->RunEdits_Batch(record, true), 0);
    layout.setFieldRow(layout.IndexByFieldName("Sex"), 5);
    EXPECT_EQ(runs->RunEdits_Batch(record, true), 1);
    // With the option off the rows no longer matter: Sex is out of the display type again and is
    // still reported.
    s->gErrorOption = 0;
    layout.setFieldRow(layout.IndexByFieldName("Sex"), -1);
    EXPECT_EQ(runs->RunEdits_Batch(record, true), 1);
    // A first run makes the record the current one.
    EXPECT_EQ(s->gCurrentRecord, record);
}

// What a control showed each time it was drawn.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(std::function<std::string()> shown) : shown_(std::move(shown)) {}
    // Called before the control handles the event, so the text recorded is the one about to be
    // drawn.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted.push_back(shown_());
        // False lets the event go on to the control; true would keep it from being painted at all.
        return false;
    }
    std::vector<std::string> painted;

private:
    std::function<std::string()> shown_;
};

TEST_F(RunEditsScrTest, TheProgressWindowShowsTheEditSetAndItsPercentage)
{
    frmRunEdits window;
    auto* bar = window.findChild<QProgressBar*>("pnlStatus");
    auto* name = window.findChild<QLabel*>("lblEditsetName");
    // The recorders are declared after the window and so are destroyed before it; Qt drops a
    // destroyed filter by itself.
    PaintRecorder barPaints([bar] { return std::to_string(bar->value()); });
    PaintRecorder namePaints([name] { return name->text().toStdString(); });
    bar->installEventFilter(&barPaints);
    name->installEventFilter(&namePaints);
    RunEditsScr(*runs, false, window);
    // Drawn while the run went on, with no event loop running: the set's
    // name and the percentage as it grew.
    EXPECT_THAT(namePaints.painted, ::testing::Contains("Demo"));
    EXPECT_THAT(barPaints.painted, ::testing::Contains("100"));
    // At least two paintings show that the bar was redrawn on the way and not only at the end.
    EXPECT_GE(barPaints.painted.size(), 2u);
    EXPECT_EQ(window.findChild<QProgressBar*>("pnlStatus")->value(), 100);
    EXPECT_EQ(window.findChild<QLabel*>("lblEditsetName")->text(), "Demo");
    EXPECT_EQ(window.windowTitle(), "KETREL Processing");
    // Unloading hides the window but does not destroy it, so its last values can still be read.
    EXPECT_FALSE(window.isVisible());
    // Null means that no override cursor is left in force after the run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

} // namespace quarnel::editruns::test
