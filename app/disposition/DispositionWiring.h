#pragma once

#include "DispositionButtons.h"
#include "DispositionCommands.h"
#include "EndOfBundle.h"
#include "ModSystem.h"

#include <functional>
#include <memory>
#include <string>

namespace quarnel::shell {
struct AppSession;
class DispositionPanel;
struct InProcessState;
struct SessionStores;
}

namespace quarnel::disposition {

class Dispositions;

// The dispositions of one session joined together: the routines' parts
// (ModSystem) and the end of a bundle on the host, and the tab's commands
// on both. The windows (the host, the commands' view) are the caller's.
class DispositionWiring {
public:
    DispositionWiring(shell::AppSession& s, DispositionHost& host);
    ~DispositionWiring();

    ModSystem& mod() { return mod_; }
    EndOfBundle& end() { return end_; }

    // No abstract left in the store: the bundle is released before the
    // editor announces the end, which it announces only once released.
    void releaseWhenStoreEmpty(std::function<void()>& endOfBundle);

    // The tab's commands, made at the first button: `progress` shows an
    // abort's progress texts, `afterwards` brings the tab up to date after a
    // release or an abort.
    DispositionCommands& commands(DispositionView& view, std::function<void(const std::string&)> progress,
                                  std::function<void()> afterwards);

private:
    shell::AppSession& s_;
    ModSystem mod_;
    EndOfBundle end_;
    std::unique_ptr<Dispositions> routines_;
    std::unique_ptr<DispositionCommands> commands_;
};

// The command of each button of the tab.
void clickDispositionButton(DispositionCommands& commands, DispositionButton button);

} // namespace quarnel::disposition
