#include "BundleRelease.h"

#include "HeldAbstracts.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "RejectedAbstracts.h"
#include "QuarnEngine.h"
#include "SessionObjects.h"
#include "SessionStores.h"

namespace fs = std::filesystem;

namespace quarnel::disposition {

ReleaseOutcome BundleRelease::ReleaseBundle(const std::optional<std::set<int32_t>>& scope)
{
    ReleaseOutcome outcome;
    std::vector<inprocess::SetAsideAbstract> rows;
    host_.setBusy(true);
    try {
        Connection& in = *stores_.gInProcessDB;
        inprocess::InProcessTables store(in);
        // A rejection a cut run left on its way is finished first (before
        // the set-aside rows are read: its own row may go), and the events
        // of abstracts set aside still noted are written before they leave.
        rejected_.CompletePendingReject();
        run_.writeDueEvents();
        rows = store.setAsideInOrder();
        const auto dropSetAside = [&](int32_t id, inprocess::SetAsideStatus status) {
            inOneTransaction(in, [&] { store.dropSetAside(id, status); });
        };
        // Held abstracts into the shared held store, then out of the
        // set-aside table, noted as the held store's other moves are.
        held_.releaseHeldSetAside();
        for (const inprocess::SetAsideAbstract& r : rows) {
            if (r.status == inprocess::SetAsideStatus::Rejected)
                rejected_.appendRejectedOnce(r.absRefId, r.abstract, RejectedAbstracts::From::SetAside,
                                             [&](int32_t) { dropSetAside(r.absRefId, inprocess::SetAsideStatus::Rejected); });
        }
        inOneTransaction(in, [&] { store.dropAllSetAside(); });

        intakeCheckpoint("release-set-aside-done");
        if (!objects_.gBundleEngine) {
            outcome.finished = true;
            outcome.remaining = store.count();
        } else {
            outcome.finished =
                objects_.gBundleEngine->Release(outcome.names, outcome.released, outcome.remaining, scope);
        }
    } catch (const FatalReport&) {
        host_.setBusy(false);
        throw;
    } catch (...) {
        // The release's note stands: Release or the next start finishes it.
        host_.setBusy(false);
        outcome = ReleaseOutcome{};
        outcome.failure = std::current_exception();
    }
    // The abstracts set aside that are no longer in their table have left
    // the store, each where its status sends it; a store that cannot say
    // now has none counted.
    try {
        std::set<int32_t> still;
        for (const inprocess::SetAsideAbstract& r : inprocess::InProcessTables(*stores_.gInProcessDB).setAsideInOrder())
            still.insert(r.absRefId);
        for (const inprocess::SetAsideAbstract& r : rows)
            if (!still.count(r.absRefId))
                ++(r.status == inprocess::SetAsideStatus::Held ? outcome.setAsideHeldGone
                                                                : outcome.setAsideRejectedGone);
    } catch (const std::exception&) {
        outcome.setAsideHeldGone = outcome.setAsideRejectedGone = 0;
    }
    return outcome;
}

// The end of a bundle waits until no abstract is left in the store (in
// process or set aside): its edit reports cover every abstract of the
// bundle, and the accumulation that follows them takes the registrar's own
// stored failures of every abstract that has left, so both come once, after
// the last one. The stored failures of abstracts still at work are never
// taken: the erring list and the counters read them.
bool BundleRelease::AbstractsLeftInProcess()
{
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    return store.count() > 0 || store.setAsideCount() > 0;
}

} // namespace quarnel::disposition
