#include "IntakeServices.h"

#include "AppSession.h"
#include "BundleIntake.h"
#include "EditorEditRuns.h"
#include "InProcessStore.h"
#include "MenuPermissions.h"
#include "MessageBox.h"
#include "ProcessAfterIntake.h"
#include "ProcessHeldAbstracts.h"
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
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace quarnel::intake {

// "Registering Bundle and Abstracts": the engine's registration progress.
class RegistrationWindow : public RegistrationProgress {
public:
    void show(const BundleInformation& info) override
    {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
        window_->setObjectName("frmRegistration");
        window_->setWindowTitle("Registering Bundle and Abstracts");
        auto* g = new QGridLayout(window_.get());
        auto* frame = new QGroupBox("Bundle Information", window_.get());
        auto* fg = new QGridLayout(frame);
        const std::pair<const char*, std::string> rows[] = {
            {"Reporting Hospital", info.reportingHospital},
            {"Record Type", info.recordType},
            {"Number of Abstracts", std::to_string(info.numberOfAbstracts)},
            {"NAACCR Version", info.naaccrVersion}};
        int r = 0;
        for (const auto& [label, value] : rows) {
            fg->addWidget(new QLabel(label, frame), r, 0);
            fg->addWidget(new QLabel(QString::fromLatin1(value.c_str()), frame), r++, 1);
        }
        g->addWidget(frame, 0, 0);
        status_ = new QLabel(window_.get());
        bar_ = new QProgressBar(window_.get());
        bar_->setObjectName("pnlStatus");
        bar_->setRange(0, 100);
        g->addWidget(status_, 1, 0);
        g->addWidget(bar_, 2, 0);
        shell::CenterForm(*window_);
        shell::SetFormFont(*window_);
        window_->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void setStatus(const std::string& text, int32_t percent) override
    {
        if (!window_)
            return;
        status_->setText(QString::fromLatin1(text.c_str()));
        bar_->setValue(percent);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void finish() override
    {
        if (!window_)
            return;
        window_->hide();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        window_.reset();
    }

private:
    std::unique_ptr<QWidget> window_;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

IntakeServices::IntakeServices() : registration_(std::make_unique<RegistrationWindow>()) {}
IntakeServices::~IntakeServices() = default;

void IntakeServices::attachEditRuns(shell::AppSession& s, editruns::EditorEditRuns& runs)
{
    s_ = &s;
    runs_ = &runs;
    mod_ = std::make_unique<ModSystem>(s, *this);
    // No abstract left: the bundle is released before the editor says so.
    editruns::InProcessLists& lists = runs.runs().lists();
    auto announce = lists.endOfBundle;
    lists.endOfBundle = [this, announce] {
        mod_->ReleaseBundle();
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
        mod_->ReleaseBundle();
        return true;
    default:
        return EditorServices::run(c, s, parent, printAll);
    }
}

void IntakeServices::StartupFinished(shell::AppSession& s)
{
    if (!mod_ || !s.gBundleEngine)
        return;
    CompletePendingIntake(s);
    mod_->CompletePendingRelease();
}

// ---------------------------------------------------------------- commands

void IntakeServices::startEditing(bool held)
{
    editor::frmMain* w = editorWindow();
    if (!w || !s_)
        return;
    w->setEnabled(true);
    editor::EditingStartSteps steps = startSteps();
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
    if (auto* main = qobject_cast<shell::frmMainMDI*>(w->window())) {
        main->setWindowTitle(QString::fromStdString(shell::editingCaption(held, false)));
        main->SetMnuStatus();
    }
    refreshDisposition();
}

void IntakeServices::newBundle(QWidget* parent)
{
    shell::AppSession& s = *s_;
    frmUDFProgress udfWindow([this] { startEditing(false); }, parent);
    ProcessAfterIntake after(s, *mod_, outside::userDefinedFunctions(), udfWindow);
    after.CalculateStagingAll = [&s] {
        // The staging run's own progress window joins with the staging
        // windows; until then the run shows none.
        struct NoWindow : staging::StagingProgress {
            void Show() override {}
            void SetPercent(double) override {}
            void Unload() override {}
        } progress;
        staging::modCollabStaging staging(s.gNAACCRLayout, s.gCSCalculation);
        staging::ProcessHeldAbstracts store(s.gInProcessDB);
        staging::CalculateStagingAll(staging, store, progress);
    };
    IntakeHooks hooks;
    hooks.setEditorEnabled = [this](bool on) {
        if (editor::frmMain* w = editorWindow())
            w->setEnabled(on);
    };
    hooks.setBusy = [](bool busy) { busy ? shell::SetBusyPointer() : shell::SetDefaultPointer(); };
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
    on("CmdlstCancel", [w] {
        if (auto* users = w->findChild<QWidget*>("pnlUsers"))
            users->hide();
    });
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
    for (const char* name : {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)", "cmdAllRecs(0)", "cmdAllRecs(1)",
                             "cmdAllRecs(2)"})
        w->setButtonEnabled(name, any);
    const bool setAside =
        s_->gInProcessDB->scalar("SELECT COUNT(*) FROM tblProcessHeldTemp").toInt32() > 0;
    w->setButtonEnabled("Release", any || setAside);
}

void IntakeServices::holdCurrent()
{
    holdAllMode_ = false;
    editor::frmMain* w = editorWindow();
    if (!w)
        return;
    auto* list = w->findChild<QListWidget*>("lstUsers");
    if (list)
        shell::FillUserList(*s_, *list);
    if (auto* users = w->findChild<QWidget*>("pnlUsers"))
        users->show();
}

void IntakeServices::holdAll()
{
    holdCurrent();
    holdAllMode_ = true;
}

void IntakeServices::usersOk()
{
    editor::frmMain* w = editorWindow();
    auto* list = w ? w->findChild<QListWidget*>("lstUsers") : nullptr;
    if (!list || !list->currentItem())
        return;
    const std::string user = list->currentItem()->text().toLatin1().toStdString().substr(0, 3);
    if (auto* users = w->findChild<QWidget*>("pnlUsers"))
        users->hide();
    if (holdAllMode_) {
        holdAllMode_ = false;
        if (showMessageBox("All in-process abstracts will be held for " + user + " and the bundle released",
                           std::string("Quarnel"), MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return;
        mod_->HoldAllAbstracts(user);
        releaseBundle();
        return;
    }
    mod_->TempHoldAbstract("H", user);
    showNextAbstract();
}

void IntakeServices::rejectCurrent()
{
    mod_->TempHoldAbstract("R", "");
    showNextAbstract();
}

void IntakeServices::markCurrent()
{
    mod_->ReleaseAbstract();
    showNextAbstract();
}

void IntakeServices::markAll()
{
    mod_->ReleaseAllAbstract();
    refreshDisposition();
}

void IntakeServices::rejectAll()
{
    mod_->RejectAllAbstracts();
    releaseBundle();
}

void IntakeServices::takeBack(const std::string& status)
{
    mod_->UnHoldAllAbstracts(status);
    showNextAbstract();
}

void IntakeServices::undoMarks()
{
    mod_->UndoReleaseAllAbstract();
    refreshDisposition();
}

void IntakeServices::releaseBundle()
{
    mod_->ReleaseBundle();
    if (s_ && !shell::InProcessStore(*s_).IsInProcessEmpty())
        showNextAbstract();
    refreshDisposition();
}

void IntakeServices::abortBundle()
{
    shell::AppSession& s = *s_;
    const int32_t bundleId = shell::InProcessStore(s).GetActiveBundleID();
    if (showMessageBox("Abort the bundle " + std::to_string(bundleId) +
                           "? Its abstracts leave the in-process store and its registration is removed; the bundle "
                           "file goes back to the raw bundle folder.",
                       std::string("Quarnel"), MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return;
    // The accepted copy goes back to the raw folder under the name the
    // bundle was registered with, so the bundle can be taken in again.
    try {
        const std::string registeredName =
            s.gTrackDB->scalar("SELECT FileName FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)})
                .concatText();
        const fs::path accepted = fs::path(s.gAcceptedBundleDir) / acceptedCopyName(bundleId);
        const fs::path rawFolder = s.gCurrentUser ? s.gCurrentUser->RawAbsDir() : s.gRawAbstractsDir;
        if (!registeredName.empty() && fs::exists(accepted))
            fs::copy_file(accepted, rawFolder / freeNameIn(rawFolder, registeredName));
    } catch (const std::exception& e) {
        showMessageBox(std::string("The bundle file could not be put back: ") + e.what() +
                           " The bundle is not aborted.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
        return;
    }
    auto* main = editorWindow() ? qobject_cast<shell::frmMainMDI*>(editorWindow()->window()) : nullptr;
    mod_->AbortBundle(bundleId, [main](const std::string& text) {
        if (main)
            main->setStatusText(text);
    });
    refreshDisposition();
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
    if (editor::frmMain* w = editorWindow())
        if (auto* users = w->findChild<QWidget*>("pnlUsers"))
            users->hide();
    if (runs_ && runs_->navigation())
        runs_->navigation()->ShowNextAbstract();
    refreshDisposition();
}

void IntakeServices::CheckForReportGen()
{
    // The edit reports join the program later; until then nothing is offered.
}

void IntakeServices::AccumulateEditResults()
{
    // The accumulation belongs to the edit reports, which join later.
}

void IntakeServices::setBusy(bool busy) { busy ? shell::SetBusyPointer() : shell::SetDefaultPointer(); }

} // namespace quarnel::intake
