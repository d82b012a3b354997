#include "ProgramMain.h"

#include "ComError.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "QuarnelApplication.h"
#include "QuarnelModules.h"

#include <QApplication>

#include <cstdio>
#include <string>

namespace quarnel::program {

int ProgramMain(int argc, char** argv)
{
    // The umask stays the registrar's: what the program writes into the
    // installation's folders is given the installation's group and its
    // bits by the writers themselves, and everything else (a PDF file, a
    // report saved elsewhere, the file dialogs' settings in ~/.config) is
    // made as the registrar's other files are.
    shell::QuarnelApplication app(argc, argv);
    QApplication::setApplicationName("Quarnel");
    setApplicationTitle("Quarnel");
    setMessageBoxHandler(shell::showQtMessageBox);

    std::string iniFile;
    try {
        iniFile = locateQuarnelIni(argc, argv).string();
    } catch (const ComError& e) {
        std::fprintf(stderr, "quarnel: %s (give --ini PATH)\n", e.description().c_str());
        return 2;
    }
    QuarnelModules program(iniFile);
    const int status = program.Main();
    if (status >= 0)
        return status;
    return QApplication::exec();
}

} // namespace quarnel::program
