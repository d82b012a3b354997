#include "IntakeServices.h"

#include "AppSession.h"
#include "BundleIntake.h"
#include "DamagedNotes.h"
#include "DispositionRun.h"
#include "DispositionTabState.h"
#include "EndOfBundle.h"
#include "EditorEditRuns.h"
#include "frmRepot.h"
#include "EditResultsAccumulation.h"
#include "InProcessStore.h"
#include "MenuPermissions.h"
#include "MessageBox.h"
#include "ProcessAfterIntake.h"
#include "ReportedCall.h"
#include "ProcessHeldAbstracts.h"
#include "RegistrationWindow.h"
#include "ReleaseWindow.h"
#include "SaveFileDialog.h"
#include "SqlStatement.h"
#include "StartEditing.h"
#include "StoredFailures.h"
#include "UserDefinedFunctions.h"
#include "WindowUtils.h"
#include "ZipExtraction.h"
#include "frmBundSel.h"
#include "frmMainMDI.h"
#include "frmPullHeldAbstracts.h"
#include "frmUDF.h"
#include "clsUser.h"
#include "QuarnEngine.h"

#include <QApplication>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace quarnel::intake {

// The take-in writes and reads the dispositions' notes and runs their parts.
using namespace quarnel::disposition;

namespace {

// Staging for every in-process abstract. The staging run's own progress
// window joins with the staging windows; until then the run shows none.
void calculateStagingAll(shell::AppSession& s)
{
    struct NoWindow : staging::StagingProgress {
        void Show() override {}
        void SetPercent(double) override {}
        void Unload() override {}
    } progress;
    staging::modCollabStaging staging(s.gNAACCRLayout, s.gCSCalculation);
    staging::ProcessHeldAbstracts store(s.gInProcessDB);
    staging::CalculateStagingAll(staging, store, progress);
}

} // namespace

IntakeServices::IntakeServices()
    : registration_(std::make_unique<RegistrationWindow>()), release_(std::make_unique<ReleaseWindow>())
{
}
IntakeServices::~IntakeServices() = default;

void IntakeServices::attachEditRuns(shell::AppSession& s, editruns::EditorEditRuns& runs)
{
    s_ = &s;
    runs_ = &runs;
    wiring_ = std::make_unique<DispositionWiring>(s, *this);
    wiring_->releaseWhenStoreEmpty(runs.runs().lists().endOfBundle);
}

shell::BundleEngineSetup& IntakeServices::bundleEngine(shell::AppSession& s)
{
    shell::BundleEngineSetup& setup = EditorServices::bundleEngine(s);
    if (s.gBundleEngine) {
        s.gBundleEngine->setProgress(registration_.get());
        s.gBundleEngine->setReleaseProgress(release_.get());
    }
    return setup;
}

QWidget* IntakeServices::createEditorWindow(shell::AppSession& s, QWidget* parent)
{
    QWidget* w = EditorServices::createEditorWindow(s, parent);
    wireDisposition();
    return w;
}

bool IntakeServices::provides(shell::ShellCommand c) const
{
    using shell::ShellCommand;
    if (wiring_ && (c == ShellCommand::NewBundle || c == ShellCommand::HeldAbstracts || c == ShellCommand::ReleaseOnExit))
        return true;
    return EditorServices::provides(c);
}

std::optional<disposition::CommandAnswer> IntakeServices::mayRun(shell::ShellCommand c)
{
    using shell::ShellCommand;
    if (!wiring_ || !s_ || !s_->gInProcessDB)
        return std::nullopt;
    const std::optional<disposition::Command> command =
        c == ShellCommand::NewBundle            ? std::optional(disposition::Command::TakeIn)
        : c == ShellCommand::ResumeInProcess   ? std::optional(disposition::Command::Resume)
        : c == ShellCommand::HeldAbstracts     ? std::optional(disposition::Command::Pull)
                                               : std::nullopt;
    if (!command)
        return std::nullopt;
    // Asked while the menus are set: a store that cannot be read is that
    // procedure's fatal failure, as the permissions' own reads are.
    return shell::ReportedCall(shell::kSystemModule, "SetMnuStatus", "Error in SetMnuStatus", [&] {
        return disposition::whatMayRun(s_->stores(), s_->inProcess(), s_->objects(), *command, abstractShown());
    });
}

