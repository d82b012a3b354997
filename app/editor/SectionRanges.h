#pragma once

#include <array>
#include <cstdint>

namespace quarnel::editor {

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

} // namespace quarnel::editor
