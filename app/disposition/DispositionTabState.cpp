#include "DispositionTabState.h"

#include "DispositionPanel.h"
#include "ReportedCall.h"
#include "SessionStores.h"

#include <string>

namespace quarnel::disposition {

std::optional<Command> commandOf(DispositionButton button)
{
    switch (button) {
    case DispositionButton::Hold: return Command::Hold;
    case DispositionButton::MarkForRelease: return Command::MarkForRelease;
    case DispositionButton::Reject: return Command::Reject;
    case DispositionButton::HoldAll: return Command::HoldAll;
    case DispositionButton::MarkAll: return Command::MarkAll;
    case DispositionButton::RejectAll: return Command::RejectAll;
    case DispositionButton::UnHold: return Command::UnHold;
    case DispositionButton::UnReject: return Command::UnReject;
    case DispositionButton::Unmark: return Command::Unmark;
    case DispositionButton::Release: return Command::Release;
    case DispositionButton::Abort: return Command::Abort;
    case DispositionButton::UsersOk:
    case DispositionButton::UsersCancel: return std::nullopt;
    }
    return std::nullopt;
}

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
