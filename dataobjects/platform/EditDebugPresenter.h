#pragma once

// The edits engine's runtime debugger shows a modal window that belongs to
// the host program. Like the message-box service, the window is reached
// through a presenter the host registers here; the engine only describes
// what to show and takes the answer.
//
// Ownership: the host keeps its presenter alive while it is registered.

#include <cstdint>
#include <string>

#include "PlatformApi.h"

namespace quarnel {

// Button ids, which are the window's answers.
enum EditDebugButton : int32_t {
    EditDebugDebug = 1001,  // never shown; counts as Step
    EditDebugRun = 1002,
    EditDebugStep = 1004,
    EditDebugClose = 1005,
};

// What one showing of the debugger window displays.
struct EditDebugWindow {
    int32_t form = 1;            // 1 debugging a line, 2 edit finished, 3 edit did not run
    std::string caption;
    // Pane texts with carriage return and line feed as line ends.
    std::string variables;
    std::string fields;
    std::string logic;
    std::string notes;
    // First line (from 0) to scroll to so that the last 15 lines show.
    int32_t variablesTopLine = 0;
    int32_t logicTopLine = 0;
    // Step, Run and Debug work only while debugging (form 1); Step is the
    // default button then. Close always works.
    bool stepEnabled = true;
};

class QUARNEL_PLATFORM_API EditDebugPresenter {
public:
    virtual ~EditDebugPresenter() = default;
    // Shows the window modally and answers the id of the button that closed
    // it (EditDebugButton).
    virtual int32_t show(const EditDebugWindow& window) = 0;
};

// Registers the host's presenter; null unregisters it.
QUARNEL_PLATFORM_API void setEditDebugPresenter(EditDebugPresenter* presenter);
// The registered presenter, or null when none is.
QUARNEL_PLATFORM_API EditDebugPresenter* editDebugPresenter();

} // namespace quarnel
