// The staging result window and the schema table window on the offscreen
// platform, driven as the editor and a user drive them.
#include "ComError.h"
#include "MessageBox.h"
#include "RecordFields.h"
#include "ShellTestSupport.h"
#include "StagingFixture.h"
#include "StagingWindows.h"
#include "StagingWindowsSupport.h"
#include "frmCollabLookup.h"
#include "frmCollabResult.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace quarnel::test {
namespace {

using namespace staging;


// The lookup goes by object name and widget type together, through nested children too, so a
// widget of another type under the same name also fails. The failure message carries the name,
// since the calling test would otherwise not show which widget was meant.
template <typename W>
W* child(QWidget* window, const char* name)
{
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Tries a line edit, then a multi-line box, and takes what is left as a label, so a test can read
// a control by name without knowing its kind. A name that matches none of the three is reported by
// child in the last step.
std::string text(QWidget* window, const char* name)
{
    if (auto* box = window->findChild<QLineEdit*>(QString::fromLatin1(name)))
        return box->text().toStdString();
    if (auto* box = window->findChild<QPlainTextEdit*>(QString::fromLatin1(name)))
        return box->toPlainText().toStdString();
    return child<QLabel>(window, name)->text().toStdString();
}

// Lets closed windows really go away. Without a running event loop, processEvents does not carry
// out deleteLater, so the deferred deletes are sent explicitly. Handling one round can post
// further events or deletes, hence the repetition.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct StagingWindowsTest : ::testing::Test {
    // Qt widgets need an application object, and this constructor runs before a test body creates
    // its windows.
    StagingWindowsTest() { shell::test::ensureApplication(); }
    // The destructor body runs before the members go, so windows still waiting for deletion are
    // destroyed while editor, box and layout exist. Locals of the test body and members of a
    // derived fixture are already gone by then.
    ~StagingWindowsTest() override { settle(); }

    std::shared_ptr<NAACCRLayout> layout = version10Layout();
    RecordingEditor editor;
    ScriptedInputBox box;
    ScriptedMessageBox messages;
};

// ---------------------------------------------------------------------------
// The result window

TEST_F(StagingWindowsTest, ResultOfAllThreeOptions)
{
    // Options are a bit mask: 4 is AJCC, 1 is SEER 1977 and 2 is SEER 2000, so 7 = 4 + 1 + 2
    // switches on the three schemes.
    modCollabStaging staging(layout, 7);
    StagingWindows windows(staging, editor, nullptr, box.fn());
    std::string record = breastAbstract(*layout);

    // 2940 is a derived item, which is what makes the key start a calculation. The record is
    // passed as a modifiable string because the derived fields are written back into it.
    ASSERT_TRUE(windows.StagingKey(2940, record));
    frmCollabResult* w = windows.resultWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "Collaborative Staging Result");
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (const char* option : {"chkComputeAJCC", "chkComputeSEER77", "chkComputeSEER2000"})
        EXPECT_TRUE(child<QCheckBox>(w, option)->isChecked()) << option;
    const StagingResultType& r = staging.StagingResult();
    EXPECT_EQ(text(w, "lblVersion"), r.CSVersion);
    // The line joins T, N and M, each as prefix plus text, with four blanks between the parts and
    // the stage group last. For this abstract it starts with "pT2" and ends with "Stage IIB".
    EXPECT_EQ(text(w, "txtAjcctnm"), r.AJCCTPrefix + r.AJCCTText + "    " + r.AJCCNPrefix + r.AJCCNText + "    " +
                                         r.AJCCMPrefix + r.AJCCMText + "    Stage " + r.AJCCStageText);
    // Two empty strings would also compare equal above, so the result itself must be shown to hold
    // a stage. The SEER 1977 check below serves the same end.
    EXPECT_NE(r.AJCCStageText, "");
    EXPECT_EQ(text(w, "txtSS2000"), r.SS2000Text);
    EXPECT_EQ(text(w, "txtSS77"), r.SS1977Text);
    EXPECT_NE(r.SS1977Text, "");
    EXPECT_EQ(text(w, "txtMessage"), "") << "a successful calculation has no message";
    EXPECT_EQ(ReadRecordField(*layout, record, "DerivedSS2000"), r.DerivedSS2000) << "written back after showing";
    // Showing the result repaints the editor once and does not yet run the edits; those wait for
    // the OK button.
    EXPECT_EQ(editor.calls, std::vector<std::string>{"Repaint"});
}

