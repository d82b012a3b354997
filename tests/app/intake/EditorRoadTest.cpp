// The editor on the registrar's road: a bundle taken in, fields corrected,
// abstracts disposed of, each step followed to what the stores hold. Each
// test keeps a fault from coming back that per-window tests did not see.
#include "EditorDriver.h"

#include "AppSession.h"
#include "ComError.h"
#include "CrashPoints.h"
#include "DbErrors.h"
#include "DemoRecords.h"
#include "EditorSession.h"
#include "FaultVfs.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "QuarnelApplication.h"
#include "VexFlexGrid.h"
#include "StartEditing.h"
#include "frmMainMDI.h"
#include "modCollabStaging.h"
#include "clsUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace quarnel::intake::test {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

class EditorRoadTest : public ::testing::Test {
protected:
    explicit EditorRoadTest(DbProvider tracking = DbProvider::SQLite) : inst(tracking) {}
    // `at` among the demo records, with fields replaced.
    std::string record(size_t at, const std::map<std::string, std::string>& fields = {})
    {
        return demoRecord(d.layout(), at, fields);
    }
    // The record as it was before, with only field `name` changed to `value`.
    std::string with(std::string r, const std::string& name, std::string value)
    {
        const int16_t f = d.layout().IndexByFieldName(name);
        value.resize(static_cast<size_t>(d.layout().FieldLength(f)), ' ');
        r.replace(static_cast<size_t>(d.layout().FieldStart(f) - 1), value.size(), value);
        return r;
    }
    std::string selectedName() { return d.layout().FieldName(static_cast<int16_t>(d.editor().gCurrentField)); }

    shell::test::ShellInstallation inst;
    EditorDriver d{inst};
};

// The roads that end a bundle (release, abort, accumulation), which write
// the tracking database, on both tracking databases.
using EditorRoadOn = shell::test::OnTracking<EditorRoadTest>;
INSTANTIATE_TEST_SUITE_P(Tracking, EditorRoadOn, shell::test::bothTrackingDatabases(), shell::test::trackingName);

TEST_F(EditorRoadTest, EachValueGoesIntoTheFieldThePanelNamesAfterEveryCorrectionAndDisposition)
{
    // Two failing fields in the first abstract; one each in the next two.
    d.takeIn({record(0, {{"RegistryID", ""}, {"PatientIDNum", "AB012345"}}), record(0, {{"Sex", "7"}}),
              record(0, {{"BirthDate", "13011950"}})});
    ASSERT_TRUE(d.consistent("the take-in"));
    const int32_t first = d.shownId();
    const std::string before = d.stored(first);
    const std::map<std::string, std::string> fixes{
        {"RegistryID", "1234567890"}, {"PatientIDNum", "12345678"}, {"Sex", "2"}, {"BirthDate", "01011950"}};

    // At the start of editing the first failing field really is selected.
    const std::string a = selectedName();
    ASSERT_TRUE(fixes.count(a)) << a;
    d.typeAndEnter(fixes.at(a));
    ASSERT_TRUE(d.consistent("the first correction"));
    const std::string b = selectedName();
    ASSERT_NE(a, b) << "the panel moved on to the other failing field";
    ASSERT_TRUE(fixes.count(b)) << b;
    d.typeAndEnter(fixes.at(b));
    ASSERT_TRUE(d.consistent("the second correction"));
    EXPECT_EQ(d.stored(first), with(with(before, "RegistryID", "1234567890"), "PatientIDNum", "12345678"));

    // The abstract passes: on to the next one, whose failing field is selected.
    EXPECT_EQ(d.boxes.shown().back().buttons, MsgButtons::YesNo);
    EXPECT_NE(d.shownId(), first);

    // Held: the abstract after it shows its own failing field, and a value
    // typed there goes into that field of that abstract only.
    const int32_t held = d.shownId();
    const std::string heldBefore = d.stored(held);
    d.holdFor("TST");
    ASSERT_TRUE(d.consistent("the hold"));
    const int32_t next = d.shownId();
    ASSERT_NE(next, held);
    const std::string nextBefore = d.stored(next);
    const std::string c = selectedName();
    ASSERT_TRUE(fixes.count(c)) << c;
    d.typeAndEnter(fixes.at(c));
    ASSERT_TRUE(d.consistent("the correction after the hold"));
    EXPECT_EQ(d.stored(next), with(nextBefore, c, fixes.at(c)));
    EXPECT_EQ(setAsideAbstract(*d.session().gInProcessDB, held), heldBefore);
}

TEST_F(EditorRoadTest, ASectionChoiceAndAnArrowKeySelectTheFieldForThePanel)
{
    d.takeIn({record(0, {{"Sex", "7"}})});
    d.chooseSection(1);   // Cancer Identification
    ASSERT_TRUE(d.consistent("a section choice"));
    EXPECT_GE(d.layout().FieldNumber(static_cast<int16_t>(d.editor().gCurrentField)), 380);
    const int32_t id = d.shownId();
    const std::string before = d.stored(id);
    const std::string name = selectedName();
    d.arrow(true);
    ASSERT_TRUE(d.consistent("Down"));
    const std::string below = selectedName();
    EXPECT_NE(below, name);
    d.typeAndEnter("");   // an emptied box over a value stores blanks there
    EXPECT_EQ(d.stored(id), with(before, below, ""));
}

