#pragma once

#include "EdSetOptions.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace quarnel::editruns {

// "System Configuration: <name>": the edit set, its options and run points,
// the date bounds, the error-message option, the folders, the text-editing
// mode and the CR choice of the active configuration, with the menu that
// opens, saves and removes stored configurations.
class frmEdSetOptions : public QDialog, public ConfigWindows {
    Q_OBJECT
public:
    frmEdSetOptions(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                    shell::EditSettings& settings, shell::SessionObjects& objects, EditRuns& runs,
                    QWidget* parent = nullptr);

    EdSetOptionsLogic& logic() { return logic_; }

    // ConfigWindows
    void showIndividualEdits() override;
    void showSaveConfig() override;
    void showDelConfig() override;
    void showFolderSelect(const std::string& tag) override;
    void showEditActivity() override;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    // Copies the widgets into the form, runs the decision, shows the form.
    void act(const std::function<void()>& decision);
    void pull();
    void push();
    void tryClose();

    shell::SessionStores& stores_;
    shell::SessionFolders& folders_;
    shell::SessionObjects& objects_;
    EditRuns& runs_;
    EdSetOptionsLogic logic_;
    bool closing_ = false;

    QComboBox *cmbEditSets_ = nullptr, *cmbDisplay_ = nullptr;
    QCheckBox *cbSkipEmpty_ = nullptr, *cbSkipFail_ = nullptr, *cbSuppressWarn_ = nullptr;
    QCheckBox *cbRunOnSave_ = nullptr, *cbRunOnOpen_ = nullptr, *cbRunOnMove_ = nullptr, *cbRunMulti_ = nullptr,
              *cbRunSingle_ = nullptr;
    std::array<QLineEdit*, 3> dates_{};
    QCheckBox *chkErrors_ = nullptr, *cbStore_ = nullptr;
    QLineEdit *txtRawAbstracts_ = nullptr, *txtReports_ = nullptr;
    std::array<QRadioButton*, 3> optTextMod_{};
    std::array<QRadioButton*, 2> optCR_{};
    QAction* mnuSetDefault_ = nullptr;
};

} // namespace quarnel::editruns
