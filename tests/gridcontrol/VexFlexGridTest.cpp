/*
 * Drives a shown grid with real mouse clicks and direct calls, and checks the sort functions
 * beneath it on their own. The fixture fills six data rows in a known order and gives the grid two
 * sort pictures. The corner tests follow a click from the sort through the picture and the current
 * cell to the Click signal, while others cover selection, scrolling, resizing and errors. The last
 * two tests call compareGeneric and sortOrder without any widget.
 */
#include "ComError.h"
#include "GridSort.h"
#include "MessageBox.h"
#include "TempDir.h"
#include "VexFlexGrid.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace quarnel::grid {
namespace {

void ensureApplication()
{
    // QApplication keeps using argc and argv as long as it lives, so they must be static. The
    // object is made once and left in place for the tests that follow.
    static int argc = 1;
    static char name[] = "vexflexgrid-test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// A shown grid of four columns: field names in column 0, the display order
// in column 3, the rows in display order.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(600, 400);
        grid.setCols(4);
        grid.setRows(static_cast<int32_t>(names.size()) + 1);
        grid.setTextMatrix(0, 0, " Field Title");
        for (size_t i = 0; i < names.size(); ++i) {
            const int32_t r = static_cast<int32_t>(i) + 1;
            grid.setTextMatrix(r, 0, names[i]);
            grid.setTextMatrix(r, 1, "value " + names[i]);
            // The row's number is the key that brings back the display order after a sort; column
            // 2 stays empty.
            grid.setTextMatrix(r, 3, std::to_string(r));
        }
        grid.show();
        up = picture("up.png", Qt::red);
        dn = picture("dn.png", Qt::blue);
        grid.setSortAscBMP(up);
        grid.setSortDscBMP(dn);
    }

    std::string picture(const char* name, Qt::GlobalColor colour)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        // The extension in the name decides the format in which QImage saves.
        const std::string path = (dir.path() / name).string();
        image.save(QString::fromStdString(path));
        return path;
    }

    std::vector<std::string> column0() const
    {
        std::vector<std::string> out;
        for (int32_t r = 1; r < grid.Rows(); ++r)
            out.push_back(grid.TextMatrix(r, 0));
        return out;
    }

    // CellPicture speaks of the current cell, so the corner is made current for a moment. The old
    // cell is put back because the callers check Row and Col afterwards.
    bool cornerHasPicture() const
    {
        FlexGrid& inner = *grid.innerGrid();
        const int32_t row = inner.Row(), col = inner.Col();
        inner.setRow(0);
        inner.setCol(0);
        const bool has = !inner.CellPicture().isNull();
        inner.setRow(row);
        inner.setCol(col);
        return has;
    }

    // The inner grid gets its mouse events through its viewport, so the click is sent there and
    // the point counts from the viewport's top left.
    void clickCell(QPoint at) { QTest::mouseClick(grid.innerGrid()->viewport(), Qt::LeftButton, {}, at); }
    void clickCorner() { clickCell(QPoint(3, 3)); }

    // Members are built in the order they are declared. This one must stay above grid, since a
    // QWidget cannot be created before the QApplication.
    struct Application {
        Application() { ensureApplication(); }
    } application;
    std::vector<std::string> names{"SEX", "AGE", "10", "9", "BIRTHDATE", "AGE"};
    quarnel::test::TempDir dir;
    std::string up, dn;
    VexFlexGrid grid;
};

