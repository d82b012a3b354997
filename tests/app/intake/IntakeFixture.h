#pragma once

#include "BundSelLogic.h"
#include "BundleIntake.h"
#include "DispositionCommands.h"
#include "DefaultShellServices.h"
#include "EditorEditRuns.h"
#include "EndOfBundle.h"
#include "FileLock.h"
#include "IntakeServices.h"
#include "MessageBox.h"
#include "ModSystem.h"
#include "ModalWindow.h"
#include "ShellTestSupport.h"
#include "StoreRows.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::shell {
struct AppSession;
class frmMainMDI;
}

namespace quarnel::intake::test {

// The dispositions' parts, notes and end of a bundle, which the tests drive and read.
using namespace quarnel::disposition;

// The program as it runs for one logged-in user: its services with intake
// joined, the edit runs, the main window with the editor, the bundle engine
// set up, on an installation made by the installation tool.
class ProgramForUser {
public:
    ProgramForUser(const shell::test::ShellInstallation& inst, const std::string& userId);
    ~ProgramForUser();

    shell::AppSession& session() { return *session_; }
    IntakeServices& services() { return services_; }
    editruns::EditorEditRuns& editRuns() { return *editRuns_; }
    shell::frmMainMDI& main() { return *main_; }
    QWidget& editor();
    template <typename W = QWidget>
    W* control(const char* name)
    {
        return editor().findChild<W*>(name);
    }
    // Sets the bundle engine up again for this user (the engine's
    // connections are held once per process).
    void useEngine();
    std::filesystem::path rawFolder() const;

    // Reports the program opened in the text viewer; the abort's Save As
    // answers with the proposed name in the proposed folder.
    std::vector<std::filesystem::path> viewedReports;

private:
    IntakeServices services_;
    std::unique_ptr<shell::AppSession> session_;
    std::unique_ptr<editruns::EditorEditRuns> editRuns_;
    std::unique_ptr<shell::frmMainMDI> main_;
};

// A session as start-up leaves it for the test user (or another user of
// the tracking database), without windows.
struct HeadlessProgram {
    // `beforeLogin` runs once the databases are open, before the login.
    explicit HeadlessProgram(const shell::test::ShellInstallation& inst, const std::string& userId = "TST",
                             const std::function<void(shell::AppSession&)>& beforeLogin = {});
    HeadlessProgram(const shell::test::ShellInstallation& inst, const std::string& userId,
                    const std::function<void()>& beforeLogin)
        : HeadlessProgram(inst, userId, [&beforeLogin](shell::AppSession&) { beforeLogin(); })
    {
    }
    // The login as the program's start makes it: the user's in-process
    // store locked first (LockInProcessStore), the lock held as long as this.
    static std::unique_ptr<HeadlessProgram> started(const shell::test::ShellInstallation& inst,
                                                    const std::string& userId = "TST");
    ~HeadlessProgram();
    shell::DefaultShellServices services;
    std::unique_ptr<shell::AppSession> s;
    std::unique_ptr<FileLock> storeLock;
};

// The selection window's inputs as a user gives them, without the window.
struct FilledSelection : BundleSelectionView {
    std::string folder, name;
    bool fromDriveA = false;
    std::string dateText() const override { return "01/15/2020"; }
    std::string sourceText() const override { return "Demo Hospital"; }
    std::string comments() const override { return ""; }
    bool outOfState() const override { return false; }
    bool va() const override { return false; }
    bool driveA() const override { return fromDriveA; }
    std::string listFolder() const override { return folder; }
    void setListFolder(const std::string& f) override { folder = f; }
    std::string chosenName() const override { return name; }
    void showRawFolder() override {}
    void hideWindow() override {}
    void unloadWindow() override {}
};

// The selection window's controls as its decisions (BundSelLogic) leave
// them, without the window.
struct SelectionControls : BundSelView {
    bool driveA = false;
    std::string drive, folderText, chosen, source;
    std::vector<std::string> files, sources;
    int32_t selected = -1;
    bool rawFolderChosen() const override { return !driveA; }
    void chooseSourceOption(bool d) override { driveA = d; }
    std::string driveFolder() const override { return drive; }
    void setDriveFolder(const std::string& f) override { drive = f; }
    void setFiles(const std::vector<std::string>& names) override
    {
        files = names;
        selected = -1;
    }
    void selectFile(int32_t row) override { selected = row; }
    std::string selectedFile() const override
    {
        return selected >= 0 ? files[static_cast<size_t>(selected)] : std::string();
    }
    void setFolderText(const std::string& t) override { folderText = t; }
    void showChosenName(const std::string& n) override { chosen = n; }
    std::string sourceText() const override { return source; }
    void setSourceText(const std::string& t) override { source = t; }
    void setSources(const std::vector<std::string>& s) override
    {
        sources = s;
        if (!s.empty())
            source = s.front();
    }
    void insertSource(int32_t at, const std::string& s) override { sources.insert(sources.begin() + at, s); }
};

// The take-in of the selection window `view`, on the session's parts.
BundleIntake intakeOn(shell::AppSession& s, BundleSelectionView& view, IntakeHooks hooks = {},
                      BundleConversion* conversion = nullptr);

// Takes in the file `name` of the user's raw folder through the selection
// window's OK command, with the inputs a user gives, followed by the first
// edit run as the program runs it after a take-in (runFirstEdits).
enum class FirstEdits { Run, Skip };
void takeIn(shell::AppSession& s, const std::string& name, FirstEdits edits = FirstEdits::Run);
// Takes in a bundle of `count` abstracts (the demo records over again past
// their number) as CMD.DAT for the test user, on a program started for it;
// the numbers of the abstracts then in process.
std::vector<int32_t> takeInBundle(const shell::test::ShellInstallation& inst, int count,
                                  FirstEdits edits = FirstEdits::Run);
// The processing after intake without windows: the first edit run over the
// store, whose failures are the bundle's original errors.
void runFirstEdits(shell::AppSession& s);
// The start of editing after a pull: the edits run over the store, which
// then holds pulled-back abstracts (held mode).
void runEditsAfterPull(shell::AppSession& s);

// The end of a bundle without windows, with the report offer and the
// accumulation of edit results done for real: the offer answered by the
// test's message boxes, the reports written into the reports folder and
// the ones opened recorded.
class HeadlessEnd : public DispositionHost {
public:
    explicit HeadlessEnd(shell::AppSession& s);
    ~HeadlessEnd() override;
    ModSystem& mod() { return *mod_; }
    EndOfBundle& end() { return *end_; }
    // The start's recovery, with the first edit run as its processing.
    void recoverAtStart();
    std::vector<std::filesystem::path> viewedReports;

