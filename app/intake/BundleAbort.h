#pragma once

#include "DispositionRun.h"

namespace quarnel::intake {

// The abort of a bundle taken in.
class BundleAbort : DispositionPart {
public:
    explicit BundleAbort(DispositionRun& run) : DispositionPart(run) {}

    // Removes what the intake of bundle `bundleId` left in the three
    // databases, then its filed copies (the accepted copy and the zip
    // archive; the file put back in the raw folder stays). Noted first
    // ("Abort.pending"), so that a stop part-way is finished at the next
    // start (CompletePendingAbort); every step can run again.
    void AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress = {});
    // Finishes an abort a stopped process left; true when one was noted.
    bool CompletePendingAbort();
};

} // namespace quarnel::intake
