/*
 * Keeps the layout's field values, the field grid and the value panel in step with the record on
 * screen. Showing a record cuts each field out of the record text, stores its shown form in the
 * layout, copies it to the field's grid row and then selects the current field again. Selection
 * works through gCurrentField: it is set first, and QuarnTxtItem then caches the field's
 * properties in the session and prepares the panel. FieldRow leads from a field to its row (-1 for
 * none) and layoutIndexOfRow leads back, so both must agree after rows change. The navigation,
 * text list and prompter seams must be set before records are shown, while the projects may be
 * absent.
 */
#include "RecordDisplay.h"

#include "ComError.h"
#include "Connection.h"
#include "DateConversion.h"
#include "DisplayTypes.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "FieldGrid.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordFields.h"
#include "RecordProjects.h"
#include "ReferenceNumber.h"
#include "SectionRanges.h"
#include "SessionStores.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"

namespace quarnel::editor {

namespace {

// Narrows without a range check, so the caller's index must already fit in 16 bits.
int16_t ix(int32_t i)
{
    return static_cast<int16_t>(i);
}

} // namespace

std::string doubledAmpersands(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // Each character is copied and an ampersand is then added once more: "R&D" becomes "R&&D".
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

std::string ShownValue(const NAACCRLayout& layout, const std::string& record, int32_t field)
{
    const int32_t start = layout.FieldStart(ix(field));
    const int32_t length = layout.FieldLength(ix(field));
    std::string cut;
    // Record columns count from 1, so start 11 with length 3 takes offsets 10 to 12. A record that
    // ends before the field gives an empty cut, and one that ends inside it gives the part that is
    // there. The test also keeps substr from throwing on a start beyond the end.
    if (start >= 1 && static_cast<size_t>(start) <= record.size())
        cut = record.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::max(0, length)));
    return ShownFieldValue(cut, layout.FieldJustification(ix(field)), length);
}

std::string ShownFieldValue(std::string cut, const std::string& justification, int32_t length)
{
    // Dates leave here without padding; the field length matters only to the other justifications.
    if (justification == "D")
        return shell::ConvertDate(cut, "D");
    return PadValue(cut, justification, length);
}

RecordDisplay::RecordDisplay(shell::SessionStores& stores, shell::InProcessState& inProcess, EditorSession& session,
                             NAACCRLayout& layout, grid::VexFlexGrid& grid, RecordDisplayView& view)
    : stores_(stores), inProcess_(inProcess), e_(session), layout_(layout), grid_(grid), view_(view)
{
}

void RecordDisplay::showGrid(bool shown)
{
    grid_.setGridVisible(shown);
    grid_.setVisible(shown);
}

void RecordDisplay::loadValues(const std::string& record, bool show)
{
    for (int32_t i = 1; i <= e_.gFieldsCount; ++i) {
        const std::string value = ShownValue(layout_, record, i);
        layout_.setfieldvalue(ix(i), value);
        // Row 0 is the header and -1 means no row, so only rows from 1 up are written. The layout
        // has taken the value either way, which lets a field without a row still be selected with
        // its value.
        if (show && layout_.FieldRow(ix(i)) > 0)
            grid_.setTextMatrix(layout_.FieldRow(ix(i)), kColValue, value);
    }
}

void RecordDisplay::showRecordHeader(const std::string& record)
{
    // A record too short to reach the reference number shows an empty number instead of being read
    // past its end.
    const std::string id = record.size() >= static_cast<size_t>(inprocess::kReferenceNumberColumn)
                               ? vb::Trim(inprocess::referenceNumberText(record))
                               : std::string();
    view_.setRecordNumber(id);
    e_.gCurrentAbsRefID = inprocess::referenceNumberOf(record);
}

void RecordDisplay::showRecordFrame(const std::string& record)
{
    showGrid(true);
    NavigationSeam& nav = joinedSeam(nav_, "navigation");
    nav.UpdateErringNavButtons();
    nav.UpdateAllNavButtons();
    // The projects are optional here, unlike the seams, which raise an error when unset.
    if (projects_)
        projects_->clearExistProjects();
    view_.clearValueEntry();
    showRecordHeader(record);
    TextListSeam& text = joinedSeam(text_, "text lists");
    text.ClearTextMarks();
    text.RecordShown(record);
}

