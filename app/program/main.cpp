// The program quarnel: start-up, then the main window's event loop.
#include "ComError.h"
#include "EditConfigCommands.h"
#include "EditorEditRuns.h"
#include "IntakeServices.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "AppSession.h"
#include "QuarnelApplication.h"
#include "Startup.h"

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

    quarnel::shell::AppSession session;
    try {
        session.gIniFile = quarnel::locateQuarnelIni(argc, argv).string();
    } catch (const quarnel::ComError& e) {
        std::fprintf(stderr, "quarnel: %s (give --ini PATH)\n", e.description().c_str());
        return 2;
    }
    quarnel::intake::IntakeServices services;
    session.services = &services;
    quarnel::editruns::EditorEditRuns editRuns(session, services);
    services.attachEditRuns(session, editRuns);
    quarnel::editruns::EditConfigCommands editConfig(services, editRuns);

    quarnel::shell::QuarnelProgram program(session, {});
    const int status = program.Main();
    if (status >= 0)
        return status;
    return QApplication::exec();
}
