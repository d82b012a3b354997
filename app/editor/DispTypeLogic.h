#pragma once

#include "DisplayTypes.h"
#include "ItemList.h"

#include <functional>
#include <string>

namespace quarnel::editor {

// The editor's display-type combo as the display windows keep it current:
// refilled ("ALL FIELDS" first) after a change only while the editor's
// field grid is visible.
struct EditorDisplayCombo {
    std::function<bool()> gridVisible;
    std::function<void()> reload;
};

// The decisions of the display types window frmDispType: adding a type by
// name, deleting the type named in the name box, keeping the list and the
// editor's combo in step.
class DispTypeLogic {
public:
    static constexpr const char* kInvalidName = " Invalid or Missing Name.";

    DispTypeLogic(DisplayTypes& store, ItemList& lstDisplays, EditorDisplayCombo editor);

    // Opening: the stored types, without "ALL FIELDS".
    void Open();
    // The name box after an Add (the trimmed name selected again) or a
    // Delete (emptied); the status line after an Add.
    struct Result {
        std::string name;
        std::string status;
    };
    // cmdAdd with the name box's text as it stands.
    Result Add(const std::string& txtName);
    // cmdDelete with the name box's text as it stands.
    Result Delete(const std::string& txtName);

private:
    void refreshEditor();

    DisplayTypes& store_;
    ItemList& list_;
    EditorDisplayCombo editor_;
};

} // namespace quarnel::editor