TEST_F(EditorRoadTest, AShorterValueLeavesNoOldTailInTheRecordByTheBoxOrTheTextView)
{
    d.takeIn({record(0, {{"Sex", "7"}, {"TextDxProcPE", "ABCDEFGHIJKLMNOPQRST"}})});
    const int32_t id = d.shownId();
    const std::string before = d.stored(id);
    ASSERT_TRUE(d.session().gCurrentRecord == before);

    d.clickRow(d.layout().FieldRow(static_cast<int16_t>(d.layoutIndex("LastName"))));
    ASSERT_EQ(selectedName(), "LastName");
    d.typeAndEnter("LI");
    EXPECT_EQ(d.field(d.stored(id), "LastName"), with(before, "LastName", "LI").substr(1946, 25));
    EXPECT_EQ(d.stored(id), with(before, "LastName", "LI"));

    // The text view writes its field back when it loses the focus.
    auto* tabs = d.control<QTabWidget>("tabAbstrEdits");
    tabs->setCurrentIndex(4);
    auto* lists = d.control<QTabWidget>("tabMainText");
    lists->setCurrentIndex(0);
    auto* dx = d.control<QListWidget>("lstDx");
    QListWidgetItem* pe = nullptr;
    for (int i = 0; i < dx->count(); ++i)
        if (dx->item(i)->data(Qt::UserRole).toInt() == d.itemNo("TextDxProcPE"))
            pe = dx->item(i);
    ASSERT_NE(pe, nullptr);
    QTest::mouseClick(dx->viewport(), Qt::LeftButton, {}, dx->visualItemRect(pe).center());
    auto* text = d.control<QWidget>("txtAllText");
    d.activate();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClicks(text, "XYZ");
    d.valueBox().setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.field(d.stored(id), "TextDxProcPE"), with(before, "TextDxProcPE", "XYZ").substr(2644, 200));
    EXPECT_EQ(d.session().gCurrentRecord, d.stored(id));
}

TEST_F(EditorRoadTest, StagingRunsOnTheValueTypedNotOnTheOldTail)
{
    d.session().gCSCalculation = 1;
    d.takeIn({record(0, {{"Sex", "7"}, {"DxDate", "03152005"}})});
    const int32_t id = d.shownId();
    d.clickRow(d.layout().FieldRow(static_cast<int16_t>(d.layoutIndex("PSite"))));
    ASSERT_EQ(selectedName(), "PSite");
    d.typeAndEnter("C50");
    const std::string kept = d.stored(id);
    EXPECT_EQ(d.field(kept, "PSite"), "C50 ");
    // The derived values stored are those the stored inputs give.
    staging::modCollabStaging staging(d.session().gNAACCRLayout, 1);
    std::string again = kept;
    staging.CalculateStaging(again);
    staging.WriteDerivedToRecord(again, false);
    EXPECT_EQ(again, kept);
}

TEST_F(EditorRoadTest, ClosingTheDoctorSearchWithoutSelectKeepsTheBoxsValueAndForgetsTheLastSearch)
{
    d.takeIn({record(0, {{"Sex", "7"}})});
    const int32_t id = d.shownId();
    d.clickRow(d.layout().FieldRow(static_cast<int16_t>(d.layoutIndex("PhysFollowUp"))));
    ASSERT_EQ(selectedName(), "PhysFollowUp");

    // Typed, then F4, then Close: the typed value is the one stored.
    d.typeOnly("123");
    onModal("frmDocSearch", [](QWidget* w) { click(w, "cmdCancel"); });
    QTest::keyClick(&d.valueBox(), Qt::Key_F4);
    EXPECT_EQ(d.field(d.stored(id), "PhysFollowUp"), "123     ");
    ASSERT_TRUE(d.consistent("the doctor search closed"));

    // A search with a choice, then another F4: no rows, no row clicked.
    d.clickRow(d.layout().FieldRow(static_cast<int16_t>(d.layoutIndex("PhysFollowUp"))));
    onModal("frmDocSearch", [](QWidget* w) {
        auto* name = w->findChild<QLineEdit*>("txtNamex");
        QTest::keyClicks(name, "A");
        click(w, "cmdRetrieve");
        auto* results = w->findChild<QTreeWidget*>("lstResults");
        ASSERT_GT(results->topLevelItemCount(), 0);
        results->setCurrentItem(results->topLevelItem(0));
        emit results->itemClicked(results->topLevelItem(0), 0);
        click(w, "cmdCancel");
    });
    QTest::keyClick(&d.valueBox(), Qt::Key_F4);
    const std::string chosen = d.field(d.stored(id), "PhysFollowUp");
    EXPECT_NE(chosen, "123     ");
    // The accepted value moved the panel on to the failing field.
    d.clickRow(d.layout().FieldRow(static_cast<int16_t>(d.layoutIndex("PhysFollowUp"))));
    bool empty = false;
    d.boxes.clear();
    onModal("frmDocSearch", [&](QWidget* w) {
        auto* results = w->findChild<QTreeWidget*>("lstResults");
        empty = results->topLevelItemCount() == 0;
        emit results->itemDoubleClicked(nullptr, 0);   // before any row was clicked
        click(w, "cmdCancel");
    });
    QTest::keyClick(&d.valueBox(), Qt::Key_F4);
    EXPECT_TRUE(empty) << "the last search's rows were kept";
    ASSERT_FALSE(d.boxes.shown().empty());
    EXPECT_EQ(d.boxes.shown().front().text, "Please click on DoctorID to select a doctor");
    EXPECT_EQ(d.field(d.stored(id), "PhysFollowUp"), chosen) << "a value just stored stays";
}

TEST_F(EditorRoadTest, AProtectedFieldTakesNoValueFromTheLookUpWindow)
{
    d.program().services().PreloadLookupForms(d.session());
    d.takeIn({record(0, {{"Sex", "7"}})});
    const int32_t id = d.shownId();
    const std::string before = d.stored(id);
    d.chooseDisplayType("TUMOR");
    const int16_t site = static_cast<int16_t>(d.layoutIndex("PSite"));
    ASSERT_TRUE(d.layout().FieldProtected(site));
    d.clickRow(d.layout().FieldRow(site));
    ASSERT_EQ(selectedName(), "PSite");
    d.press("cmdTables");
    QTableWidget* list = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* l = top->findChild<QTableWidget*>("grdList"))
                list = l;
    ASSERT_NE(list, nullptr) << "the look-up window opened";
    ASSERT_GT(list->rowCount(), 2);
    emit list->cellClicked(2, 1);
    emit list->cellDoubleClicked(2, 1);
    d.press("cmdOk");
    EXPECT_EQ(d.stored(id), before);
    ASSERT_TRUE(d.consistent("a look-up on a protected field"));
}

