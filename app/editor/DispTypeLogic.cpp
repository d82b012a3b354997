/*
 * Adds and deletes display types by name, changing the database first, then the window's list,
 * then the editor's combo. An exception from the store thus leaves list and combo as they were.
 * Each call returns the text for the name box and the status line.
 */
#include "DispTypeLogic.h"

#include "MessageBox.h"
#include "VbHelpers.h"

namespace quarnel::editor {

DispTypeLogic::DispTypeLogic(DisplayTypes& store, ItemList& lstDisplays, EditorDisplayCombo editor)
    : store_(store), list_(lstDisplays), editor_(std::move(editor))
{
}

void DispTypeLogic::Open() { store_.LoadDisplay(list_, false); }

void DispTypeLogic::refreshEditor()
{
    // Either callback may be unset; nothing is reloaded then.
    if (editor_.gridVisible && editor_.reload && editor_.gridVisible())
        editor_.reload();
}

DispTypeLogic::Result DispTypeLogic::Add(const std::string& txtName)
{
    const std::string name = vb::Trim(txtName);
    // A blank name is answered in the status line alone, without a message box.
    if (name.empty())
        return {txtName, kInvalidName};
    if (const int32_t same = list_.findText(txtName); same >= 0) {
        list_.setListIndex(same);
        showMessageBox("Duplicate display type names are not allowed.", std::string("Duplicate Name"), MsgButtons::OK,
                       MsgIcon::Stop);
        return {list_.List(same), ""};
    }
    // Stored first: a type the database refused never shows in the list.
    const int32_t id = store_.AddDisplayType(name);
    // The id travels as the row's item data, from which Delete takes it.
    list_.AddItem(name, id);
    refreshEditor();
    std::string shown = txtName;
    if (const int32_t at = list_.findText(txtName); at >= 0) {
        list_.setListIndex(at);
        shown = list_.List(at);
    }
    return {shown, ""};
}

DispTypeLogic::Result DispTypeLogic::Delete(const std::string& txtName)
{
    // Some row must be selected, but the name in the box decides which one goes.
    if (list_.ListIndex() < 0) {
        showMessageBox("Please select a display type from the list first.");
        return {txtName, ""};
    }
    const int32_t at = list_.findText(txtName);
    if (at < 0) {
        showMessageBox("Unable to locate display type name.  Delete cancelled.", std::string("Delete"),
                       MsgButtons::OK, MsgIcon::Stop);
        return {txtName, ""};
    }
    // Copied before RemoveItem, as the message still needs it.
    const std::string name = list_.List(at);
    store_.DeleteDisplayType(std::to_string(list_.ItemData(at)));
    list_.RemoveItem(at);
    showMessageBox("Project " + name + " is removed from the list.");
    refreshEditor();
    return {"", ""};
}

} // namespace quarnel::editor