bool IntakeServices::run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll)
{
    using shell::ShellCommand;
    if (!wiring_)
        return EditorServices::run(c, s, parent, printAll);
    switch (c) {
    case ShellCommand::NewBundle:
        newBundle(parent);
        return true;
    case ShellCommand::HeldAbstracts:
        heldAbstracts(parent);
        return true;
    case ShellCommand::ReleaseOnExit:
        releaseOnExit();
        return true;
    case ShellCommand::ResumeInProcess: {
        const fs::path notes = inProcessFolder(s.stores());
        // Refused, or what waited finished with nothing to open: what the
        // gate finished first shows all the same, and no editing started.
        const auto noEditing = [this] {
            refreshDisposition();
            SetMnuStatus();
            return false;
        };
        if (!wiring_->mod().dispositions().allows(disposition::Command::Resume))
            return noEditing();
        // A take-in that stopped before its abstracts were all registered
        // is completed first; until it is, none of them is shown.
        const fs::path installation = notesInstallation(s.objects());
        if (!readIntakeNote(notes, installation).absent()) {
            if (refusedForDamagedNotes(notes, NoteWork::TakeIn, installation).empty())
                CompletePendingIntake(s.stores(), s.inProcess(), s.objects());
            if (!readIntakeNote(notes, installation).absent())
                return noEditing();
        }
        if (processingDue(notes)) {
            // A take-in completed at this start (or whose processing was cut
            // short): its processing after intake runs now, as it would have
            // run after the take-in, so its failures are stored as the bundle's original errors.
            if (damagedNotesAllow(notes, NoteWork::TakeIn, installation))
                processTakenIn(parent);
            return true;
        }
        // With nothing left to open (a release, or a Hold All's batch,
        // just finished by taking its abstracts out), the release or end of
        // a bundle that waits is done now, as the start would do it.
        if (wiring_->end().finishDueOnEmptyStore())
            return noEditing();
        // The resumed abstracts can be held, rejected, marked and released.
        const bool done = EditorServices::run(c, s, parent, printAll);
        refreshDisposition();
        return done;
    }
    default:
        return EditorServices::run(c, s, parent, printAll);
    }
}

void IntakeServices::StartupFinished(shell::AppSession& s)
{
    if (!wiring_ || !s.gBundleEngine)
        return;
    QWidget* parent = editorWidget() ? editorWidget()->window() : nullptr;
    RecoverAtStart(s.stores(), s.folders(), s.inProcess(), s.objects(), wiring_->end(),
                   takeInRecovery(s.stores(), s.folders(), s.inProcess(), s.objects(),
                                  [this, parent] { processTakenIn(parent); }));
    // What the recovery finished (a pull settled, a release ended) changes
    // what the menus and the tab offer.
    SetMnuStatus();
    refreshDisposition();
}

// ---------------------------------------------------------------- commands

void IntakeServices::startEditing(bool held)
{
    QWidget* w = editorWidget();
    if (!w || !s_)
        return;
    w->setEnabled(true);
    auto* main = qobject_cast<shell::frmMainMDI*>(w->window());
    editor::EditingStartSteps steps = startSteps();
    if (!held) {
        // After an intake: the status says what the wait is for, and the
        // section box starts at the first section.
        if (main)
            main->showStatusNow("Loading lookups ...");
        steps.selectFirstSection = true;
    }
    // Pulled abstracts held with no errors keep 0; the others get their count.
    if (held && runs_)
        steps.RunEditsScr = [this] { runs_->RunEditsScr(true); };
    if (!startEditingWork(*s_, steps))
        return;
    if (held)
        shell::InProcessStore(s_->stores(), s_->inProcess()).SaveAbstractsStatus(true);
    s_->gHeldMode = held;
    if (s_->gCurrentUser)
        s_->gCurrentUser->setStatus("System set for visual editing.");
    if (main) {
        main->setWindowTitle(QString::fromStdString(shell::editingCaption(held, false)));
        main->SetMnuStatus();
    }
    refreshDisposition();
}

