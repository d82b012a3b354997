#pragma once

class QWidget;

namespace quarnel {
class NAACCRLayout;
}
namespace quarnel::shell {
struct SessionStores;
}

namespace quarnel::editor {

struct EditorSession;
class frmMain;

// The main window's "&Display Types ..." and "Display &Fields ...": the
// window shown modally, over the session's edits database and layout.
// `editor` (may be null) is the editing window whose display-type combo
// follows additions and deletions while its field grid is visible.
void ShowDisplayTypesWindow(shell::SessionStores& stores, NAACCRLayout& layout, frmMain* editor, QWidget* parent);
void ShowDisplayFieldsWindow(shell::SessionStores& stores, NAACCRLayout& layout, EditorSession& e, QWidget* parent);

} // namespace quarnel::editor
