/*
 * Turns the option word of each edit into six on/off cells, lets double-clicks change them, and
 * turns the cells back into words when the user accepts. Fill comes first, because it makes the
 * rows that the other methods read. Row n stands for the nth edit of the set, and Ok relies on
 * that order when it writes back. DoubleClick keeps choices that exclude one another apart and has
 * the column totals counted again.
 */
#include "EditOptionGrid.h"

#include "EditConfigStore.h"
#include "MessageBox.h"

#include <algorithm>

namespace quarnel::editruns {

namespace {

constexpr const char* kCrLf = "\r\n";

// The three header lines of each option column.
constexpr std::array<const char*, EditOptionGrid::kOptionColumns> kHeaders{
    "Use\r\nEdit Set\r\nOptions", "\r\nSuppress\r\nEdit", "\r\nSkip\r\nEmpty*",
    "\r\nSkip\r\n Fail*",         "\r\nSuppress\r\nWarning*", "\r\nNo\r\nSkips"};

// Grid columns count from 1, the arrays from 0. Column 0 wraps to a huge index, which the checked
// at() calls answer with an exception.
size_t at(int32_t column) { return static_cast<size_t>(column - 1); }

} // namespace

std::array<bool, EditOptionGrid::kOptionColumns> EditOptionGrid::cellsOf(int32_t word)
{
    // Word 0 sets NoSkips alone. A word that is not 0 but has none of the tested bits leaves the
    // row blank, and wordOf then gives -1 for it.
    std::array<bool, kOptionColumns> c{};
    c[at(UseSet)] = (word & KZ_EDSETOPTION) != 0;
    c[at(Suppress)] = (word & kOptionSuppress) != 0;
    c[at(SkipEmpty)] = (word & kOptionSkipEmpty) != 0;
    c[at(SkipFail)] = (word & kOptionSkipFail) != 0;
    c[at(SuppressWarn)] = (word & kOptionSuppressWarn) != 0;
    c[at(NoSkips)] = word == 0;
    return c;
}

int32_t EditOptionGrid::wordOf(const std::array<bool, kOptionColumns>& c)
{
    int32_t word = -1;
    int32_t skipBits = 0;
    // A later column wins over an earlier one among 1, 2 and 6.
    if (c[at(UseSet)])
        word = KZ_EDSETOPTION;
    if (c[at(Suppress)])
        word = kOptionSuppress;
    if (c[at(SkipEmpty)])
        skipBits = kOptionSkipEmpty;
    if (c[at(SkipFail)])
        skipBits |= kOptionSkipFail;
    if (c[at(SuppressWarn)])
        skipBits |= kOptionSuppressWarn;
    if (c[at(NoSkips)])
        word = 0;
    // Skip bits count only when none of columns 1, 2 and 6 has set a word: SkipEmpty with SkipFail
    // gives both bits combined, but with NoSkips also set the word stays 0.
    if (word < 0 && skipBits != 0)
        word = skipBits;
    return word;
}

void EditOptionGrid::Fill()
{
    rows_.clear();
    if (const auto& edits = es_.Edits()) {
        rows_.reserve(static_cast<size_t>(edits->Count()));
        for (const auto& edit : *edits)
            rows_.push_back({edit->EditName(), cellsOf(edit->EditOption())});
    }
    recount();
}

std::string EditOptionGrid::panelText() const
{
    std::string text = "Edit Set: " + es_.EditSetName() + " (" + std::to_string(es_.NumEdits()) + " Edits)";
    const int32_t option = es_.ExeOption();
    if ((option & (kOptionSkipEmpty | kOptionSkipFail | kOptionSuppressWarn)) != 0) {
        text += kCrLf;
        text += "Options: ";
        if (option & kOptionSkipEmpty)
            text += "SKIPEMPTY ";
        if (option & kOptionSkipFail)
            text += "SKIPFAIL ";
        if (option & kOptionSuppressWarn)
            text += "SUPPRESSWARN ";
    }
    text += kCrLf;
    text += "(Double Click on an edit cell to change an option for that edit)";
    return text;
}

std::string EditOptionGrid::headerText(int32_t column) const
{
    // This header has four lines, like the option headers with their total, so the arrow stands
    // level with the totals.
    if (column == 0)
        return "Edit Name\r\n(Displayed in order of execution)\r\n\r\n" + std::string(62, ' ') + "Column Totals --->";
    return std::string(kHeaders.at(at(column))) + kCrLf + "(" + std::to_string(total(column)) + ")";
}

bool EditOptionGrid::cell(int32_t row, int32_t column) const
{
    return rows_.at(static_cast<size_t>(row - 1)).cells.at(at(column));
}

void EditOptionGrid::DoubleClick(int32_t row, int32_t column)
{
    if (row < 1 || row > rowCount() || column < 1 || column > kOptionColumns)
        return;
    es_.setUnsaved(true);
    auto& cells = rows_[static_cast<size_t>(row - 1)].cells;
    bool& c = cells[at(column)];
    c = !c;
    if (c) {
        switch (column) {
        case SkipEmpty:
        case SkipFail:
        case SuppressWarn:
            // The three skip options may stand together, so only the other three columns are
            // cleared.
            cells[at(UseSet)] = cells[at(Suppress)] = cells[at(NoSkips)] = false;
            break;
        case NoSkips:
            for (int32_t k = UseSet; k <= SuppressWarn; ++k)
                cells[at(k)] = false;
            break;
        default:
            cells.fill(false);
            cells[at(column)] = true;
            break;
        }
    } else if (std::none_of(cells.begin(), cells.end(), [](bool b) { return b; })) {
        // Switching off the last cell falls back to UseSet, so UseSet switched off when it stands
        // alone comes straight back on.
        cells[at(UseSet)] = true;   // back to the edit set's options
    }
    recount();
}

void EditOptionGrid::recount()
{
    // One double-click can change several cells of a row, so the totals are counted afresh from
    // all rows.
    totals_.fill(0);
    for (const Row& r : rows_)
        for (size_t k = 0; k < totals_.size(); ++k)
            totals_[k] = static_cast<int16_t>(totals_[k] + (r.cells[k] ? 1 : 0));
}

void EditOptionGrid::Ok()
{
    const auto& edits = es_.Edits();
    if (!edits)
        return;
    // Both bounds are tested, so a set whose number of edits has changed since Fill is not read
    // past its end.
    for (int32_t i = 1; i <= rowCount() && i <= edits->Count(); ++i) {
        int32_t word = wordOf(rows_[static_cast<size_t>(i - 1)].cells);
        if (word < 0) {
            word = KZ_EDSETOPTION;
            showMessageBox("Error in " + editName(i) + ", changed to KZ_EDSETOPTION", std::string("Error in Edit Options"),
                           MsgButtons::OK, MsgIcon::Information);
        }
        edits->Item(i)->setEditOption(static_cast<int16_t>(word));
    }
}

} // namespace quarnel::editruns
