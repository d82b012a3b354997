#pragma once

#include "DispositionRun.h"
#include "InProcessTables.h"

namespace quarnel::disposition {

// Setting abstracts aside until the release (held for a user, or rejected)
// and taking them back.
class SetAside : DispositionPart {
public:
    explicit SetAside(DispositionRun& run) : DispositionPart(run) {}

    // Sets the abstract on screen aside: held for `heldFor`, or rejected.
    bool TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor);
    // Takes every abstract of `status` back into process.
    bool UnHoldAllAbstracts(inprocess::SetAsideStatus status);
};

} // namespace quarnel::disposition