TEST_F(EditorRoadTest, ArrowKeysAndClicksAfterEveryAbstractHasLeftDoNothing)
{
    d.takeIn({record(0, {{"Sex", "7"}}), record(0, {{"Sex", "8"}})});
    d.press("cmdAllRecs(0)");
    chooseListItem(&d.program().editor(), "lstUsers", "TST");
    d.press("CmdlstOk");
    ASSERT_EQ(d.grid().Rows(), 1);
    d.arrow(true);
    d.arrow(false);
    QTest::mouseClick(d.grid().innerGrid()->viewport(), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(d.consistent("the arrows and a click on an empty editor"));
}

// A correction of an abstract marked for release keeps the mark: the header,
// the marked counter and the release agree.
TEST_F(EditorRoadTest, AMarkedAbstractCorrectedAfterwardsIsReleasedWithItsCorrection)
{
    d.takeInFile("DEMO09.TXT");
    const int32_t first = d.shownId();
    d.press("cmdHeldAbs(1)");   // Yes: marked in spite of its errors
    const int32_t second = d.shownId();
    ASSERT_NE(second, first);
    d.press("cmdHeldAbs(1)");
    for (int i = 0; i < 100 && d.shownId() != second && d.control<QPushButton>("cmdBkd")->isEnabled(); ++i)
        d.press("cmdBkd");
    ASSERT_EQ(d.shownId(), second);
    auto* header = d.control<QLabel>("SSEdRsltHdr");
    ASSERT_TRUE(header->text().endsWith("] RELEASED")) << header->text().toStdString();

    const int16_t city = static_cast<int16_t>(d.layoutIndex("AddrDxCity"));
    d.clickRow(d.layout().FieldRow(city));
    ASSERT_EQ(selectedName(), "AddrDxCity");
    d.typeAndEnter("ARCATA");
    ASSERT_TRUE(d.consistent("the correction"));
    EXPECT_TRUE(header->text().endsWith("] RELEASED")) << header->text().toStdString();
    EXPECT_EQ(d.control<QLineEdit>("txtCount(1)")->text(), "2");
    const std::string corrected = d.stored(second);
    ASSERT_EQ(d.field(corrected, "AddrDxCity").rfind("ARCATA", 0), 0u);

    d.allBoxes.clear();
    d.press("Release");   // Yes
    ASSERT_TRUE(d.consistent("the release"));
    const auto summary = std::find_if(d.allBoxes.begin(), d.allBoxes.end(), [](const MessageBoxRequest& b) {
        return b.title == std::optional<std::string>("Quarnel Release");
    });
    ASSERT_NE(summary, d.allBoxes.end());
    EXPECT_THAT(summary->text, ::testing::StartsWith("2 abstracts rebundled as \r"));
    EXPECT_THAT(summary->text, ::testing::EndsWith("\r49 abstracts remain in-process."));
    // The release file holds both, the second as corrected.
    std::string released;
    for (const fs::directory_entry& e : fs::directory_iterator(d.session().gQuarnedAbstractsDir)) {
        std::ifstream file(e.path(), std::ios::binary);
        released += std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::string expected = corrected;
    expected[0] = 'A';
    EXPECT_NE(released.find(expected + "\r\n"), std::string::npos);
    EXPECT_EQ(released.size(), 2 * (corrected.size() + 2));
}

// Taking the marks back after a correction brings back the count of the
// abstract's latest run, not the one it had when it was marked.
TEST_F(EditorRoadTest, UnmarkingAfterACorrectionBringsBackTheLatestErrorCount)
{
    d.takeIn({record(0, {{"Sex", "7"}, {"BirthDate", "13011950"}}), record(0, {{"Race1", "55"}})});
    const int32_t id = d.shownId();
    auto* errors = d.control<QComboBox>("cmbErrors");
    const int marked = errors->count();
    d.press("cmdHeldAbs(1)");
    ASSERT_NE(d.shownId(), id);
    d.press("cmdBkd");
    ASSERT_EQ(d.shownId(), id);
    d.clickRow(d.layout().FieldRow(static_cast<int16_t>(d.layoutIndex("Sex"))));
    d.typeAndEnter("2");
    ASSERT_TRUE(d.consistent("the correction"));
    const int left = errors->count();
    ASSERT_GT(left, 0);
    ASSERT_LT(left, marked);
    Connection& in = *d.session().gInProcessDB;
    EXPECT_EQ(editsError(in, id), 0);   // still marked, still releasable
    d.press("Command5");
    ASSERT_TRUE(d.consistent("the marks taken back"));
    EXPECT_EQ(editsError(in, id), left);
}

// A field the display type does not show is selected, by every way a move
// comes, with no row of the grid looking selected: what is typed goes into
// the field the panel names, and the grid says nothing else.
TEST_F(EditorRoadTest, AFieldTheDisplayTypeHidesIsSelectedWithNoRowLookingSelected)
{
    d.takeInFile("DEMO09.TXT");
    d.chooseDisplayType("TUMOR");
    const int16_t lateral = static_cast<int16_t>(d.layoutIndex("Lateral"));
    d.clickRow(d.layout().FieldRow(lateral));
    ASSERT_EQ(d.highlightedField(), lateral);
    const auto hidden = [&] { return d.panelCaption().find("(Not Visible)") != std::string::npos; };
    for (int i = 0; i < 100 && !hidden() && d.control<QPushButton>("cmdFwd")->isEnabled(); ++i)
        d.press("cmdFwd");
    ASSERT_TRUE(hidden()) << "no abstract of the bundle fails first in a field TUMOR hides";
    const int32_t f = d.editor().gCurrentField;
    ASSERT_EQ(d.layout().FieldRow(static_cast<int16_t>(f)), -1);
    EXPECT_EQ(d.boxes.shown().back().text, "Selected field " + d.layout().FieldName(static_cast<int16_t>(f)) +
                                               " is not in the Display Type");
    EXPECT_EQ(d.highlightedField(), -1);
    ASSERT_TRUE(d.consistent("Next onto a field TUMOR hides"));

    // The error list and Fields Involved move there the same way.
    d.clickRow(d.layout().FieldRow(lateral));
    d.chooseError(0);
    EXPECT_EQ(d.editor().gCurrentField, f);
    ASSERT_TRUE(d.consistent("the error list onto the hidden field"));
    d.clickRow(d.layout().FieldRow(lateral));
    d.clickInvolvedField(0);
    EXPECT_EQ(d.editor().gCurrentField, f);
    ASSERT_TRUE(d.consistent("Fields Involved onto the hidden field"));

    // What is typed reaches only the field the panel names.
    const int32_t id = d.shownId();
    const std::string before = d.stored(id);
    const auto i = static_cast<int16_t>(f);
    d.typeAndEnter("2");
    const std::string after = d.stored(id);
    EXPECT_EQ(with(after, d.layout().FieldName(i),
                   before.substr(static_cast<size_t>(d.layout().FieldStart(i) - 1),
                                 static_cast<size_t>(d.layout().FieldLength(i)))),
              before);
    ASSERT_TRUE(d.consistent("a value typed into the hidden field"));

    // Marked for release: the next abstract's box about its hidden field
    // finds the marked counter counting the mark already.
    std::string markedWhileBoxShown;
    d.answerer = [&](const MessageBoxRequest& b) -> std::optional<MsgResult> {
        if (b.text.rfind("Selected field", 0) == 0)
            markedWhileBoxShown = d.control<QLineEdit>("txtCount(1)")->text().toStdString();
        return std::nullopt;
    };
    d.press("cmdHeldAbs(1)");
    d.answerer = nullptr;
    EXPECT_EQ(markedWhileBoxShown, "1");
    ASSERT_TRUE(d.consistent("a mark for release onto the next hidden field"));
}

TEST_F(EditorRoadTest, AFailureInAWindowsHandlerIsReportedAndTheProgramGoesOn)
{
    const uint64_t before = shell::QuarnelApplication::escapedFailures();
    QPushButton failing;
    failing.setObjectName("cmdFailing");
    QObject::connect(&failing, &QPushButton::clicked, [] { throw ComError(30009, "VexFlexGrid", "Invalid Row value"); });
    QTest::mouseClick(&failing, Qt::LeftButton);
    EXPECT_EQ(shell::QuarnelApplication::escapedFailures(), before + 1);
    ASSERT_FALSE(d.boxes.shown().empty());
    EXPECT_EQ(d.boxes.shown().back().title, std::optional<std::string>(errorBoxTitle("AppModule")));
    EXPECT_THAT(d.boxes.shown().back().text, HasSubstr("Invalid Row value"));
    EXPECT_THAT(d.boxes.shown().back().text, HasSubstr("cmdFailing"));
}

TEST_P(EditorRoadOn, AfterAPartialReleaseTheCommandsWaitForAnAbstractOnScreen)
{
    d.takeIn({record(0, {{"Sex", "7"}}), record(0, {{"Sex", "8"}}), record(0, {{"Race1", "55"}})});
    d.press("cmdHeldAbs(2)");   // rejected: the counters follow
    ASSERT_TRUE(d.consistent("a rejection"));
    d.boxes.answer(MsgResult::Yes);
    d.press("cmdHeldAbs(1)");   // marked for release
    ASSERT_TRUE(d.consistent("a mark for release"));
    const int32_t left = d.shownId();
    d.boxes.answer(MsgResult::Yes);
    d.press("Release");
    ASSERT_TRUE(d.consistent("the release"));
    EXPECT_EQ(d.grid().Rows(), 1);
    EXPECT_EQ(inProcessRows(*d.session().gInProcessDB), 1);
    EXPECT_FALSE(d.control<QPushButton>("cmdHeldAbs(1)")->isEnabled());

    // The rest is resumed as the registrar resumes it: the command is offered.
    EXPECT_TRUE(d.program().main().action("mnuResumeInProcess")->isEnabled());
    d.resume();
    ASSERT_TRUE(d.consistent("resuming"));
    EXPECT_EQ(d.shownId(), left);
    d.boxes.answer(MsgResult::Yes);
    d.press("cmdHeldAbs(1)");
    d.boxes.answer(MsgResult::Yes);
    d.press("Release");
    ASSERT_TRUE(d.consistent("the last release"));
    EXPECT_TRUE(d.program().main().action("mnuNewBundle")->isEnabled());

    // Resuming on an empty store (the command called all the same) leaves the editor empty.
    d.program().main().mnuResumeInProcess_Click();
    EXPECT_EQ(d.grid().Rows(), 1);
    EXPECT_TRUE(d.control<QLineEdit>("txtRecordNum")->text().isEmpty());
    EXPECT_TRUE(d.consistent("resuming on an empty store"));
}

// A release refused by RejAbs.BUN (a link in its place) clears the editor;
// Un-reject then brings the rejected abstract back and shows it, and the
// program goes on to release the bundle once the file is mended.
TEST_P(EditorRoadOn, UnrejectAfterAReleaseRefusedByTheRejectedFileShowsTheAbstract)
{
    d.takeIn({record(0, {{"Sex", "7"}}), record(0, {{"Sex", "8"}}), record(0, {{"Race1", "55"}})});
    const int32_t rejected = d.shownId();
    d.press("cmdHeldAbs(2)");
    ASSERT_TRUE(d.consistent("a rejection"));
    d.press("cmdAllRecs(1)");
    ASSERT_TRUE(d.consistent("Mark All"));
    const fs::path file = fs::path(d.session().gRejectedAbsDir) / "RejAbs.BUN";
    std::ofstream(file.string() + ".elsewhere", std::ios::binary) << "ELSEWHERE";
    fs::create_symlink(file.string() + ".elsewhere", file);
    d.allBoxes.clear();
    d.press("Release");   // Yes, then OK to the box that says it did not finish
    ASSERT_FALSE(d.allBoxes.empty());
    EXPECT_THAT(d.allBoxes.back().text, HasSubstr("is a link"));
    d.allBoxes.clear();
    ASSERT_TRUE(d.consistent("the refused release"));
    EXPECT_EQ(d.grid().Rows(), 1);
    EXPECT_EQ(inProcessRows(*d.session().gInProcessDB), 2);

    d.press("Command4");
    ASSERT_TRUE(d.consistent("Un-reject"));
    EXPECT_EQ(d.shownId(), rejected);
    EXPECT_GT(d.grid().Rows(), 1);
    EXPECT_EQ(inProcessRows(*d.session().gInProcessDB), 3);
    EXPECT_EQ(setAsideRows(*d.session().gInProcessDB), 0);

    // Mended, the release goes out: the marked two, the third stays.
    fs::remove(file);
    d.press("Release");
    ASSERT_TRUE(d.consistent("the release once the file is mended"));
    EXPECT_EQ(inProcessIds(*d.session().gInProcessDB), std::vector<int32_t>{rejected});
}

// The end of a bundle that stopped at its reports (their folder unusable)
// is finished by Open New Bundle before its window opens: the reports are
// written and offered, the edit results accumulated, and only then is the
// next bundle taken in.
TEST_P(EditorRoadOn, OpenNewBundleFinishesAnEndStoppedAtItsReportsWithThem)
{
    d.takeIn({record(0, {{"Sex", "7"}})});
    const fs::path reports = d.session().gReportsDir;
    fs::rename(reports, reports.string() + ".kept");
    std::ofstream(reports, std::ios::binary) << "not a folder";
    d.press("cmdHeldAbs(1)");   // marked for release
    d.allBoxes.clear();
    d.press("Release");
    ASSERT_TRUE(d.consistent("the release whose reports could not be written"));
    ASSERT_FALSE(d.allBoxes.empty());
    EXPECT_THAT(d.allBoxes.back().text, HasSubstr("File report terminated.\r\rThe end of the bundle stopped part-way"));
    ASSERT_GT(storedFailures(*d.session().gEditDB), 0);

    fs::remove(reports);
    fs::rename(reports.string() + ".kept", reports);
    d.allBoxes.clear();
    d.takeIn({record(0, {{"Race1", "55"}, {"FirstName", "OTTO"}})}, "NEXT.DAT");
    ASSERT_TRUE(d.consistent("the next bundle"));
    ASSERT_FALSE(d.allBoxes.empty());
    EXPECT_EQ(d.allBoxes.front().text, "Press OK to view, print, or save the KETREL report.?");
    EXPECT_TRUE(fs::exists(reports / "R0000001.TXT"));
    EXPECT_EQ(accumulatedRowsOfBundle(*d.session().gTrackDB, 1), accumulatedRows(*d.session().gTrackDB));
    EXPECT_GT(accumulatedRowsOfBundle(*d.session().gTrackDB, 1), 0);
    EXPECT_EQ(inProcessRows(*d.session().gInProcessDB), 1);
}

TEST_P(EditorRoadOn, AnAbortedBundleLeavesNoFiledCopyAndCannotBeAbortedAgain)
{
    d.takeIn({record(0, {{"Sex", "7"}})});
    const fs::path archive = d.session().gCurrentUser->ArchBunDir();
    const fs::path accepted = d.session().gCurrentUser->AccBunDir();
    const auto files = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };
    ASSERT_EQ(files(archive).size(), 1u);   // the zip archive of the bundle as taken in
    ASSERT_EQ(files(accepted).size(), 1u);
    d.press("cmdAbort");
    EXPECT_EQ(inProcessRows(*d.session().gInProcessDB), 0);
    EXPECT_TRUE(files(archive).empty());
    EXPECT_TRUE(files(accepted).empty());
    EXPECT_TRUE(fs::exists(d.program().rawFolder() / "B.DAT"));   // the bundle is back where it came from
    EXPECT_FALSE(d.control<QPushButton>("cmdAbort")->isEnabled());
    EXPECT_TRUE(d.consistent("the abort"));
}

// A file whose name holds letters beyond ASCII and double quotes: listed as
// it reads, registered once as UTF-8, and put back under its own name by an
// abort.
TEST_F(EditorRoadTest, AFileNameBeyondAsciiWithQuotesIsKeptAsItIsFromTakeInToAbort)
{
    const std::string name = "B\xc3\xbcndel \"\xc3\x84\" 'x' n\xc3\xa9.TXT";   // Bündel "Ä" 'x' né.TXT
    const std::string bundle = record(0, {{"Sex", "7"}}) + "\r\n";
    d.takeIn({record(0, {{"Sex", "7"}})}, name);
    ASSERT_EQ(inProcessRows(*d.session().gInProcessDB), 1);
    EXPECT_EQ(d.session().gTrackDB->scalar("SELECT length(FileName) FROM Bundle_Registration").toInt32(), 21)
        << "one character a letter";
    std::optional<std::string> proposed;
    d.program().services().saveBundleDialog = [&](const std::string& n, const fs::path& folder) {
        proposed = n;
        return std::optional<fs::path>(folder / n);
    };
    d.press("cmdAbort");
    EXPECT_EQ(proposed, name);
    std::ifstream back(d.program().rawFolder() / name, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>()), bundle);
    EXPECT_TRUE(d.consistent("the abort"));
}

