#include "EditorServices.h"

#include "AppSession.h"
#include "EditorLayout.h"
#include "frmMain.h"

namespace quarnel::editor {

QWidget* EditorServices::createEditorWindow(shell::AppSession& s, QWidget* parent)
{
    window_ = new frmMain(s, editor_, parent);
    lookups(s).attach(*window_);
    window_->setPrompter(&lookups(s));
    if (!steps_.LoadPromptingTables)
        steps_.LoadPromptingTables = [this](shell::AppSession& session) { lookups(session).LoadPromptingTables(); };
    return window_;
}

void EditorServices::LayoutLoaded(shell::AppSession& s)
{
    if (s.gNAACCRLayout)
        LoadEditorPositions(editor_, *s.gNAACCRLayout);
}

void EditorServices::PreloadLookupForms(shell::AppSession& s)
{
    lookups(s).PreloadLookupForms();
}

EditorLookups& EditorServices::lookups(shell::AppSession& s)
{
    if (!lookups_)
        lookups_ = std::make_unique<EditorLookups>(s, editor_);
    return *lookups_;
}

bool EditorServices::provides(shell::ShellCommand c) const
{
    return c == shell::ShellCommand::ResumeInProcess || DefaultShellServices::provides(c);
}

bool EditorServices::run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll)
{
    if (c == shell::ShellCommand::ResumeInProcess && window_)
        return StartEditingWork(s, *window_, steps_);
    return DefaultShellServices::run(c, s, parent, printAll);
}

} // namespace quarnel::editor
