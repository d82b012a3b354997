#pragma once

#include "DispositionRun.h"

namespace quarnel::disposition {

// Marking abstracts for release (failures or not) and taking the marks back.
class ReleaseMarks : DispositionPart {
public:
    explicit ReleaseMarks(DispositionRun& run) : DispositionPart(run) {}

    bool ReleaseAbstract();
    // Marks every abstract a batch at a time, each batch a disposition of
    // its own: a mark rewrites the abstract's row (a page of 8 KB), and one
    // transaction of them all would hold the whole bundle in the store's log
    // at once. A failure leaves the batches before it marked and the rest as
    // they were (Mark All again marks the rest). The progress shows in the
    // bundle engine's release window.
    bool ReleaseAllAbstract();
    bool UndoReleaseAllAbstract();

    // At most how many abstracts one batch of ReleaseAllAbstract marks (at
    // least 1).
    void setMarkEvery(int32_t n) { markEvery_ = n < 1 ? 1 : n; }

private:
    int32_t markEvery_ = 4000;
};

} // namespace quarnel::disposition
