#pragma once

#include "ItemList.h"

#include <array>
#include <cstdint>

namespace quarnel::grid {
class VexFlexGrid;
}

namespace quarnel::editor {

struct EditorSession;
class RecordDisplay;

struct SectionRange {
    const char* name;
    int32_t firstItem;
    int32_t lastItem;
};

// The fifteen sections of the record by item number, in the order of the
// section box (a section's position in the box is its index here).
extern const std::array<SectionRange, 15> SectionRanges;

// The position of the section an item number belongs to; -1 for the numbers
// between two sections (371 to 379, for one).
int32_t SectionOfItem(int32_t itemNo);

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