TEST_F(EditorRoadTest, EditingAfterAnIntakeSaysItLoadsTheLookupsAndStartsAtTheFirstSection)
{
    // The user's status texts reach the main window's panel, as start-up
    // wires them; what it says while the look-ups and the edits load.
    d.session().showStatus = [this](const std::string& text) { d.program().main().setStatusText(text); };
    std::string statusWhileLoading;
    editor::EditingStartSteps& steps = d.program().services().startSteps();
    const auto init = steps.InitEditsEngine;
    steps.InitEditsEngine = [&, init] {
        statusWhileLoading = d.program().main().findChild<QLabel*>("pnlStatus")->text().toStdString();
        init();
    };
    d.takeIn({record(0, {{"Sex", "7"}})});
    EXPECT_EQ(statusWhileLoading, "Loading lookups ...");
    auto* sections = d.control<QComboBox>("cmbSection");
    EXPECT_EQ(sections->currentIndex(), 0);
    EXPECT_EQ(sections->currentText(), "Demographic");
    EXPECT_EQ(d.program().main().findChild<QLabel*>("pnlStatus")->text(), "System set for visual editing.");
    EXPECT_EQ(selectedName(), "Sex");   // the failing field stays the selected one
    EXPECT_TRUE(d.consistent("the start of editing"));
}