TEST_F(StagingWindowsTest, ResultWithoutAjcc)
{
    // 3 = 1 + 2: both SEER schemes are on and the AJCC bit 4 is clear.
    modCollabStaging staging(layout, 3);
    StagingWindows windows(staging, editor, nullptr, box.fn());
    std::string record = breastAbstract(*layout);
    ASSERT_TRUE(windows.StagingKey(3020, record));
    frmCollabResult* w = windows.resultWindow();
    EXPECT_FALSE(child<QCheckBox>(w, "chkComputeAJCC")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, "chkComputeSEER77")->isChecked());
    // The box is wholly empty, without the separators or the word "Stage" that joining empty AJCC
    // parts would leave behind.
    EXPECT_EQ(text(w, "txtAjcctnm"), "");
    EXPECT_NE(text(w, "txtSS2000"), "");
}

TEST_F(StagingWindowsTest, FailedCalculationBlanksTheResultBoxes)
{
    modCollabStaging staging(layout, 7);
    StagingWindows windows(staging, editor, nullptr, box.fn());
    std::string record = breastAbstract(*layout);
    ASSERT_TRUE(windows.StagingKey(2940, record));
    frmCollabResult* first = windows.resultWindow();
    // The box must hold text now, or finding it blank after the second calculation would prove
    // nothing.
    ASSERT_NE(text(first, "txtSS77"), "");

    // F5 again, on an abstract whose extension the schema lacks: the same
    // window, the failure's message, no texts of the earlier abstract.
    WriteRecordField(*layout, record, "CSExt", "77");
    // The key counts as handled even though the calculation fails; the failure is told in the
    // window, not by the return value.
    ASSERT_TRUE(windows.StagingKey(2940, record));
    EXPECT_EQ(windows.resultWindow(), first) << "one window";
    EXPECT_NE(text(first, "txtMessage").find("T lookup failed."), std::string::npos);
    // Here box is the name of a text box and hides the fixture's input box of the same name for
    // the length of the loop.
    for (const char* box : {"txtAjcctnm", "txtSS2000", "txtSS77"})
        EXPECT_EQ(text(first, box), "") << box;
    EXPECT_EQ(text(first, "lblVersion"), staging.StagingResult().CSVersion);
}

TEST_F(StagingWindowsTest, OkRunsTheEditsAndUnloads)
{
    modCollabStaging staging(layout, 7);
    StagingWindows windows(staging, editor, nullptr, box.fn());
    std::string record = breastAbstract(*layout);
    windows.StagingKey(2940, record);
    frmCollabResult* w = windows.resultWindow();
    // Drops the repaint recorded while the window opened, so that the list below holds just what
    // the OK click causes.
    editor.calls.clear();

    QTest::mouseClick(child<QPushButton>(w, "cmdOk"), Qt::LeftButton);
    EXPECT_EQ(editor.calls, std::vector<std::string>{"RunEdits"});
    // The window is given up during the click itself, before any pending deletion is processed.
    // That is why the next key press can load a new one.
    EXPECT_EQ(windows.resultWindow(), nullptr);
    settle();

    // The next F5 loads it afresh.
    windows.StagingKey(2940, record);
    ASSERT_NE(windows.resultWindow(), nullptr);
    EXPECT_TRUE(child<QCheckBox>(windows.resultWindow(), "chkComputeAJCC")->isChecked());
}

