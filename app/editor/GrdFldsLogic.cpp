/*
 * Moves fields between the offered list and a display type's list, and edits the properties kept
 * for each field. Every list entry carries its layout field number as item data, which is how the
 * property tables are reached from a selected row. ChooseDisplay sets the type that Save later
 * writes, and PropertiesOfSelected records the field and position that PropertiesOk then updates.
 * The changed flag lives in the session and decides whether CloseButton asks about saving.
 */
#include "GrdFldsLogic.h"

#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::editor {

namespace {

// Narrows a field number for the layout calls, so only numbers up to 32767 keep their value.
int16_t ix(int32_t i) { return static_cast<int16_t>(i); }

// The property-table entry of a field, the table grown to hold it (a proxy
// for the flag tables).
template <typename T>
decltype(auto) tableEntry(std::vector<T>& table, int32_t field)
{
    // Field 12 in a table of 10 entries grows it to 13, the new ones holding default values.
    // Growing may move the storage, so an entry obtained earlier from the same table must not be
    // kept.
    if (field >= 0 && static_cast<size_t>(field) >= table.size())
        table.resize(static_cast<size_t>(field) + 1);
    return table[static_cast<size_t>(std::max(field, 0))];
}

} // namespace

GrdFldsLogic::GrdFldsLogic(DisplayTypes& store, DisplayFieldSet& fieldSet, NAACCRLayout& layout,
                           EditorSession& session, GrdFldsLists lists, std::function<void()> hideDragLabel)
    : store_(store), fieldSet_(fieldSet), layout_(layout), e_(session), l_(lists),
      hideDragLabel_(std::move(hideDragLabel))
{
}

void GrdFldsLogic::Open()
{
    for (int32_t i = 1; i <= layout_.FieldsCount(); ++i) {
        const std::string type = layout_.FieldType(ix(i));
        if (type != "X" && type != "E")
            l_.lstFrom.AddItem(layout_.FieldDescription(ix(i)), i);
    }
    displayId_ = 0;
    store_.LoadDisplay(l_.lstDisplays, false);
}

std::string GrdFldsLogic::ChooseDisplay(int32_t index, FieldSetStatus& status)
{
    const std::string text = l_.lstDisplays.List(index);
    const size_t tab = text.find('\t');
    // An entry may carry a prefix before a tab: "3", tab, "Basic" yields "Basic", and text without
    // a tab is used whole.
    const std::string name = tab == std::string::npos ? text : text.substr(tab + 1);
    displayId_ = l_.lstDisplays.ItemData(index);
    // The previous type's fields go back to lstFrom before the new set is loaded from there into
    // lstTo.
    Clear();
    status.setStatusText("");
    status.setProgress(0, false);
    fieldSet_.LoadDisplayFieldSet(displayId_, l_.lstFrom, l_.lstTo);
    return " For " + name;
}

void GrdFldsLogic::move(ItemList& source, ItemList& target, int32_t position)
{
    MoveListItem(source, target, position, hideDragLabel_);
}

void GrdFldsLogic::Add() { move(l_.lstFrom, l_.lstTo, l_.lstTo.ListIndex() + 1); }

void GrdFldsLogic::Del() { move(l_.lstTo, l_.lstFrom, -1); }

void GrdFldsLogic::Up() { move(l_.lstTo, l_.lstTo, l_.lstTo.ListIndex() - 1); }

void GrdFldsLogic::Down()
{
    const int32_t k = l_.lstTo.ListIndex();
    // The target is the gap beyond the next entry, counted before the move: entry 1 of four goes
    // before entry 3 and so ends up at 2. The last entry has nothing below it and stays.
    if (k >= 0 && k < l_.lstTo.ListCount() - 1)
        move(l_.lstTo, l_.lstTo, k + 2);
}

void GrdFldsLogic::Clear()
{
    l_.lstTo.setListIndex(-1);
    // Running from the end keeps the positions still to be visited unchanged as entries leave the
    // list. Each entry is selected first because the move acts on the selection.
    for (int32_t i = l_.lstTo.ListCount() - 1; i >= 0; --i) {
        l_.lstTo.setListIndex(i);
        move(l_.lstTo, l_.lstFrom, -1);
    }
}

void GrdFldsLogic::DropOnTo(bool fromLstTo, int32_t row)
{
    // With five entries, a drop at row 9 becomes 5, the gap after the last one.
    move(fromLstTo ? l_.lstTo : l_.lstFrom, l_.lstTo, std::clamp(row, 0, l_.lstTo.ListCount()));
}

void GrdFldsLogic::DropOnFrom(bool fromLstTo) { move(fromLstTo ? l_.lstTo : l_.lstFrom, l_.lstFrom, -1); }

bool GrdFldsLogic::CanOpenProperties()
{
    if (l_.lstTo.ListIndex() >= 0)
        return true;
    showMessageBox("Select a field in this display type, then choose Properties.",
                   std::string("Project Fields Selection"), MsgButtons::OK, MsgIcon::Exclamation);
    return false;
}

// Needs a selected entry in lstTo, which CanOpenProperties checks. Reading may also grow the
// property tables.
GrdFldsLogic::Properties GrdFldsLogic::PropertiesOfSelected()
{
    propListIndex_ = l_.lstTo.ListIndex();
    propField_ = l_.lstTo.ItemData(propListIndex_);
    Properties p;
    p.caption = "Properties: " + layout_.FieldDescription(ix(propField_));
    p.isProtected = tableEntry(e_.gDispProtected, propField_);
    p.invisible = tableEntry(e_.gDispInvisible, propField_);
    p.defaultValue = tableEntry(e_.gDispDefault, propField_);
    propHadDefault_ = !p.defaultValue.empty();
    return p;
}

bool GrdFldsLogic::PropertiesOk(bool isProtected, bool invisible, const std::string& defaultText)
{
    const std::string def = vb::Trim(defaultText);
    // The default is trimmed first, so one of blanks counts as missing; refusing here leaves the
    // tables and the list untouched.
    if (isProtected && def.empty()) {
        showMessageBox("Protected Fields MUST have a Default Value", std::string("Error: Field Properties"));
        return false;
    }
    tableEntry(e_.gDispProtected, propField_) = isProtected;
    tableEntry(e_.gDispInvisible, propField_) = invisible;
    tableEntry(e_.gDispDefault, propField_) = def;
    // The entry's text shows its properties, so it is rebuilt at the remembered position; lstTo
    // must keep its order while the properties window is open.
    l_.lstTo.setList(propListIndex_,
                     DisplayFieldSet::entryText(layout_.FieldDescription(ix(propField_)), isProtected, invisible, def));
    if (propHadDefault_ || !def.empty())
        e_.gDisplayFieldsChanged = true;
    return true;
}

void GrdFldsLogic::Save(FieldSetStatus& status)
{
    if (displayId_ == 0) {
        showMessageBox("A project must be associated with critical fields.  Please select a project.",
                       std::string("Project Missing"), MsgButtons::OK, MsgIcon::Stop);
        return;
    }
    fieldSet_.SaveDisplayFieldSet(displayId_, l_.lstTo, status);
}

void GrdFldsLogic::CloseButton(FieldSetStatus& status)
{
    if (!e_.gDisplayFieldsChanged)
        return;
    const MsgResult answer = showMessageBox("Do You Wish to Save Your Changes ?", std::string("Field Properties"),
                                            MsgButtons::YesNo);
    if (answer == MsgResult::Yes)
        Save(status);
    // Cleared for either answer, since the session outlives the window and the next closing would
    // otherwise ask again.
    e_.gDisplayFieldsChanged = false;
}

} // namespace quarnel::editor
