#pragma once

#include <cstdint>
#include <string>

namespace quarnel::shell {

// Who works and on what: the logged-in user's id (set at login; the
// user's in-process store is this session's, and so are the user's rows of
// the stored failures the installation's registrars share), the state of
// the in-process store's lists and the record of the abstract on screen.
struct InProcessState {
    std::string gUserId;
    bool gHeldMode = false;
    std::string gSortField;
    int16_t gTextEditMode = 0;
    std::string gCurrentRecord;
};

} // namespace quarnel::shell
