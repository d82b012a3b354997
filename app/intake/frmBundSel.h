#pragma once

#include "BundSelLogic.h"
#include "BundleIntake.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace quarnel::intake {

// "Select Raw Bundle": the raw bundle to take in and what its registration
// needs. OK runs the take-in (BundleIntake); the other decisions are
// BundSelLogic's; the window lays out the controls and wires them.
class frmBundSel : public QDialog, public BundleSelectionView, private BundSelView {
    Q_OBJECT
public:
    frmBundSel(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
               shell::EditSettings& settings, shell::SessionObjects& objects, IntakeHooks hooks,
               QWidget* parent = nullptr);
    ~frmBundSel() override;

    BundleIntake& intake() { return *intake_; }

    // Handlers, as the controls call them.
    void optDefault_Click();
    void optDriveA_Click();
    void File1_Click();
    void cmdRefresh_Click();
    void cmdCancel_Click();
    void cmbSource_LostFocus();

    // BundleSelectionView
    std::string dateText() const override;
    std::string sourceText() const override;
    std::string comments() const override;
    bool outOfState() const override;
    bool va() const override;
    bool driveA() const override;
    std::string listFolder() const override;
    void setListFolder(const std::string& folder) override;
    std::string chosenName() const override;
    void showRawFolder() override;
    void hideWindow() override;
    void unloadWindow() override;

private:
    // BundSelView
    bool rawFolderChosen() const override;
    void chooseSourceOption(bool driveA) override;
    std::string driveFolder() const override;
    void setDriveFolder(const std::string& folder) override;
    void setFiles(const std::vector<std::string>& names) override;
    void selectFile(int32_t row) override;
    std::string selectedFile() const override;
    void setFolderText(const std::string& text) override;
    void showChosenName(const std::string& name) override;
    void setSourceText(const std::string& text) override;
    void setSources(const std::vector<std::string>& sources) override;
    void insertSource(int32_t at, const std::string& source) override;

    BundSelLogic logic_;
    std::unique_ptr<BundleIntake> intake_;
    // Cancel gives the editor back, as the take-in does when it ends.
    std::function<void(bool)> setEditorEnabled_;
    bool settingSource_ = false;   // the window sets the source box, not the user

    QListWidget* File1_ = nullptr;
    QLabel *lblSelFileName_ = nullptr, *Label3_ = nullptr;
    std::string chosenName_;   // the file's name as bytes; the label shows it
    std::string driveFolder_;  // the folder the box was given, as bytes
    QRadioButton *optDefault_ = nullptr, *optDriveA_ = nullptr;
    QLineEdit *DirA_ = nullptr, *mskDate_ = nullptr, *txtComments_ = nullptr;
    QComboBox* cmbSource_ = nullptr;
    QCheckBox *chkOutOfState_ = nullptr, *chkVA_ = nullptr;
};

// "Rejected Bundle": why a bundle was rejected.
class frmBundReject : public QDialog {
    Q_OBJECT
public:
    frmBundReject(const RejectReasons& reasons, QWidget* parent = nullptr);
};

} // namespace quarnel::intake
