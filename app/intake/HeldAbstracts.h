#pragma once

#include "DispositionRun.h"
#include "HeldStore.h"

namespace quarnel::intake {

// One row of the held store as the pull window lists it.
using HeldRow = inprocess::HeldRow;

// The shared held store as the registrar uses it: every abstract in process
// held for a user, the rows held for a user, and the pull back into process.
// A move between the two databases writes the target first (a row already
// there counts as written) and deletes the source afterwards, so a move cut
// short is completed by running it again, with no abstract lost or doubled.
class HeldAbstracts : DispositionPart {
public:
    explicit HeldAbstracts(DispositionRun& run) : DispositionPart(run) {}

    bool HoldAllAbstracts(const std::string& heldFor);
    std::vector<HeldRow> heldRowsFor(const std::string& userId);
    // Moves the abstracts from the held store into the in-process store;
    // returns the ids moved (an id another workstation pulled meanwhile is
    // left out).
    std::vector<int32_t> MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& ids);
};

} // namespace quarnel::intake
