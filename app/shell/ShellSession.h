#pragma once

#include "Connection.h"
#include "NAACCRLayout.h"
#include "VexConnection.h"
#include "clsUser.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quarnel {

class ShellServices;

// Start and length of a key field of the record layout.
struct KeyField {
    std::string name;
    int32_t start = 0;
    int32_t length = 0;
};

// The program's module state: what start-up and login fill and every window
// reads. The program owns one; tests build one from fixtures. Paths follow
// the installation's rule: a relative value of Quarnel.ini is appended to
// gAppPath exactly as written.
struct ShellSession {
    std::filesystem::path iniPath;   // Quarnel.ini
    std::string gAppPath;            // the installation folder, no trailing separator

    // Databases and documents (InitDbs).
    std::string gControlDbPath, gCatvalsDbPath, gEditDbPath, gTrackConnectString, gBitmapsDir, gHelpFile;
    std::shared_ptr<Connection> gTrackDB, gControlDB, gCatvalsDB, gEditDB, gInProcessDB;
    VexConnection gVexConnection;
    int16_t gCSCalculation = 0;
    int16_t gErrorOption = 1;

    // The current NAACCR parameters.
    std::string gNAACCRVersion, gNAACCRMetafile, gNAACCRDataExchg, gNAACCRGlobalValues;

    // System folders (InitDirs, at login).
    std::string gInProcessAbstractsDir, gQuarnedAbstractsDir, gRawAbstractsDir, gReportsDir, gOptionsRawDir,
        gAcceptedBundleDir, gRejectedBundleDir, gRejectedAbsDir, gArchiveBundleDir;
    bool gDirsSet = false;

    std::unique_ptr<clsUser> gCurrentUser;
    int16_t gTextEditMode = 0;
    bool gUserAdminMode = false;
    bool gHeldMode = false;
    bool gClosing = false;
    int adminFailedChecks = 0;   // failed administrator-password checks of this run

    // The record layout and what the editor keeps of it.
    std::shared_ptr<NAACCRLayout> gNAACCRLayout;
    std::array<KeyField, 17> gKeyFields{};
    std::string gSortField;
    int32_t gSortFieldStart = 0, gSortFieldLength = 0;
    std::string gSortFieldType;

    // The program's collaborators (shell core, later windows, editor, bundle
    // engine); never null once the program or a test has set them.
    ShellServices* services = nullptr;

    // The main window's hooks for the user object: show a status text (the
    // first use loads the main window) and whether the editor shows an abstract.
    std::function<void(const std::string&)> showStatus;
    std::function<bool()> fieldGridVisible;

    // Closes the five connections: tracking, in-process, edits, control, code values.
    void closeConnections();
};

// The program's version, "major.minor.revision".
std::string programVersion();

} // namespace quarnel
