// The program quarnel: start-up, then the main window's event loop.
#include "ProgramMain.h"

int main(int argc, char** argv) { return quarnel::program::ProgramMain(argc, argv); }
