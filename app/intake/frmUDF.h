#pragma once

#include "ProcessAfterIntake.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace quarnel::intake {

// "User-defined Functions": the progress of the processing after intake.
// Loaded on the first abstract; its unload starts the editing.
class frmUDFProgress : public UdfProgress {
public:
    explicit frmUDFProgress(std::function<void()> onUnload, QWidget* parent = nullptr)
        : onUnload_(std::move(onUnload)), parent_(parent)
    {
    }
    ~frmUDFProgress() override;

    void bringToFront() override;
    void showModeless() override;
    int32_t percent() const override;
    void setPercent(int32_t percent) override;
    void setFunctionCount(const std::string& text) override;
    bool loaded() const override { return window_ != nullptr; }
    void unload() override;

private:
    std::function<void()> onUnload_;
    QWidget* parent_;
    QPointer<QWidget> window_;
    QProgressBar* pnlStatus_ = nullptr;
    QLabel* lblNoUDF_ = nullptr;
};

} // namespace quarnel::intake
