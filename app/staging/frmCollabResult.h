#pragma once

#include "CollabResultLogic.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quarnel::staging {

// The staging result window: the version, the options, the three result
// boxes and the calculation's message. Topmost and modeless; its OK re-runs
// the editor's edits and unloads it.
class frmCollabResult : public QDialog {
    Q_OBJECT
public:
    // Form_Load: ticks the options of `csCalculation` and makes the window
    // topmost. `onOk` runs the editor's edits; the window then unloads.
    frmCollabResult(int16_t csCalculation, std::function<void()> onOk, QWidget* owner);

    void setMessage(const std::string& text);
    // Fills the version and result boxes and shows the window, not modal.
    void showResult(const CollabResultContents& contents);
    // cmdOk_Click.
    void accept() override;
    // Escape or the title bar: the window unloads without an edit run.
    void reject() override;

signals:
    // The window is going: its owner forgets it.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::function<void()> onOk_;
    QLabel* lblVersion_;
    QCheckBox *chkComputeAJCC_, *chkComputeSEER77_, *chkComputeSEER2000_;
    QLineEdit *txtSS77_, *txtSS2000_, *txtAjcctnm_;
    QPlainTextEdit* txtMessage_;
    QPushButton* cmdOk_;
};

} // namespace quarnel::staging