TEST_F(StagingWindowsTest, StagingKeyActsOnlyForDerivedItemsAndAcceptedYears)
{
    modCollabStaging staging(layout, 7);
    StagingWindows windows(staging, editor, nullptr, box.fn());
    std::string record = breastAbstract(*layout);
    const std::string before = record;
    EXPECT_FALSE(windows.StagingKey(400, record)) << "an input item";
    // With no option bit set even a derived item is not acted on, so the caller gets false and can
    // treat the key as its own.
    modCollabStaging off(layout, 0);
    StagingWindows noStaging(off, editor, nullptr, box.fn());
    EXPECT_FALSE(noStaging.StagingKey(2940, record));

    WriteRecordField(*layout, record, "DxDate", "03142003");
    // Copied after the date was changed, so the comparison at the end covers what the key does and
    // not the test's own edit.
    const std::string old = record;
    // A refused year still returns true: the key was handled by showing the message. The diagnosis
    // date reads month, day, year, and 2003 lies before the first accepted year, 2004.
    EXPECT_TRUE(windows.StagingKey(2940, record));
    // One message in total also shows that the two calls answered with false above stayed silent.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, modCollabStaging::kYearRefusal);
    EXPECT_EQ(messages.shown()[0].icon, MsgIcon::Information);
    EXPECT_EQ(windows.resultWindow(), nullptr);
    EXPECT_EQ(record, old);
}

// ---------------------------------------------------------------------------
// The schema table window

struct SchemaWindowTest : StagingWindowsTest {
    // Declaration order matters: windows is built from staging and must come after it, and is then
    // destroyed first. Both rely on the base fixture's layout, editor and box, which are
    // constructed earlier.
    modCollabStaging staging{layout, 7};
    StagingWindows windows{staging, editor, nullptr, box.fn()};

    // Returns whichever window is open after the request, so a refused first request gives null.
    // An error raised by the request passes through to the test.
    frmCollabLookup* open(const char* site, const char* histology, int16_t table, const char* field)
    {
        windows.CollabLookupKey(site, histology, table, field);
        return windows.lookupWindow();
    }
    // The rectangle is in the coordinates of the grid's viewport, not of the grid with its header,
    // so clicks must be sent to the viewport.
    static QRect cellRect(QTableWidget* grid, int row, int column)
    {
        return grid->visualItemRect(grid->item(row, column));
    }
    // Clicks the description in column 1, while the tests expect the code from column 0: a pick
    // goes by row, not by the cell hit.
    static void click(QTableWidget* grid, int row)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, row, 1).center());
    }
};

TEST_F(SchemaWindowTest, TableBySiteAndHistologyWithNotesAndFootnotes)
{
    frmCollabLookup* w = open("C509", "8500", 1, "CS Tumor Size");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "Collaborative Stage Lookup");
    EXPECT_EQ(text(w, "lblSchema"), "Breast");
    EXPECT_EQ(text(w, "lblTable"), "CS Tumor Size");
    QTableWidget* grid = w->grid();
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text().toStdString(), "DESCRIPTION");
    EXPECT_EQ(grid->item(1, 0)->text().toStdString(), "001-020");
    // At 15 twips to the pixel, 3000 / 15 = 200.
    EXPECT_EQ(grid->columnWidth(1), 200) << "3000 twips";
    EXPECT_EQ(grid->currentRow(), 0) << "the first data row is selected";
    EXPECT_EQ(editor.calls, std::vector<std::string>{"Repaint"}) << "the filling's own selection picks nothing";

    ASSERT_EQ(w->NoteCount, 2);
    ASSERT_EQ(w->FootnoteCount, 2);
    // The labels of one kind share a single object name and are told apart by their order among
    // the window's children. The position checks below depend on that order being top to bottom.
    const auto notes = w->findChildren<QLabel*>(QStringLiteral("lblNote"));
    const auto footnotes = w->findChildren<QLabel*>(QStringLiteral("lblFootnote"));
    const auto bullets = w->findChildren<QWidget*>(QStringLiteral("picBullets"));
    ASSERT_EQ(notes.size(), 2);
    ASSERT_EQ(footnotes.size(), 2);
    // Two notes and two footnotes have a bullet each, notes first, so index 3 belongs to the last
    // footnote.
    ASSERT_EQ(bullets.size(), 4);
    EXPECT_EQ(notes[0]->y(), 60);
    EXPECT_EQ(notes[1]->y(), notes[0]->y() + notes[0]->height() + 5);
    EXPECT_EQ(grid->y(), notes[1]->y() + notes[1]->height() + 10);
    const int gridBottom = grid->y() + grid->height();
    // Footnotes start 10 pixels under the grid and then follow one another without a gap, unlike
    // the notes, which stand 5 pixels apart.
    EXPECT_EQ(footnotes[0]->y(), gridBottom + 10);
    EXPECT_EQ(footnotes[1]->y(), footnotes[0]->y() + footnotes[0]->height());
    EXPECT_EQ(bullets[3]->y(), footnotes[1]->y() + 5);
    EXPECT_EQ(bullets[3]->x(), 30);
    QWidget* canvas = child<QWidget>(w, "Picture1");
    // The footnotes begin 10 pixels below the grid, so the 100 added here leaves 90 pixels free
    // beneath the last one.
    EXPECT_EQ(canvas->height(), gridBottom + 100 + footnotes[0]->height() + footnotes[1]->height());
}

