#include "DispositionWiring.h"

#include "AppSession.h"
#include "DispositionPanel.h"
#include "Dispositions.h"
#include "InProcessStore.h"
#include "InProcessTables.h"

namespace quarnel::disposition {

DispositionWiring::DispositionWiring(shell::AppSession& s, DispositionHost& host)
    : s_(s), mod_(s.stores(), s.folders(), s.inProcess(), s.objects(), host),
      end_(s.stores(), s.folders(), s.inProcess(), s.objects(), mod_, host)
{
}
DispositionWiring::~DispositionWiring() = default;

void DispositionWiring::releaseWhenStoreEmpty(std::function<void()>& endOfBundle)
{
    auto announce = endOfBundle;
    endOfBundle = [this, announce] {
        end_.release(ReleaseRequest::StoreEmpty);
        if (announce)
            announce();
    };
}

DispositionCommands& DispositionWiring::commands(DispositionView& view,
                                                 std::function<void(const std::string&)> progress,
                                                 std::function<void()> afterwards)
{
    if (!commands_) {
        routines_ = std::make_unique<Dispositions>(s_.stores(), s_.inProcess(), mod_, end_, std::move(progress),
                                                   std::move(afterwards));
        commands_ = std::make_unique<DispositionCommands>(s_.stores(), s_.folders(), s_.inProcess(), s_.objects(),
                                                          *routines_, view);
    }
    return *commands_;
}

// No default: a button of the tab left out here does not compile, in every
// build, whatever its warning flags (the pragma makes a missing case an error).
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void clickDispositionButton(DispositionCommands& c, DispositionButton button)
{
    switch (button) {
    case DispositionButton::Hold: c.hold(); return;
    case DispositionButton::MarkForRelease: c.markForRelease(); return;
    case DispositionButton::Reject: c.reject(); return;
    case DispositionButton::HoldAll: c.holdAll(); return;
    case DispositionButton::MarkAll: c.markAll(); return;
    case DispositionButton::RejectAll: c.rejectAll(); return;
    case DispositionButton::UnHold: c.takeBackHeld(); return;
    case DispositionButton::UnReject: c.takeBackRejected(); return;
    case DispositionButton::Unmark: c.unmarkAll(); return;
    case DispositionButton::Release: c.release(); return;
    case DispositionButton::Abort: c.abort(); return;
    case DispositionButton::UsersOk: c.usersOk(); return;
    case DispositionButton::UsersCancel: c.usersCancel(); return;
    }
}
#pragma GCC diagnostic pop

void refreshDispositionTab(shell::SessionStores& stores, shell::InProcessState& inProcess,
                           shell::DispositionPanel& panel, bool abstractShown)
{
    shell::InProcessStore store(stores, inProcess);
    store.SetDisTabStatus(panel);
    const bool any = !store.IsInProcessEmpty();
    // The commands start from the abstract on screen: none while the window
    // shows none, even with abstracts left in process (after a partial
    // release, until editing is resumed).
    const bool shown = any && abstractShown;
    for (DispositionButton b : kAbstractCommands)
        panel.setButtonEnabled(b, shown);
    const bool setAside = inprocess::InProcessTables(*stores.gInProcessDB).setAsideCount() > 0;
    panel.setButtonEnabled(DispositionButton::Release, any || setAside);
    // With no abstract of the bundle left in work (an aborted bundle among
    // them) there is nothing to abort, and once a release of it has begun
    // it cannot be aborted.
    if ((!any && !setAside) || !abortRefusedBecause(stores, inProcess).empty())
        panel.setButtonEnabled(DispositionButton::Abort, false);
}

} // namespace quarnel::disposition
