#pragma once

#include "RegistrationProgress.h"

#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

namespace quarnel::intake {

// "Registering Bundle and Abstracts": the engine's registration progress,
// shown without being modal while the abstracts of a bundle are registered.
// The window exists from show() to finish().
class RegistrationWindow : public RegistrationProgress {
public:
    RegistrationWindow();
    ~RegistrationWindow() override;

    void show(const BundleInformation& info) override;
    void setStatus(const std::string& text, int32_t percent) override;
    void finish() override;

    // The window while it is shown (null otherwise).
    QWidget* window() const { return window_.get(); }

private:
    std::unique_ptr<QWidget> window_;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

} // namespace quarnel::intake
