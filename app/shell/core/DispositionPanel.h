#pragma once

#include "DispositionButtons.h"

#include <string>

namespace quarnel::shell {

// What SetDisTabStatus fills on the editor's disposition panel: the count
// boxes txtCount(0) held, (1) marked for release, (2) rejected, txtInpro, and
// the buttons Un-hold, Un-reject, Unmark and Abort Bundle.
class DispositionPanel {
public:
    virtual ~DispositionPanel() = default;
    virtual void setTxtCount(int index, const std::string& text) = 0;
    virtual std::string txtCount(int index) const = 0;
    virtual void setTxtInpro(const std::string& text) = 0;
    virtual void setButtonEnabled(disposition::DispositionButton button, bool enabled) = 0;
};

} // namespace quarnel::shell
