#pragma once

#include "SessionObjects.h"
#include "ShellSession.h"
#include "VexConnection.h"

#include <functional>
#include <memory>
#include <string>

namespace quarnel::shell {

class ShellServices;

// The program's module state: the core's (configuration, connections,
// in-process state), the objects start-up and login make, and what the main
// window and the shell's windows keep. The program owns one; tests build one
// from fixtures. A part of the program is handed the parts it uses.
struct AppSession : ShellSession, SessionObjects {
    AppSession();
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    SessionObjects& objects() { return *this; }
    const SessionObjects& objects() const { return *this; }

    VexConnection gVexConnection;

    bool gUserAdminMode = false;
    bool gClosing = false;
    int adminFailedChecks = 0;   // failed administrator-password checks of this run
    bool userListFilled = false;   // FillUserList fills the editor's list once per run

    // The program's collaborators (later windows, editor, bundle engine,
    // document viewer); never null once the program or a test has set them.
    ShellServices* services = nullptr;

    // The main window's hooks for the user object: show a status text (the
    // first use loads the main window) and whether an abstract is open in the
    // editor (the main window sets it to its editor's state).
    std::function<void(const std::string&)> showStatus;
    std::function<bool()> abstractOpen;

    // Closes the five connections: tracking, in-process, edits, control, code values.
    void closeConnections();
};

} // namespace quarnel::shell
