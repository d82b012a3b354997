/*
 * Drives RecordDisplay against a fixture session loaded with the demo records, a real grid widget
 * and a view that records what it is told. A test first picks a display type, which lays out the
 * grid's rows, then loads a record, and afterwards compares four places that must agree: the
 * grid's cells, the layout's field values and rows, the editor session's current field, and the
 * recorded view. The layout index links them, since a field knows its row and a row knows its
 * field. The first test needs none of this and checks the formatting of single values.
 */
#include "AppSession.h"
#include "ComError.h"
#include "Connection.h"
#include "DisplayTypes.h"
#include "EditorTestSupport.h"
#include "FieldGrid.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "StoreRows.h"
#include "VexFlexGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// The justification letter decides the padding once outer blanks are dropped: "12  " at length 4
// becomes "1200" under Z, "0012" under Y, "  12" under R and plain "12" under L. An all-blank
// value stays empty instead of turning into zeros, and a value longer than its field is shown
// whole. Under D, eight digits become a slashed date without a calendar check, so "99999999"
// passes, while "0" and "2004" show as nothing. A lower-case "y" does not pad.
TEST(ShownValueTest, DatesCodesNumbersAndTextsAreShownWithoutCutting)
{
    const struct {
        const char* cut;
        const char* justification;
        int32_t length;
        const char* shown;
    } cases[] = {
        {"01052004", "D", 8, "01/05/2004"}, {"99999999", "D", 8, "99/99/9999"}, {"        ", "D", 8, ""},
        {"0", "D", 8, ""},                  {"2004", "D", 8, ""},               {"01/05/2004", "D", 10, "01/05/2004"},
        {"12  ", "Z", 4, "1200"},           {"12  ", "Y", 4, "0012"},           {"12  ", "R", 4, "  12"},
        {"12  ", "L", 4, "12"},             {"12345", "Z", 4, "12345"},         {"12345", "Y", 4, "12345"},
        {"    ", "Y", 4, ""},               {" AB ", "L", 4, "AB"},             {"7", "y", 3, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownFieldValue(c.cut, c.justification, c.length), c.shown)
            << '"' << c.cut << "\" " << c.justification << ' ' << c.length;
}

class RecordDisplayTest : public ::testing::Test {
protected:
    // The display is built from references to the session, grid and view, so those members must
    // stay declared above it; members are constructed in declaration order, whatever this list
    // says.
    RecordDisplayTest()
        : display(f.session().stores(), f.session().inProcess(), f.editor(), f.layout(), grid, view),
          types(f.session().gEditDB, f.layout())
    {
        grid.resize(600, 300);
        grid.show();
        seams.join(display);
        records = test::placeDemoBundle(f.session());
        f.session().gCurrentRecord = records.front();
        // Connects the grid's click to the display, so a simulated mouse click runs the same
        // handler that selects a field.
        QObject::connect(&grid, &grid::VexFlexGrid::Click, [this] { display.grdFieldValue_Click(); });
    }

    int16_t field(const char* name) { return f.layout().IndexByFieldName(name); }

    test::EditorFixture f;
    grid::VexFlexGrid grid;
    test::RecordingView view;
    test::QuietSeams seams;
    RecordDisplay display;
    DisplayTypes types;
    std::vector<std::string> records;
};

// The second record is used, so the expected id is 1002 and not the 1001 of the first one.
TEST_F(RecordDisplayTest, ShowingARecordFillsEveryRowAndTheAbsRefId)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[1], true);
    EXPECT_EQ(view.recordNumber, "1002");
    EXPECT_EQ(f.editor().gCurrentAbsRefID, 1002);
    EXPECT_TRUE(grid.Visible());
    // Every name shows whole and the value column reaches the grid's right
    // edge, beside the scroll bar the rows call for once it is laid out.
    QApplication::processEvents();
    // Column widths are kept in twips while font metrics and the viewport are in pixels, hence the
    // division before the two are compared.
    const int namePixels = grid.ColWidth(kColName) / grid::FlexGrid::kTwipsPerPixel;
    EXPECT_GE(grid.ColWidth(kColName), 1800);
    const QFontMetrics metrics(grid.innerGrid()->font());
    for (int32_t r = 1; r < grid.Rows(); ++r)
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(grid.TextMatrix(r, kColName))) + 6, namePixels)
            << grid.TextMatrix(r, kColName);
    EXPECT_EQ(namePixels + grid.ColWidth(kColValue) / grid::FlexGrid::kTwipsPerPixel,
              grid.innerGrid()->viewport()->width());
    EXPECT_GE(view.errorPaneCleared, 1);
    // Checks the link in both directions. Each field's value must be loaded whether or not it has
    // a row; fields with a row must show it there, and that row must lead back to the same index.
    // The final count, less the header row, proves that no grid row is left without a field.
    int32_t rows = 0;
    for (int32_t i = 1; i <= f.editor().gFieldsCount; ++i) {
        const std::string shown = ShownValue(f.layout(), records[1], i);
        EXPECT_EQ(f.layout().fieldvalue(static_cast<int16_t>(i)), shown) << f.layout().FieldName(static_cast<int16_t>(i));
        if (const int16_t row = f.layout().FieldRow(static_cast<int16_t>(i)); row > 0) {
            ++rows;
            EXPECT_EQ(grid.TextMatrix(row, kColValue), shown);
            EXPECT_EQ(layoutIndexOfRow(grid, row), i);
        }
    }
    EXPECT_EQ(rows, grid.Rows() - 1);
}