TEST_F(GridTest, CornerClicksCycleAscendingDescendingAndDisplayOrder)
{
    QSignalSpy clicks(&grid, &VexFlexGrid::Click);
    // Taken before the first click, as the order that state 3 has to restore.
    const std::vector<std::string> display = column0();
    struct Step {
        int32_t state;
        std::vector<std::string> order;
        bool picture;
    };
    const std::vector<Step> steps{
        {1, {"9", "10", "AGE", "AGE", "BIRTHDATE", "SEX"}, true},
        {2, {"SEX", "BIRTHDATE", "AGE", "AGE", "10", "9"}, true},
        {3, display, false},
        {1, {"9", "10", "AGE", "AGE", "BIRTHDATE", "SEX"}, true},
    };
    for (const Step& step : steps) {
        clickCorner();
        EXPECT_EQ(grid.SortState(), step.state);
        EXPECT_EQ(column0(), step.order) << "state " << step.state;
        EXPECT_EQ(cornerHasPicture(), step.picture) << "state " << step.state;
        EXPECT_EQ(grid.Row(), 1);
        EXPECT_EQ(grid.Col(), 1);
    }
    EXPECT_EQ(clicks.count(), 4);
    // Whole rows move: each value stays beside its name.
    for (int32_t r = 1; r < grid.Rows(); ++r)
        EXPECT_EQ(grid.TextMatrix(r, 1), "value " + grid.TextMatrix(r, 0));
}

TEST_F(GridTest, ClickOnADataCellSelectsItAndRaisesClickWithoutSorting)
{
    QSignalSpy clicks(&grid, &VexFlexGrid::Click);
    const int rowPixels = FlexGrid::kDefaultRowHeight / FlexGrid::kTwipsPerPixel;
    const int col0Pixels = FlexGrid::kDefaultColWidth / FlexGrid::kTwipsPerPixel;
    // Cell sizes are held in twips and divided into pixels. The point lies 5 pixels inside row 3,
    // column 1, as long as rows and columns keep their default size.
    clickCell(QPoint(col0Pixels + 5, rowPixels * 3 + 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(grid.SortState(), 0);
    EXPECT_EQ(grid.MouseRow(), 3);
    EXPECT_EQ(grid.MouseCol(), 1);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(column0(), names);
}

TEST_F(GridTest, ClickOnAFixedCellSelectsItsRowOrColumnAndTheCornerSelectsNothing)
{
    const int rowPixels = FlexGrid::kDefaultRowHeight / FlexGrid::kTwipsPerPixel;
    const int col0Pixels = FlexGrid::kDefaultColWidth / FlexGrid::kTwipsPerPixel;
    clickCell(QPoint(5, rowPixels * 4 + 5));   // the name of row 4
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.Col(), 1);
    // The selection runs from column 1 to 3, all the data columns of the row.
    EXPECT_EQ(grid.ColSel(), 3);
    clickCell(QPoint(col0Pixels + 5, 5));   // the header of column 1
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.RowSel(), grid.Rows() - 1);
    // Moves the current cell away from row 1, so that finding it there after the click is the work
    // of the sort.
    grid.setRow(2);
    grid.setSortAscBMP("");
    clickCorner();
    EXPECT_EQ(column0()[0], "9");   // sorted, and the current cell is row 1, column 1 again
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.RowSel(), 1);
}

TEST_F(GridTest, APictureThatCannotBeLoadedIsReportedAndTheClickStillReachesTheHost)
{
    ScriptedMessageBox boxes;
    grid.setSortAscBMP((dir.path() / "missing.bmp").string());
    QSignalSpy clicks(&grid, &VexFlexGrid::Click);
    clickCorner();
    // This has to be an ASSERT, because the next line reads the first box.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("missing.bmp"), std::string::npos);
    EXPECT_EQ(clicks.count(), 1);
    // The sort itself went through; the host finds the first data cell current.
    EXPECT_EQ(column0()[0], "9");
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
}