// Yes to "Do you want to release the abstract(s)?" at exit releases the
// bundle. Its edit results are accumulated only when no abstract of it is
// left in process: those that stay keep their stored failures for the next
// resume (the erring list, the counters and the bundle's report need them).
class ReleaseAtExitTest : public EditorRoadTest {
protected:
    using EditorRoadTest::EditorRoadTest;
    struct AfterExit {
        int32_t inProcess, editResults, accumulated;
    };
    // Two erring abstracts taken in; `beforeExit` done; the main window closed.
    AfterExit exitAfter(const std::function<void()>& beforeExit)
    {
        d.takeIn({record(0, {{"Sex", "7"}}), record(0, {{"Sex", "8"}})});
        shell::AppSession& s = d.session();
        failures = storedFailures(*s.gEditDB);
        beforeExit();
        d.allBoxes.clear();
        d.program().main().close();
        EXPECT_FALSE(d.allBoxes.empty());
        if (!d.allBoxes.empty()) {
            EXPECT_EQ(d.allBoxes.front().text, "Do you want to release the abstract(s)?");
        }
        // What the databases hold after the exit.
        for (auto* db : {&s.gEditDB, &s.gInProcessDB, &s.gTrackDB})
            (*db)->open();
        return {inProcessRows(*s.gInProcessDB),
                storedFailures(*s.gEditDB),
                accumulatedRows(*s.gTrackDB)};
    }
    int32_t failures = 0;
};

