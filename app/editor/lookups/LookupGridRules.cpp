/*
 * Decides what a look-up grid should do next: which row to move to, what code to hand over, how
 * tall a row should be. The functions keep no state and touch no grid; the caller passes in texts,
 * row numbers or lengths and applies the answer itself.
 */
#include "LookupGridRules.h"

#include "VbHelpers.h"

namespace quarnel::editor {

std::optional<int32_t> incrementalMatch(const std::vector<GridRowText>& rows, LookupWindowKind kind,
                                        const std::string& typed)
{
    const std::string s = vb::UCase(typed);
    const auto n = static_cast<int32_t>(s.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string d = vb::UCase(vb::Trim(rows[i].label));
        std::string c = vb::UCase(vb::Trim(rows[i].code));
        // A cell "8140/3" is compared as "8140", so typing "8140/" no longer matches it by code.
        if (kind == LookupWindowKind::Histology)
            c = vb::Left(c, 4);
        // Empty typed text matches at once and gives row 1 if there are any rows.
        if (vb::Left(d, n) == s || vb::Left(c, n) == s)
            return static_cast<int32_t>(i) + 1;
    }
    return std::nullopt;
}

std::optional<int32_t> arrowMove(int32_t selectedRow, int32_t rowCount, bool down)
{
    // rowCount includes the header: with 4, row 2 moves down to 3, the last row, and row 3 stays.
    if (down ? selectedRow < rowCount - 1 : selectedRow > 1)
        return selectedRow + (down ? 1 : -1);
    return std::nullopt;
}

std::optional<std::string> chosenCode(LookupWindowKind kind, ChooseBy by, const std::string& codeCell)
{
    // Outside histology windows, the grid taking the focus hands over nothing; a click or a change
    // of cell gives the whole cell.
    if (kind != LookupWindowKind::Histology)
        return by == ChooseBy::GridFocus ? std::nullopt : std::optional<std::string>(codeCell);
    return by == ChooseBy::GridFocus ? codeCell : vb::Left(codeCell, 4);
}

int32_t updateGridViewHeight(size_t descriptionLength)
{
    // The limits are exclusive: 28 characters still give 250, and 29 give 500.
    if (descriptionLength > 84)
        return 1050;
    if (descriptionLength > 56)
        return 750;
    if (descriptionLength > 28)
        return 500;
    return 250;
}

int32_t headerSortHeight(size_t descriptionLength)
{
    return descriptionLength > 50 ? 600 : 250;
}

} // namespace quarnel::editor
