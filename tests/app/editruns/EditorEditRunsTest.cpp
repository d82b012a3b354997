// The edit runs in the editing window: the start of editing on the demo
// edits, the error area and the navigation controls, driven as a person
// would on the offscreen platform.

#include "EditRunsFixture.h"
#include "EditorEditRuns.h"
#include "EditorServices.h"
#include "StartEditing.h"
#include "frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using EditorEditRunsTest = EditorWindowTest;

// Abstract 101 has no failures, so editing opens on 102. The remaining counts include the abstract
// on screen: two erring abstracts, with 1 + 2 = 3 messages.
TEST_F(EditorEditRunsTest, EditingStartsOnTheFirstErringAbstractWithItsMessages)
{
    EXPECT_EQ(shownId(), "102");
    auto* errors = control<QComboBox>("cmbErrors");
    ASSERT_EQ(errors->count(), 1);
    EXPECT_EQ(errors->currentIndex(), 0);
    EXPECT_EQ(control<QLabel>("SSEdRsltHdr")->text(), "Edit Results [Error Count = 1]");
    EXPECT_EQ(control<QLabel>("lblEditName")->text(), "Name of Edit: Sex");
    // Only the end of the label is checked: two blanks and then the edit's name.
    EXPECT_THAT(control<QLabel>("lbErrMsg")->text().toStdString(), ::testing::EndsWith("  Sex"));
    EXPECT_EQ(control<QTextEdit>("txtDescript")->toPlainText(), "Sex is required and must be a code of the SEX table.");
    EXPECT_EQ(control<QListWidget>("lstFields")->count(), 1);
    EXPECT_EQ(control<QLabel>("lblFailureRecRemaining")->text(), "2");
    EXPECT_EQ(control<QLabel>("lblFailureMsgRemaining")->text(), "3");
    EXPECT_EQ(control<QTabWidget>("tabAbstrEdits")->currentIndex(), 1);
    EXPECT_TRUE(control<QPushButton>("cmdErrRecFwd")->isEnabled());
    // The row went in with EditsError 0 and 103 has not been on screen, so the 2 shows that
    // starting ran the edits on the other abstracts too and stored their counts.
    EXPECT_EQ(editsError(*s->gInProcessDB, 103), 2);
    EXPECT_THAT(boxes.shown(), ::testing::IsEmpty());
}

// SetUp has already started editing with 102 on screen. The second start must return false, show
// one message and also clear the old number from the window.
TEST_F(EditorEditRunsTest, StartingOnAStoreEmptiedMeanwhileSaysSoAndShowsNoAbstract)
{
    s->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    EXPECT_FALSE(editor::StartEditingWork(s->stores(), s->inProcess(), *window, editorServices.startSteps()));
    // Stops the test unless there is exactly one message, because the lines below index the first.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No abstract found in the inprocess database");
    EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    EXPECT_EQ(shownId(), "");
}

TEST_F(EditorEditRunsTest, TheButtonsAndTheRecordNumberBoxMoveAmongTheAbstracts)
{
    // Moves from 102 to 103, the last erring abstract, which leaves the button disabled.
    QTest::mouseClick(control<QPushButton>("cmdErrRecFwd"), Qt::LeftButton);
    EXPECT_EQ(shownId(), "103");
    EXPECT_EQ(control<QComboBox>("cmbErrors")->count(), 2);
    EXPECT_FALSE(control<QPushButton>("cmdErrRecFwd")->isEnabled());

    auto* box = control<QLineEdit>("txtRecordNum");
    box->clear();
    // The box drops the letter and the hyphen as they are typed, so "1x0-1" becomes "101".
    QTest::keyClicks(box, "1x0-1");
    EXPECT_EQ(box->text(), "101");
    // Return loads the typed abstract. It can reach 101, which has no errors; as the first
    // abstract it leaves nothing to go back to.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(shownId(), "101");
    EXPECT_EQ(control<QComboBox>("cmbErrors")->count(), 0);
    EXPECT_EQ(control<QLabel>("SSEdRsltHdr")->text(), "Edit Results [Error Count = 0]");
    EXPECT_FALSE(control<QPushButton>("cmdBkd")->isEnabled());

    // This button steps to the next abstract in process, here from 101 to 102, after which going
    // back is possible again.
    QTest::mouseClick(control<QPushButton>("cmdFwd"), Qt::LeftButton);
    EXPECT_EQ(shownId(), "102");
    EXPECT_TRUE(control<QPushButton>("cmdBkd")->isEnabled());
    EXPECT_THAT(boxes.shown(), ::testing::IsEmpty());
}

// Uses a hand-made error, since the name needs an ampersand. Doubling it to escape it would show
// in the label text and fail the comparisons.
TEST_F(EditorEditRunsTest, AnAmpersandShowsOnceInTheMessageLabels)
{
    auto e = std::make_shared<edits::EditError>();
    e->setErrMsg("Sex and site disagree");
    e->setEditName("Sex & Site");
    e->setMsgType("Error:   ");
    // With -1 for both the set handle and the index, the error points at no loaded edit, and the
    // pane falls back to kNoHelpText.
    e->setEditSetHnd(-1);
    e->setEditIndex(-1);
    e->setFields(std::make_shared<edits::Collection<edits::ErrorField>>());
    join->runSession().gEditErrors = std::make_shared<edits::EditErrors>();
    join->runSession().gEditErrors->Add(e);
    // Called directly because the error list was replaced by hand, without moving to another
    // abstract.
    join->errorPane()->ShowEditResults();
    // The type's three trailing blanks and the two-blank separator make five before the name. The
    // error's own message text is not part of this label.
    EXPECT_EQ(control<QLabel>("lbErrMsg")->text(), "Error:     Sex & Site");
    EXPECT_EQ(control<QLabel>("lbEditName")->text(), "Error:     Sex & Site");
    EXPECT_EQ(control<QTextEdit>("txtCorrect")->toPlainText(), kNoHelpText);
}

} // namespace

} // namespace quarnel::editruns::test