using ReleaseAtExitOn = shell::test::OnTracking<ReleaseAtExitTest>;
INSTANTIATE_TEST_SUITE_P(Tracking, ReleaseAtExitOn, shell::test::bothTrackingDatabases(), shell::test::trackingName);

TEST_P(ReleaseAtExitOn, TheEditResultsOfAbstractsLeftInProcessStayForTheNextResume)
{
    const AfterExit after = exitAfter([] {});
    ASSERT_GT(failures, 0);
    EXPECT_EQ(after.inProcess, 2);   // erring and not marked: not released
    EXPECT_EQ(after.editResults, failures);
    EXPECT_EQ(after.accumulated, 0);
}

TEST_P(ReleaseAtExitOn, OnceEveryAbstractIsReleasedTheEditResultsAreAccumulated)
{
    const AfterExit after = exitAfter([this] { d.press("cmdAllRecs(1)"); });
    ASSERT_GT(failures, 0);
    EXPECT_EQ(after.inProcess, 0);
    EXPECT_EQ(after.editResults, 0);
    EXPECT_EQ(after.accumulated, failures);
}

// In held mode the release accumulates too, under the same rule: a release
// that leaves a pulled-back abstract in process keeps its stored failures.
TEST_P(EditorRoadOn, AHeldModeReleaseAccumulatesOnlyOnceNoAbstractIsLeftInProcess)
{
    d.takeIn({record(0, {{"Sex", "7"}}), record(0, {{"Sex", "8"}})});
    // Everything held for the user and the bundle released: its failures are accumulated.
    d.press("cmdAllRecs(0)");
    chooseListItem(&d.program().editor(), "lstUsers", "TST");
    d.boxes.answer(MsgResult::OK);
    d.press("CmdlstOk");
    shell::AppSession& s = d.session();
    const int32_t accumulatedBefore = accumulatedRows(*s.gTrackDB);
    ASSERT_EQ(storedFailures(*s.gEditDB), 0);
    ASSERT_EQ(heldRows(*s.gTrackDB), 2);

    onModal("frmPullHeldAbstracts", [](QWidget* w) {
        w->findChild<QTableWidget*>("MSFlexGrid1")->selectAll();
        w->findChild<QPushButton*>("cmdOk")->click();
    });
    d.program().main().findChild<QAction*>("mnuHeldAbs")->trigger();
    ASSERT_TRUE(s.gHeldMode);
    ASSERT_TRUE(d.consistent("the pull"));
    const int32_t pulledFailures = storedFailures(*s.gEditDB);
    ASSERT_GT(pulledFailures, 0);

    d.boxes.answer(MsgResult::Yes);
    d.press("cmdHeldAbs(1)");
    const int32_t left = d.shownId();
    d.boxes.answer(MsgResult::Yes);
    d.press("Release");
    ASSERT_TRUE(d.consistent("the first held-mode release"));
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 1);
    EXPECT_EQ(accumulatedRows(*s.gTrackDB), accumulatedBefore);
    EXPECT_GT(storedFailures(*s.gEditDB, left), 0);

    d.resume();
    ASSERT_EQ(d.shownId(), left);
    ASSERT_TRUE(d.consistent("resuming"));   // the counters are made from the stored failures
    d.boxes.answer(MsgResult::Yes);
    d.press("cmdHeldAbs(1)");
    d.boxes.answer(MsgResult::Yes);
    d.press("Release");
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_EQ(storedFailures(*s.gEditDB), 0);
    EXPECT_EQ(accumulatedRows(*s.gTrackDB), accumulatedBefore + pulledFailures);
}

// A bundle of more abstracts than a 16-bit count holds, every one of them
// erring, on the registrar's whole road: the disposition tab and the error
// pane's counters at the take-in and again at the next start's Resume, Mark
// All, the release's summary and both reports, the accumulation.
class LargeBundleRoad : public ::testing::TestWithParam<DbProvider> {
protected:
    static constexpr int32_t kAbstracts = 33000;

    static std::string text(EditorDriver& d, const char* box)
    {
        return d.control<QLineEdit>(box)->text().toStdString();
    }
    static std::string label(EditorDriver& d, const char* name)
    {
        return d.control<QLabel>(name)->text().toStdString();
    }

