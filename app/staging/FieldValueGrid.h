#pragma once

#include <cstdint>
#include <string>

namespace quarnel::staging {

// The editor's field grid (frmMain.grdFieldValue) as the staging write-back
// uses it. The editor implements it over its grid control; tests record it.
class FieldValueGrid {
public:
    virtual ~FieldValueGrid() = default;
    // Makes column 1 (the value column) of `row` the grid's current cell and
    // sets that cell's text. The cell stays current afterwards.
    virtual void SetValueCell(int16_t row, const std::string& text) = 0;
};

} // namespace quarnel::staging