TEST_F(GridTest, ForwardedMembersAndTheOnesThatDoNothing)
{
    // Width and height of a row are one value here: what either setter stores, the other getter
    // returns.
    grid.setRowWidth(2, 450);
    EXPECT_EQ(grid.RowHeight(2), 450);
    grid.setRowHeight(2, 300);
    EXPECT_EQ(grid.RowWidth(2), 300);

    const int32_t pos = grid.RowPos(2);
    const bool visible = grid.RowIsVisible(2);
    // Both setters get a value that differs from the present one, so any effect would show.
    grid.setRowPos(2, 9999);
    grid.setRowIsVisible(2, !visible);
    EXPECT_EQ(grid.RowPos(2), pos);
    EXPECT_EQ(grid.RowIsVisible(2), visible);

    const std::vector<std::string> before = column0();
    grid.LoadAbstractHeaders();
    grid.LoadPatientHeaders();
    grid.LoadTumorHeaders();
    grid.LoadAbstractGrid();
    grid.LoadPatientGrid();
    grid.LoadTumorGrid();
    EXPECT_EQ(column0(), before);

    // Only the grid inside is hidden; the control around it is not, as isHidden shows.
    grid.setGridVisible(false);
    EXPECT_FALSE(grid.Visible());
    EXPECT_FALSE(grid.isHidden());
    grid.setGridVisible(true);
    EXPECT_TRUE(grid.Visible());

    try {
        // Rows run from 0 to Rows() - 1, so Rows() is the first one out of range. The try block is
        // there to check the error number, which EXPECT_THROW cannot do.
        grid.TextMatrix(grid.Rows(), 0);
        FAIL() << "a row past the end must fail";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 30009);
    }
    EXPECT_THROW(grid.setCol(4), ComError);
}

TEST_F(GridTest, AGridCutToItsHeaderAndFilledAgainScrollsFromItsFirstDataRow)
{
    // Scrolls down first, so that cutting the rows to 1 leaves the old top row out of range. Once
    // filled again, the grid must start at row 1, directly below the header.
    grid.setTopRow(3);
    grid.setRows(1);
    grid.setRows(40);
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.RowPos(1), grid.RowHeight(0));
    EXPECT_TRUE(grid.RowIsVisible(1));
    grid.setTopRow(0);   // a fixed row cannot be the top row
    EXPECT_EQ(grid.TopRow(), 1);
}

TEST_F(GridTest, ResizeHidesTheTwoOrderColumnsAndMakesCell00Current)
{
    // The widths and the current cell are set to something else first, so that the values checked
    // below can only come from the resize.
    grid.setColWidth(2, 1000);
    grid.setColWidth(3, 1000);
    grid.setRow(3);
    grid.setCol(1);
    grid.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(grid.ColWidth(2), 0);
    EXPECT_EQ(grid.ColWidth(3), 0);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(grid.ColAlignment(c), 1);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.Col(), 0);
}

TEST(GridSortTest, GenericComparisonTellsNumbersFromTexts)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"9", "10", -1},      {" 10 ", "9", 1},    {"-3", "2", -1},  {"2.5", "2.50", 0},
        {"10", "AGE", -1},    {"AGE", "10", 1},    {"AGE", "BAG", -1}, {"age", "AGE", 1},
        {"", "1", 1},         {"1A", "1", 1},      {"", "", 0},
    };
    for (const Case& c : cases) {
        const int got = compareGeneric(c.a, c.b);
        // Reduces the result to its sign, since its size is not part of the contract.
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

TEST(GridSortTest, EqualKeysKeepTheirOrderInBothDirections)
{
    // The results are row indexes. Descending gives 0, 2, 1, 3 and not the mirrored 2, 0, 3, 1,
    // because equal keys keep their order. An unknown sort code leaves the rows as they are.
    const std::vector<std::vector<std::string>> keys{{"B"}, {"A"}, {"B"}, {"A"}};
    EXPECT_EQ(sortOrder(keys, flexSortGenericAscending), (std::vector<int32_t>{1, 3, 0, 2}));
    EXPECT_EQ(sortOrder(keys, flexSortGenericDescending), (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(sortOrder(keys, 99), (std::vector<int32_t>{0, 1, 2, 3}));
}

} // namespace
} // namespace quarnel::grid
