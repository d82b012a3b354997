// The text fields on the editing window's "Text" tab on the demo abstracts:
// marks, the write-back when the box is left, the text-editing modes, and
// a text shown for one abstract never written into the next.

#include "EditRunsFixture.h"
#include "NAACCRLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

class TextFieldsTest : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // Focus changes, and so the write-back, need the active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        s->gTextEditMode = 1;
        boxes.clear();
    }
    QTextEdit* box() const { return control<QTextEdit>("txtAllText"); }
    // Opens the "Text" tab and the " Text  &Rx." list, whose first entry is
    // "Surgery " (item 2610).
    void openSurgery()
    {
        control<QTabWidget>("tabAbstrEdits")->setCurrentIndex(4);
        control<QTabWidget>("tabMainText")->setCurrentIndex(1);
        box()->setFocus();
    }
    void leaveBox() { control<QLineEdit>("txtValidationVal")->setFocus(); }
    std::string surgery(const std::string& record) const
    {
        const NAACCRLayout& l = *s->gNAACCRLayout;
        const int16_t f = l.IndexByNAACCRItemNo(2610);
        return record.substr(static_cast<size_t>(l.FieldStart(f) - 1), static_cast<size_t>(l.FieldLength(f)));
    }
    std::string stored(int32_t absRefId) const
    {
        return abstractText(*s->gInProcessDB, absRefId);
    }
    std::string padded(const std::string& text) const
    {
        std::string p = text;
        p.resize(150, ' ');
        return p;
    }
};

TEST_F(TextFieldsTest, ALeftTextIsStoredAndMarksItsEntryAndTab)
{
    openSurgery();
    EXPECT_EQ(control<QListWidget>("lstRx")->currentItem()->text(), "Surgery ");
    QTest::keyClicks(box(), "LOBECTOMY");
    QTest::keyClick(box(), Qt::Key_Return);   // never a line break
    leaveBox();
    EXPECT_EQ(box()->toPlainText(), "LOBECTOMY");
    EXPECT_EQ(surgery(s->gCurrentRecord), padded("LOBECTOMY"));
    EXPECT_EQ(surgery(stored(102)), padded("LOBECTOMY"));
    EXPECT_EQ(control<QListWidget>("lstRx")->item(0)->text(), "*Surgery ");
    EXPECT_EQ(control<QTabWidget>("tabMainText")->tabText(1), "* Text  &Rx.");
    EXPECT_THAT(boxes.shown(), ::testing::IsEmpty());
}

TEST_F(TextFieldsTest, TheTextOfOneAbstractNeverReachesTheNext)
{
    openSurgery();
    QTest::keyClicks(box(), "ONLY FOR 102");
    leaveBox();
    QTest::mouseClick(control<QPushButton>("cmdErrRecFwd"), Qt::LeftButton);
    ASSERT_EQ(shownId(), "103");
    // The box shows the abstract now on screen, and leaving it writes nothing.
    EXPECT_EQ(box()->toPlainText(), "");
    box()->setFocus();
    leaveBox();
    EXPECT_EQ(surgery(stored(103)), padded(""));
    EXPECT_EQ(surgery(stored(102)), padded("ONLY FOR 102"));
}

TEST_F(TextFieldsTest, AppendOnlyKeepsTheStoredTextForTypingAndPasting)
{
    openSurgery();
    QTest::keyClicks(box(), "ABC");
    leaveBox();
    s->gTextEditMode = 3;
    box()->setFocus();
    QTextCursor start = box()->textCursor();
    start.setPosition(1);
    box()->setTextCursor(start);
    QTest::keyClicks(box(), "X");
    EXPECT_EQ(box()->toPlainText(), "ABCX");
    QTest::keyClick(box(), Qt::Key_Backspace);
    QTest::keyClick(box(), Qt::Key_Backspace);
    QTest::keyClick(box(), Qt::Key_Delete);
    EXPECT_EQ(box()->toPlainText(), "ABC");

    QApplication::clipboard()->setText("YZ");
    start.setPosition(0);
    start.setPosition(2, QTextCursor::KeepAnchor);   // "AB" selected
    box()->setTextCursor(start);
    box()->paste();
    EXPECT_EQ(box()->toPlainText(), "ABCYZ");
    leaveBox();
    EXPECT_EQ(surgery(stored(102)), padded("ABCYZ"));

    // Mode 2 locks the box.
    s->gTextEditMode = 2;
    control<QTabWidget>("tabMainText")->setCurrentIndex(0);
    control<QTabWidget>("tabMainText")->setCurrentIndex(1);
    EXPECT_TRUE(box()->isReadOnly());
}

} // namespace

} // namespace quarnel::editruns::test
