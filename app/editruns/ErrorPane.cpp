/*
 * Lists the messages of the latest edit run and moves the editor to the field a message names.
 * ShowEditResults refills the list and goes to its first entry; selecting an entry raises the
 * window's handler, which comes back through cmbErrors_Click to show the detail and then the
 * field. goToCalls_ keeps these nested calls from showing the field twice. List entries count from
 * 0 but messages and their fields count from 1, so each crossing between them adds one.
 */
#include "ErrorPane.h"

#include "ComError.h"
#include "ErrorReporter.h"
#include "InProcessLists.h"
#include "KetrelBinding.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "ShellText.h"
#include "VbHelpers.h"

namespace quarnel::editruns {

namespace {

constexpr int32_t kEditTextBufferLength = 20000;
constexpr int32_t kEditTextLineWidth = 77;
constexpr int32_t kWordWrapped = 1;

using EditTextCall = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t*, char*, int32_t);

// A buffer of NULs for each call: what decides is the text the engine leaves
// in it, not the call's result code.
std::string engineText(EditTextCall call, int32_t editSetHnd, int32_t editIndex)
{
    std::string buffer(static_cast<size_t>(kEditTextBufferLength), '\0');
    int32_t length = 0;
    call(editSetHnd, editIndex, kEditTextLineWidth, kEditTextBufferLength, &length, buffer.data(), kWordWrapped);
    // A text that fills the whole buffer still ends in a NUL, at the cost of its last character.
    buffer.back() = '\0';
    return StripNulls(buffer);
}

} // namespace

std::string EngineEditTexts::Description(int32_t editSetHnd, int32_t editIndex)
{
    return engineText(edits::ketrel().KZ_GetEditDescript, editSetHnd, editIndex);
}

std::string EngineEditTexts::Help(int32_t editSetHnd, int32_t editIndex)
{
    return engineText(edits::ketrel().KZ_GetEditHelp, editSetHnd, editIndex);
}

ErrorPane::ErrorPane(EditRunSession& run, InProcessLists& lists, NAACCRLayout& layout, editor::ErrorListView& list,
                     editor::EditInfoView& info, ErrorPaneView& view, EditTexts& texts)
    : run_(run), lists_(lists), layout_(layout), list_(list), info_(info), view_(view), texts_(texts)
{
}

void ErrorPane::ShowEditResults()
{
    list_.clearErrors();
    list_.clearFields();
    for (const auto& message : *run_.gEditErrors)
        list_.addError(message->ErrMsg());
    // With no messages nothing is selected, and the grid stays on its present field.
    if (list_.errorCount() > 0)
        GoToErrorField(0);
    // Comes after the filling because the header counts the entries in the list.
    ShowResultHeader();
}

void ErrorPane::ShowResultHeader()
{
    const std::string shown = vb::Trim(view_.recordNumber());
    // A blank record number counts as not released and is never passed to CLng. Three errors on a
    // released abstract read "Edit Results [Error Count = 3] RELEASED".
    const bool released = !shown.empty() && lists_.IsAbstractReleased(vb::CLng(Variant(shown)));
    list_.setResultHeader("Edit Results [Error Count = " + std::to_string(list_.errorCount()) +
                          (released ? "] RELEASED" : "]"));
}

