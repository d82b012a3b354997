#pragma once

#include "EditorSession.h"

#include <cstdint>
#include <string>

namespace quarnel {
class NAACCRLayout;
}
namespace quarnel::grid {
class VexFlexGrid;
}

namespace quarnel::editor {

class RecordDisplay;
class ValueEntryServices;

// What the keyboard commands change besides the field grid: the pick list
// ValidationList (Alt with Up or Down moves its selection).
class KeyboardView {
public:
    virtual ~KeyboardView() = default;
    virtual int32_t pickEntryCount() const = 0;
    virtual int32_t pickSelected() const = 0;
    virtual void selectPick(int32_t position) = 0;
};

// The editing window's keys, seen before the control that has the focus:
// F5 stages the record when a staging output field is selected, Up and Down
// move the field grid's selected row from wherever the user types (except in
// the four controls that keep the arrows for themselves).
class KeyboardCommands {
public:
    static constexpr int32_t kKeyF5 = 116, kKeyUp = 38, kKeyDown = 40;
    static constexpr int32_t kShift = 1, kCtrl = 2, kAlt = 4;

    // `currentRecord` is the session's record on screen (gCurrentRecord), the
    // one thing of the session the keys use.
    KeyboardCommands(std::string& currentRecord, EditorSession& session, NAACCRLayout& layout,
                     grid::VexFlexGrid& grid, RecordDisplay& display, KeyboardView& view);

    void setServices(ValueEntryServices* s) { services_ = s; }

    // True when the arrow moved the grid row (the caller may then keep the
    // key from the grid itself, which would move it again).
    bool Form_KeyDown(int32_t keyCode, int32_t shift, const std::string& activeControl);

    static bool keepsArrows(const std::string& controlName);

private:
    void stage();
    void selectRow(int32_t row);

    std::string& currentRecord_;
    EditorSession& e_;
    NAACCRLayout& layout_;
    grid::VexFlexGrid& grid_;
    RecordDisplay& display_;
    KeyboardView& view_;
    ValueEntryServices* services_ = nullptr;
};

} // namespace quarnel::editor
