#include "DispositionTabState.h"

#include "DispositionPanel.h"
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "clsUser.h"

#include <string>
#include <string_view>

namespace quarnel::disposition {

namespace {

// What the status bar says of a button greyed by a cause the counts and the
// abstract on screen do not show.
constexpr std::string_view kGreyedBecause = "Not available now: ";

bool notShownByTheTab(CommandAnswer::Kind kind)
{
    using Kind = CommandAnswer::Kind;
    return kind == Kind::DamagedNote || kind == Kind::ReleaseWaits || kind == Kind::TakeInUnfinished ||
           kind == Kind::EditsNotRun;
}

// The status the reason stands over.
std::string& statusGreyedOver()
{
    static std::string over;
    return over;
}

// A box's text on one line.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

} // namespace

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
        std::string greyed;
        for (int b = 0; b < kDispositionButtons; ++b)
            if (const std::optional<Command> command = commandOf(static_cast<DispositionButton>(b))) {
                const CommandAnswer answer = may.answer(*command);
                panel.setButtonEnabled(static_cast<DispositionButton>(b), answer.offered());
                if (greyed.empty() && !answer.offered() && notShownByTheTab(answer.kind))
                    greyed = std::string(kGreyedBecause) + oneLine(answer.why);
            }
        // A button greyed for a cause the tab does not show says why in the
        // status bar, until the cause is gone: then the status it stood
        // over comes back.
        if (objects.gCurrentUser) {
            const std::string status = objects.gCurrentUser->status();
            std::string& over = statusGreyedOver();
            if (!greyed.empty() && status != greyed) {
                if (!status.starts_with(kGreyedBecause))
                    over = status;
                objects.gCurrentUser->setStatus(greyed);
            } else if (greyed.empty() && status.starts_with(kGreyedBecause)) {
                objects.gCurrentUser->setStatus(over);
            }
        }
    });
}

} // namespace quarnel::disposition
