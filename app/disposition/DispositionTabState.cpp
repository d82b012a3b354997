#include "DispositionTabState.h"

#include "DispositionPanel.h"
#include "EndOfBundle.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "ReportedCall.h"
#include "SessionStores.h"
#include "StoredFailures.h"

#include <string>

namespace quarnel::disposition {

void SetDisTabStatus(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::DispositionPanel& panel,
                     bool abstractShown)
{
    if (!stores.gInProcessDB)
        return;
    shell::ReportedCall("DbModule", "SetDisTabStatus", "Error in Transferring abstracts in InProcessDb.", [&] {
        // Full-size counts: a bundle may hold more abstracts than 16 bits
        // count, and every one of them may stand in any of these boxes.
        inprocess::InProcessTables store(*stores.gInProcessDB);
        const int32_t held = store.setAsideCount(inprocess::SetAsideStatus::Held);
        const int32_t rejected = store.setAsideCount(inprocess::SetAsideStatus::Rejected);
        const int32_t inProcessCount = store.count();
        const std::vector<int32_t> ids = store.ids();
        const int32_t marked = stores.gEditDB ? inprocess::StoredFailures(*stores.gEditDB, inProcess.gUserId)
                                                    .markedAbstracts(std::set<int32_t>(ids.begin(), ids.end()))
                                              : 0;
        panel.setTxtCount(0, std::to_string(held));
        panel.setTxtCount(1, std::to_string(marked));
        panel.setTxtCount(2, std::to_string(rejected));
        panel.setTxtInpro(std::to_string(inProcessCount));

        const bool any = inProcessCount > 0;
        const bool setAside = held + rejected > 0;
        const bool releaseWaits = store.workListInStore(inProcess.gUserId) > 0;
        // The commands start from the abstract on screen: none while the
        // window shows none, even with abstracts left in process (after a
        // partial release, until editing is resumed).
        for (DispositionButton b : kAbstractCommands)
            panel.setButtonEnabled(b, any && abstractShown && !releaseWaits);
        panel.setButtonEnabled(DispositionButton::UnHold, held > 0 && !releaseWaits);
        panel.setButtonEnabled(DispositionButton::Unmark, marked > 0 && !releaseWaits);
        panel.setButtonEnabled(DispositionButton::UnReject, rejected > 0 && !releaseWaits);
        panel.setButtonEnabled(DispositionButton::Release, any || setAside);
        // With no abstract of the bundle left in work (an aborted bundle
        // among them) there is nothing to abort.
        panel.setButtonEnabled(DispositionButton::Abort,
                               (any || setAside) && !releaseWaits && abortRefusedBecause(stores, inProcess).empty());
    });
}

} // namespace quarnel::disposition
