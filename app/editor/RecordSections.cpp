#include "RecordSections.h"

#include "ComError.h"
#include "EditorSession.h"
#include "FieldGrid.h"
#include "MessageBox.h"
#include "RecordDisplay.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"

namespace quarnel::editor {

RecordSections::RecordSections(EditorSession& session, grid::VexFlexGrid& grid, RecordDisplay& display)
    : e_(session), grid_(grid), display_(display)
{
}

void RecordSections::FillSectionCombo(ItemList& cmbSection)
{
    cmbSection.Clear();
    for (size_t i = 0; i < SectionRanges.size(); ++i)
        cmbSection.AddItem(SectionRanges[i].name, static_cast<int32_t>(i));
}

void RecordSections::cmbSection_Click(int32_t selected)
{
    bool found = true;
    if (grid_.Visible()) {
        found = false;
        e_.gGridRowCount = grid_.Rows() - 1;
        if (selected >= 0 && selected < static_cast<int32_t>(SectionRanges.size())) {
            const SectionRange& s = SectionRanges[static_cast<size_t>(selected)];
            // The rows are read, not walked: a section the display type
            // lacks leaves the selected field's row current.
            for (int32_t r = 1; r <= e_.gGridRowCount && !found; ++r) {
                const double item = vb::Val(grid_.TextMatrix(r, kColItemNo));
                if (item < s.firstItem || item > s.lastItem)
                    continue;
                grid_.setCol(kColValue);
                grid_.setRow(r);
                try {
                    grid_.setTopRow(r);
                } catch (const ComError&) {
                    // A failure to scroll only leaves the grid where it is.
                }
                // The section's first field becomes the selected field, value
                // panel and all, as a click on its row makes it.
                display_.selectField(layoutIndexOfRow(grid_, r));
                found = true;
            }
            // Not found, the grid keeps the selection it had: the selected
            // field's value cell, or none for a field it does not show.
        }
    }
    if (!found) {
        showMessageBox("Selected section not found in current display type!", "Section not found", MsgButtons::OK,
                       MsgIcon::Exclamation);
        // The selected field stays: so does the name of its section.
        display_.showSelectedSection();
    }
}

} // namespace quarnel::editor
