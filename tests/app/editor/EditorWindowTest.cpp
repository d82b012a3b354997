#include "AppSession.h"
#include "EditorServices.h"
#include "EditorTestSupport.h"
#include "Login.h"
#include "FieldGrid.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "StartEditing.h"
#include "Startup.h"
#include "VexFlexGrid.h"
#include "DispositionTab.h"
#include "frmMain.h"
#include "frmMainMDI.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// What the disposition tab asks of the program's dispositions: its buttons'
// commands and its counts and commands as the stores stand.
struct DispositionRecorder : DispositionButtonSeam {
    std::vector<disposition::DispositionButton> clicked;
    int stateAsked = 0;
    void DispositionButton_Click(disposition::DispositionButton b) override { clicked.push_back(b); }
    void SetDisTabStatus() override { ++stateAsked; }
};

// The program's main window with the editor joined, on a fresh installation
// whose in-process store holds the demo bundle.
class EditorWindowTest : public ::testing::Test, protected test::EditorMainWindow {
protected:
    // A choice in a combo box as the user makes it.
    static void choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    template <typename W = QWidget>
    W* control(const char* name)
    {
        return editor->findChild<W*>(name);
    }
};

TEST_F(EditorWindowTest, ResumingShowsTheFirstAbstractWithEveryControlInPlace)
{
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), "frmMain");
    EXPECT_FALSE(control<grid::VexFlexGrid>("grdFieldValue")->Visible());

    resume();
    EXPECT_EQ(control<QLineEdit>("txtRecordNum")->text(), "1001");
    EXPECT_EQ(session->gCurrentRecord, records.front());
    // What the shell asks of the editor: an abstract shown, an abstract open.
    EXPECT_FALSE(control("grdFieldValue")->isHidden());
    EXPECT_FALSE(control("frameNavigation")->isHidden());
    auto* grid = control<grid::VexFlexGrid>("grdFieldValue");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->Visible());
    const NAACCRLayout& layout = *session->gNAACCRLayout;
    const int16_t lastName = layout.IndexByFieldName("LastName");
    EXPECT_EQ(grid->TextMatrix(layout.FieldRow(lastName), kColValue), ShownValue(layout, records.front(), lastName));
    EXPECT_EQ(control<QComboBox>("cmbSection")->count(), 15);
    EXPECT_EQ(control<QComboBox>("cmbDisplay")->itemText(0), "ALL FIELDS");

    for (const char* name :
         {"cmbDisplay", "cmbSection", "txtRecordNum", "cmdBkd", "cmdFwd", "frameNavigation", "grdFieldValue",
          "pannelMain", "pnlFldUpdate", "picitems", "txtValidationVal", "ValidationList", "cmdFldErase", "cmdFldCancel",
          "cmdOk", "cmdTables", "cmdFldHelp", "tabAbstrEdits", "tabMainText", "lstDx", "lstRx", "lstMisc",
          "txtAllText", "pnlTextStatus", "cmbErrors", "lstFields", "lbErrMsg", "lblEditName", "txtDescript",
          "txtCorrect", "lstTotProject", "lstExistProject", "cmdMove", "cmdRemove", "Command1", "txtCount(0)",
          "txtCount(1)", "txtCount(2)", "txtInpro", "Command3", "Command4", "Command5", "cmdAbort", "lstUsers"})
        EXPECT_NE(control(name), nullptr) << name;
}

// The tab's counts and commands are decided where the dispositions run: the
// start of editing asks for them once.
TEST_F(EditorWindowTest, StartingToEditAsksForTheDispositionTabsState)
{
    DispositionRecorder recorder;
    editor->dispositionTab().setCommands(&recorder);
    resume();
    EXPECT_EQ(recorder.stateAsked, 1);
    editor->dispositionTab().setCommands(nullptr);
}

// A module the program forgot to join stops the start of editing before
// anything is shown, naming what is missing.
TEST_F(EditorWindowTest, EditingDoesNotStartWhileAProviderIsMissing)
{
    ASSERT_NE(editor, nullptr);
    const EditingStartSteps joined = services.startSteps();
    const std::string before = session->gCurrentRecord;
    struct Case {
        const char* missing;
        std::function<void(EditingStartSteps&)> leaveOut;
    };
    const Case cases[] = {
        {"InitEditsEngine", [](EditingStartSteps& s) { s.InitEditsEngine = nullptr; }},
        {"RunEditsScr", [](EditingStartSteps& s) { s.RunEditsScr = nullptr; }},
        {"first edit run", [](EditingStartSteps& s) { s.afterFirstAbstract = nullptr; }},
        {"navigation", [this](EditingStartSteps&) { editor->setNavigation(nullptr); }},
        {"involved-field list", [this](EditingStartSteps&) { editor->setInvolvedFields(nullptr); }},
        {"error list", [this](EditingStartSteps&) { editor->setErrorList(nullptr); }},
    };
    for (const Case& c : cases) {
        EditingStartSteps steps = joined;
        c.leaveOut(steps);
        try {
            StartEditingWork(session->stores(), session->inProcess(), *editor, steps);
            ADD_FAILURE() << c.missing << ": editing started";
        } catch (const MissingSeam& e) {
            EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << e.what();
        }
        EXPECT_EQ(session->gCurrentRecord, before) << c.missing;
        EXPECT_FALSE(control<grid::VexFlexGrid>("grdFieldValue")->Visible()) << c.missing;
        seams.join(*editor, services.startSteps());
    }
    // Joined again, it starts.
    EXPECT_TRUE(StartEditingWork(session->stores(), session->inProcess(), *editor, services.startSteps()));
}