// The processing after intake as the take-in runs it: user-defined
// functions, staging for all, then the editing starts with the edit run
// whose failures are original errors.
void IntakeServices::processTakenIn(QWidget* parent)
{
    shell::AppSession& s = *s_;
    frmUDFProgress udfWindow([this] { startEditing(false); }, parent);
    ProcessAfterIntake after(s.stores(), s.inProcess(), s.editSettings(), s.objects(), wiring_->mod(),
                             outside::userDefinedFunctions(), udfWindow);
    after.CalculateStagingAll = [&s] { calculateStagingAll(s); };
    widgets::SetBusyPointer();
    runs_->runSession().gOriginalRun = true;
    after.ProcessLoadedBundle();
    runs_->runSession().gOriginalRun = false;
    clearProcessingDue(inProcessFolder(s.stores()));
    shell::InProcessStore(s.stores(), s.inProcess()).SaveAbstractsStatus(false);
    widgets::SetDefaultPointer();
    // The bundle's edits have run now: it may be released.
    SetMnuStatus();
    refreshDisposition();
}

// Yes to the release at exit: the bundle is released, then its edit results
// are accumulated once no abstract of it is left in the store.
void IntakeServices::releaseOnExit() { wiring_->end().release(ReleaseRequest::Exit); }

void IntakeServices::newBundle(QWidget* parent)
{
    shell::AppSession& s = *s_;
    // What the gate finished (the end of the last bundle, say) shows in the
    // tab, whether the take-in then runs or not.
    if (!wiring_->mod().dispositions().allows(disposition::Command::TakeIn) || !wiring_->end().finishLeftOver()) {
        refreshDisposition();
        return;
    }
    frmUDFProgress udfWindow([this] { startEditing(false); }, parent);
    ProcessAfterIntake after(s.stores(), s.inProcess(), s.editSettings(), s.objects(), wiring_->mod(),
                             outside::userDefinedFunctions(), udfWindow);
    after.CalculateStagingAll = [&s] { calculateStagingAll(s); };
    IntakeHooks hooks;
    hooks.setEditorEnabled = [this](bool on) {
        if (QWidget* w = editorWidget())
            w->setEnabled(on);
    };
    hooks.setBusy = [](bool busy) { busy ? widgets::SetBusyPointer() : widgets::SetDefaultPointer(); };
    hooks.setOriginalRun = [this](bool on) { runs_->runSession().gOriginalRun = on; };
    hooks.ProcessLoadedBundle = [&after] { after.ProcessLoadedBundle(); };
    hooks.showRejectReasons = [parent](const RejectReasons& r) {
        frmBundReject reject(r, parent);
        reject.exec();
    };
    hooks.SetMnuStatus = [this] { SetMnuStatus(); };
    hooks.yield = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    frmBundSel window(s.stores(), s.folders(), s.inProcess(), s.editSettings(), s.objects(), std::move(hooks), parent);
    window.exec();
    refreshDisposition();
}

void IntakeServices::heldAbstracts(QWidget* parent)
{
    if (!wiring_->mod().dispositions().allows(disposition::Command::Pull) || !wiring_->end().finishLeftOver()) {
        refreshDisposition();
        return;
    }
    // Held abstracts never join a bundle whose take-in is unfinished: it is
    // finished first, as Open New Bundle does.
    if (finishUnfinishedTakeIn(s_->stores(), s_->inProcess(), s_->objects(), [this] { SetMnuStatus(); })) {
        refreshDisposition();
        return;
    }
    frmPullHeldAbstracts window(s_->stores(), s_->editSettings(), s_->objects(), wiring_->mod(),
                                [this] { startEditing(true); }, parent);
    window.ShowHeldAbs();
    window.exec();
    refreshDisposition();
}

