/*
 * Joins the editing window to the program's services: it creates the window, wires the look-ups to
 * it and runs the shell commands that need the editor. The window, the look-ups and the display
 * fields window share one session object, editor_. The window is held through a QPointer, so
 * before it is created or after Qt deletes it the accessors give null or false and the forwarding
 * calls do nothing. Commands not handled here go on to DefaultShellServices.
 */
#include "EditorServices.h"

#include "PrintCodeLabels.h"
#include "ProgramPrinter.h"
#include "frmPrintFile.h"

#include "AppSession.h"
#include "DisplayWindows.h"
#include "DispositionTab.h"
#include "EditorLayout.h"
#include "ErrorListTab.h"
#include "ValuePanel.h"
#include "frmMain.h"

namespace quarnel::editor {

QWidget* EditorServices::createEditorWindow(shell::AppSession& s, QWidget* parent)
{
    window_ = new frmMain(s, editor_, parent);
    // The look-ups get the value panel before the window gets them as its prompter, because they
    // have no panel to drive until attach has run.
    lookups(s).attach(*window_, window_->valuePanel());
    window_->setPrompter(&lookups(s));
    // Fills the step only when it is empty, so one set earlier through startSteps() stays. The
    // lambda holds a reference to s, which must therefore outlive its use.
    if (!steps_.LoadPromptingTables)
        steps_.LoadPromptingTables = [this, &s] { lookups(s).LoadPromptingTables(); };
    return window_;
}

frmMain* EditorServices::editorWindow() const { return window_; }

QWidget* EditorServices::editorWidget() const { return window_; }

shell::DispositionPanel* EditorServices::dispositionPanel() const
{
    return window_ ? &window_->dispositionTab() : nullptr;
}

UserListView* EditorServices::userList() const { return window_ ? &window_->dispositionTab() : nullptr; }

ErrorListView* EditorServices::errorList() const { return window_ ? &window_->errorListTab() : nullptr; }

void EditorServices::setDispositionCommands(DispositionButtonSeam* commands)
{
    if (window_)
        window_->dispositionTab().setCommands(commands);
}

bool EditorServices::abstractShown() const { return window_ && window_->abstractShown(); }

void EditorServices::clearEditingWindow()
{
    if (window_)
        window_->ClearMainForm();
}

void EditorServices::restoreFieldGrid()
{
    if (window_)
        window_->restoreFieldGrid();
}

bool EditorServices::startEditingWork(shell::AppSession& s, const EditingStartSteps& steps)
{
    return window_ && StartEditingWork(s.stores(), s.inProcess(), *window_, steps);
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
    // The first caller's session is bound for good: a later call with another session still
    // returns the same object.
    if (!lookups_)
        lookups_ = std::make_unique<EditorLookups>(s, editor_);
    return *lookups_;
}

std::unique_ptr<PrintLabels> EditorServices::printLabels(shell::AppSession& s)
{
    return std::make_unique<PrintCodeLabels>(lookups(s).cache(), s.gCatvalsDB.get());
}

bool EditorServices::provides(shell::ShellCommand c) const
{
    // Answers by command alone, not by state: PrintAbstracts counts as provided even before a
    // layout is loaded, and run then falls through to the base class.
    return c == shell::ShellCommand::ResumeInProcess || c == shell::ShellCommand::PrintAbstracts ||
           c == shell::ShellCommand::DisplayTypes || c == shell::ShellCommand::DisplayFields ||
           commands_.count(c) > 0 || DefaultShellServices::provides(c);
}

bool EditorServices::run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll)
{
    // Tested before commands_, so a joined ResumeInProcess command runs only while there is no
    // window.
    if (c == shell::ShellCommand::ResumeInProcess && window_)
        return startEditingWork(s, steps_);
    // A joined command replaces the built-in printing and display below; printAll is not passed to
    // it.
    if (auto joined = commands_.find(c); joined != commands_.end())
        return joined->second(s, parent);
    if (c == shell::ShellCommand::PrintAbstracts && s.gNAACCRLayout && s.gInProcessDB) {
        // No printer in the system: a PDF file is offered instead.
        if (!shell::ReadyToPrint(parent))
            return true;
        // Labels and printer are declared before the dialog that uses them, so they are destroyed
        // after it.
        const std::unique_ptr<PrintLabels> labels = printLabels(s);
        DefaultPrinter printer;
        frmPrintFile print(*s.gInProcessDB, *s.gNAACCRLayout, *labels, printer,
                           window_ ? window_->recordNumber() : std::string(), parent);
        print.m_blnPrintAll = printAll;
        return print.exec() == QDialog::Accepted;
    }
    if (c == shell::ShellCommand::DisplayTypes && s.gNAACCRLayout) {
        ShowDisplayTypesWindow(s.stores(), *s.gNAACCRLayout, window_, parent);
        return true;
    }
    if (c == shell::ShellCommand::DisplayFields && s.gNAACCRLayout) {
        ShowDisplayFieldsWindow(s.stores(), *s.gNAACCRLayout, editor_, parent);
        return true;
    }
    return DefaultShellServices::run(c, s, parent, printAll);
}

} // namespace quarnel::editor
