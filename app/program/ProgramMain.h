#pragma once

namespace quarnel::program {

// The program's process from its command line to the end of its event
// loop: the application object, the message boxes, the installation's
// Quarnel.ini (--ini PATH, $QUARNEL_INI or the user's configuration
// folder), start-up and the main window's event loop; the exit status.
// The program's entry is this alone, so that a test runs the process as
// the program runs it.
int ProgramMain(int argc, char** argv);

} // namespace quarnel::program