// ---------------------------------------------------------------- disposition buttons

void IntakeServices::wireDisposition()
{
    setDispositionCommands(this);
}

void IntakeServices::DispositionButton_Click(disposition::DispositionButton button)
{
    clickDispositionButton(disposition(), button);
}

// SetDisTabStatus, and the commands that need an abstract in process; the
// main window's commands with them, since the one answer decides both.
void IntakeServices::refreshDisposition()
{
    shell::DispositionPanel* panel = dispositionPanel();
    if (!panel || !s_ || !s_->gInProcessDB)
        return;
    disposition::SetDisTabStatus(s_->stores(), s_->inProcess(), s_->objects(), *panel, abstractShown());
    SetMnuStatus();
    // Records and Error Msgs of the error pane follow every disposition.
    if (runs_ && runs_->navigation())
        runs_->navigation()->showCounters();
}

// The editor's disposition commands on the intake's disposition routines
// (ModSystem) and the editing window.
// What the disposition tab's commands ask of the editing window and the main
// window.
class IntakeServices::Disposition : public DispositionView {
public:
    explicit Disposition(IntakeServices& owner) : o_(owner) {}

    void FillUserList() override
    {
        if (editor::UserListView* users = o_.userList())
            users->fillUserList();
    }
    void SetMnuStatus() override { o_.SetMnuStatus(); }
    bool ShowNextAbstract() override
    {
        o_.showNextAbstract();
        return !shell::InProcessStore(o_.s_->stores(), o_.s_->inProcess()).IsInProcessEmpty();
    }
    bool ShowAbstractAtCurrentPosition() override
    {
        o_.rebuildLists();
        editruns::AbstractLists& l = o_.runs_->runSession().lists;
        const int32_t pos = l.erringEntries() > 0 ? l.gErringIndex : l.gAllIndex;
        const std::vector<int32_t>& ids = l.erringEntries() > 0 ? l.gErringIds : l.gAllIds;
        if (pos < 1 || pos >= static_cast<int32_t>(ids.size()))
            return false;
        o_.runs_->navigation()->GoToAbstract(ids[static_cast<std::size_t>(pos)]);
        return true;
    }
    void RefreshTab() override { o_.refreshDisposition(); }
    void SetDisTabStatus() override { o_.refreshDisposition(); }
    void showUserPanel(bool shown) override
    {
        if (editor::UserListView* users = o_.userList())
            users->showUsersPanel(shown);
    }
    std::string selectedUser() override
    {
        editor::UserListView* users = o_.userList();
        return users ? users->selectedUser() : std::string();
    }
    int32_t errorListCount() override { return o_.errorListCount(); }
    std::optional<fs::path> saveBundleAs(const std::string& proposedName, const fs::path& startFolder) override
    {
        if (o_.saveBundleDialog)
            return o_.saveBundleDialog(proposedName, startFolder);
        // The bundle comes back under its own name, quotes and all. A file
        // under the name is asked about by the abort itself, which says
        // whose it is (a delivery not yet taken in, it may be).
        const QString chosen = shell::GetSaveFileNameAsTyped(
            o_.editorWidget(), "Save As", QString::fromStdString((startFolder / proposedName).string()),
            shell::Overwrite::CallerAsks);
        if (chosen.isEmpty())
            return std::nullopt;
        return fs::path(chosen.toStdString());
    }
    void setStatus(const std::string& text) override
    {
        auto* main = o_.editorWidget() ? qobject_cast<shell::frmMainMDI*>(o_.editorWidget()->window()) : nullptr;
        if (main)
            main->setStatusText(text);
    }
    void setBusy(bool busy) override { o_.setBusy(busy); }

private:
    IntakeServices& o_;
};

