/*
 * Builds and ends the session object and closes its database connections on request.
 */
#include "AppSession.h"

#include "NAACCRLayout.h"
#include "QuarnEngine.h"
#include "clsUser.h"

namespace quarnel::shell {

SessionObjects::SessionObjects() = default;
SessionObjects::~SessionObjects() = default;

AppSession::AppSession() = default;
AppSession::~AppSession() = default;

void AppSession::closeConnections()
{
    // A null or already closed connection is skipped, and the pointers themselves stay set.
    for (auto* c : {&gTrackDB, &gInProcessDB, &gEditDB, &gControlDB, &gCatvalsDB})
        if (*c && (*c)->isOpen())
            (*c)->close();
}

} // namespace quarnel::shell
