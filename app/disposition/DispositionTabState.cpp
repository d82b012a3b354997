#include "DispositionTabState.h"

#include "DispositionPanel.h"
#include "ReportedCall.h"
#include "SessionStores.h"

#include <string>

namespace quarnel::disposition {

void SetDisTabStatus(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::SessionObjects& objects,
                     shell::DispositionPanel& panel, bool abstractShown)
{
    if (!stores.gInProcessDB)
        return;
    shell::ReportedCall("DbModule", "SetDisTabStatus", "Error in Transferring abstracts in InProcessDb.", [&] {
        const WhatMayRun may(stores, inProcess, objects, abstractShown);
        panel.setTxtCount(0, std::to_string(may.held()));
        panel.setTxtCount(1, std::to_string(may.marked()));
        panel.setTxtCount(2, std::to_string(may.rejected()));
        panel.setTxtInpro(std::to_string(may.inProcess()));
        for (int b = 0; b < kDispositionButtons; ++b)
            if (const std::optional<Command> command = commandOf(static_cast<DispositionButton>(b)))
                panel.setButtonEnabled(static_cast<DispositionButton>(b), may.answer(*command).offered());
    });
}

} // namespace quarnel::disposition