// With false as the second argument the record's values reach the layout, but the grid cell and
// the record number stay those of the record shown before.
TEST_F(RecordDisplayTest, LoadingWithoutShowChangesNothingOnScreen)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[0], true);
    const std::string cell = grid.TextMatrix(1, kColValue);
    view.recordNumber = "kept";
    display.PopulateRecord(records[2], false);
    EXPECT_EQ(grid.TextMatrix(1, kColValue), cell);
    EXPECT_EQ(view.recordNumber, "kept");
    EXPECT_EQ(f.layout().fieldvalue(field("LastName")), ShownValue(f.layout(), records[2], field("LastName")));
}

TEST_F(RecordDisplayTest, AfterAHeaderSortEveryFieldFindsItsRowByTheLayoutIndexColumn)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[0], true);
    // Two rows claiming the same item number: only the index column tells
    // them apart.
    grid.setTextMatrix(2, kColItemNo, grid.TextMatrix(1, kColItemNo));
    // Selects a field before sorting, so the loop can check that the selection follows LastName to
    // its new row instead of staying on the old row number.
    f.editor().gCurrentField = field("LastName");
    display.QuarnTxtItem();
    // The point (2, 2) falls in the header row. The second click sorts rows that have already been
    // moved once, so the field-to-row links must be rebuilt after each sort.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(grid.innerGrid()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        for (int32_t r = 1; r < grid.Rows(); ++r)
            ASSERT_EQ(f.layout().FieldRow(static_cast<int16_t>(layoutIndexOfRow(grid, r))), r) << "row " << r;
        EXPECT_EQ(grid.Row(), f.layout().FieldRow(field("LastName")));
        EXPECT_EQ(grid.TextMatrix(grid.Row(), kColName), "LastName");
    }
}

TEST_F(RecordDisplayTest, ClickOnARowSelectsItsFieldAndCaptionsThePanel)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[0], true);
    const int16_t lastName = field("LastName");
    const int32_t row = f.layout().FieldRow(lastName);
    // Makes the wanted row the first one below the header, so its position on screen is known. The
    // click then lands one and a half row heights down: with 20-pixel rows, y is 30, the middle of
    // that row.
    grid.setTopRow(row);
    const int rowPixels = grid.RowHeight(0) / grid::FlexGrid::kTwipsPerPixel;
    QTest::mouseClick(grid.innerGrid()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.ColWidth(0) / grid::FlexGrid::kTwipsPerPixel + 5, rowPixels + rowPixels / 2));
    EXPECT_EQ(grid.Row(), row);
    EXPECT_EQ(f.editor().gCurrentField, lastName);
    EXPECT_EQ(f.editor().gCurrentFieldName, "LastName");
    EXPECT_EQ(f.editor().gCurrentItemNo, 2230);
    EXPECT_EQ(f.editor().gCurrentValue, f.layout().fieldvalue(lastName));
    EXPECT_EQ(view.caption, f.layout().FieldDescription(lastName));
    EXPECT_EQ(grid.Col(), kColValue);
    EXPECT_EQ(grid.FocusRect(), 0);
    EXPECT_EQ(view.focus, "txtValidationVal");
}