void RecordDisplay::PopulateRecord(const std::string& record, bool show)
{
    try {
        // Without show only the layout values change: the grid, the panel and the selected field
        // stay as they are.
        if (!show) {
            loadValues(record, false);
            return;
        }
        showRecordFrame(record);
        FitFieldColumns(grid_);
        loadValues(record, true);
        if (projects_) {
            // The order matters: the second call looks up project names in the list the first one
            // fills. The abstract's own list was already emptied by showRecordFrame; otherwise the
            // previous record's projects would remain in it.
            projects_->FillProjectList();
            projects_->PopulateExistProjectList();
        }
        view_.clearErrorPane();
    } catch (const FatalReport&) {
        // A failure already raised as fatal passes through unchanged, so that it is not reported a
        // second time under this method's name.
        throw;
    } catch (const std::exception&) {
        shell::ReportError(shell::kSystemModule, "PopulateRecord", "Error in PopulateRecord", true);
    }
    // Stands outside the try, so a failure to select a field is not reported as a failure to
    // populate the record; QuarnTxtItem shows its own message.
    selectAgainForRecord();
}

void RecordDisplay::selectAgainForRecord()
{
    // Showing a record emptied the value box and the pick list: the selected
    // field is selected again on the new record, so that what the panel
    // shows, checks and stores is this record's field. Before any field was
    // selected, the field of the first grid row is.
    if (grid_.Rows() <= 1)
        return;   // no rows to select in (the window was emptied)
    if (e_.gCurrentField >= 1 && e_.gCurrentField <= e_.gFieldsCount) {
        QuarnTxtItem();
        return;
    }
    if (const int32_t field = layoutIndexOfRow(grid_, 1); field >= 1 && field <= e_.gFieldsCount)
        selectField(field);
}

void RecordDisplay::RefreshRecordValues(const std::string& record, bool show)
{
    loadValues(record, show);
    if (!show)
        return;
    showRecordFrame(record);
    // Must follow showRecordFrame, which clears the text marks; marks set earlier would be lost.
    joinedSeam(text_, "text lists").MarkTextLists();
    selectAgainForRecord();
}

// Does the work of QuarnTxtItem and lets failures escape to it. The field is taken from
// gCurrentField, which must be set beforehand, and its properties are copied into the session
// before the prompter runs.
void RecordDisplay::quarnTxtItem()
{
    const int16_t f = ix(e_.gCurrentField);
    e_.gCurrentFieldName = layout_.FieldName(f);
    e_.gCurrentFieldLength = layout_.FieldLength(f);
    // Only the first character of the type is kept; an empty type stays empty.
    e_.gCurrentFieldType = layout_.FieldType(f).substr(0, 1);
    e_.gCurrentItemNo = layout_.FieldNumber(f);
    e_.gCurrentPromptingValue = layout_.FieldPromptingValue(f);
    e_.gCurrentJustification = layout_.FieldJustification(f);
    grid_.setFocusRect(0);

    const bool isProtected = layout_.FieldProtected(f);
    const std::string description = doubledAmpersands(layout_.FieldDescription(f));
    std::string caption = description;
    if (isProtected)
        caption += "    (Protected)";
    view_.setValueAreaEnabled(!isProtected);
    if (layout_.FieldRow(f) == -1) {
        // Built from the description again when protected, because caption already ends in
        // "(Protected)". A protected field "Sex" without a row reads "Sex    (Protected, Not
        // Visible)", an unprotected one "Sex    (Not Visible)".
        caption = isProtected ? description + "    (Protected, Not Visible)" : caption + "    (Not Visible)";
    } else {
        grid_.setRow(layout_.FieldRow(f));
        // Set only for a field with a row; a hidden field leaves gCurrentRow at the row it held
        // before.
        e_.gCurrentRow = layout_.FieldRow(f);
    }
    view_.setPanelCaption(caption);
    showSelectedSection();
    e_.gCurrentValue = layout_.fieldvalue(f);
    ScrollToField();
    joinedSeam(prompt_, "prompter").LoadListRtn();
    highlightValueCell();
    if (!isProtected) {
        // A box that was disabled, as after a protected field, is enabled and takes the focus. If
        // it was enabled already, the focus goes to OK, provided the grid is visible. A protected
        // field moves no focus here.
        if (!view_.valueBoxEnabled()) {
            view_.enableValueBox();
            view_.focusValueBox();
        } else if (grid_.Visible()) {
            view_.focusOk();
        }
    }
    // Sets the column once more, so that the selection ends on the value cell whatever the
    // prompter and focus calls did to it.
    highlightValueCell();
}

