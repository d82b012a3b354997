#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace quarnel::shell {

class frmHelp;

// The program's help: one help file for the whole program and the viewer
// that shows it. F1 pressed in a control opens the topic of the control's
// help context (the nearest one: the control's own, else that of the window
// part holding it); with none, the help opens at its contents.

// Makes `path` the program's help file (start-up does, from Docs/Help) and
// lets F1 open it anywhere in the program. An empty path turns F1 off.
void SetProgramHelpFile(const std::string& path);
const std::string& ProgramHelpFile();

// A control's help context: the topic F1 opens from it (0: none).
void SetHelpContext(QWidget* control, int32_t topic);
// The topic F1 opens from `control`: its own context, else the nearest
// holder's, else 0.
int32_t HelpContextOf(const QWidget* control);

// Opens the help viewer on the program's help file at `topic`, at its
// contents (topic 0) or on its search. A file that cannot be read is said in
// a message box; the result is then null. The viewer is the program's one,
// shown again when already open.
frmHelp* ShowHelpTopic(int32_t topic);
frmHelp* ShowHelpContents();
frmHelp* ShowHelpSearch();
// F1 for `control` (the Help buttons send it for the control with the focus).
frmHelp* ShowContextHelp(const QWidget* control);

// The viewer when it is open, else null.
frmHelp* HelpWindow();

} // namespace quarnel::shell