TEST_F(SchemaWindowTest, MissingSiteOrHistologyOpensNothing)
{
    // A histology of four blanks counts as missing just like an empty site, as a blank record
    // field would deliver it.
    for (auto [site, histology] : {std::pair{"", "8500"}, std::pair{"C509", "    "}}) {
        EXPECT_EQ(open(site, histology, 1, "CS Tumor Size"), nullptr);
    }
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, StagingWindows::kMissingSiteOrHistology);
    EXPECT_EQ(messages.shown()[0].title, std::optional<std::string>("Olvanta"));
}

TEST_F(SchemaWindowTest, SecondRequestRebuildsTheOpenWindow)
{
    frmCollabLookup* w = open("C509", "8500", 2, "CS Extension");
    ASSERT_EQ(w->FootnoteCount, 3);
    frmCollabLookup* again = open("C509", "8500", 1, "CS Tumor Size");
    EXPECT_EQ(again, w) << "the open window is reused";
    // The first table had three footnotes and this one has two. The test runs no event processing
    // in between, so old labels merely queued for deletion would still be found here.
    EXPECT_EQ(w->findChildren<QLabel*>(QStringLiteral("lblFootnote")).size(), 2);
    EXPECT_EQ(w->findChildren<QWidget*>(QStringLiteral("picBullets")).size(), 4);
    EXPECT_EQ(w->grid()->columnCount(), 3);
    EXPECT_EQ(text(w, "lblTable"), "CS Tumor Size");

    // A table the library does not know: an error, the window as it was.
    EXPECT_THROW(open("C509", "8500", 14, "x"), ComError);
    // The table must be fetched before the window is touched, because clearing first would leave a
    // half-empty window after the error.
    EXPECT_EQ(text(w, "lblTable"), "CS Tumor Size");
}

TEST_F(SchemaWindowTest, ClickingCodesAndRanges)
{
    frmCollabLookup* w = open("C509", "8500", 1, "CS Tumor Size");
    QTableWidget* grid = w->grid();
    editor.calls.clear();

    click(grid, 0);   // the current row: a click picks it
    EXPECT_EQ(editor.calls, std::vector<std::string>{"Value=000"});
    EXPECT_TRUE(w->isVisible()) << "a single code leaves the window open";

    // A range row: a cancelled question changes nothing and keeps the window.
    editor.calls.clear();
    // The script holds no answers yet, which the input box reports as Cancel.
    click(grid, 1);
    EXPECT_EQ(box.asked, std::vector<std::string>{"Olvanta: Please select a value in the range 001-020"});
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_TRUE(w->isVisible());

    // Out of range, then within it: accepted once, the window closes.
    box.answers = {std::string("21"), std::string("015")};
    // One click uses up both answers: 21 lies above 020, so the question is put again, and 015
    // then falls within 001-020.
    click(grid, 1);
    // The value has to be set before OK is pressed. The value box still holds 000 from the first
    // pick, so the reverse order would record "OK:000".
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"Value=015", "OK:015"}));
    EXPECT_EQ(windows.lookupWindow(), nullptr);
}

