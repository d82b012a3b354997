#include "DispositionWiring.h"

#include "AppSession.h"
#include "Dispositions.h"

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
        // Only a release that was done disposed of them all: one refused or
        // cut short said why in its box, and its abstracts wait, none of
        // them in process to be shown.
        if (end_.release(ReleaseRequest::StoreEmpty)) {
            if (announce)
                announce();
            return;
        }
        DispositionHost& host = mod_.dispositions().host();
        host.ClearMainForm();
        host.SetMnuStatus();
        host.refreshCounts();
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

} // namespace quarnel::disposition