void RecordDisplay::showSelectedSection()
{
    // The section box names where the selected field lies, however it was
    // reached (the error list, an involved field, a click, the keys).
    const int32_t f = e_.gCurrentField;
    // -1 stands for no section, used while no valid field is selected.
    view_.showSection(f >= 1 && f <= e_.gFieldsCount ? SectionOfItem(layout_.FieldNumber(ix(f))) : -1);
}

void RecordDisplay::highlightValueCell()
{
    // A field the display type gives no row keeps the selection in the hidden
    // item-number column, where ScrollToField put it: no row may look
    // selected while the panel edits a field the grid does not show.
    if (layout_.FieldRow(ix(e_.gCurrentField)) == -1)
        return;
    grid_.setCol(kColValue);
}

void RecordDisplay::QuarnTxtItem()
{
    // A failure ends in a message box and the caller carries on. Whatever quarnTxtItem had changed
    // by then, such as the cached field name, stays changed.
    try {
        quarnTxtItem();
    } catch (const std::exception& ex) {
        int32_t number = 0;
        const std::string description = shell::describeFailure(ex, number);
        showMessageBox("Error occurred in QuarnTxtItem\nError: " + description + "(" + std::to_string(number) + ")",
                       "Quarnel", MsgButtons::OK, MsgIcon::Stop);
    }
}

void RecordDisplay::ScrollToField()
{
    const int16_t f = ix(e_.gCurrentField);
    if (layout_.FieldRow(f) == -1) {
        grid_.setCol(kColItemNo);
        grid_.setColSel(kColItemNo);
        return;
    }
    grid_.setRow(layout_.FieldRow(f));
    // Drawing the end of the selection to the same row keeps it one row high.
    grid_.setRowSel(grid_.Row());
    try {
        const int32_t row = grid_.Row();
        // Computed afresh on each call, because every change of the top row moves the row's
        // position.
        const auto bottom = [&] { return grid_.RowPos(row) + grid_.RowHeight(row); };
        // A row already in full view is left alone, so the grid does not jump when the selection
        // moves between visible rows.
        if (grid_.RowPos(row) > 0 && bottom() <= grid_.HeightTwips())
            return;
        // Each step moves the top row by one, so a walk is bounded by the rows.
        for (int32_t guard = grid_.Rows(); guard > 0 && grid_.RowPos(row) < grid_.RowHeight(0) && grid_.TopRow() > 1;
             --guard)
            grid_.setTopRow(grid_.TopRow() - 1);
        // Walks down while the row's lower edge lies below the grid. With a grid height of 3000
        // and rows of 300, a row at 3300 ends at 3600: two steps bring its end to 3000, where the
        // loop stops.
        for (int32_t guard = grid_.Rows(); guard > 0 && grid_.HeightTwips() < bottom(); --guard) {
            const int32_t before = grid_.TopRow();
            grid_.setTopRow(before + 1);
            // A top row that did not move means the grid can scroll no further, so more steps
            // would change nothing.
            if (grid_.TopRow() == before)
                break;
        }
    } catch (const ComError&) {
        // Scrolling is a convenience: a failure leaves the grid as it stands.
    }
}

bool RecordDisplay::SelectFieldByItemNo(int32_t itemNo)
{
    // Checked before the cast to 16 bits: 70000 would wrap to 4464 and could select an unrelated
    // field.
    if (itemNo < 0 || itemNo > INT16_MAX)
        return false;
    const int16_t field = layout_.IndexByNAACCRItemNo(static_cast<int16_t>(itemNo));
    // An item the layout does not hold names no field: the selection stays.
    if (field < 1)
        return false;
    selectField(field);
    return true;
}

void RecordDisplay::selectField(int32_t layoutIndex)
{
    e_.gCurrentField = layoutIndex;
    QuarnTxtItem();
}

