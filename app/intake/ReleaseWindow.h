#pragma once

#include "ReleaseProgress.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QWidget;

namespace quarnel::intake {

// What the release window shows, and when it is drawn: the program's one
// thread is busy with the work, so the window (and every other window of
// the program) is drawn only when the work reports, at each new step and
// otherwise a few times a second.
class ReleaseWindowLogic {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRedrawEvery{100};

    // The work reports `done` of `total` abstracts of `what` at `now`;
    // true when the window is to be drawn now.
    bool report(const std::string& what, int64_t done, int64_t total, Clock::time_point now);
    // The work is over: the next report draws at once.
    void reset() { drawn_.reset(); }

    const std::string& what() const { return what_; }
    // "1200 of 10000 abstracts"; empty for a step without a count.
    std::string countText() const;
    // 0 to 100; -1 for a step without a count (the bar shows that work goes on).
    int32_t percent() const;

private:
    std::string what_;
    int64_t done_ = 0, total_ = 0;
    std::optional<Clock::time_point> drawn_;
};

// "Quarnel Release": marking every abstract for release and the release
// itself, step by step, without being modal. The window exists from the
// first step of a work to its end.
class ReleaseWindow : public ReleaseProgress {
public:
    ReleaseWindow();
    ~ReleaseWindow() override;

    void step(const std::string& what, int64_t done, int64_t total) override;
    void finish() override;

    // The window while it is shown (null otherwise).
    QWidget* window() const { return window_.get(); }

private:
    void make();

    ReleaseWindowLogic logic_;
    std::unique_ptr<QWidget> window_;
    QLabel* what_ = nullptr;
    QLabel* count_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

} // namespace quarnel::intake
