#pragma once

#include "ShellServices.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QLockFile;

namespace quarnel {
class FileLock;
}

namespace quarnel::shell {

struct AppSession;
struct EditSettings;
struct InProcessState;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
struct ShellSession;
class frmMainMDI;

// Start-up steps that tests run on their own.
void SetAppPath(SessionFolders& folders, const std::string& iniFile);
// The current row of NAACCRParameters; none is a failure that names itself.
void LoadNAACCRParameters(const SessionStores& stores, const SessionFolders& folders, EditSettings& settings);
// The record layout in column order, the key fields and the sort field.
void LoadControlTable(SessionObjects& objects, EditSettings& settings, const InProcessState& inProcess);
// The bundle engine's thirteen settings, in order.
void InitBundleEngine(const SessionStores& stores, const SessionFolders& folders, const SessionObjects& objects,
                      BundleEngineSetup& engine);

// The program from its first step to the moment the event loop takes over.
// Start-up's warning, shown once and then carried on from, naming what an
// account outside the installation can read or change (the installation
// folder, Quarnel.ini, the databases, the edits metafile, the folders that
// hold them, and everything in the data folders): every account, through
// the permissions of the path and of every folder on the way to it, or the
// accounts of another group than the installation's, through the path's
// group. It names too each shared folder of the installation in which what
// Quarnel makes would not get the installation's group.
void WarnOfDataOutsideTheGroup(const ShellSession& s);

// Start-up's warning, shown once and then carried on from (installations
// whose server takes no TLS keep working), when the tracking database is on
// a server of another computer and the connection to it is not encrypted,
// or is encrypted without the server's certificate being checked: it names
// the server and says how to have TLS and the check. A certificate file the
// server is checked against that other accounts may change is named too.
void WarnOfUnencryptedServer(const ShellSession& s);

class QuarnelProgram {
public:
    struct Options {
        int splashMs = 2000;   // the splash stays this long, the thread blocked
        QString lockFolder;    // empty: the user's runtime folder
        // Shows the login window; true when a user logged in.
        std::function<bool(AppSession&, const std::function<void(const std::string&)>&)> showLogin;
    };

    QuarnelProgram(AppSession& session, Options options);
    ~QuarnelProgram();

    // Runs the start-up steps. Returns -1 when the main window is up and the
    // event loop should run; otherwise the exit status (0 after Quit).
    int Main();

    frmMainMDI* mainWindow() const { return main_.get(); }
    // The path of the single-instance lock.
    QString lockPath() const;

private:
    frmMainMDI& ensureMainWindow();
    void loggedIn(const std::string& userId);

    AppSession& s_;
    Options options_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<FileLock> storeLock_;
    std::unique_ptr<frmMainMDI> main_;
};

inline const char* const kAlreadyRunning =
    "Quarnel is already running.  Running multiple instances of this program at the same time is not allowed.";

} // namespace quarnel::shell
