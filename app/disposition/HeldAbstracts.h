#pragma once

#include "DispositionRun.h"
#include "HeldStore.h"

namespace quarnel::intake {

// One row of the held store as the pull window lists it.
using HeldRow = inprocess::HeldRow;

// A batch of abstracts on its way between the held store and the store,
// as its note ("Moves.pending") keeps it.
struct HeldMove {
    bool hold = true;          // into the held store (else pulled back from it)
    std::string heldFor;       // hold: for whom
    std::vector<int32_t> ids;
};
NoteRead<HeldMove> readMoveNote(const std::filesystem::path& folder);

// The shared held store as the registrar uses it: every abstract in process
// held for a user, the rows held for a user, and the pull back into process.
//
// A move between the two databases goes a batch of abstracts at a time: the
// batch is noted first ("Moves.pending" beside the in-process database: which
// way, for whom, which abstracts), then written into the target (a row
// already there counts as written), then taken out of the source, then its
// stored failures follow, then the note goes. The next start finishes a
// noted batch from whichever side it stopped (CompletePendingMoves): an
// abstract the target has leaves the source, one it has not stays where it
// was. So no abstract is ever in process and held at once for longer than a
// stopped process lasts, and none is lost or doubled.
class HeldAbstracts : DispositionPart {
public:
    explicit HeldAbstracts(DispositionRun& run) : DispositionPart(run) {}

    // Every abstract in process held for `heldFor`. A held abstract carries
    // its failures still to fix, a marked one included: the mark was the
    // holder's, and the registrar who pulls it back decides anew.
    bool HoldAllAbstracts(const std::string& heldFor);
    std::vector<HeldRow> heldRowsFor(const std::string& userId);
    // Moves the abstracts from the held store into the in-process store and
    // marks the store as holding pulled-back abstracts; returns the ids moved
    // (an id another workstation pulled meanwhile is left out).
    std::vector<int32_t> MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& ids);
    // Finishes a move a stopped process left noted; true when one was.
    bool CompletePendingMoves();
    // Forgets a batch on its way into the held store left noted (its
    // abstracts aborted with their bundle); true when there was one.
    bool forgetPendingHold();

private:
    using Move = HeldMove;
    std::string afterHoldAllFailed(size_t all, const std::string& heldFor);
    std::string afterPullFailed(size_t wanted, const std::vector<int32_t>& moved);
    void finishHold(const Move& move);
    void finishPull(const Move& move);
};

} // namespace quarnel::intake
