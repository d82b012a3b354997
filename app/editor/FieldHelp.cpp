#include "FieldHelp.h"

#include "ContextHelp.h"

#include <QWidget>

namespace quarnel::editor {

void SetFieldHelpContext(QWidget& editorWindow, int32_t itemNo)
{
    // The value panel's own controls: other panels of the window have an OK
    // and a Cancel too.
    QWidget* panel = editorWindow.findChild<QWidget*>("pnlFldUpdate");
    if (!panel)
        return;
    for (const char* name : {"txtValidationVal", "ValidationList", "cmdOk", "cmdFldCancel"})
        shell::SetHelpContext(panel->findChild<QWidget*>(name), itemNo);
}

void cmdFldHelp_Click(int32_t itemNo)
{
    shell::ShowHelpTopic(itemNo > 0 ? itemNo : 0);
}

} // namespace quarnel::editor