    shell::test::ShellInstallation inst{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Tracking, LargeBundleRoad, shell::test::bothTrackingDatabases(), shell::test::trackingName);

TEST_P(LargeBundleRoad, EveryCountShownAndWrittenHoldsTheWholeBundle)
{
    const std::string all = std::to_string(kAbstracts);
    std::vector<std::string> erring;
    demo::DemoOptions mix;
    mix.bundle = true;
    for (const demo::DemoRecord& r : demo::demoRecords(mix))
        if (!r.failingEdits.empty())
            erring.push_back(r.text);
    ASSERT_FALSE(erring.empty());
    {
        EditorDriver first(inst);
        {
            std::ofstream out(first.program().rawFolder() / "LARGE.DAT", std::ios::binary);
            for (int32_t i = 0; i < kAbstracts; ++i)
                out << erring[static_cast<size_t>(i) % erring.size()] << "\r\n";
        }
        first.takeInFile("LARGE.DAT");
        ASSERT_TRUE(first.abstractShown());
        ASSERT_TRUE(first.consistent("the take-in"));
        EXPECT_EQ(text(first, "txtInpro"), all);
        EXPECT_EQ(label(first, "lblFailureRecRemaining"), all);
    }

    // The next start: the store is resumed, not refused.
    EditorDriver d(inst);
    shell::AppSession& s = d.session();
    d.resume();
    ASSERT_TRUE(d.abstractShown());
    ASSERT_TRUE(d.consistent("Resume"));
    EXPECT_EQ(text(d, "txtInpro"), all);
    const int32_t failures = storedFailures(*s.gEditDB);
    const int32_t original = originalFailures(*s.gEditDB);
    ASSERT_GT(original, kAbstracts);
    EXPECT_EQ(label(d, "lblFailureMsgRemaining"), std::to_string(failures));

    d.press("cmdAllRecs(1)");
    ASSERT_TRUE(d.consistent("Mark All"));
    EXPECT_EQ(text(d, "txtCount(1)"), all);

    d.allBoxes.clear();
    d.press("Release");   // Yes, then OK to the reports
    ASSERT_TRUE(d.consistent("the release"));
    const auto summary = std::find_if(d.allBoxes.begin(), d.allBoxes.end(), [](const MessageBoxRequest& b) {
        return b.title == std::optional<std::string>("Quarnel Release");
    });
    ASSERT_NE(summary, d.allBoxes.end());
    EXPECT_THAT(summary->text, ::testing::StartsWith(all + " abstracts rebundled as \r"));
    EXPECT_THAT(summary->text, ::testing::EndsWith("\r0 abstracts remain in-process."));
    uintmax_t released = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(s.gQuarnedAbstractsDir))
        released += e.file_size();
    EXPECT_EQ(released, static_cast<uintmax_t>(kAbstracts) * (erring.front().size() + 2));

    // Both reports, each with the bundle's whole count and every original
    // failure; the summary's counts by edit add up to them.
    const std::vector<fs::path>& reports = d.program().viewedReports;
    ASSERT_EQ(reports.size(), 2u);
    std::map<char, std::string> report;
    for (const fs::path& p : reports) {
        std::ifstream in(p, std::ios::binary);
        report[p.filename().string()[0]] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string originalLine = "=  " + std::to_string(original) + " \r\n";
    for (char kind : {'R', 'S'}) {
        EXPECT_THAT(report[kind], HasSubstr("Total abstracts in the bundle: " + all + "\r\n")) << kind;
        EXPECT_THAT(report[kind], HasSubstr(originalLine)) << kind;
    }
    const size_t byEditFrom = report['S'].find("grouped by edit names:");
    ASSERT_NE(byEditFrom, std::string::npos);
    std::istringstream byEdit(report['S'].substr(byEditFrom));
    int64_t summed = 0;
    for (std::string line; std::getline(byEdit, line);)
        if (line.size() > 70)
            summed += std::stoll(line.substr(69));
    EXPECT_EQ(summed, original);
    EXPECT_EQ(accumulatedRows(*s.gTrackDB), failures);
    EXPECT_EQ(storedFailures(*s.gEditDB), 0);
}

// Mark for Release or Mark All refused by a disk that fills up under the
// store and the edits database once the edits database has taken the marks:
// the edit results could not be put back, and the box says that the next
// command, or the next start, puts them back first. A correction in between
// finds a new failure, which is stored with the mark the edit results still
// show: the next command (Release) or the next start puts that one back as
// well, so nothing stays marked that the store has erring, and the next
// login finds the two stores agreeing. A Release while the disk is still
// full is refused saying so, and changes nothing.
TEST(MarkRefusedWithItsEditResultsNotPutBack, TheNextCommandOrStartPutsBackTheFailuresACorrectionStoredMeanwhile)
{
    quarnel::test::installFaultVfs();
    enum class Then { Release, ReleaseOnAFullDisk, Start };
    const struct {
        const char* refused;
        const char* button;
        Then then;
        const char* name;
    } cases[] = {
        {"Mark for Release", "cmdHeldAbs(1)", Then::Release, "Release"},
        {"Mark All", "cmdAllRecs(1)", Then::Release, "Release"},
        {"Mark for Release", "cmdHeldAbs(1)", Then::Start, "the next start"},
        {"Mark All", "cmdAllRecs(1)", Then::Start, "the next start"},
        {"Mark All", "cmdAllRecs(1)", Then::ReleaseOnAFullDisk, "Release on the disk still full, then Release"},
    };
    const auto fullDisk = [] {
        quarnel::test::armFaults({quarnel::test::kInProcessFile | quarnel::test::kEditsFile, quarnel::test::kWrite, 1,
                                  quarnel::test::Fault::DiskFull, true});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + " refused, then " + c.name);
        shell::test::ShellInstallation inst;
        auto d = std::make_unique<EditorDriver>(inst);
        d->takeIn({demoRecord(d->layout(), 0, {{"Sex", "7"}}), demoRecord(d->layout(), 0, {{"Race1", "55"}})});
        const int32_t id = d->shownId();
        setCrashPointHook([&](const CrashPoint& p) {
            if (p.name && std::string(p.name) == "disposition-edits-committed")
                fullDisk();
        });
        d->allBoxes.clear();
        d->press(c.button);
        setCrashPointHook({});
        quarnel::test::disarmFaults();
        ASSERT_TRUE(std::any_of(d->allBoxes.begin(), d->allBoxes.end(), [](const MessageBoxRequest& b) {
            return b.text.find("the next command, or the next start, puts them back first.") != std::string::npos;
        }));
        d->acceptBoxesShown();
        ASSERT_EQ(d->shownId(), id);
        const int32_t stored = storedFailures(*d->session().gEditDB, id);
        // A primary site the edits refuse.
        d->clickRow(d->layout().FieldRow(static_cast<int16_t>(d->layoutIndex("PSite"))));
        d->typeAndEnter("C999");
        ASSERT_GT(storedFailures(*d->session().gEditDB, id), stored) << "the correction found a new failure";

        if (c.then == Then::ReleaseOnAFullDisk) {
            const std::string edits = d->stored(id);
            d->allBoxes.clear();
            fullDisk();
            d->press("Release");
            quarnel::test::disarmFaults();
            // After the question whether to release the bundle, the refusal.
            ASSERT_FALSE(d->allBoxes.empty());
            EXPECT_THAT(d->allBoxes.back().text,
                        HasSubstr("The bundle cannot be released now. A command that stopped part-way left work "
                                  "unfinished: the edit results of a disposition that did not finish are not yet back "
                                  "in step with the in-process store, and Quarnel could not finish it now (database "
                                  "or disk is full).\rOnce the cause is mended, try again"));
            d->acceptBoxesShown();
            EXPECT_EQ(inProcessRows(*d->session().gInProcessDB), 2);
            EXPECT_EQ(d->stored(id), edits);
        }
        if (c.then == Then::Start) {
            d.reset();
            d = std::make_unique<EditorDriver>(inst);
            d->program().services().StartupFinished(d->session());
            QApplication::processEvents();
        } else {
            d->press("Release");
            ASSERT_TRUE(d->consistent("the release"));
        }
        for (const char* after : {"", ", and the next login"}) {
            SCOPED_TRACE(after);
            Connection& in = *d->session().gInProcessDB;
            EXPECT_EQ(failuresWithDisposition(*d->session().gEditDB, "Release"), 0) << "no mark was taken";
            EXPECT_EQ(inProcessRows(in), 2) << "both erring and unmarked: none released";
            EXPECT_GT(editsError(in, id), 0);
            d.reset();
            d = std::make_unique<EditorDriver>(inst);
            d->program().services().StartupFinished(d->session());
            QApplication::processEvents();
        }
    }
}

