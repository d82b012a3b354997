/*
 * Registers the command that opens the configuration window and the presenter for the debugger
 * window, and withdraws the presenter on destruction.
 */
#include "EditConfigCommands.h"

#include "AppSession.h"
#include "EditorEditRuns.h"
#include "EditorServices.h"
#include "frmEdSetOptions.h"

namespace quarnel::editruns {

EditConfigCommands::EditConfigCommands(editor::EditorServices& services, EditorEditRuns& editRuns)
{
    // editRuns is captured by reference, so it must outlive the command.
    services.setCommand(shell::ShellCommand::EditsConfiguration, [&editRuns](shell::AppSession& s, QWidget* parent) {
        frmEdSetOptions window(s.stores(), s.folders(), s.inProcess(), s.editSettings(), s.objects(), editRuns.runs(),
                               parent);
        window.exec();
        return true;
    });
    setEditDebugPresenter(&presenter_);
}

EditConfigCommands::~EditConfigCommands()
{
    // A presenter registered since by someone else is left alone.
    if (editDebugPresenter() == &presenter_)
        setEditDebugPresenter(nullptr);
}

} // namespace quarnel::editruns
