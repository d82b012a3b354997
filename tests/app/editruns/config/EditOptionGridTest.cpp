// The per-edit configuration grid: what the cells show for each option
// word, the toggle rules, the totals, the words OK writes, and the window
// keeping its toggles until OK.

#include "EditConfigStore.h"
#include "EditOptionGrid.h"
#include "EditRunsFixture.h"
#include "frmEdSetCnfg.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using Grid = EditOptionGrid;

// "1....6" style: the columns holding "Yes".
std::string yesColumns(const Grid& g, int32_t row)
{
    // Option columns count from 1, and the digits are joined in ascending order, so "34" means
    // columns 3 and 4 and not thirty-four.
    std::string s;
    for (int32_t c = 1; c <= Grid::kOptionColumns; ++c)
        if (g.cell(row, c))
            s += std::to_string(c);
    return s;
}

class EditOptionGridTest : public EditRunsTest {
protected:
    void SetUp() override
    {
        EditRunsTest::SetUp();
        // Every test starts with all edits following the set and no changed mark, whatever the
        // fixture loaded.
        for (const auto& e : *run.gEditSet->Edits())
            e->setEditOption(KZ_EDSETOPTION);
        run.gEditSet->setUnsaved(false);
    }
    // Counts from 1 like the grid's rows, so edit(i) belongs to row i. The table widget of the
    // window counts from 0.
    edits::Edit& edit(int32_t i) { return *run.gEditSet->Edits()->Item(i); }
};

TEST_F(EditOptionGridTest, CellsShowTheOptionWord)
{
    // The words add up from single options: 1 is column 3, 2 is column 4 and 128 is column 5. So
    // 130 = 128 + 2 shows columns 4 and 5. The words 8 and 0 stand alone, in columns 2 and 6.
    const struct {
        int32_t word;
        const char* yes;
    } cases[] = {{512, "1"}, {0, "6"}, {3, "34"}, {8, "2"}, {129, "35"}, {130, "45"}};
    for (size_t i = 0; i < std::size(cases); ++i)
        edit(static_cast<int32_t>(i) + 1).setEditOption(cases[i].word);
    Grid g(*run.gEditSet);
    g.Fill();
    ASSERT_EQ(g.rowCount(), run.gEditSet->NumEdits());
    EXPECT_EQ(g.editName(1), edit(1).EditName());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(yesColumns(g, static_cast<int32_t>(i) + 1), cases[i].yes) << "word " << cases[i].word;
    // Totals: every remaining row uses the set's options.
    const int16_t rest = static_cast<int16_t>(g.rowCount() - 6);
    // The extra one is the row given 512, which also shows as using the set.
    EXPECT_EQ(g.total(Grid::UseSet), rest + 1);
    // Words 3 and 129 contain the 1 for skip empty; words 129 and 130 contain the 128 counted on
    // the next line.
    EXPECT_EQ(g.total(Grid::SkipEmpty), 2);
    EXPECT_EQ(g.total(Grid::SuppressWarn), 2);
    EXPECT_EQ(g.headerText(Grid::SkipFail), "\r\nSkip\r\n Fail*\r\n(2)");
    EXPECT_FALSE(run.gEditSet->Unsaved()) << "filling is no change";
}

TEST_F(EditOptionGridTest, ToggleSequencesKeepEachRowConsistent)
{
    Grid g(*run.gEditSet);
    g.Fill();
    // The steps build on each other in one row, so each expected value is the starting point of
    // the next step and their order matters.
    const struct {
        int32_t column;
        const char* after;
    } steps[] = {
        {1, "1"},    // the only choice cannot be emptied
        {4, "4"},    // a skip replaces "use the set"
        {3, "34"},   // skips combine
        {5, "345"},  //
        {4, "35"},   //
        {6, "6"},    // no skips stands alone
        {2, "2"},    // so does suppress
        {2, "1"},    // emptied: back to the set's options
        {6, "6"},    //
        {6, "1"},    //
    };
    for (const auto& step : steps) {
        g.DoubleClick(2, step.column);
        EXPECT_EQ(yesColumns(g, 2), step.after) << "after column " << step.column;
    }
    // The row ends where it began, yet the mark stays: it records that something was toggled, not
    // that the result differs.
    EXPECT_TRUE(run.gEditSet->Unsaved());
    EXPECT_EQ(g.total(Grid::UseSet), g.rowCount());
    EXPECT_EQ(g.total(Grid::NoSkips), 0);
}