DispositionCommands& IntakeServices::disposition()
{
    if (!dispositionView_)
        dispositionView_ = std::make_unique<Disposition>(*this);
    // The status panel follows an abort, repainted a few times a second.
    auto shown = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return wiring_->commands(
        *dispositionView_,
        [this, shown](const std::string& text) {
            auto* main = editorWidget() ? qobject_cast<shell::frmMainMDI*>(editorWidget()->window()) : nullptr;
            if (!main)
                return;
            main->setStatusText(text);
            const auto now = std::chrono::steady_clock::now();
            if (now - *shown > std::chrono::milliseconds(200)) {
                *shown = now;
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        },
        [this] { refreshDisposition(); });
}


// ---------------------------------------------------------------- DispositionHost

void IntakeServices::rebuildLists()
{
    editruns::InProcessLists& lists = runs_->runs().lists();
    lists.RecordErringAbstracts();
    lists.RecordAllAbstracts();
}

int32_t IntakeServices::errorListCount()
{
    editor::ErrorListView* errors = errorList();
    return errors ? errors->errorCount() : 0;
}

void IntakeServices::ClearMainForm()
{
    clearEditingWindow();
}

void IntakeServices::SetMnuStatus()
{
    QWidget* w = editorWidget();
    if (auto* main = w ? qobject_cast<shell::frmMainMDI*>(w->window()) : nullptr)
        main->SetMnuStatus();
}

void IntakeServices::showNextAbstract()
{
    if (editor::UserListView* users = userList()) {
        users->showUsersPanel(false);
        restoreFieldGrid();
    }
    if (runs_ && runs_->navigation())
        runs_->navigation()->ShowNextAbstract();
    refreshDisposition();
}

editruns::EditReports IntakeServices::editReports(editruns::EditReportHost& host)
{
    shell::InProcessStore store(s_->stores(), s_->inProcess());
    const int32_t id = store.GetActiveBundleID();
    std::optional<int32_t> bundleId;
    if (id > 0)
        bundleId = id;
    const auto& set = runs_ ? runs_->runSession().gEditSet : nullptr;
    // The edit set of the failures stored: before editing has started in
    // this run (the reports of a bundle whose end a stop cut short, offered
    // at the start) no edit set is loaded yet.
    std::string editSet = set ? set->EditSetName() : std::string();
    if (editSet.empty() && s_->gEditDB)
        editSet = inprocess::StoredFailures(*s_->gEditDB, s_->gUserId).anEditSet().concatText();
    std::string name;
    // The bundle's file once filed: its accepted copy.
    if (id > 0)
        name = (fs::path(s_->gAcceptedBundleDir) / acceptedCopyName(id)).string();
    return editruns::EditReports(s_->stores(), s_->folders(), s_->inProcess(), s_->editSettings(), s_->objects(),
                                 {bundleId, name, editSet}, host);
}

void IntakeServices::CheckForReportGen()
{
    editruns::frmRepot host(openReport);
    editruns::EditReports reports = editReports(host);
    if (wiring_)
        reports.setOfferAnswered([this] { wiring_->end().reportsOffered(); });
    reports.CheckForReportGen();
}

void IntakeServices::offerWrittenReports()
{
    editruns::frmRepot host(openReport);
    editReports(host).offerWrittenReports();
}

void IntakeServices::AccumulateEditResults()
{
    editruns::frmRepot host(openReport);
    editReports(host).AccumulateEditResults();
}

void IntakeServices::editResultsChanged()
{
    if (runs_ && abstractShown())
        runs_->ShowResultHeader();
}

void IntakeServices::setBusy(bool busy) { busy ? widgets::SetBusyPointer() : widgets::SetDefaultPointer(); }

} // namespace quarnel::intake
