#pragma once

#include "frmKetrelDebugger.h"

namespace quarnel::editor {
class EditorServices;
}

namespace quarnel::editruns {

class EditorEditRuns;

// Joins the edits configuration to the program: the main window's edits
// configuration command opens the system configuration window on the
// program's edit runs, and the edits engine's debugger window is shown
// through the presenter registered here.
//
// Ownership: the program owns one beside its EditorEditRuns, for as long as
// the presenter stays registered.
class EditConfigCommands {
public:
    EditConfigCommands(editor::EditorServices& services, EditorEditRuns& editRuns);
    ~EditConfigCommands();
    EditConfigCommands(const EditConfigCommands&) = delete;
    EditConfigCommands& operator=(const EditConfigCommands&) = delete;

private:
    QtEditDebugPresenter presenter_;
};

} // namespace quarnel::editruns
