#include "DisplayWindows.h"

#include "AppSession.h"
#include "ContextHelp.h"
#include "DisplayTypes.h"
#include "ShellServices.h"
#include "VexFlexGrid.h"
#include "frmDispType.h"
#include "frmGrdFlds.h"
#include "frmMain.h"

#include <QPointer>

namespace quarnel::editor {

namespace {

// The windows' Help buttons open the program's help at their topic.
std::function<void(int32_t)> helpOf(shell::AppSession&)
{
    return [](int32_t topic) { shell::ShowHelpTopic(topic); };
}

} // namespace

void ShowDisplayTypesWindow(shell::AppSession& s, frmMain* editor, QWidget* parent)
{
    DisplayTypes store(s.gEditDB, *s.gNAACCRLayout);
    QPointer<frmMain> window(editor);
    EditorDisplayCombo combo{[window] { return window != nullptr && window->grdFieldValue().isVisible(); },
                             [window] {
                                 if (window != nullptr)
                                     window->LoadDisplayTypes();
                             }};
    frmDispType dialog(store, std::move(combo), helpOf(s), parent);
    dialog.exec();
}

void ShowDisplayFieldsWindow(shell::AppSession& s, EditorSession& e, QWidget* parent)
{
    DisplayTypes store(s.gEditDB, *s.gNAACCRLayout);
    DisplayFieldSet fieldSet(s.gEditDB, *s.gNAACCRLayout, e);
    frmGrdFlds dialog(store, fieldSet, *s.gNAACCRLayout, e, helpOf(s), parent);
    dialog.exec();
}

} // namespace quarnel::editor
