#pragma once

#include "EditSet.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::editruns {

// The decisions of the per-edit configuration grid (frmEdSetCnfg): one row
// per edit of the active edit set, six option columns kept consistent as
// cells are toggled, the column totals, and on OK the option word each row
// stands for. Nothing reaches the edit objects before OK.
class EditOptionGrid {
public:
    // Option columns, 1-based as in the grid (column 0 holds the edit name).
    enum Column : int32_t { UseSet = 1, Suppress = 2, SkipEmpty = 3, SkipFail = 4, SuppressWarn = 5, NoSkips = 6 };
    static constexpr int32_t kOptionColumns = 6;
    static constexpr const char* kYes = "Yes";

    explicit EditOptionGrid(edits::EditSet& es) : es_(es) {}

    // Builds the rows from the edit set's edits and counts the totals.
    void Fill();

    // "Edit Set: <name> (<n> Edits)", the set's options line when it has
    // any of the skip bits, and the hint; lines end in CR LF.
    std::string panelText() const;
    // Header of column 0 to 6; option headers end with CR LF and "(total)".
    std::string headerText(int32_t column) const;

    int32_t rowCount() const { return static_cast<int32_t>(rows_.size()); }
    const std::string& editName(int32_t row) const { return rows_.at(static_cast<size_t>(row - 1)).name; }
    // "Yes" or empty, row 1..rowCount, column 1..6.
    bool cell(int32_t row, int32_t column) const;
    int16_t total(int32_t column) const { return totals_.at(static_cast<size_t>(column - 1)); }

    // A double-click on an option cell of an edit row: marks the edit set
    // changed, toggles the cell and keeps the row consistent.
    void DoubleClick(int32_t row, int32_t column);

    // Writes each row's option word into its edit. A row that stands for no
    // word gets KZ_EDSETOPTION with a message naming the edit.
    void Ok();

    // The word a row's cells stand for; -1 when they stand for none.
    static int32_t wordOf(const std::array<bool, kOptionColumns>& cells);
    static std::array<bool, kOptionColumns> cellsOf(int32_t word);

private:
    struct Row {
        std::string name;
        std::array<bool, kOptionColumns> cells{};
    };
    void recount();

    edits::EditSet& es_;
    std::vector<Row> rows_;
    std::array<int16_t, kOptionColumns> totals_{};
};

} // namespace quarnel::editruns
