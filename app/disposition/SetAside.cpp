#include "SetAside.h"

#include "DamagedNotes.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"
#include "clsUser.h"

namespace quarnel::disposition {

bool SetAside::TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor)
{
    if (!run_.allows(status == inprocess::SetAsideStatus::Rejected ? Command::Reject : Command::Hold))
        return false;
    const int32_t id = shownAbsRefIdOrZero(inProcess_.gCurrentRecord);
    const bool done = run_.disposition("TempHoldAbstract", status == inprocess::SetAsideStatus::Rejected ? "Rejecting the abstract " + std::to_string(id)
                                                : "Holding the abstract " + std::to_string(id),
                                  [&] {
        const auto errors = static_cast<int16_t>(std::min<int32_t>(host_.errorListCount(), INT16_MAX));
        const std::string user = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
        run_.inStoreAndEdits(run_.dispositionsOf({id}),
                        [&] {
                            // The abstract on screen leaves the store, or nothing
                            // happens: it is never set aside twice.
                            inprocess::InProcessTables store(*stores_.gInProcessDB);
                            if (store.remove(id) != 1)
                                throw std::runtime_error("The abstract " + std::to_string(id) +
                                                         " is no longer in process.");
                            store.setAside({id, status, inProcess_.gCurrentRecord, errors,
                                            status == inprocess::SetAsideStatus::Held ? Variant(heldFor) : Variant::null(), user,
                                            todaySlashed()});
                        },
                        [&] {
                            run_.setDisposition(id, status == inprocess::SetAsideStatus::Held
                                                        ? inprocess::Disposition::Held
                                                        : inprocess::Disposition::SetAsideRejected);
                        });
    });
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "TempHoldAbstract", "Error in setting the abstract aside", [&] {
        host_.rebuildLists();
        if (status == inprocess::SetAsideStatus::Rejected)
            run_.logEngineEvent(id, "Reject Abstract");
        else if (status == inprocess::SetAsideStatus::Held)
            run_.logEngineEvent(id, "Hold Abstract");
    });
    return true;
}

bool SetAside::UnHoldAllAbstracts(inprocess::SetAsideStatus status)
{
    if (!run_.allows(status == inprocess::SetAsideStatus::Rejected ? Command::UnReject : Command::UnHold))
        return false;
    const bool done = run_.disposition("UnHoldAllAbstracts", status == inprocess::SetAsideStatus::Rejected ? "Taking the rejected abstracts back"
                                                : "Taking the held abstracts back",
                                  [&] {
        inprocess::InProcessTables in(*stores_.gInProcessDB);
        const std::vector<int32_t> moved = in.setAsideIds(status);
        run_.inStoreAndEdits(run_.dispositionsOf(moved), [&] { in.takeBack(status); },
                        [&] {
                            for (int32_t id : moved)
                                run_.setDisposition(id, inprocess::Disposition::InProcess);
                        });
    });
    if (done)
        shell::ReportedCall("SystemModule", "UnHoldAllAbstracts", "Error in taking the abstracts back",
                            [&] { host_.rebuildLists(); });
    return done;
}

} // namespace quarnel::disposition
