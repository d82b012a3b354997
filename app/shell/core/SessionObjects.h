#pragma once

#include <memory>

namespace quarnel {
class NAACCRLayout;
class QuarnEngine;
}

namespace quarnel::shell {

class clsUser;

// The objects start-up and login make and the program's parts share: the
// logged-in user, the one bundle engine (kept until the process ends) and
// the record layout. Only pointers are held, so a unit that uses one
// includes its header itself (clsUser.h, QuarnEngine.h, NAACCRLayout.h)
// and a change in them does not rebuild every unit that sees the others.
struct SessionObjects {
    SessionObjects();
    ~SessionObjects();
    SessionObjects(const SessionObjects&) = delete;
    SessionObjects& operator=(const SessionObjects&) = delete;

    std::unique_ptr<clsUser> gCurrentUser;
    std::shared_ptr<QuarnEngine> gBundleEngine;
    std::shared_ptr<NAACCRLayout> gNAACCRLayout;
};

} // namespace quarnel::shell
