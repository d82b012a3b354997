#pragma once

#include "DispositionWiring.h"
#include "EditorServices.h"

#include <filesystem>
#include <functional>
#include <optional>

#include <memory>
#include <string>

namespace quarnel::editruns {
class EditorEditRuns;
class EditReports;
class EditReportHost;
}

namespace quarnel::intake {

class RegistrationWindow;
class ReleaseWindow;

// The program's services with intake and disposition joined: the new-bundle
// and held-abstract commands, the release at exit, the completion of a
// take-in or release that a stopped process left, and the editor's
// disposition buttons (hold, reject, mark, the undo buttons, release,
// abort).
//
// Ownership: the program owns one (QuarnelModules); the edit runs it is
// joined to (attachEditRuns) are made after it and go before it, so it must
// not reach them once they are gone (nothing of it runs then).
class IntakeServices : public editor::EditorServices,
                       public disposition::DispositionHost,
                       private editor::DispositionButtonSeam {
public:
    IntakeServices();
    ~IntakeServices() override;

    void attachEditRuns(shell::AppSession& s, editruns::EditorEditRuns& runs);

    QWidget* createEditorWindow(shell::AppSession& s, QWidget* parent) override;
    bool provides(shell::ShellCommand c) const override;
    std::optional<disposition::CommandAnswer> mayRun(shell::ShellCommand c) override;
    bool run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll = false) override;
    void StartupFinished(shell::AppSession& s) override;
    shell::BundleEngineSetup& bundleEngine(shell::AppSession& s) override;

    disposition::ModSystem& modSystem() { return wiring_->mod(); }
    disposition::EndOfBundle& endOfBundle() { return wiring_->end(); }

    // The main window's Save As dialog of the abort (tests replace it).
    std::function<std::optional<std::filesystem::path>(const std::string& proposedName,
                                                       const std::filesystem::path& startFolder)>
        saveBundleDialog;
    // Opens a report in the text viewer (tests replace it).
    std::function<void(const std::filesystem::path&)> openReport;


private:
    // DispositionHost
    void rebuildLists() override;
    int32_t errorListCount() override;
    void ClearMainForm() override;
    void SetMnuStatus() override;
    void showNextAbstract() override;
    void CheckForReportGen() override;
    void AccumulateEditResults() override;
    void offerWrittenReports() override;
    void setBusy(bool busy) override;
    void refreshCounts() override { refreshDisposition(); }
    bool abstractOnScreen() override { return abstractShown(); }

    // DispositionButtonSeam: each button of the editor's disposition tab.
    void DispositionButton_Click(disposition::DispositionButton button) override;
    void SetDisTabStatus() override { refreshDisposition(); }

    class Disposition;
    friend class Disposition;
    disposition::DispositionCommands& disposition();
    void wireDisposition();
    editruns::EditReports editReports(editruns::EditReportHost& host);
    void refreshDisposition();
    void startEditing(bool held);
    void newBundle(QWidget* parent);
    void processTakenIn(QWidget* parent);
    void heldAbstracts(QWidget* parent);
    void releaseOnExit();

    shell::AppSession* s_ = nullptr;
    editruns::EditorEditRuns* runs_ = nullptr;
    std::unique_ptr<disposition::DispositionWiring> wiring_;
    std::unique_ptr<RegistrationWindow> registration_;
    std::unique_ptr<ReleaseWindow> release_;
    std::unique_ptr<Disposition> dispositionView_;
};

} // namespace quarnel::intake
