#pragma once

#include "EditRunSession.h"
#include "EditorViews.h"

#include <cstdint>
#include <string>

namespace quarnel {
class NAACCRLayout;
}

namespace quarnel::editruns {

class InProcessLists;

// What the error pane asks of the editor besides its error list and edit
// information (the window's ErrorListView and EditInfoView): the AbsRefID on
// screen and the field grid.
class ErrorPaneView {
public:
    virtual ~ErrorPaneView() = default;
    virtual std::string recordNumber() const = 0;
    // Makes `row` the grid's current row; raises when it is no row of the grid.
    virtual void setGridRow(int32_t row) = 0;
    // Shows the grid with `row` as its top row.
    virtual void showGridRowOnTop(int32_t row) = 0;
    // Makes the field of an item number the editor's selected field, through
    // the same path as a click on it, so that the value panel edits the field
    // the grid shows.
    virtual void selectInvolvedField(int32_t itemNo) = 0;
};

// The edit texts of the metafile, word-wrapped by the engine (buffer of
// 20000 characters, line width 77): the edit's description and its
// correction help, "" when the edit has none.
class EditTexts {
public:
    virtual ~EditTexts() = default;
    virtual std::string Description(int32_t editSetHnd, int32_t editIndex) = 0;
    virtual std::string Help(int32_t editSetHnd, int32_t editIndex) = 0;
};

// The engine's own texts, through its exports bound on the first call.
class EngineEditTexts : public EditTexts {
public:
    std::string Description(int32_t editSetHnd, int32_t editIndex) override;
    std::string Help(int32_t editSetHnd, int32_t editIndex) override;
};

inline constexpr const char* kNoDescriptionText = "No description available for this edit.";
inline constexpr const char* kNoHelpText = "No error correction help available for this edit.";

// The error list and error detail of the editor for the messages of the
// latest run (gEditErrors).
class ErrorPane {
public:
    ErrorPane(EditRunSession& run, InProcessLists& lists, NAACCRLayout& layout, editor::ErrorListView& list,
              editor::EditInfoView& info, ErrorPaneView& view, EditTexts& texts);

    // The messages listed, the grid moved to the first one's field, the
    // header "Edit Results [Error Count = n]" (" RELEASED" after the
    // bracket when the abstract is marked for release).
    void ShowEditResults();
    // The header alone, as the stored failures now say (the message list and
    // the grid's field unchanged).
    void ShowResultHeader();
    // index: 1-based message. Failures are shown in a box; the program goes on.
    void ShowEditErrorDetail(int32_t index);
    void GetEditHelpTexts(int32_t index);
    // entry: 0-based entry of cmbErrors.
    void GoToErrorField(int32_t entry);
    // "count|fldnum|fldnum..." of the engine's fields under columns
    // firstColumn .. firstColumn + width - 1; "0" when none.
    std::string FieldsAtColumn(int32_t firstColumn, int32_t width);
    // A choice in cmbErrors (Click and Change): detail, then the field.
    void cmbErrors_Click(int32_t listIndex);

private:
    EditRunSession& run_;
    InProcessLists& lists_;
    NAACCRLayout& layout_;
    editor::ErrorListView& list_;
    editor::EditInfoView& info_;
    ErrorPaneView& view_;
    EditTexts& texts_;
    uint64_t goToCalls_ = 0;
};

} // namespace quarnel::editruns
