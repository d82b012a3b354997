#include "AppSession.h"
#include "ProgramVersion.h"

#include "NAACCRLayout.h"
#include "QuarnEngine.h"
#include "clsUser.h"

#define QUARNEL_STR2(x) #x
#define QUARNEL_STR(x) QUARNEL_STR2(x)

namespace quarnel::shell {

SessionObjects::SessionObjects() = default;
SessionObjects::~SessionObjects() = default;

AppSession::AppSession() = default;
AppSession::~AppSession() = default;

void AppSession::closeConnections()
{
    for (auto* c : {&gTrackDB, &gInProcessDB, &gEditDB, &gControlDB, &gCatvalsDB})
        if (*c && (*c)->isOpen())
            (*c)->close();
}

std::string programVersion()
{
    return QUARNEL_STR(QUARNEL_VERSION_MAJOR) "." QUARNEL_STR(QUARNEL_VERSION_MINOR) "." QUARNEL_STR(
        QUARNEL_VERSION_PATCH);
}

} // namespace quarnel::shell
