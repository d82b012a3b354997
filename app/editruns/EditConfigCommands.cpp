#include "EditConfigCommands.h"

#include "EditorEditRuns.h"
#include "EditorServices.h"
#include "frmEdSetOptions.h"

namespace quarnel::editruns {

EditConfigCommands::EditConfigCommands(editor::EditorServices& services, EditorEditRuns& editRuns)
{
    services.setCommand(shell::ShellCommand::EditsConfiguration, [&editRuns](shell::AppSession& s, QWidget* parent) {
        frmEdSetOptions window(s, editRuns.runs(), parent);
        window.exec();
        return true;
    });
    setEditDebugPresenter(&presenter_);
}

EditConfigCommands::~EditConfigCommands()
{
    if (editDebugPresenter() == &presenter_)
        setEditDebugPresenter(nullptr);
}

} // namespace quarnel::editruns
