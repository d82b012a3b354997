#pragma once

#include "CommandAnswer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quarnel {
class Connection;
class NAACCRLayout;
}

namespace quarnel::shell {

struct AppSession;
class StagingLibrary;
class ConversionLibrary;

// The settings start-up gives the bundle engine, in the order it gives them.
class BundleEngineSetup {
public:
    virtual ~BundleEngineSetup() = default;
    virtual void setTrackDB(std::shared_ptr<Connection> c) = 0;
    virtual void setInProcessDB(std::shared_ptr<Connection> c) = 0;
    virtual void setEditDB(std::shared_ptr<Connection> c) = 0;
    virtual void setAccBunDir(const std::string& d) = 0;
    virtual void setArchBunDir(const std::string& d) = 0;
    virtual void setInProcessDir(const std::string& d) = 0;
    virtual void setRawAbsDir(const std::string& d) = 0;
    virtual void setQuarnedAbsDir(const std::string& d) = 0;
    virtual void setRejAbsDir(const std::string& d) = 0;
    virtual void setRejBunDir(const std::string& d) = 0;
    virtual void setUser(const std::string& id) = 0;
    virtual void setCrlf(bool on) = 0;
    virtual void setRecordLayout(std::shared_ptr<NAACCRLayout> layout) = 0;
    // The installation's folder, whose group the files its users share
    // (the release files) must belong to.
    virtual void setInstallationFolder(const std::string& d) = 0;
};

// Main-window commands whose windows and procedures belong to other modules
// of the program (intake, edit runs, editor, configuration, printing). Until
// a module provides a command, the main window keeps it disabled.
enum class ShellCommand {
    NewBundle,            // the bundle selection window
    ResumeInProcess,      // start editing the abstracts left in the in-process store
    HeldAbstracts,        // the held-abstract picker
    PrintAbstracts,       // the print window (current abstract or all)
    EditsConfiguration,   // the edits configuration window
    DisplayTypes,         // the display-types window
    DisplayFields,        // the display-fields window
    ReleaseOnExit,        // release the open bundle; accumulate the edit results once none is left in process
};

// The program's collaborators, as the shell sees them. The program installs
// one object; tests install fakes. Members with a body are those the editor
// and intake modules replace; the shell alone does nothing there (and the
// commands they carry stay disabled).
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // --- The two libraries whose versions start-up checks and About shows ---
    virtual StagingLibrary& stagingLibrary() = 0;
    virtual ConversionLibrary& conversionLibrary() = 0;

    // --- Bundle engine ---
    // The settings of the session's one bundle engine (gBundleEngine, made
    // on first use).
    virtual BundleEngineSetup& bundleEngine(AppSession& s) = 0;

    // --- Editor ---
    // The record layout has just been loaded (gNAACCRLayout): the editor
    // finds the positions it keeps.
    virtual void LayoutLoaded(AppSession&) {}
    // Loads, hidden, the code look-up windows the layout marks for preloading.
    virtual void PreloadLookupForms(AppSession&) {}
    // The editor window frmMain, a child of the main window; null until the
    // editor part provides one (the shell then shows an empty frame).
    virtual QWidget* createEditorWindow(AppSession&, QWidget*) { return nullptr; }

    // Start-up is done (the bundle engine set up): work a stopped process
    // left half done is completed here.
    virtual void StartupFinished(AppSession&) {}

    // --- Commands the editor and intake modules provide ---
    virtual bool provides(ShellCommand) const { return false; }
    // Whether a provided command may run now (New Bundle, Resume In-Process,
    // Held Abstracts): the one answer the gate before the command gives, with
    // every rule that decides it, the permissions' among them. None when no
    // module decides the command: the permission string alone does.
    virtual std::optional<disposition::CommandAnswer> mayRun(ShellCommand) { return std::nullopt; }
    // Runs a provided command. For ResumeInProcess: the editing steps between
    // loading the look-up tables and the navigation buttons; returns false
    // when no abstract was found (the command has then said so). For
    // PrintAbstracts: returns false when the print run failed.
    virtual bool run(ShellCommand, AppSession&, QWidget* /*parent*/, bool /*printAll*/ = false) { return false; }
};

} // namespace quarnel::shell
