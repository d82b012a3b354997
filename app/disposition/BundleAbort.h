#pragma once

#include "DispositionRun.h"

#include <optional>

namespace quarnel::intake {

// The abort of a bundle taken in.
class BundleAbort : DispositionPart {
public:
    explicit BundleAbort(DispositionRun& run) : DispositionPart(run) {}

    // The bundle's file to put back: its accepted copy, and where it goes.
    struct PutBack {
        std::filesystem::path accepted, target;
    };
    // Puts the bundle's file back (when `putBack` says where), then removes
    // what the intake of bundle `bundleId` left in the three databases,
    // then its filed copies (the accepted copy and the zip archive; the file
    // put back in the raw folder stays). Noted first ("Abort.pending": the
    // bundle and the file to put back), so that a stop anywhere is finished
    // at the next start (CompletePendingAbort); every step can run again,
    // and the accepted copy, which the put-back is made from, goes last.
    void AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress = {},
                     const std::optional<PutBack>& putBack = std::nullopt);
    // Finishes an abort a stopped process left; true when one was noted.
    bool CompletePendingAbort();
};

} // namespace quarnel::intake
