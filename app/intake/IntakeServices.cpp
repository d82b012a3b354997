#include "IntakeServices.h"

#include "AppSession.h"
#include "BundleIntake.h"
#include "EditorEditRuns.h"
#include "frmRepot.h"
#include "EditResultsAccumulation.h"
#include "InProcessStore.h"
#include "MenuPermissions.h"
#include "MessageBox.h"
#include "ProcessAfterIntake.h"
#include "ProcessHeldAbstracts.h"
#include "RegistrationWindow.h"
#include "SaveFileDialog.h"
#include "SqlStatement.h"
#include "StartEditing.h"
#include "UserDefinedFunctions.h"
#include "WindowUtils.h"
#include "ZipExtraction.h"
#include "frmBundSel.h"
#include "frmMain.h"
#include "frmMainMDI.h"
#include "frmPullHeldAbstracts.h"
#include "frmTavUserID.h"
#include "frmUDF.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace quarnel::intake {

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

IntakeServices::IntakeServices() : registration_(std::make_unique<RegistrationWindow>()) {}
IntakeServices::~IntakeServices() = default;

void IntakeServices::attachEditRuns(shell::AppSession& s, editruns::EditorEditRuns& runs)
{
    s_ = &s;
    runs_ = &runs;
    mod_ = std::make_unique<ModSystem>(s, *this);
    end_ = std::make_unique<EndOfBundle>(s, *mod_, *this);
    // No abstract left: the bundle is released before the editor says so.
    editruns::InProcessLists& lists = runs.runs().lists();
    auto announce = lists.endOfBundle;
    lists.endOfBundle = [this, announce] {
        end_->release(editor::ReleaseRequest::StoreEmpty);
        if (announce)
            announce();
    };
}

shell::BundleEngineSetup& IntakeServices::bundleEngine(shell::AppSession& s)
{
    shell::BundleEngineSetup& setup = EditorServices::bundleEngine(s);
    if (s.gBundleEngine)
        s.gBundleEngine->setProgress(registration_.get());
    return setup;
}

QWidget* IntakeServices::createEditorWindow(shell::AppSession& s, QWidget* parent)
{
    QWidget* w = EditorServices::createEditorWindow(s, parent);
    wired_ = false;
    wireDisposition();
    return w;
}

bool IntakeServices::provides(shell::ShellCommand c) const
{
    using shell::ShellCommand;
    if (mod_ && (c == ShellCommand::NewBundle || c == ShellCommand::HeldAbstracts || c == ShellCommand::ReleaseOnExit))
        return true;
    return EditorServices::provides(c);
}

bool IntakeServices::run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll)
{
    using shell::ShellCommand;
    if (!mod_)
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
        // A take-in that stopped before its abstracts were all registered
        // is completed first; until it is, none of them is shown.
        if (readIntakeNote(inProcessFolder(s))) {
            CompletePendingIntake(s);
            if (readIntakeNote(inProcessFolder(s))) {
                SetMnuStatus();
                return true;
            }
        }
        if (processingDue(inProcessFolder(s))) {
            // A take-in completed at this start (or whose processing was cut
            // short): its processing after intake runs now, as it would have
            // run after the take-in, so its failures are stored as the bundle's original errors.
            processTakenIn(parent);
            return true;
        }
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
    if (!mod_ || !s.gBundleEngine)
        return;
    QWidget* parent = editorWindow() ? editorWindow()->window() : nullptr;
    RecoverAtStart(s, *end_, [this, parent] { processTakenIn(parent); });
}

// ---------------------------------------------------------------- commands

