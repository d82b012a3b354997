#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::editor {

// The decisions of a look-up window's grid, without the grid: rows are the
// data rows (column 1 code, column 2 description), counted from 1 as the
// grid counts them (row 0 is the header).
struct GridRowText {
    std::string code;
    std::string label;
};

enum class LookupWindowKind { PrimarySite, Histology, Generic };

// Incremental search: the first data row whose description (upper case,
// trimmed) or code (upper case, trimmed; a histology code cut to its first
// four characters) begins with the typed text (upper case, not trimmed);
// nothing when no row matches.
std::optional<int32_t> incrementalMatch(const std::vector<GridRowText>& rows, LookupWindowKind kind,
                                        const std::string& typed);

// Arrow keys released in the search box: the row that becomes current, or
// nothing when the selection is at that end (the grid only takes the focus).
std::optional<int32_t> arrowMove(int32_t selectedRow, int32_t rowCount, bool down);

// What the value box receives from a code cell: histology windows take the
// first four characters on a click and on a change of the current cell, the
// whole cell when the grid takes the focus; other windows the whole cell.
enum class ChooseBy { Click, CurrentCellChange, GridFocus };
std::optional<std::string> chosenCode(LookupWindowKind kind, ChooseBy by, const std::string& codeCell);

// Row heights in twips: the primary-site window's re-lay by description
// length, and the generic window's after a header sort.
int32_t updateGridViewHeight(size_t descriptionLength);
int32_t headerSortHeight(size_t descriptionLength);

} // namespace quarnel::editor
