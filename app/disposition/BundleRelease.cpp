#include "BundleRelease.h"

#include "AppSession.h"
#include "HeldAbstracts.h"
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
        inprocess::InProcessTables store(in);
        const std::vector<inprocess::SetAsideAbstract> rows = store.setAsideInOrder();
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
        if (!s_.gBundleEngine) {
            outcome.finished = true;
            outcome.remaining = store.count();
            return;
        }
        outcome.finished = s_.gBundleEngine->Release(outcome.names, outcome.released, outcome.remaining, scope);
    }, [&] { host_.setBusy(false); });
    return outcome;
}

// Accumulating empties ImportEditResult whole, so it waits until no abstract
// is left in the store: the abstracts still in process (or set aside) need
// their stored failures for the erring list, the counters and the edit report.
bool BundleRelease::AbstractsLeftInProcess()
{
    inprocess::InProcessTables store(*s_.gInProcessDB);
    return store.count() > 0 || store.setAsideCount() > 0;
}

} // namespace quarnel::intake