// Each button of the disposition tab, clicked, runs its own command: none
// is left unjoined and no two run the same one.
TEST_F(EditorWindowTest, EveryDispositionButtonRunsItsOwnCommand)
{
    DispositionRecorder recorder;
    editor->dispositionTab().setCommands(&recorder);
    using disposition::DispositionButton;
    const std::pair<const char*, DispositionButton> buttons[] = {
        {"cmdHeldAbs(0)", DispositionButton::Hold}, {"cmdHeldAbs(1)", DispositionButton::MarkForRelease},
        {"cmdHeldAbs(2)", DispositionButton::Reject}, {"cmdAllRecs(0)", DispositionButton::HoldAll},
        {"cmdAllRecs(1)", DispositionButton::MarkAll}, {"cmdAllRecs(2)", DispositionButton::RejectAll},
        {"Command3", DispositionButton::UnHold},         {"Command4", DispositionButton::UnReject},
        {"Command5", DispositionButton::Unmark},         {"Release", DispositionButton::Release},
        {"cmdAbort", DispositionButton::Abort},         {"CmdlstOk", DispositionButton::UsersOk},
        {"CmdlstCancel", DispositionButton::UsersCancel},
    };
    static_assert(std::size(buttons) == disposition::kDispositionButtons);
    for (const auto& [name, button] : buttons) {
        auto* b = control<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        editor->dispositionTab().setButtonEnabled(button, true);
        recorder.clicked.clear();
        b->click();
        EXPECT_EQ(recorder.clicked, std::vector<DispositionButton>{button}) << name;
    }
    editor->dispositionTab().setCommands(nullptr);
}

// Leaving the disposition tab puts the user list of a hold away; coming
// back to it asks for its counts and commands as the stores are then.
TEST_F(EditorWindowTest, TheDispositionTabComesBackWithoutTheUserListAndWithTheStoresCounts)
{
    resume();
    DispositionRecorder recorder;
    editor->dispositionTab().setCommands(&recorder);
    auto* tabs = control<QTabWidget>("tabAbstrEdits");
    ASSERT_EQ(tabs->currentIndex(), 0);
    DispositionTab& tab = editor->dispositionTab();
    tab.showUsersPanel(true);
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(control("pnlUsers")->isHidden());
    EXPECT_EQ(recorder.stateAsked, 0);
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(control("pnlUsers")->isHidden());
    EXPECT_EQ(recorder.stateAsked, 1);
    editor->dispositionTab().setCommands(nullptr);
}

TEST_F(EditorWindowTest, ACodeChangeOfTheDisplayBoxAppliesNothingAUserChoiceDoes)
{
    resume();
    auto* grid = control<grid::VexFlexGrid>("grdFieldValue");
    auto* combo = control<QComboBox>("cmbDisplay");
    const int32_t allRows = grid->Rows();
    combo->setCurrentIndex(1);
    combo->setCurrentIndex(2);
    EXPECT_EQ(grid->Rows(), allRows);
    choose(combo, 1);   // PATIENT
    EXPECT_EQ(grid->Rows(), 7);
    // The record's values fill the new rows.
    const NAACCRLayout& layout = *session->gNAACCRLayout;
    const int16_t lastName = layout.IndexByFieldName("LastName");
    EXPECT_EQ(layout.FieldRow(lastName), 1);
    EXPECT_EQ(grid->TextMatrix(1, kColValue), ShownValue(layout, records.front(), lastName));
}

TEST_F(EditorWindowTest, ClickingAFieldRowCaptionsTheValuePanel)
{
    resume();
    choose(control<QComboBox>("cmbDisplay"), 1);   // PATIENT
    auto* grid = control<grid::VexFlexGrid>("grdFieldValue");
    grid->setTopRow(1);   // the selected field may have scrolled the grid
    const int rowPixels = grid->RowHeight(0) / grid::FlexGrid::kTwipsPerPixel;
    const int x = grid->ColWidth(0) / grid::FlexGrid::kTwipsPerPixel + 10;
    QTest::mouseClick(grid->innerGrid()->viewport(), Qt::LeftButton, {}, QPoint(x, rowPixels + rowPixels / 2));
    EXPECT_EQ(grid->MouseRow(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(control<QGroupBox>("pnlFldUpdate")->title().toStdString(), "Name--Last");
    EXPECT_EQ(services.editorSession().gCurrentFieldName, "LastName");
}

TEST_F(EditorWindowTest, TheHeaderCornerShowsTheInstallationsSortPictures)
{
    resume();
    auto* grid = control<grid::VexFlexGrid>("grdFieldValue");
    ScriptedMessageBox boxes;
    for (int click = 1; click <= 2; ++click) {
        QTest::mouseClick(grid->innerGrid()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        grid::FlexGrid& inner = *grid->innerGrid();
        inner.setRow(0);
        inner.setCol(0);
        EXPECT_FALSE(inner.CellPicture().isNull()) << "click " << click;
    }
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(grid->SortState(), 2);
}

} // namespace
} // namespace quarnel::editor
