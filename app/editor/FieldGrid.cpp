#include "FieldGrid.h"

#include "VexFlexGrid.h"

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

int32_t layoutIndexOfRow(const grid::VexFlexGrid& grid, int32_t row)
{
    const std::string text = grid.TextMatrix(row, kColIndex);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace quarnel::editor
