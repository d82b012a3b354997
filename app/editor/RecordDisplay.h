#pragma once

#include "EditorSeams.h"
#include "EditorSession.h"

#include <cstdint>
#include <exception>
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

class DisplayTypes;
class RecordProjects;

// A field's value as the editor shows it: the field cut from the record,
// a date ("D") as MM/DD/YYYY (empty when unreadable), anything else filled
// by PadValue to the field length (never cut).
std::string ShownValue(const NAACCRLayout& layout, const std::string& record, int32_t field);
// The same for a field's text already cut from the record.
std::string ShownFieldValue(std::string cut, const std::string& justification, int32_t length);

// A caption with every "&" doubled, so that a label shows the ampersand
// rather than taking it for a shortcut mark.
std::string doubledAmpersands(const std::string& s);

// The record display of the editing window: an abstract's values put into
// the layout and the field grid, the selected field, its row kept in view,
// the clicks on the grid, the emptied window. Works on the grid control and
// on the rest of the window through RecordDisplayView.
class RecordDisplay {
public:
    RecordDisplay(shell::SessionStores& stores, shell::InProcessState& inProcess, EditorSession& session,
                  NAACCRLayout& layout, grid::VexFlexGrid& grid, RecordDisplayView& view);

    // The seams the record display calls; using one that is not set raises
    // MissingSeam.
    void setNavigation(NavigationSeam* s) { nav_ = s; }
    void setTextLists(TextListSeam* s) { text_ = s; }
    void setPrompter(PromptSeam* s) { prompt_ = s; }
    void setProjects(RecordProjects* p) { projects_ = p; }

    // Loads every field's shown value into the layout; with `show` also into
    // the grid rows, with the AbsRefID, the project lists and an empty error
    // pane. A failure is fatal ("Error in PopulateRecord").
    void PopulateRecord(const std::string& record, bool show);
    // The same after a change of display type (the grid has new rows); the
    // record's project list is emptied and not refilled.
    void RefreshRecordValues(const std::string& record, bool show);
    // Makes gCurrentField the selected field: caches it, captions the value
    // panel, selects its row (none for a field the display type gives no
    // row) and prepares the value box.
    void QuarnTxtItem();
    void ScrollToField();
    // The section box shows the section of the selected field.
    void showSelectedSection();
    // The one way a field becomes the selected field, whoever asks (a click,
    // the keys, a section, the error list, the start of editing): the field
    // becomes gCurrentField and QuarnTxtItem prepares the value panel for it.
    void selectField(int32_t layoutIndex);
    // Selects the field of an item number; false (nothing changes) when the
    // layout has no such item.
    bool SelectFieldByItemNo(int32_t itemNo);
    void grdFieldValue_Click();
    // What a click on data row `row` does: its field becomes the selected
    // field and the value box takes the focus.
    void selectRow(int32_t row);
    // A click on an involved field of the error pane, given the field's item
    // number: selects that field unless it is the selected one already, then
    // gives the value box the focus.
    void lstFields_Click(int32_t itemNo);
    // The choice of a display type in cmbDisplay (its item data).
    void cmbDisplay_Click(int32_t displayId, DisplayTypes& types);
    void ClearMainForm();
    // Stores the whole record under the AbsRefID it holds. Fatal on failure.
    void updateWholeRecord(const std::string& record);

    // Shows or hides the field grid (the control and its inner grid together,
    // so that the program's shell sees the same state).
    void showGrid(bool shown);

private:
    void loadValues(const std::string& record, bool show);
    void showRecordHeader(const std::string& record);
    // What showing a record does around its values: the grid shown, the
    // navigation buttons, the emptied project list and value entry, the
    // AbsRefID, the text marks removed.
    void showRecordFrame(const std::string& record);
    void quarnTxtItem();
    void highlightValueCell();
    void selectAgainForRecord();

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    EditorSession& e_;
    NAACCRLayout& layout_;
    grid::VexFlexGrid& grid_;
    RecordDisplayView& view_;
    NavigationSeam* nav_ = nullptr;
    TextListSeam* text_ = nullptr;
    PromptSeam* prompt_ = nullptr;
    RecordProjects* projects_ = nullptr;
};

} // namespace quarnel::editor
