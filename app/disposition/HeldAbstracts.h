#pragma once

#include "DispositionRun.h"
#include "HeldStore.h"

#include <optional>

namespace quarnel::disposition {

// One row of the held store as the pull window lists it.
using HeldRow = inprocess::HeldRow;

// A batch of abstracts on its way between the held store and the store,
// as its note ("Moves.pending") keeps it: the way ("hold <user>", "pull", or
// "release-held" for the abstracts a release takes from the set-aside table
// into the held store), the move's token in the held store's journal
// ("token <token>"), the abstracts, a pull's each with the mark of the hold
// it copied ("<id> <mark>"); a pull whose claim is known adds "claimed" and
// the abstracts it took. A pull noted by an earlier run of this version
// without the marks ("<id>" alone) is read all the same: its claim is not
// made, as it cannot tell its rows from a later hold's. A hold or pull an
// earlier version noted has no token (nor marks): it is finished as that
// version finished it, by what the held store holds (heldBy,
// claimUntokened).
struct HeldMove {
    enum class Way { Hold, Pull, ReleaseHeld };
    Way way = Way::Hold;
    std::string heldFor;       // hold: for whom
    std::string token;         // none in a note of an earlier version
    std::vector<int32_t> ids;
    std::vector<std::string> holds;   // pull: the mark of each abstract's hold it copied (HeldCopy::hold)
    std::optional<std::vector<int32_t>> claimed;   // pull: what the claim took, once known
};
NoteRead<HeldMove> readMoveNote(const std::filesystem::path& folder);
// What a noted hold wrote into the held store (`trackDb`'s): its abstracts
// that finishing it takes out of the store.
std::vector<int32_t> heldByMove(Connection& trackDb, const HeldMove& move);

// The shared held store as the registrar uses it: every abstract in process
// held for a user, the rows held for a user, and the pull back into process.
//
// A move between the two databases goes a batch of abstracts at a time: the
// batch is noted first ("Moves.pending" beside the in-process database: which
// way, for whom, which abstracts, and a token of its own), then written into
// the target, then taken out of the source, then its stored failures follow,
// then the note goes. The held store's side (a hold, or a pull's claim) is
// written in one transaction with the held store's journal of the token, so
// that the next start (CompletePendingMoves) learns what that side did from
// the journal, not from the held store, which the registrar may have pulled
// from on another workstation since: a hold that committed leaves the store
// even when its abstracts have been pulled back elsewhere meanwhile, and a
// pull keeps only the copies its own claim took (a pull reserves its
// abstracts before it reads them, and a claim elsewhere ends the
// reservation: HeldStore::reserve). So no abstract is ever in
// process and held at once, or in two stores, for longer than a stopped
// process lasts, and none is lost or doubled.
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
    // (an id another workstation pulled meanwhile is left out). A failure
    // while a batch is under way ends the program (the next start finishes
    // the batch); one before any batch is noted, or between batches, is
    // said in a box, and what was moved stays moved.
    std::vector<int32_t> MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& ids);
    // Finishes a move a stopped process left noted; true when one was.
    bool CompletePendingMoves();
    // The release's part: the abstracts set aside as held go into the held
    // store, a batch at a time, noted as the other moves are.
    void releaseHeldSetAside();
    // Forgets a batch on its way into the held store left noted (its
    // abstracts aborted with their bundle); true when there was one.
    bool forgetPendingHold();

private:
    using Move = HeldMove;
    std::string afterHoldAllFailed(size_t all, const std::string& heldFor);
    std::string afterPullFailed(size_t wanted, const std::vector<int32_t>& moved);
    std::vector<int32_t> heldBy(const Move& move);
    void finishHold(const Move& move);
    std::vector<int32_t> claim(const Move& move);
    std::vector<int32_t> claimUntokened(const Move& move);
    void noteClaimed(Move& move, std::vector<int32_t> claimed);
    void finishPull(const Move& move);
    void finishReleaseHeld(const Move& move);
    void forget(const Move& move);
};

} // namespace quarnel::disposition
