#pragma once

#include "DispositionButtons.h"
#include "WhatMayRun.h"

#include <optional>

namespace quarnel::shell {
class DispositionPanel;
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

// The tab's state on every path (after a command, when the tab is shown
// again, when editing starts): the counts txtCount(0) held, (1) marked for
// release, (2) rejected and txtInpro, and each button enabled exactly when
// its command may run now (WhatMayRun, the answer the gate before the
// command gives). A failure to read the in-process store is reported fatal,
// as the store's other readers are.
void SetDisTabStatus(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::SessionObjects& objects,
                     shell::DispositionPanel& panel, bool abstractShown);

} // namespace quarnel::disposition
