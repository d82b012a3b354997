/*
 * Prepares the abstract's field grid, fits its two visible columns to the text and the window, and
 * reads a row's layout index back from its hidden cell. InitAbstractGrid gives starting widths,
 * which FitFieldColumns replaces by measuring in pixels and writing back in twips. Cells are
 * addressed through the kCol constants, so the three functions agree on the column order.
 */
#include "FieldGrid.h"

#include "FlexGrid.h"
#include "VexFlexGrid.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>
#include <charconv>

namespace quarnel::editor {

void InitAbstractGrid(grid::VexFlexGrid& grid)
{
    grid.setRow(0);
    grid.setCols(4);
    const int32_t widths[4] = {1498, 5000, 1, 1};
    for (int32_t c = 0; c < 4; ++c)
        grid.setColWidth(c, widths[c]);
    grid.setRow(0);
    grid.setCol(kColName);
    grid.setText(" Field Title");
    grid.setCol(kColValue);
    grid.setText(" Field Value");
}

void FitFieldColumns(grid::VexFlexGrid& grid)
{
    if (grid.Cols() < 2)
        return;
    grid::FlexGrid& inner = *grid.innerGrid();
    constexpr int32_t kTwipsPerPixel = grid::FlexGrid::kTwipsPerPixel;
    constexpr int kLeastNamePixels = 1800 / kTwipsPerPixel;
    constexpr int kLeastValuePixels = 1000 / kTwipsPerPixel;
    // Cells are drawn 3 pixels in from each side.
    constexpr int kCellPadding = 8;
    const QFontMetrics metrics(inner.font());
    int names = 0;
    // Row 0 is measured too, so the header title counts towards the name column's width.
    for (int32_t r = 0; r < grid.Rows(); ++r) {
        const std::string name = grid.TextMatrix(r, kColName);
        names = std::max(names, metrics.horizontalAdvance(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
    }
    const int namePixels = std::max(kLeastNamePixels, names + kCellPadding);
    int hiddenPixels = 0;
    for (int32_t c = 2; c < grid.Cols(); ++c)
        hiddenPixels += grid.ColWidth(c) / kTwipsPerPixel;
    // The width the rows will have: a vertical scroll bar the rows call for
    // takes its share even before it is first shown.
    int width = inner.viewport()->width();
    if (!inner.verticalScrollBar()->isVisible() && inner.verticalScrollBar()->maximum() > inner.verticalScrollBar()->minimum())
        width -= inner.verticalScrollBar()->sizeHint().width();
    // With 600 pixels of width, 150 for names and none hidden, the value column gets 450. In a
    // narrow window the minimum wins and the columns together exceed the viewport.
    const int valuePixels = std::max(kLeastValuePixels, width - namePixels - hiddenPixels);
    grid.setColWidth(kColName, namePixels * kTwipsPerPixel);
    grid.setColWidth(kColValue, valuePixels * kTwipsPerPixel);
}

int32_t layoutIndexOfRow(const grid::VexFlexGrid& grid, int32_t row)
{
    const std::string text = grid.TextMatrix(row, kColIndex);
    int32_t value = 0;
    // The whole text must parse: "12" gives 12, while "12a", an empty cell or a number too large
    // for 32 bits gives 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace quarnel::editor
