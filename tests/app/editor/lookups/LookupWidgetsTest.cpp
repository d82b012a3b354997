// The look-up windows and the doctor search window as a user works them:
// typed into, clicked, closed; what reaches the editor is recorded.
#include "ComError.h"
#include "ContextHelp.h"
#include "LookupFixture.h"
#include "LookupHost.h"
#include "LookupWindows.h"
#include "MessageBox.h"
#include "frmDocSearch.h"
#include "frmLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "lookups_widgets_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// A double click as a view receives it from a person: the press that
// precedes it names the item the double click is for.
void doubleClick(QWidget* viewport, QPoint at)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

struct RecordingHost : LookupHost {
    std::string valueBox, value, status;
    int oks = 0;
    std::vector<int32_t> helpTopics;
    bool ending = false;
    void setValueBoxText(const std::string& t) override { valueBox = t; }
    void runOk() override { ++oks; }
    std::string currentValue() const override { return value; }
    void setCurrentValue(const std::string& v) override { value = v; }
    void setStatus(const std::string& t) override { status = t; }
    bool closing() const override { return ending; }
    int32_t editorTop() const override { return 0; }
    void openHelp(int32_t topic) override { helpTopics.push_back(topic); }
};

class LookupWidgetsTest : public ::testing::Test {
protected:
    LookupWidgetsTest() { ensureApplication(); }
    test::LookupFixture fx;
    RecordingHost host;
    ScriptedMessageBox boxes;
    LookupWindows* windowsPtr = nullptr;
    LookupWindows windows{fx.codeValues(), fx.control(), qtLookupViewFactory(host, windowsPtr, nullptr)};
    void SetUp() override { windowsPtr = &windows; }

    static frmLookup& form(const std::shared_ptr<LookupView>& v) { return dynamic_cast<frmLookup&>(*v); }
    static QTableWidget& grid(QWidget& w) { return *w.findChild<QTableWidget*>("grdList"); }
    static QLineEdit& search(QWidget& w) { return *w.findChild<QLineEdit*>("txtSearch"); }
    static QPoint cellCenter(QTableWidget& g, int row, int col)
    {
        return g.visualRect(g.model()->index(row, col)).center();
    }
};

