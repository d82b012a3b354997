#include "EditorServices.h"

#include "AppSession.h"
#include "DisplayWindows.h"
#include "EditorLayout.h"
#include "frmMain.h"

namespace quarnel::editor {

QWidget* EditorServices::createEditorWindow(shell::AppSession& s, QWidget* parent)
{
    window_ = new frmMain(s, editor_, parent);
    return window_;
}

void EditorServices::LayoutLoaded(shell::AppSession& s)
{
    if (s.gNAACCRLayout)
        LoadEditorPositions(editor_, *s.gNAACCRLayout);
}

bool EditorServices::provides(shell::ShellCommand c) const
{
    return c == shell::ShellCommand::ResumeInProcess || c == shell::ShellCommand::DisplayTypes ||
           c == shell::ShellCommand::DisplayFields || DefaultShellServices::provides(c);
}

bool EditorServices::run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll)
{
    if (c == shell::ShellCommand::ResumeInProcess && window_)
        return StartEditingWork(s, *window_, steps_);
    if (c == shell::ShellCommand::DisplayTypes && s.gNAACCRLayout) {
        ShowDisplayTypesWindow(s, window_, parent);
        return true;
    }
    if (c == shell::ShellCommand::DisplayFields && s.gNAACCRLayout) {
        ShowDisplayFieldsWindow(s, editor_, parent);
        return true;
    }
    return DefaultShellServices::run(c, s, parent, printAll);
}

} // namespace quarnel::editor