void IntakeServices::startEditing(bool held)
{
    editor::frmMain* w = editorWindow();
    if (!w || !s_)
        return;
    w->setEnabled(true);
    auto* main = qobject_cast<shell::frmMainMDI*>(w->window());
    editor::EditingStartSteps steps = startSteps();
    if (!held) {
        // After an intake: the status says what the wait is for, and the
        // section box starts at the first section.
        if (main) {
            main->setStatusText("Loading lookups ...");
            // Painted now: the loading keeps the event loop waiting.
            if (auto* status = main->findChild<QWidget*>("pnlStatus"))
                status->repaint();
        }
        steps.selectFirstSection = true;
    }
    // Pulled abstracts held with no errors keep 0; the others get their count.
    if (held && runs_)
        steps.RunEditsScr = [this](shell::AppSession&) { runs_->RunEditsScr(true); };
    if (!editor::StartEditingWork(*s_, *w, steps))
        return;
    if (held)
        shell::InProcessStore(*s_).SaveAbstractsStatus(true);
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
    ProcessAfterIntake after(s, *mod_, outside::userDefinedFunctions(), udfWindow);
    after.CalculateStagingAll = [&s] { calculateStagingAll(s); };
    widgets::SetBusyPointer();
    runs_->runSession().gOriginalRun = true;
    after.ProcessLoadedBundle();
    runs_->runSession().gOriginalRun = false;
    clearProcessingDue(inProcessFolder(s));
    shell::InProcessStore(s).SaveAbstractsStatus(false);
    widgets::SetDefaultPointer();
    SetMnuStatus();
}

// Yes to the release at exit: the bundle is released, then its edit results
// are accumulated once no abstract of it is left in the store.
void IntakeServices::releaseOnExit() { end_->release(editor::ReleaseRequest::Exit); }

void IntakeServices::newBundle(QWidget* parent)
{
    shell::AppSession& s = *s_;
    end_->accumulateLeftOver();
    frmUDFProgress udfWindow([this] { startEditing(false); }, parent);
    ProcessAfterIntake after(s, *mod_, outside::userDefinedFunctions(), udfWindow);
    after.CalculateStagingAll = [&s] { calculateStagingAll(s); };
    IntakeHooks hooks;
    hooks.setEditorEnabled = [this](bool on) {
        if (editor::frmMain* w = editorWindow())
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
    frmBundSel window(s, std::move(hooks), parent);
    window.exec();
}

void IntakeServices::heldAbstracts(QWidget* parent)
{
    frmPullHeldAbstracts window(*s_, *mod_, [this] { startEditing(true); }, parent);
    window.ShowHeldAbs();
    window.exec();
}

// ---------------------------------------------------------------- disposition buttons

void IntakeServices::wireDisposition()
{
    editor::frmMain* w = editorWindow();
    if (!w || wired_)
        return;
    wired_ = true;
    const auto on = [w](const char* name, auto f) {
        if (auto* b = w->findChild<QPushButton*>(name))
            QObject::connect(b, &QPushButton::clicked, b, f);
    };
    on("cmdHeldAbs(0)", [this] { holdCurrent(); });
    on("cmdHeldAbs(1)", [this] { markCurrent(); });
    on("cmdHeldAbs(2)", [this] { rejectCurrent(); });
    on("cmdAllRecs(0)", [this] { holdAll(); });
    on("cmdAllRecs(1)", [this] { markAll(); });
    on("cmdAllRecs(2)", [this] { rejectAll(); });
    on("Command3", [this] { takeBack("H"); });
    on("Command4", [this] { takeBack("R"); });
    on("Command5", [this] { undoMarks(); });
    on("Release", [this] { releaseBundle(); });
    on("cmdAbort", [this] { abortBundle(); });
    on("CmdlstOk", [this] { usersOk(); });
    on("CmdlstCancel", [this] { disposition().CmdlstCancel_Click(); });
}

// SetDisTabStatus, and the commands that need an abstract in process.
void IntakeServices::refreshDisposition()
{
    editor::frmMain* w = editorWindow();
    if (!w || !s_ || !s_->gInProcessDB)
        return;
    shell::InProcessStore store(*s_);
    store.SetDisTabStatus(*w);
    const bool any = !store.IsInProcessEmpty();
    // The commands start from the abstract on screen: none while the window
    // shows none, even with abstracts left in process (after a partial
    // release, until editing is resumed).
    const bool shown = any && w->abstractShown();
    for (const char* name : {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)", "cmdAllRecs(0)", "cmdAllRecs(1)",
                             "cmdAllRecs(2)"})
        w->setButtonEnabled(name, shown);
    const bool setAside = inprocess::InProcessTables(*s_->gInProcessDB).setAsideCount() > 0;
    w->setButtonEnabled("Release", any || setAside);
    // With no abstract of the bundle left in work (an aborted bundle among
    // them) there is nothing to abort.
    if (!any && !setAside)
        w->setButtonEnabled("cmdAbort", false);
    // Records and Error Msgs of the error pane follow every disposition.
    if (runs_ && runs_->navigation())
        runs_->navigation()->showCounters();
}

