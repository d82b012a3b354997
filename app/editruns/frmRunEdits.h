#pragma once

#include "RunEditsScr.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace quarnel::editruns {

// The progress window of the edit run over the store: caption "KETREL
// Processing", the panel pnlStatus with its percentage, lblPanelStatus, and
// lblEditSet ("Edit Set Name") over lblEditsetName. It stays in front of
// its parent while the run goes on; the busy pointer is up from Show to
// Unload.
class frmRunEdits : public QWidget, public RunEditsProgress {
    Q_OBJECT
public:
    explicit frmRunEdits(QWidget* parent = nullptr);

    void Show() override;
    void SetEditSetName(const std::string& name) override;
    int32_t Percent() const override;
    void SetPercent(int32_t percent) override;
    void BringToFront() override;
    void Unload() override;

private:
    void paintNow();

    QProgressBar* pnlStatus_ = nullptr;
    QLabel* lblEditsetName_ = nullptr;
    bool pointerBusy_ = false;
};

} // namespace quarnel::editruns
