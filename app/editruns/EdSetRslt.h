#pragma once

#include "EditRunSession.h"

#include <string>
#include <vector>

namespace quarnel::editruns {

// The decisions of "Review Latest Edit Activity" (frmEdSetRslt): the edit to
// debug, written into the active edit set as it is chosen and handed to the
// edits engine's debugger when the window closes.
class EdSetRsltLogic {
public:
    static constexpr const char* kNone = "<none>";
    // The engine takes at most this many characters of a debug pattern.
    static constexpr size_t kDebugPatternLength = 50;

    explicit EdSetRsltLogic(EditRunSession& run) : run_(run) {}

    // What the combo offers: "<none>", "*" (every edit) and the edits of
    // the active set in the order they run.
    std::vector<std::string> choices() const;
    // The combo's text changed.
    void debugEditChanged(const std::string& text);
    // "Close": the edit to debug reaches the engine; an empty one switches
    // the debugger off.
    void Close(const std::string& text);

private:
    EditRunSession& run_;
};

} // namespace quarnel::editruns