TEST_F(EditOptionGridTest, OkWritesTheWordOfEachRow)
{
    // The grid cannot show 64 in any column, so Ok falls back to the set's options for this row
    // and tells the person which edit was changed.
    edit(4).setEditOption(64);   // a word no column stands for
    Grid g(*run.gEditSet);
    g.Fill();
    g.DoubleClick(1, 3);
    // Joins the skip chosen just before: column 3 gives 1 and column 5 gives 128, together the 129
    // expected below.
    g.DoubleClick(1, 5);
    g.DoubleClick(2, 6);
    g.DoubleClick(3, 2);
    EXPECT_EQ(edit(1).EditOption(), KZ_EDSETOPTION) << "nothing reaches the edits before OK";
    g.Ok();
    EXPECT_EQ(edit(1).EditOption(), 129);
    EXPECT_EQ(edit(2).EditOption(), 0);
    EXPECT_EQ(edit(3).EditOption(), 8);
    EXPECT_EQ(edit(4).EditOption(), KZ_EDSETOPTION);
    EXPECT_EQ(edit(5).EditOption(), KZ_EDSETOPTION);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Error in " + edit(4).EditName() + ", changed to KZ_EDSETOPTION");
    EXPECT_EQ(boxes.shown()[0].title, "Error in Edit Options");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
}

TEST_F(EditOptionGridTest, PanelNamesTheSetAndItsOptions)
{
    Grid g(*run.gEditSet);
    const std::string count = std::to_string(run.gEditSet->NumEdits());
    const std::string hint = "\r\n(Double Click on an edit cell to change an option for that edit)";
    // With no option in force the panel leaves out the whole "Options:" line. With 129, that is
    // 128 + 1, it names both options, each followed by a space.
    run.gEditSet->setExeOption(0);
    EXPECT_EQ(g.panelText(), "Edit Set: Demo (" + count + " Edits)" + hint);
    run.gEditSet->setExeOption(129);
    EXPECT_EQ(g.panelText(), "Edit Set: Demo (" + count + " Edits)\r\nOptions: SKIPEMPTY SUPPRESSWARN " + hint);
}

TEST_F(EditOptionGridTest, WindowKeepsItsTogglesUntilOkAndShowsTheTotals)
{
    frmEdSetCnfg window(*run.gEditSet);
    window.show();
    auto* grid = window.findChild<QTableWidget*>("grdEdSet");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->item(0, 1)->text(), "Yes");
    // The signal is sent directly, in place of a mouse double click. The widget's row 0 is the
    // first edit, and its columns match the grid's numbers.
    emit grid->cellDoubleClicked(0, 4);
    EXPECT_EQ(grid->item(0, 4)->text(), "Yes");
    EXPECT_EQ(grid->item(0, 1)->text(), "");
    // The grid's header text separates its lines with "\r\n"; the window shows them with a plain
    // "\n".
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "\nSkip\n Fail*\n(1)");
    // The window becoming active again (after a box, or another window)
    // must not refill the grid.
    window.hide();
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(grid->item(0, 4)->text(), "Yes");
    // Ok is the moment the toggles reach the edits; the check below finds skip fail in the first
    // one.
    QTest::mouseClick(window.findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
    EXPECT_EQ(edit(1).EditOption(), kOptionSkipFail);
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(EditOptionGridTest, CancelLeavesTheEditsButKeepsTheChangedMark)
{
    frmEdSetCnfg window(*run.gEditSet);
    // The toggle marks the edit set at once, while the option itself stays in the grid. Closing
    // without Ok drops the option but does not take the mark back.
    emit window.findChild<QTableWidget*>("grdEdSet")->cellDoubleClicked(0, 2);
    QTest::mouseClick(window.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    EXPECT_EQ(edit(1).EditOption(), KZ_EDSETOPTION);
    EXPECT_TRUE(run.gEditSet->Unsaved());
}

} // namespace

} // namespace quarnel::editruns::test