TEST_F(RecordDisplayTest, CaptionsOfProtectedAndHiddenFieldsAndScrollingToAField)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[0], true);
    NAACCRLayout& layout = f.layout();
    const int16_t sex = field("Sex");
    layout.setFieldProtected(sex, true);
    f.editor().gCurrentField = sex;
    display.QuarnTxtItem();
    EXPECT_EQ(view.caption, layout.FieldDescription(sex) + "    (Protected)");
    EXPECT_FALSE(view.valueAreaEnabled);

    // A row far below the visible part is scrolled into view.
    const int16_t last = static_cast<int16_t>(layoutIndexOfRow(grid, grid.Rows() - 1));
    // Setting the current field does not move the grid by itself; QuarnTxtItem acts on it,
    // selecting and scrolling. The last row must end up wholly inside the grid's height.
    f.editor().gCurrentField = last;
    display.QuarnTxtItem();
    const int32_t row = grid.Rows() - 1;
    EXPECT_GT(grid.RowPos(row), 0);
    EXPECT_LE(grid.RowPos(row) + grid.RowHeight(row), grid.HeightTwips());
    // And one above it scrolls back up, never above the first data row.
    f.editor().gCurrentField = layoutIndexOfRow(grid, 1);
    display.QuarnTxtItem();
    EXPECT_EQ(grid.TopRow(), 1);

    // A row of -1 marks a field the grid does not show. The caption then gains "Not Visible",
    // joined with "Protected" while both hold, and clearing the protection leaves the first note
    // alone.
    layout.setFieldRow(sex, -1);
    f.editor().gCurrentField = sex;
    display.QuarnTxtItem();
    EXPECT_EQ(view.caption, layout.FieldDescription(sex) + "    (Protected, Not Visible)");
    layout.setFieldProtected(sex, false);
    display.QuarnTxtItem();
    EXPECT_EQ(view.caption, layout.FieldDescription(sex) + "    (Not Visible)");
    // No visible cell stays highlighted: the selection goes to the hidden column.
    display.ScrollToField();
    EXPECT_EQ(grid.Col(), kColItemNo);
    EXPECT_EQ(grid.ColSel(), kColItemNo);
}

TEST_F(RecordDisplayTest, AnInvolvedFieldIsSelectedUnlessItIsTheSelectedOne)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[0], true);
    // The argument is an item number, not a list position: 2230 is LastName's.
    display.lstFields_Click(2230);
    EXPECT_EQ(f.editor().gCurrentField, field("LastName"));
    EXPECT_EQ(view.caption, "Name--Last");
    // Marker values: a repeated click on the selected field, or a click passing -1, must not write
    // the caption again, yet the focus must have returned to the value box by the end.
    view.caption = "unchanged";
    view.focus.clear();
    display.lstFields_Click(2230);
    display.lstFields_Click(-1);
    EXPECT_EQ(view.caption, "unchanged");
    EXPECT_EQ(view.focus, "txtValidationVal");
}

TEST_F(RecordDisplayTest, ClearingEmptiesTheWindowButKeepsTheRecord)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    display.PopulateRecord(records[0], true);
    display.ClearMainForm();
    // The one row left is the header.
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(view.recordNumber, "");
    EXPECT_FALSE(view.mainPanelShown);
    EXPECT_EQ(f.session().gCurrentRecord, records[0]);
}

TEST_F(RecordDisplayTest, AWholeRecordIsStoredUnderItsIdAndAnUnknownIdIsFatal)
{
    std::string changed = records[0];
    // Picks a letter that differs from the one already there, so the stored text cannot match by
    // having been left as it was.
    changed[100] = changed[100] == 'Q' ? 'R' : 'Q';
    display.updateWholeRecord(changed);
    EXPECT_EQ(quarnel::test::abstractText(*f.session().gInProcessDB, 1001), changed);

    ScriptedMessageBox boxes;
    std::string unknown = changed;
    // The id is read from the record text itself, at offset 5954 and ten characters wide. "99999"
    // is padded with five blanks to keep the record's length, and no stored abstract has that id,
    // so the update reports once and throws.
    unknown.replace(5954, 10, "99999     ");
    EXPECT_THROW(display.updateWholeRecord(unknown), FatalReport);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Error in Updating abstracts in InProcessDb."), std::string::npos);
}

TEST_F(RecordDisplayTest, ARecordWithoutANumberForItsIdIsFatal)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    ScriptedMessageBox boxes;
    std::string bad = records[0];
    // Letters in the id's ten characters leave no number to read, so loading stops with one
    // message box and a FatalReport.
    bad.replace(5954, 10, "ABC       ");
    EXPECT_THROW(display.PopulateRecord(bad, true), FatalReport);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title.value_or(""), "Error Message from ModuleSystemModule");
}

} // namespace
} // namespace quarnel::editor