// Open New Bundle and Select Held Abstracts finish first the end of the last
// bundle a failure left (here its edit results not yet accumulated). While it
// cannot be finished, the command brings up no window, and a box says why
// and what finishes it; once the cause is gone, the command finishes the end
// and its window comes up. The causes: the tracking file failing at the
// accumulation, and the edits database failing at the read, once the edit
// results are accumulated, of whether any is left.
TEST(NewWorkWhileTheEndOfTheLastBundleCannotFinish, IsRefusedSayingWhyAndComesOnceTheEndIsFinished)
{
    quarnel::test::installFaultVfs();
    const auto trackingFails = [] {
        quarnel::test::armFaults({quarnel::test::kTrackingFile, quarnel::test::kWrite | quarnel::test::kSync, 1,
                                  quarnel::test::Fault::IoError, true});
    };
    const struct {
        const char* cause;
        bool editsReadFails;   // else the tracking file fails
        const char* says;
    } causes[] = {
        {"the tracking file failing", false,
         "The end of the bundle stopped part-way: its edit results are not yet accumulated.\rOnce the cause is "
         "mended, Open New Bundle, Select Held Abstracts or the next start of Quarnel finishes it."},
        {"the edits database failing at a read", true,
         "The end of the bundle stopped part-way: its edit results are accumulated, but whether any is left to "
         "accumulate could not be read (disk I/O error).\rOnce the cause is mended, Open New Bundle, Select Held "
         "Abstracts or the next start of Quarnel finishes it."},
    };
    const struct {
        const char* name;
        bool (*give)(EditorDriver&);
    } commands[] = {
        {"Open New Bundle", [](EditorDriver& d) { return d.takeIn({demoRecord(d.layout(), 0)}, "NEXT.DAT"); }},
        {"Select Held Abstracts", [](EditorDriver& d) { return d.pullAllHeld(); }},
    };
    for (const auto& c : causes)
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(command.name) + " with " + c.cause);
            shell::test::ShellInstallation inst;
            EditorDriver d(inst);
            d.takeIn({demoRecord(d.layout(), 0, {{"Sex", "7"}})});
            d.press("cmdHeldAbs(1)");   // marked for release
            // The release's reports are written, then the accumulation meets
            // a failing tracking file: the end stays noted.
            d.answerer = [&](const MessageBoxRequest& b) -> std::optional<MsgResult> {
                if (b.text.rfind("Press OK to view", 0) == 0)
                    trackingFails();
                return std::nullopt;
            };
            d.press("Release");
            quarnel::test::disarmFaults();
            d.answerer = {};
            const fs::path notes = disposition::inProcessFolder(d.session().stores());
            ASSERT_TRUE(disposition::readBundleEnding(notes).whole());
            d.acceptBoxesShown();

            if (c.editsReadFails) {
                // The reports written before are offered once the edit
                // results are accumulated; the next read of the stored
                // failures then fails.
                bool armed = false;
                d.answerer = [&](const MessageBoxRequest& b) -> std::optional<MsgResult> {
                    armed = armed || b.text.rfind("Press OK to view", 0) == 0;
                    return std::nullopt;
                };
                setCrashPointHook([&](const CrashPoint& p) {
                    if (armed && p.statement &&
                        std::string(p.statement).rfind("SELECT 1 FROM ImportEditResult", 0) == 0) {
                        armed = false;
                        throw ComError(dberr::ProviderFailure, "Connection", "disk I/O error");
                    }
                });
            } else {
                trackingFails();
            }
            d.allBoxes.clear();
            EXPECT_FALSE(command.give(d)) << "its window came up";
            quarnel::test::disarmFaults();
            setCrashPointHook({});
            d.answerer = {};
            EXPECT_TRUE(std::any_of(d.allBoxes.begin(), d.allBoxes.end(), [&](const MessageBoxRequest& b) {
                return b.text.find(c.says) != std::string::npos;
            })) << "no box says why";
            EXPECT_TRUE(disposition::readBundleEnding(notes).whole());
            EXPECT_EQ(inProcessRows(*d.session().gInProcessDB), 0);
            d.acceptBoxesShown();

            // The cause gone, the end is finished first, then the window comes.
            EXPECT_TRUE(command.give(d)) << "its window did not come up";
            EXPECT_TRUE(disposition::readBundleEnding(notes).absent());
            EXPECT_EQ(storedFailures(*d.session().gEditDB), 0);
            EXPECT_GT(accumulatedRowsOfBundle(*d.session().gTrackDB, 1), 0);
            EXPECT_TRUE(d.consistent("the command once the end is finished"));
        }
}

} // namespace
} // namespace quarnel::intake::test