void ErrorPane::ShowEditErrorDetail(int32_t index)
{
    try {
        const auto& message = run_.gEditErrors->Item(index);
        const std::string caption = message->MsgType() + "  " + editor::doubledAmpersands(message->EditName());
        info_.setMessageCaption(caption);
        list_.setMessageCaption(caption);
        list_.clearFields();
        for (int32_t i = 1; i <= message->FieldCount(); ++i)
            list_.addField(message->Fields()->Item(i)->Description());
        GetEditHelpTexts(index);
    } catch (const FatalReport&) {
        // A FatalReport goes on to the caller instead of ending in the box below.
        throw;
    } catch (const std::exception&) {
        // Other failures stop here, so cmbErrors_Click still goes on to the message's field.
        showMessageBox("Error occurred while moving to error field: " + describeCurrentException(),
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
    }
}

void ErrorPane::GetEditHelpTexts(int32_t index)
{
    const auto& message = run_.gEditErrors->Item(index);
    // With -1 in either number the engine is not asked, and both texts become the fixed ones.
    if (message->EditSetHnd() == -1 || message->EditIndex() == -1) {
        info_.setDescription(kNoDescriptionText);
        info_.setCorrection(kNoHelpText);
        return;
    }
    const std::string description = texts_.Description(message->EditSetHnd(), message->EditIndex());
    info_.setDescription(description.empty() ? kNoDescriptionText : description);
    const std::string help = texts_.Help(message->EditSetHnd(), message->EditIndex());
    info_.setCorrection(help.empty() ? kNoHelpText : help);
}

void ErrorPane::GoToErrorField(int32_t entry)
{
    // If the counter was 4, before is 5. A handler raised by selectError calls this method again
    // and makes it 6, so the outer call returns and the inner one does the work. If the selection
    // raises nothing, the counter is still 5 and this call goes on. Selecting the entry that is
    // already current must not raise the handler again, or the calls would never end.
    const uint64_t before = ++goToCalls_;
    list_.selectError(entry);
    // The selection raised the list's handler, which has moved to the same
    // field already: the field is shown (and announced) once per selection.
    if (goToCalls_ != before)
        return;
    const auto& message = run_.gEditErrors->Item(entry + 1);
    info_.setEditNameLabel("Name of Edit: " + message->EditName());
    // A message that names no field leaves the grid where it is.
    if (message->FieldCount() < 1 || !message->Fields() || message->Fields()->Count() < 1)
        return;
    // Only the first field a message names decides where the grid goes.
    const int32_t item = message->Fields()->Item(1)->FieldNumber();
    const int16_t index = layout_.IndexByNAACCRItemNo(static_cast<int16_t>(item));
    // From here a failing step is skipped and the next one runs.
    int32_t row = -1;
    try {
        // If this fails, row stays -1, which is no row of the grid, so setGridRow raises and the
        // box below appears.
        row = layout_.FieldRow(index);
    } catch (const std::exception&) {
    }
    try {
        view_.setGridRow(row);
    } catch (const std::exception&) {
        std::string name;
        try {
            // A failed name lookup leaves the name empty, and the box is still shown.
            name = layout_.FieldName(index);
        } catch (const std::exception&) {
        }
        showMessageBox("Selected field " + name + " is not in the Display Type", std::nullopt, MsgButtons::OK,
                       MsgIcon::Information);
    }
    try {
        view_.showGridRowOnTop(row);
    } catch (const std::exception&) {
    }
    // ShowEditErrorDetail fills this list, so it can be empty if the detail failed. Entry 0 is the
    // message's first field, the one used for the grid row.
    if (list_.fieldCount() > 0)
        list_.selectField(0);
    // The highlighted field is the one the value panel edits.
    view_.selectInvolvedField(item);
}

std::string ErrorPane::FieldsAtColumn(int32_t firstColumn, int32_t width)
{
    const auto& fields = run_.gEditSet->EditFields();
    if (fields->Count() == 1)
        return "0";
    int32_t count = 0;
    std::string numbers;
    for (const auto& f : *fields) {
        // Both ranges exclude their end column. A field at 10 of length 5 covers 10 to 14: for
        // firstColumn 14 and width 2, 15 > 14 and 10 < 16, so it counts; for firstColumn 15, 15 >
        // 15 fails and it does not.
        if (f->start() + f->length() > firstColumn && f->start() < firstColumn + width) {
            ++count;
            numbers += '|';
            numbers += std::to_string(f->fldnum());
        }
    }
    // With no overlap this is a bare "0" without a bar, which updateEngineField relies on to end
    // its walk.
    return std::to_string(count) + numbers;
}

void ErrorPane::cmbErrors_Click(int32_t listIndex)
{
    // Emptying the list leaves no selection: there is nothing to show.
    if (listIndex < 0)
        return;
    // The detail goes first because it fills the field list from which GoToErrorField then
    // selects.
    ShowEditErrorDetail(listIndex + 1);
    GoToErrorField(listIndex);
}

} // namespace quarnel::editruns
