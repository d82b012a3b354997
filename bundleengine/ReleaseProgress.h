#pragma once

#include "QuarnObjectsApi.h"

#include <cstdint>
#include <string>

namespace quarnel {

// What a long disposition of many abstracts (marking them all, the release)
// shows while it holds the program's one thread: what it is doing and how
// far it has come. The library shows no window: the program implements this
// with its own window, which is drawn only when it is told something, so
// the work tells it often (the window decides how often to draw).
class QUARNOBJECTS_API ReleaseProgress {
public:
    virtual ~ReleaseProgress() = default;
    // `what` is under way; `done` of `total` abstracts are done (a `total`
    // of 0: the step has no count).
    virtual void step(const std::string& what, int64_t done, int64_t total) = 0;
    // The work is over (on every way out): the window goes.
    virtual void finish() = 0;
};

// Tells `progress` (when there is one) the work's steps, and that the work
// is over when it goes out of scope.
class ReleaseSteps {
public:
    explicit ReleaseSteps(ReleaseProgress* progress) : progress_(progress) {}
    ~ReleaseSteps()
    {
        if (progress_)
            try {
                progress_->finish();
            } catch (...) {
            }
    }
    ReleaseSteps(const ReleaseSteps&) = delete;
    ReleaseSteps& operator=(const ReleaseSteps&) = delete;

    void show(const std::string& what, int64_t done = 0, int64_t total = 0) const
    {
        if (progress_)
            progress_->step(what, done, total);
    }

private:
    ReleaseProgress* progress_;
};

} // namespace quarnel
