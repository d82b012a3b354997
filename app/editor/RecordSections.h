#pragma once

#include "ItemList.h"
#include "SectionRanges.h"

#include <cstdint>

namespace quarnel::grid {
class VexFlexGrid;
}

namespace quarnel::editor {

struct EditorSession;
class RecordDisplay;

// The section box cmbSection: choosing a section makes the first grid row
// of that section (in the grid's row order) the first visible data row and
// the current field, without selecting the field for the value panel.
class RecordSections {
public:
    RecordSections(EditorSession& session, grid::VexFlexGrid& grid, RecordDisplay& display);

    void FillSectionCombo(ItemList& cmbSection);
    // `selected`: the position chosen in the box, -1 for none.
    void cmbSection_Click(int32_t selected);

private:
    EditorSession& e_;
    grid::VexFlexGrid& grid_;
    RecordDisplay& display_;
};

} // namespace quarnel::editor
