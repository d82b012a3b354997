#pragma once

#include "BundleIntake.h"
#include "BundleSelection.h"

#include <QDialog>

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
// needs. OK runs the take-in (BundleIntake); the rest is BundleSelection.
class frmBundSel : public QDialog, public BundleSelectionView {
    Q_OBJECT
public:
    frmBundSel(shell::AppSession& s, IntakeHooks hooks, QWidget* parent = nullptr);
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
    void ShowSourceFolder();
    void fillFileList();
    std::string rawFolder() const;

    shell::AppSession& s_;
    BundleSelection selection_;
    std::unique_ptr<BundleIntake> intake_;
    std::string listFolder_;
    std::vector<std::string> sources_;
    int32_t lastAddedSource_ = -1;
    bool sourceTyped_ = false;
    bool settingSource_ = false;

    QListWidget* File1_ = nullptr;
    QLabel *lblSelFileName_ = nullptr, *Label3_ = nullptr;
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
