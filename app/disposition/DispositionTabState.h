#pragma once

namespace quarnel::shell {
class DispositionPanel;
struct InProcessState;
struct SessionStores;
}

namespace quarnel::disposition {

// The one place that decides the disposition tab's state, on every path
// (after a command, when the tab is shown again, when editing starts): the
// counts txtCount(0) held, (1) marked for release, (2) rejected and
// txtInpro, and which commands are enabled:
//  - the commands on the abstract on screen and on all of them, only while
//    an abstract is shown, and none while abstracts a release took up are
//    still in the store (only Release may take them: ReleasedAbstracts.h);
//  - Un-hold, Un-reject and Unmark while their count is not "0" (and no such
//    abstract is in the store);
//  - Release while any abstract is in process or set aside;
//  - Abort Bundle while an abstract of the bundle is at work and the bundle
//    may still be aborted (abortRefusedBecause).
// A failure to read the in-process store is reported fatal, as the store's
// other readers are.
void SetDisTabStatus(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::DispositionPanel& panel,
                     bool abstractShown);

} // namespace quarnel::disposition