void RecordDisplay::grdFieldValue_Click()
{
    // An emptied window (no abstract left) has no field to select.
    if (grid_.Rows() <= 1)
        return;
    try {
        if (grid_.MouseRow() < 1) {
            // The header corner may have re-ordered the rows: every field
            // finds its row again through the layout index its row holds.
            for (int32_t r = 1; r < grid_.Rows(); ++r)
                if (const int32_t field = layoutIndexOfRow(grid_, r); field >= 1 && field <= e_.gFieldsCount)
                    layout_.setFieldRow(ix(field), ix(r));
            // The field itself is unchanged, but its row may be new: QuarnTxtItem reads FieldRow,
            // so the loop above has to finish first.
            QuarnTxtItem();
            return;
        }
        if (grid_.Row() >= 1)
            selectRow(grid_.Row());
        else
            e_.gCurrentRow = grid_.Row();
    } catch (const std::exception& ex) {
        int32_t number = 0;
        const std::string description = shell::describeFailure(ex, number);
        showMessageBox("Error occurred in grdFieldValue_Click.\nError:" + description + "(" + std::to_string(number) +
                           ")",
                       "Quarnel", MsgButtons::OK, MsgIcon::Stop);
    }
}

void RecordDisplay::selectRow(int32_t row)
{
    e_.gCurrentRow = row;
    grid_.setCol(0);
    grid_.setCol(kColItemNo);
    grid_.setCol(kColIndex);
    selectField(layoutIndexOfRow(grid_, row));
    if (view_.valueBoxVisible() && view_.valueBoxEnabled())
        view_.focusValueBox();
}

void RecordDisplay::lstFields_Click(int32_t itemNo)
{
    if (itemNo >= 0 && itemNo != e_.gCurrentItemNo)
        SelectFieldByItemNo(itemNo);
    view_.focusValueBox();
}

void RecordDisplay::cmbDisplay_Click(int32_t displayId, DisplayTypes& types)
{
    // A display type with no fields of its own shows all fields.
    if (types.DisplayFieldsExist(displayId))
        types.ApplyDisplayFields(displayId, grid_);
    else
        types.ApplyAllFieldsDisplay(grid_);
    // Reads the values back from the new rows into the layout, finding each field by the index its
    // row holds, since row numbers no longer match the former display.
    if (grid_.Cols() > 2)
        for (int32_t r = 1; r < grid_.Rows(); ++r)
            if (const int32_t field = layoutIndexOfRow(grid_, r); field >= 1 && field <= e_.gFieldsCount)
                layout_.setfieldvalue(ix(field), grid_.TextMatrix(r, kColValue));
    e_.gGridRowCount = grid_.Rows() - 1;
    for (int32_t i = 1; i <= e_.gFieldsCount; ++i)
        if (layout_.FieldRow(ix(i)) > -1)
            grid_.setTextMatrix(layout_.FieldRow(ix(i)), kColValue, layout_.fieldvalue(ix(i)));
    // With a record loaded, the values are cut from it again and replace those copied above.
    // Without one, the copied values are what remains on screen.
    if (!inProcess_.gCurrentRecord.empty())
        RefreshRecordValues(inProcess_.gCurrentRecord, true);
}

void RecordDisplay::ClearMainForm()
{
    view_.setDefaultPointer();
    view_.setRecordNumber("");
    // The one row left is the header. Selecting again and clicking the grid both test for this
    // state and do nothing in it.
    grid_.setRows(1);
    // The rows are gone: the row state follows the grid, so that no key or
    // command reaches for a row that no longer exists.
    e_.gGridRowCount = 0;
    e_.gCurrentRow = 0;
    view_.clearValueEntry();
    view_.clearErrorList();
    view_.showSection(-1);
    view_.showMainPanel(false);
}

void RecordDisplay::updateWholeRecord(const std::string& record)
{
    shell::ReportedCall(shell::kDbModule, "updateWholeRecord", "Error in Updating abstracts in InProcessDb.", [&] {
        const int32_t id = static_cast<int32_t>(vb::Val(inprocess::referenceNumberText(record)));
        // A false result is turned into an exception, so that a record that was not written counts
        // as a failure and does not pass unnoticed.
        if (!inprocess::InProcessTables(*stores_.gInProcessDB).writeAbstract(id, record))
            throw ComError(3021, "Quarnel", "No current record.");
    });
}

} // namespace quarnel::editor
