#pragma once

#include "ShellSession.h"
#include "VexConnection.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quarnel {
class NAACCRLayout;
class QuarnEngine;
}

namespace quarnel::shell {

class ShellServices;
class clsUser;

// Start and length of a key field of the record layout.
struct KeyField {
    std::string name;
    int32_t start = 0;
    int32_t length = 0;
};

// The program's module state: the core's (configuration, connections,
// in-process state) and what login, the main window and start-up add. The
// program owns one; tests build one from fixtures.
//
// The session only holds the engine, the layout and the user: a unit that
// uses one includes its header itself (QuarnEngine.h, NAACCRLayout.h,
// clsUser.h), so that a change in them does not rebuild every unit that
// sees the session.
struct AppSession : ShellSession {
    AppSession();
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    VexConnection gVexConnection;

    // The current NAACCR parameters.
    std::string gNAACCRVersion, gNAACCRMetafile, gNAACCRDataExchg, gNAACCRGlobalValues;

    // System folders (InitDirs, at login).
    std::string gInProcessAbstractsDir, gQuarnedAbstractsDir, gRawAbstractsDir, gReportsDir, gOptionsRawDir,
        gAcceptedBundleDir, gRejectedBundleDir, gRejectedAbsDir, gArchiveBundleDir;
    bool gDirsSet = false;

    std::unique_ptr<clsUser> gCurrentUser;
    bool gUserAdminMode = false;
    bool gClosing = false;
    int adminFailedChecks = 0;   // failed administrator-password checks of this run
    bool userListFilled = false;   // FillUserList fills the editor's list once per run

    // The one bundle engine, set up at start-up and kept until the process ends.
    std::shared_ptr<QuarnEngine> gBundleEngine;

    // The record layout and what the editor keeps of it.
    std::shared_ptr<NAACCRLayout> gNAACCRLayout;
    std::array<KeyField, 17> gKeyFields{};
    int32_t gSortFieldStart = 0, gSortFieldLength = 0;
    std::string gSortFieldType;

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

// The program's version, "major.minor.revision".
std::string programVersion();

} // namespace quarnel::shell
