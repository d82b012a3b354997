// The program quarnel: start-up, then the main window's event loop.
#include "ComError.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "QuarnelApplication.h"
#include "QuarnelModules.h"

#include <QApplication>

#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    // Everything the program writes (release files, reports, archives, user
    // folders) holds registry data: readable and writable by the owner and
    // the installation's group, never by other accounts.
    ::umask(007);
    quarnel::shell::QuarnelApplication app(argc, argv);
    QApplication::setApplicationName("Quarnel");
    quarnel::setApplicationTitle("Quarnel");
    quarnel::setMessageBoxHandler(quarnel::shell::showQtMessageBox);

    std::string iniFile;
    try {
        iniFile = quarnel::locateQuarnelIni(argc, argv).string();
    } catch (const quarnel::ComError& e) {
        std::fprintf(stderr, "quarnel: %s (give --ini PATH)\n", e.description().c_str());
        return 2;
    }
    quarnel::program::QuarnelModules program(iniFile);
    const int status = program.Main();
    if (status >= 0)
        return status;
    return QApplication::exec();
}