TEST_F(SchemaWindowTest, EnterAndDoubleClick)
{
    frmCollabLookup* w = open("C509", "8500", 1, "CS Tumor Size");
    editor.calls.clear();
    // Return takes the current row, which is row 0 after filling, and unlike a single click it
    // also confirms and closes.
    QTest::keyClick(w->grid(), Qt::Key_Return);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"Value=000", "OK:000"}));
    EXPECT_EQ(windows.lookupWindow(), nullptr);
    // Finishes the deletion of the first window before another is opened; w must be assigned anew
    // because the old pointer no longer refers to a live window.
    settle();

    w = open("C509", "8500", 1, "CS Tumor Size");
    editor.calls.clear();
    // A double click as the platform delivers it: a click, then the double click.
    const QPoint at = cellRect(w->grid(), 4, 1).center();
    // This first click already picks the value of row 4, so the double click that follows must add
    // the confirmation without confirming twice.
    QTest::mouseClick(w->grid()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->grid()->viewport(), Qt::LeftButton, {}, at);
    // back() below needs a non-empty list. The exact number of value entries is left open; what
    // counts is one OK and a final repaint.
    ASSERT_GE(editor.calls.size(), 2u);
    EXPECT_EQ(editor.count("OK:989"), 1);
    EXPECT_EQ(editor.calls.back(), "Repaint");
    EXPECT_EQ(windows.lookupWindow(), nullptr);
}

TEST_F(SchemaWindowTest, ExpandRestoreAndResize)
{
    frmCollabLookup* w = open("C509", "8500", 1, "CS Tumor Size");
    QTableWidget* grid = w->grid();
    auto* expand = child<QPushButton>(w, "cmdExpand");
    const int design = grid->height();
    // Sums the header and the row heights to get the height the content needs, independently of
    // the grid's own calculation.
    int rows = grid->horizontalHeader()->height();
    for (int i = 0; i < grid->rowCount(); ++i)
        rows += grid->rowHeight(i);
    // The canvas is as wide as the text lines; the button hides no text on it.
    EXPECT_EQ(child<QWidget>(w, "Picture1")->width(), 610);
    const auto lines = child<QWidget>(w, "Picture1")->findChildren<QLabel*>();
    ASSERT_FALSE(lines.isEmpty());
    for (const QLabel* line : lines)
        EXPECT_FALSE(expand->geometry().intersects(line->geometry())) << line->objectName().toStdString();

    QTest::mouseClick(expand, Qt::LeftButton);
    // The 6 pixels are the allowance added to header and rows. Expanding fits the grid to its
    // content, so a short table makes it smaller than before.
    EXPECT_EQ(grid->height(), rows + 6) << "the rows' own height, below the design height";
    EXPECT_LT(grid->height(), design);
    EXPECT_EQ(expand->text().toStdString(), "Restore");
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_EQ(expand->text().toStdString(), "Expand");
    EXPECT_EQ(grid->height(), design);

    w->resize(500, 400);
    auto* v = child<QScrollBar>(w, "VScroll1");
    auto* h = child<QScrollBar>(w, "HScroll1");
    QWidget* viewport = child<QWidget>(w, "Picture2");
    // The scroll bars stay flush with the right and bottom edges of the resized window, and the
    // viewport takes the space left of one and above the other.
    EXPECT_EQ(v->x() + v->width(), 500);
    EXPECT_EQ(h->y() + h->height(), 400);
    EXPECT_EQ(viewport->width(), v->x());
    EXPECT_EQ(viewport->height(), h->y());
    v->setValue(40);
    // Scrolling moves the canvas the opposite way inside the viewport, one pixel per step.
    EXPECT_EQ(child<QWidget>(w, "Picture1")->y(), -40);
}

TEST_F(SchemaWindowTest, ATableTallerThanTheGridGrowsOnceAndStops)
{
    // The extension table's rows do not fit the design height: the grid grows
    // to show them all, and a further re-layout leaves it as it is.
    frmCollabLookup* w = open("C509", "8500", 2, "CS Extension");
    QTableWidget* grid = w->grid();
    const int grown = grid->height();
    // Called twice because a height worked out from the previous height would creep up with each
    // pass.
    w->RearrangeControls();
    w->RearrangeControls();
    EXPECT_EQ(grid->height(), grown);
    const int last = grid->rowCount() - 1;
    // The row position counts from the top of the viewport, so position plus height is the bottom
    // edge of the last row. Up to 6 pixels may be cut off.
    EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height() + 6);
}

} // namespace
} // namespace quarnel::test