TEST_F(LookupWidgetsTest, GenericWindowTypeSearchChooseAcceptAndHide)
{
    auto view = windows.OpenGenericLookup("hospcodes", true, true, 540, "Reporting Facility");
    frmLookup& w = form(view);
    EXPECT_EQ(w.objectName(), "frmGridLookup");
    EXPECT_EQ(w.windowTitle(), "Reporting Facility");
    ASSERT_EQ(grid(w).rowCount(), 5);
    // Setting the search text in code moves nothing.
    search(w).setText("St");
    EXPECT_EQ(host.valueBox, "");
    search(w).clear();
    // Typing selects the first row whose description begins with the text.
    QTest::keyClicks(&search(w), "north");
    EXPECT_EQ(host.valueBox, "0000001003");
    // Enter runs the word search over the window's own table.
    QTest::keyClick(&search(w), Qt::Key_Return);
    ASSERT_EQ(grid(w).rowCount(), 1);
    EXPECT_EQ(grid(w).item(0, 2)->text(), "Northfield Regional Hospital");
    // Row 1 of the search's rows is chosen: the value box follows it.
    QTest::keyClicks(&search(w), "x");   // moves nothing: no row begins with it
    search(w).setText("harbor");
    QTest::keyClick(&search(w), Qt::Key_Return);
    EXPECT_EQ(host.valueBox, "0000001001");
    // A search that finds nothing keeps the rows and says so.
    search(w).setText("nowhere");
    QTest::mouseClick(w.findChild<QPushButton*>("cmdSearch"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No matching items found.");
    EXPECT_EQ(boxes.shown()[0].title, "Olvanta");
    EXPECT_EQ(grid(w).rowCount(), 1);
    // A double click accepts the value; closing only hides the window.
    doubleClick(grid(w).viewport(), cellCenter(grid(w), 0, 2));
    EXPECT_EQ(host.oks, 1);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(windows.OpenGenericLookup("hospcodes", false, true, 540, "Reporting Facility"), view);
    EXPECT_EQ(grid(w).rowCount(), 1);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(LookupWidgetsTest, FailedSearchRestoresThePointerAndSaysSo)
{
    auto view = windows.OpenGenericLookup("statetab", true, true, 80, "State");
    fx.codeValues().execute("DROP TABLE statetab");
    QTest::keyClick(&search(form(view)), Qt::Key_Return);
    EXPECT_EQ(host.status, "Search failed.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(grid(form(view)).rowCount(), 8);
}

TEST_F(LookupWidgetsTest, HistologyWindowTakesFourCharactersOnAClick)
{
    windows.OpenHistologyICDO3Lookup(true, true, "Histology3");
    auto& w = form(windows.window(LookupWindowId::HistologyICDO3));
    EXPECT_EQ(w.windowTitle(), "Histology ICDO3 Lookup");
    QTest::mouseClick(grid(w).viewport(), Qt::LeftButton, {}, cellCenter(grid(w), 0, 1));
    EXPECT_EQ(grid(w).item(0, 1)->text(), "8550/3");
    EXPECT_EQ(host.valueBox, "8550");
    QTest::keyClicks(&search(w), "8140");
    EXPECT_EQ(host.valueBox, "8140");
    // F1 in the grid opens the help topic of the selected code.
    EXPECT_EQ(shell::HelpContextOf(&grid(w)), 28140);
    // Down in the search box moves one row; the grid takes the focus and with it the whole code.
    const int before = grid(w).currentRow();
    QTest::keyClick(&search(w), Qt::Key_Down);
    EXPECT_EQ(grid(w).currentRow(), before + 1);
}

TEST_F(LookupWidgetsTest, DoubleClickOnAHeaderCellSortsThenAccepts)
{
    auto view = windows.OpenGenericLookup("hospcodes", true, true, 540, "Reporting Facility");
    frmLookup& w = form(view);
    QHeaderView* header = grid(w).horizontalHeader();
    const QPoint codeHeader(header->sectionViewportPosition(1) + 5, header->height() / 2);
    // As the platform delivers a double click: a click, then the double click.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeHeader);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, codeHeader);
    // Sorted on the code column, row 1 current: the value box holds its code.
    EXPECT_EQ(grid(w).item(0, 1)->text(), "0000001001");
    EXPECT_EQ(host.valueBox, "0000001001");
    EXPECT_EQ(host.oks, 1);
}

TEST_F(LookupWidgetsTest, EscapeAndTheCloseButtonHideTheWindowUntilTheProgramEnds)
{
    auto view = windows.OpenGenericLookup("hospcodes", true, true, 540, "Reporting Facility");
    frmLookup& w = form(view);
    QTest::keyClick(&search(w), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    windows.OpenGenericLookup("hospcodes", false, true, 540, "Reporting Facility");
    ASSERT_TRUE(w.isVisible());
    auto* close = w.findChild<QPushButton*>("cmdClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(windows.OpenGenericLookup("hospcodes", false, true, 540, "Reporting Facility"), view);
    EXPECT_EQ(grid(w).rowCount(), 5);
    EXPECT_EQ(host.oks, 0);
}

TEST(LookupPlacement, AlongTheRightEdgeFromTheEditorsTopDownToTheScreensBottom)
{
    const QRect screen(0, 0, 1280, 1024);
    struct Case {
        const char* name;
        int editorTop;
        QMargins frame;
        QRect expected;
    };
    const Case cases[] = {
        {"no window manager", 100, {}, QRect(981, 100, 299, 924)},
        {"framed", 100, QMargins(2, 24, 2, 2), QRect(979, 124, 299, 898)},
        {"editor above the screen", -50, {}, QRect(981, 0, 299, 1024)},
        {"editor near the bottom", 1000, {}, QRect(981, 824, 299, 200)},
    };
    for (const Case& c : cases) {
        const QRect placed = lookupPlacement(screen, c.editorTop, 299, c.frame);
        EXPECT_EQ(placed, c.expected) << c.name;
        // The framed window lies wholly on the screen.
        EXPECT_TRUE(screen.contains(placed.marginsAdded(c.frame))) << c.name;
    }
}

TEST_F(LookupWidgetsTest, DoctorSearch)
{
    host.value = "preset";
    frmDocSearch dlg(fx.codeValues(), host);
    dlg.show();
    auto* name = dlg.findChild<QLineEdit*>("txtNamex");
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("chkNamex")->isChecked());
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("chkCaseID")->isChecked());
    QTest::keyClicks(name, "br");
    EXPECT_EQ(name->text(), "BR");
    QTest::mouseClick(dlg.findChild<QPushButton*>("cmdRetrieve"), Qt::LeftButton);
    EXPECT_EQ(dlg.findChild<QLabel*>("lblQueryStatus")->text(), "1 Doctor found.");
    auto* list = dlg.findChild<QTreeWidget*>("lstResults");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "BRANDT, OSKAR");
    // Select with nothing highlighted says so; a double click before any row click too.
    QTest::mouseClick(dlg.findChild<QPushButton*>("cmdSelect"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Select Doctor");
    const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
    doubleClick(list->viewport(), row);
    EXPECT_EQ(host.value, "preset");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "Please click on DoctorID to select a doctor");
    EXPECT_TRUE(dlg.isVisible());
    // A click selects; a double click then closes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(host.value, "00023456");
    doubleClick(list->viewport(), row);
    EXPECT_FALSE(dlg.isVisible());
    QTest::mouseClick(dlg.findChild<QPushButton*>("cmdHelp"), Qt::LeftButton);
    EXPECT_EQ(host.helpTopics, std::vector<int32_t>{10225});
    EXPECT_EQ(shell::HelpContextOf(dlg.findChild<QPushButton*>("cmdHelp")), 10225);   // F1 on the button too
}

} // namespace
} // namespace quarnel::editor
