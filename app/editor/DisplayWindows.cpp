/*
 * Builds the store objects and the dialog for each display-type window as locals and runs the
 * dialog modally, so the dialog is gone before the stores it works on. Both functions use the
 * session's gEditDB connection and the caller's layout, which must stay alive until the call
 * returns.
 */
#include "DisplayWindows.h"

#include "ContextHelp.h"
#include "DisplayTypes.h"
#include "SessionStores.h"
#include "ShellServices.h"
#include "VexFlexGrid.h"
#include "frmDispType.h"
#include "frmGrdFlds.h"
#include "frmMain.h"

#include <QPointer>

namespace quarnel::editor {

namespace {

// The windows' Help buttons open the program's help at their topic.
std::function<void(int32_t)> helpOf()
{
    return [](int32_t topic) { shell::ShowHelpTopic(topic); };
}

} // namespace

void ShowDisplayTypesWindow(shell::SessionStores& stores, NAACCRLayout& layout, frmMain* editor, QWidget* parent)
{
    DisplayTypes store(stores.gEditDB, layout);
    // The editing window may be destroyed while the dialog's event loop runs. The QPointer then
    // reads null, the visibility test answers false and the reload does nothing.
    QPointer<frmMain> window(editor);
    EditorDisplayCombo combo{[window] { return window != nullptr && window->grdFieldValue().isVisible(); },
                             [window] {
                                 if (window != nullptr)
                                     window->LoadDisplayTypes();
                             }};
    frmDispType dialog(store, std::move(combo), helpOf(), parent);
    dialog.exec();
}

void ShowDisplayFieldsWindow(shell::SessionStores& stores, NAACCRLayout& layout, EditorSession& e, QWidget* parent)
{
    DisplayTypes store(stores.gEditDB, layout);
    DisplayFieldSet fieldSet(stores.gEditDB, layout, e);
    frmGrdFlds dialog(store, fieldSet, layout, e, helpOf(), parent);
    dialog.exec();
}

} // namespace quarnel::editor
