#include "BundleRelease.h"

#include "AppSession.h"
#include "HeldStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "RejectedAbstracts.h"
#include "ReportedCall.h"
#include "QuarnEngine.h"

namespace fs = std::filesystem;

namespace quarnel::intake {

ReleaseOutcome BundleRelease::ReleaseBundle(const std::optional<std::set<int32_t>>& scope)
{
    ReleaseOutcome outcome;
    host_.setBusy(true);
    shell::ReportedCall("SystemModule", "ReleaseBundle", "Error in releasing the bundle", [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        const std::vector<inprocess::SetAsideAbstract> rows = store.setAsideInOrder();
        const auto dropSetAside = [&](int32_t id, inprocess::SetAsideStatus status) {
            inOneTransaction(in, [&] { store.dropSetAside(id, status); });
        };
        // Held abstracts into the shared held store (a row already there is the
        // one a cut run wrote), then out of the set-aside table.
        for (const inprocess::SetAsideAbstract& r : rows) {
            if (r.status != inprocess::SetAsideStatus::Held)
                continue;
            inOneTransaction(track, [&] {
                heldStore.hold({r.absRefId, r.abstract, r.editsError, r.heldFor.concatText(), r.heldBy, r.dateHeld});
            });
            intakeCheckpoint("release-held-written");
            dropSetAside(r.absRefId, inprocess::SetAsideStatus::Held);
        }
        for (const inprocess::SetAsideAbstract& r : rows) {
            if (r.status == inprocess::SetAsideStatus::Rejected)
                rejected_.appendRejectedOnce(r.absRefId, r.abstract, RejectedAbstracts::From::SetAside,
                                             [&](int32_t) { dropSetAside(r.absRefId, inprocess::SetAsideStatus::Rejected); });
        }
        inOneTransaction(in, [&] { store.dropAllSetAside(); });

        intakeCheckpoint("release-set-aside-done");
        if (!s_.gBundleEngine) {
            outcome.finished = true;
            outcome.remaining = store.count();
            return;
        }
        outcome.finished = s_.gBundleEngine->Release(outcome.names, outcome.released, outcome.remaining, scope);
    }, [&] { host_.setBusy(false); });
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
    inprocess::InProcessTables store(*s_.gInProcessDB);
    return store.count() > 0 || store.setAsideCount() > 0;
}

} // namespace quarnel::intake