    void rebuildLists() override {}
    int32_t errorListCount() override { return 0; }
    void ClearMainForm() override {}
    void SetMnuStatus() override {}
    void showNextAbstract() override {}
    void CheckForReportGen() override;
    void AccumulateEditResults() override;
    void offerWrittenReports() override;
    void setBusy(bool) override {}
    bool abstractOnScreen() override { return abstractShown; }
    // Whether the editor it stands for shows the abstract in work (the
    // commands on the abstract on screen start from it; Resume In-Process is
    // chosen with none shown).
    bool abstractShown = true;

private:
    shell::AppSession& s_;
    std::unique_ptr<ModSystem> mod_;
    std::unique_ptr<EndOfBundle> end_;
};
// Runs `work` in a child process that must die of SIGKILL on its way (at a
// checkpoint dieAt names, say).
void runChildKilledAt(const std::function<void()>& work);
// Kills this process at the named checkpoint `stop` (intakeCheckpoint).
void dieAt(const std::string& stop);

// The tab's window for its commands, without a window: the abort's Save As
// answers with the name it proposes, in the folder it proposes (kept).
struct ProposedSaveAs : DispositionView {
    void FillUserList() override {}
    void SetMnuStatus() override {}
    bool ShowNextAbstract() override { return false; }
    bool ShowAbstractAtCurrentPosition() override { return false; }
    void RefreshTab() override {}
    void SetDisTabStatus() override {}
    void showUserPanel(bool) override {}
    std::string selectedUser() override { return {}; }
    int32_t errorListCount() override { return 0; }
    std::optional<std::filesystem::path> saveBundleAs(const std::string& name,
                                                      const std::filesystem::path& folder) override
    {
        proposed = folder;
        return folder / name;
    }
    void setStatus(const std::string&) override {}
    void setBusy(bool) override {}
    std::filesystem::path proposed;
};
// Every box shown, a line each, for a failure's message.
std::string boxesText(const ScriptedMessageBox& boxes);

// Abort Bundle as the tab gives it, its windows answered by `view`.
void abortBundle(shell::AppSession& s, DispositionView& view);

// The selection window filled as a user fills it, the file chosen, OK pressed.
void fillBundleSelection(QWidget* window, const std::string& fileName);

using quarnel::test::onModal;
// The tests' reads of the stores (StoreRows.h).
using namespace quarnel::test;

// Clicks a button (or an item of a list) as a user does.
void click(QWidget* parent, const char* name);
void chooseListItem(QWidget* parent, const char* listName, const std::string& text);

// A bundle of `count` demo abstracts of layout `version` ('6'..'9', 'A'),
// with CR LF after each record. `delivery` above 0 gives the patients
// another first name ("MARTA7"), for a delivery of other records than
// those of another number (the take-in knows records registered before
// whatever their file's name).
std::string demoBundle(char version, int count, int delivery = 0);
// Writes a zip archive of the given members (name, data).
void writeZip(const std::filesystem::path& zip, const std::vector<std::pair<std::string, std::string>>& members);

// Adds a user with a password (OTHER1); a user there already is named anew.
void addUser(shell::AppSession& s, const std::string& id, const std::string& name);
// The colleague the registrar of a test holds abstracts for, OTH, made a
// user of the installation when it is not one yet, as a colleague is: a
// release holds abstracts for users only. Every HeadlessProgram makes it.
void colleagueOf(shell::AppSession& s);

// Sets three in-process abstracts (`ids`) aside as a release then finds
// them: the first held for OTH, the third rejected, the second marked for
// release.
void setAsideForRelease(shell::AppSession& s, const std::vector<int32_t>& ids);

int32_t countRows(Connection& c, const std::string& sql, const std::vector<Variant>& params = {});

uintmax_t folderBytes(const std::filesystem::path& folder);
size_t folderFiles(const std::filesystem::path& folder);

// What the work on a bundle leaves in the stores and folders, in numbers
// that do not depend on which reference numbers were drawn; text, so that a
// difference shows in a failure message. Roads compared on fresh
// installations give the same text.
std::string storesOutcome(shell::AppSession& s);
// The temporary files and partial copies in the folders under `root` (an
// installation, whose folders are all inside it): what a write stopped
// part-way leaves.
std::vector<std::filesystem::path> leftPartialFiles(const std::filesystem::path& root);
// Every accumulated edit result stands under the bundle its abstract was
// registered in.
void expectAccumulatedUnderOwnBundles(shell::AppSession& s);

// An edit report read back: the value after "label" on the line that has
// it, and the AbsRefID line of each entry of a detailed report, by abstract.
std::string reportValueAfter(const std::string& report, const std::string& label);
std::map<int32_t, std::string> reportEntries(const std::string& report);

} // namespace quarnel::intake::test
