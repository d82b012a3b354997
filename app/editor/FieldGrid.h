#pragma once

#include <cstdint>

namespace quarnel::grid {
class VexFlexGrid;
}

namespace quarnel::editor {

// The columns of the field grid grdFieldValue. Row 0 is the header; a field
// row holds the field's name, its shown value, its item number and its
// layout index (the last two one twip wide, so never seen).
inline constexpr int32_t kColName = 0;
inline constexpr int32_t kColValue = 1;
inline constexpr int32_t kColItemNo = 2;
inline constexpr int32_t kColIndex = 3;

// Four columns 1498, 5000, 1 and 1 twips wide, and the two header texts.
// The rows are left to the caller.
void InitAbstractGrid(grid::VexFlexGrid& grid);

// Sizes the two shown columns to the grid: the name column at least 1800
// twips and wide enough for the longest name it holds, the value column the
// rest of the grid's width, so no name is cut and no empty band is left.
void FitFieldColumns(grid::VexFlexGrid& grid);

// The layout index a field row holds in its index column (0 when the cell
// is not a number).
int32_t layoutIndexOfRow(const grid::VexFlexGrid& grid, int32_t row);

} // namespace quarnel::editor
