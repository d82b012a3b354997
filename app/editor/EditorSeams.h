#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The places where the editor's other modules (edit runs, text lists,
// look-ups) join the editing window. None has a default: each module
// installs its own object on frmMain, which hands it to the parts whose
// controls run it, and the start of editing refuses to begin while one is
// missing (StartEditingWork), so a wiring left out shows at once instead of
// a window that silently does less. The disposition buttons, which the
// editor's own tests run without, join on the disposition tab.
namespace quarnel::disposition {
enum class DispositionButton;
}

namespace quarnel::editor {

// A seam used before any module joined it: a fault of the program's wiring.
class MissingSeam : public std::logic_error {
public:
    explicit MissingSeam(const std::string& what)
        : std::logic_error("The editing window has no " + what + " joined.")
    {
    }
};

// The seam `s`, or MissingSeam naming `what` when none is joined.
template <class Seam>
Seam& joinedSeam(Seam* s, const char* what)
{
    if (!s)
        throw MissingSeam(what);
    return *s;
}

// The navigation among abstracts: the Prev/Next buttons' enabled state,
// and what the buttons and the AbsRefID box run.
class NavigationSeam {
public:
    virtual ~NavigationSeam() = default;
    virtual void UpdateErringNavButtons() = 0;
    virtual void UpdateAllNavButtons() = 0;
    virtual void cmdFwd_Click() = 0;
    virtual void cmdBkd_Click() = 0;
    virtual void cmdErrRecFwd_Click() = 0;
    virtual void cmdErrRecBwd_Click() = 0;
    // A character typed in txtRecordNum (13 Enter, 8 backspace); set to 0
    // when the box must not take it.
    virtual void txtRecordNum_KeyPress(int32_t& keyAscii) = 0;
};

// The text-field lists: the "*" marks of fields that hold text.
class TextListSeam {
public:
    virtual ~TextListSeam() = default;
    virtual void ClearTextMarks() = 0;
    virtual void MarkTextLists() = 0;
    // A record was put on screen: what shows its text refills from it.
    virtual void RecordShown(const std::string& record) = 0;
};

// The value panel's prompting of the selected field (value box, pick list)
// and the prompting cache's look-up by item number; what the person's
// typing in the value box, the pick list and the Tables button run.
class PromptSeam {
public:
    virtual ~PromptSeam() = default;
    virtual void LoadListRtn() = 0;
    // Entry count of the item's pick list (0: none); sets gPickStart and
    // gPickCount in the editor's session.
    virtual int32_t FindPromptList(int32_t itemNo) = 0;
    // The person's own typing changed the value box (never text the
    // program sets).
    virtual void ValueTyped(const std::string& text) = 0;
    // Enter in the value box.
    virtual void ValueEntered() = 0;
    // F4 in the value box while the field grid is shown: opens the look-up
    // the selected field's prompting text names. False when it names none.
    virtual bool F4Lookup() = 0;
    virtual void ValidationList_Click() = 0;
    virtual void ValidationList_DblClick() = 0;
    virtual void cmdTables_Click() = 0;
};

// The error pane's list of messages: the person's choice of a message (also
// of the one chosen already), and the program's choice of one.
class ErrorListSeam {
public:
    virtual ~ErrorListSeam() = default;
    virtual void cmbErrors_Click(int32_t index) = 0;
};

// The error pane's list of involved fields: the NAACCR item number of field
// `fieldPosition` (from 0) of failure `errorPosition` (from 0) of the last
// edit run; -1 when there is none.
class InvolvedFieldSeam {
public:
    virtual ~InvolvedFieldSeam() = default;
    virtual int32_t InvolvedItemNo(int32_t errorPosition, int32_t fieldPosition) = 0;
};

// The disposition tab's buttons: the intake part of the program runs their
// commands (hold, mark, reject, the undo buttons, release, abort, the user
// list of a hold) and decides the tab's counts and which commands are
// enabled (SetDisTabStatus), the one place that does.
class DispositionButtonSeam {
public:
    virtual ~DispositionButtonSeam() = default;
    virtual void DispositionButton_Click(disposition::DispositionButton button) = 0;
    virtual void SetDisTabStatus() = 0;
};

// What the record display changes on the window besides the field grid:
// the AbsRefID box, the value panel, the error pane, the main panel.
class RecordDisplayView {
public:
    virtual ~RecordDisplayView() = default;
    virtual void setRecordNumber(const std::string& text) = 0;
    // Empties the value box and the pick list.
    virtual void clearValueEntry() = 0;
    // Empties cmbErrors, lstFields and the label lbErrMsg.
    virtual void clearErrorList() = 0;
    // The same, and empties lblEditName and puts the "no description" texts
    // into txtDescript and txtCorrect.
    virtual void clearErrorPane() = 0;
    virtual void setPanelCaption(const std::string& caption) = 0;
    // The section box shows the section at `position` (-1: none), without
    // the jump a choice of the user makes.
    virtual void showSection(int32_t position) = 0;
    // picitems: the area that holds the value box.
    virtual void setValueAreaEnabled(bool enabled) = 0;
    virtual bool valueBoxEnabled() const = 0;
    virtual bool valueBoxVisible() const = 0;
    virtual void enableValueBox() = 0;
    virtual void focusValueBox() = 0;
    virtual void focusOk() = 0;
    virtual void showMainPanel(bool shown) = 0;
    virtual void setDefaultPointer() = 0;
};

} // namespace quarnel::editor
