#pragma once

#include "DispositionRun.h"

#include <optional>

namespace quarnel::intake {

class HeldAbstracts;
class RejectedAbstracts;

// The abort of a bundle taken in.
class BundleAbort : DispositionPart {
public:
    BundleAbort(DispositionRun& run, HeldAbstracts& held, RejectedAbstracts& rejected)
        : DispositionPart(run), held_(held), rejected_(rejected)
    {
    }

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
    // The notes of the work it undoes (a Hold All or Reject All of the
    // bundle's abstracts, a batch or an abstract on its way out of the store)
    // go once it is noted: no later start takes them for its own.
    void AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress = {},
                     const std::optional<PutBack>& putBack = std::nullopt);
    // Finishes an abort a stopped process left; true when one was noted.
    bool CompletePendingAbort();

private:
    HeldAbstracts& held_;
    RejectedAbstracts& rejected_;
};

} // namespace quarnel::intake
