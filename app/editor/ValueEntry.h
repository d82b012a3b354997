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
namespace quarnel::shell {
struct InProcessState;
struct SessionStores;
}

namespace quarnel::editor {

class ErrorListView;

// What the value entry reads and changes on the editing window's value panel
// (txtValidationVal, ValidationList, cmdOk).
class ValueEntryView {
public:
    virtual ~ValueEntryView() = default;
    virtual std::string valueText() const = 0;
    // Sets the value box's text without running the handlers of typing.
    virtual void setValueText(const std::string& text) = 0;
    virtual int32_t pickEntryCount() const = 0;
    virtual std::string pickEntryText(int32_t position) const = 0;
    // -1 when nothing is selected.
    virtual int32_t pickSelected() const = 0;
    virtual bool valueBoxEnabled() const = 0;
    virtual void focusValueBox() = 0;
    virtual void focusOk() = 0;
    virtual void clearPickList() = 0;
    // Lets the window system process pending events once.
    virtual void processEvents() {}
};

// What the value entry asks of the parts beside the editor: the prompting
// cache's codes and labels, staging, the edits engine and the re-run of the
// edits with its offer of the next abstract. Each has a default that does
// nothing, so the entry works before those parts are joined.
class ValueEntryServices {
public:
    virtual ~ValueEntryServices() = default;
    // The prompting cache (gPickValues / gPickLabels) at index k.
    virtual std::string pickValue(int32_t /*k*/) const { return {}; }
    virtual std::string pickLabel(int32_t /*k*/) const { return {}; }
    // True when the item feeds staging and staging calculation is configured.
    virtual bool isStagingInput(int32_t /*itemNo*/) const { return false; }
    // Stages gCurrentRecord and writes the derived fields into it and the editor.
    virtual void recalculateStaging() {}
    // True when the item is a derived staging field and staging calculation
    // is configured (F5 then stages the record).
    virtual bool isStagingOutput(int32_t /*itemNo*/) const { return false; }
    // F5: stages gCurrentRecord, shows the result and writes the derived
    // fields into the record and the editor. A year of diagnosis before 2004,
    // blank or unknown is refused with its message: false.
    virtual bool stageForDisplay() { return false; }
    // Passes the field's new columns to the edits engine's copy of the record.
    // `padded` is exactly `length` characters.
    virtual void updateEngineField(int32_t /*layoutIndex*/, int32_t /*start*/, int32_t /*length*/,
                                   const std::string& /*padded*/, bool /*isDate*/)
    {
    }
    // Re-runs the edits on gCurrentRecord, stores the error count under the
    // AbsRefID shown, refreshes the lists and counters and, when the abstract
    // passes, offers the next one.
    virtual void rerunEdits() {}
};

// The accepting of a corrected value (OK, Enter, a double click in the pick
// list, a look-up's choice): the typed value normalised and checked for the
// selected field, written into the record, the layout, the in-process store,
// the engine and the grid, staging recomputed for its inputs, the edits
// re-run, whose messages replace those of the error list. Cancel and Erase
// empty the value box.
class ValueEntry {
public:
    ValueEntry(shell::SessionStores& stores, shell::InProcessState& inProcess, EditorSession& session,
               NAACCRLayout& layout, grid::VexFlexGrid& grid, ValueEntryView& view, ErrorListView& errors);

    void setServices(ValueEntryServices* s) { services_ = s ? s : &none_; }

    // gEnteredValue: the value being accepted.
    const std::string& enteredValue() const { return entered_; }
    void setEnteredValue(const std::string& v) { entered_ = v; }

    void cmdOK_Click();
    void cmdFldCancel_Click();
    void cmdFldErase_Click();

    // The fixed messages.
    static constexpr const char* kNotValidDate = "Typed value is not a valid date";

private:
    void accept();
    // Steps of the checks; false ends the procedure (the user was told).
    bool checkTablePrompted();
    bool checkDate();
    bool checkLength();
    void refuse(const std::string& message);
    void store(const std::string& newValue);

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    EditorSession& e_;
    NAACCRLayout& layout_;
    grid::VexFlexGrid& grid_;
    ValueEntryView& view_;
    ErrorListView& errors_;
    ValueEntryServices none_;
    ValueEntryServices* services_ = &none_;
    std::string entered_;
};

} // namespace quarnel::editor