// The editor's disposition commands on the intake's disposition routines
// (ModSystem) and the editing window.
class IntakeServices::Disposition : public editor::DispositionRoutines, public editor::DispositionView {
public:
    explicit Disposition(IntakeServices& owner) : o_(owner) {}

    // DispositionRoutines
    bool IsInProcessEmpty() override { return shell::InProcessStore(*o_.s_).IsInProcessEmpty(); }
    void FillUserList() override
    {
        if (auto* list = listUsers())
            shell::FillUserList(*o_.s_, *list);
    }
    bool TempHoldAbstract(const std::string& status, const std::string& heldFor) override
    {
        return o_.mod_->TempHoldAbstract(status, heldFor);
    }
    bool ReleaseAbstract() override { return o_.mod_->ReleaseAbstract(); }
    void ReleaseAllAbstract() override { o_.mod_->ReleaseAllAbstract(); }
    void UndoReleaseAllAbstract() override { o_.mod_->UndoReleaseAllAbstract(); }
    void UnHoldAllAbstracts(const std::string& status) override { o_.mod_->UnHoldAllAbstracts(status); }
    bool HoldAllAbstracts(const std::string& heldFor) override { return o_.mod_->HoldAllAbstracts(heldFor); }
    bool RejectAllAbstracts() override { return o_.mod_->RejectAllAbstracts(); }
    void ReleaseBundle(editor::ReleaseRequest request) override
    {
        o_.end_->release(request);
        o_.refreshDisposition();
    }
    void AbortBundle(int32_t bundleId) override
    {
        auto* main = o_.editorWindow() ? qobject_cast<shell::frmMainMDI*>(o_.editorWindow()->window()) : nullptr;
        // The status panel follows the abort, repainted a few times a second.
        auto shown = std::chrono::steady_clock::now();
        o_.mod_->AbortBundle(bundleId, [main, &shown](const std::string& text) {
            if (!main)
                return;
            main->setStatusText(text);
            const auto now = std::chrono::steady_clock::now();
            if (now - shown > std::chrono::milliseconds(200)) {
                shown = now;
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        });
        o_.refreshDisposition();
    }
    void CheckForReportGen() override { o_.end_->offerReportsIfDone(); }
    void SetMnuStatus() override { o_.SetMnuStatus(); }
    bool ShowNextAbstract() override
    {
        o_.showNextAbstract();
        return !IsInProcessEmpty();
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
    int32_t activeBundleId() override { return shell::InProcessStore(*o_.s_).GetActiveBundleID(); }

    // DispositionView
    void showUserPanel(bool shown) override
    {
        editor::frmMain* w = o_.editorWindow();
        auto* users = w ? w->findChild<QWidget*>("pnlUsers") : nullptr;
        if (!users)
            return;
        if (shown) {
            // A frame over the tab, not in its layout: placed near the tab's
            // top left at the size its list and buttons ask for.
            // The list gives up height where the tab is lower than it.
            QSize size = users->sizeHint();
            if (const QWidget* tab = users->parentWidget())
                size.setHeight(std::max(users->minimumSizeHint().height(), std::min(size.height(), tab->height() - 34)));
            users->move(16, 30);
            users->resize(size);
            users->raise();
        }
        users->setVisible(shown);
    }
    std::string selectedUser() override
    {
        auto* list = listUsers();
        if (!list || !list->currentItem() || !list->currentItem()->isSelected())
            return {};
        return list->currentItem()->text().toLatin1().toStdString();
    }
    int32_t errorListCount() override { return o_.errorListCount(); }
    std::optional<fs::path> saveBundleAs(const std::string& proposedName, const fs::path& startFolder) override
    {
        if (o_.saveBundleDialog)
            return o_.saveBundleDialog(proposedName, startFolder);
        // The bundle comes back under its own name, quotes and all.
        const QString chosen = shell::GetSaveFileNameAsTyped(
            o_.editorWindow(), "Save As", QString::fromStdString((startFolder / proposedName).string()));
        if (chosen.isEmpty())
            return std::nullopt;
        return fs::path(chosen.toStdString());
    }
    void setStatus(const std::string& text) override
    {
        auto* main = o_.editorWindow() ? qobject_cast<shell::frmMainMDI*>(o_.editorWindow()->window()) : nullptr;
        if (main)
            main->setStatusText(text);
    }
    void setBusy(bool busy) override { o_.setBusy(busy); }

private:
    QListWidget* listUsers()
    {
        editor::frmMain* w = o_.editorWindow();
        return w ? w->findChild<QListWidget*>("lstUsers") : nullptr;
    }
    IntakeServices& o_;
};

editor::DispositionCommands& IntakeServices::disposition()
{
    if (!disposition_) {
        dispositionAdapter_ = std::make_unique<Disposition>(*this);
        disposition_ = std::make_unique<editor::DispositionCommands>(*s_, *dispositionAdapter_, *dispositionAdapter_);
    }
    return *disposition_;
}

void IntakeServices::holdCurrent() { disposition().cmdHeldAbs_Click(0); }
void IntakeServices::holdAll() { disposition().cmdAllRecs_Click(0); }
void IntakeServices::usersOk() { disposition().CmdlstOk_Click(); }
void IntakeServices::rejectCurrent() { disposition().cmdHeldAbs_Click(2); }
void IntakeServices::markCurrent() { disposition().cmdHeldAbs_Click(1); }
void IntakeServices::markAll() { disposition().cmdAllRecs_Click(1); }
void IntakeServices::rejectAll() { disposition().cmdAllRecs_Click(2); }

void IntakeServices::takeBack(const std::string& status)
{
    status == "H" ? disposition().Command3_Click() : disposition().Command4_Click();
}

void IntakeServices::undoMarks() { disposition().Command5_Click(); }
void IntakeServices::releaseBundle() { disposition().Release_Click(); }
void IntakeServices::abortBundle() { disposition().cmdAbort_Click(); }

// ---------------------------------------------------------------- DispositionHost

void IntakeServices::rebuildLists()
{
    editruns::InProcessLists& lists = runs_->runs().lists();
    lists.RecordErringAbstracts();
    lists.RecordAllAbstracts();
}

int32_t IntakeServices::errorListCount()
{
    editor::frmMain* w = editorWindow();
    auto* errors = w ? w->findChild<QComboBox*>("cmbErrors") : nullptr;
    return errors ? errors->count() : 0;
}

void IntakeServices::ClearMainForm()
{
    if (editor::frmMain* w = editorWindow())
        w->ClearMainForm();
}

void IntakeServices::SetMnuStatus()
{
    editor::frmMain* w = editorWindow();
    if (auto* main = w ? qobject_cast<shell::frmMainMDI*>(w->window()) : nullptr)
        main->SetMnuStatus();
}

void IntakeServices::showNextAbstract()
{
    if (editor::frmMain* w = editorWindow()) {
        if (auto* users = w->findChild<QWidget*>("pnlUsers"))
            users->hide();
        w->restoreFieldGrid();
    }
    if (runs_ && runs_->navigation())
        runs_->navigation()->ShowNextAbstract();
    refreshDisposition();
}

editruns::EditReports IntakeServices::editReports(editruns::EditReportHost& host)
{
    shell::InProcessStore store(*s_);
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
        editSet = s_->gEditDB->scalar("SELECT MIN(EditSet) FROM ImportEditResult").concatText();
    std::string name;
    // The bundle's file once filed: its accepted copy.
    if (id > 0)
        name = (fs::path(s_->gAcceptedBundleDir) / acceptedCopyName(id)).string();
    return editruns::EditReports(*s_, {bundleId, name, editSet}, host);
}

void IntakeServices::CheckForReportGen()
{
    editruns::frmRepot host(openReport);
    editReports(host).CheckForReportGen();
}

void IntakeServices::AccumulateEditResults()
{
    editruns::frmRepot host(openReport);
    editReports(host).AccumulateEditResults();
}

void IntakeServices::setBusy(bool busy) { busy ? widgets::SetBusyPointer() : widgets::SetDefaultPointer(); }

} // namespace quarnel::intake
