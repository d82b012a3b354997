#pragma once

#include "DispositionRun.h"

namespace quarnel::intake {

// Setting abstracts aside until the release (held for a user, or rejected)
// and taking them back.
class SetAside : DispositionPart {
public:
    explicit SetAside(DispositionRun& run) : DispositionPart(run) {}

    // Sets the abstract on screen aside: "H" held for `heldFor`, "R" rejected.
    bool TempHoldAbstract(const std::string& status, const std::string& heldFor);
    // Takes every abstract of `status` back into process.
    bool UnHoldAllAbstracts(const std::string& status);
};

} // namespace quarnel::intake
