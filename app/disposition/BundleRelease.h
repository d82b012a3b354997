#pragma once

#include "DispositionRun.h"

#include <exception>
#include <optional>
#include <set>

namespace quarnel::disposition {

class HeldAbstracts;
class RejectedAbstracts;

// What the release's work on the stores did: whether the engine finished
// (else its box said why, or `failure` holds what stopped the release before
// the engine's turn), the numbers released and left in process, the release
// files written, and how many abstracts set aside it let leave the store
// (held into the held store, rejected into RejAbs.BUN) before the engine's
// turn, for the box of a release the engine did not finish.
struct ReleaseOutcome {
    bool finished = false;
    int32_t released = 0;
    int32_t remaining = 0;
    std::string names;
    std::exception_ptr failure;
    int32_t setAsideHeldGone = 0;
    int32_t setAsideRejectedGone = 0;
};

// The release's work on the stores; what follows a release (summary,
// reports, accumulation) is EndOfBundle's.
class BundleRelease : DispositionPart {
public:
    BundleRelease(DispositionRun& run, RejectedAbstracts& rejected, HeldAbstracts& held)
        : DispositionPart(run), rejected_(rejected), held_(held)
    {
    }

    // The set-aside table emptied into the held store and RejAbs.BUN, then
    // the engine's release of the releasable abstracts (of `scope` only,
    // when given). A failure is the outcome's, for the end of the bundle to
    // tell: the program goes on, and Release or the next start finishes.
    ReleaseOutcome ReleaseBundle(const std::optional<std::set<int32_t>>& scope = std::nullopt);
    // True while the store or its set-aside table holds an abstract.
    bool AbstractsLeftInProcess();

private:
    RejectedAbstracts& rejected_;
    HeldAbstracts& held_;
};

} // namespace quarnel::disposition
