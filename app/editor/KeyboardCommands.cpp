#include "KeyboardCommands.h"

#include "FieldGrid.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "ValueEntry.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"

#include <algorithm>

namespace quarnel::editor {

KeyboardCommands::KeyboardCommands(std::string& currentRecord, EditorSession& session, NAACCRLayout& layout,
                                   grid::VexFlexGrid& grid, RecordDisplay& display, KeyboardView& view)
    : currentRecord_(currentRecord), e_(session), layout_(layout), grid_(grid), display_(display), view_(view)
{
}

bool KeyboardCommands::keepsArrows(const std::string& controlName)
{
    return controlName == "txtAllText" || controlName == "lstFields" || controlName == "cmbErrors" ||
           controlName == "txtDescript";
}

void KeyboardCommands::stage()
{
    if (!services_->stageForDisplay())
        return;
    // The derived fields are stored at once, so that the edits that follow
    // run on the record as it is kept.
    display_.updateWholeRecord(currentRecord_);
}

void KeyboardCommands::selectRow(int32_t row)
{
    grid_.setRow(row);
    display_.selectRow(row);
}

bool KeyboardCommands::Form_KeyDown(int32_t keyCode, int32_t shift, const std::string& activeControl)
{
    if (activeControl.empty())
        return false;
    if (keyCode == kKeyF5) {
        if (services_ && services_->isStagingOutput(e_.gCurrentItemNo))
            stage();
        return false;
    }
    if ((keyCode != kKeyDown && keyCode != kKeyUp) || keepsArrows(activeControl))
        return false;
    if (shift == kAlt) {
        // The pick list of the value panel follows Alt with the arrows.
        const int32_t at = view_.pickSelected();
        if (keyCode == kKeyDown && at < view_.pickEntryCount() - 1)
            view_.selectPick(at + 1);
        else if (keyCode == kKeyUp && at > 0)
            view_.selectPick(at - 1);
        return false;
    }
    if (shift != 0)
        return false;
    // With no abstract on screen the grid is only its header: no row to move to.
    if (grid_.Rows() <= 1)
        return false;
    if (keyCode == kKeyDown) {
        if (e_.gCurrentRow >= std::min(e_.gGridRowCount, grid_.Rows() - 1))
            return false;
        selectRow(e_.gCurrentRow + 1);
        return true;
    }
    if (e_.gCurrentRow < 2 || e_.gCurrentRow >= grid_.Rows())
        return false;
    const int32_t row = e_.gCurrentRow - 1;
    grid_.setRow(row);
    if (!grid_.RowIsVisible(row))
        grid_.setTopRow(row);
    selectRow(row);
    return true;
}

} // namespace quarnel::editor
