#include "DisplayWindows.h"

#include "AppSession.h"
#include "DisplayTypes.h"
#include "ShellServices.h"
#include "VexFlexGrid.h"
#include "frmDispType.h"
#include "frmGrdFlds.h"
#include "frmMain.h"

#include <QPointer>

namespace quarnel::editor {

namespace {

// The help file; it has no topics of its own, so every topic opens it.
std::function<void(int32_t)> helpOf(shell::AppSession& s)
{
    return [&s](int32_t) {
        if (s.services != nullptr && !s.gHelpFile.empty())
            s.services->openDocument(s.gHelpFile);
    };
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
