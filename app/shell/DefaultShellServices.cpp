/*
 * Makes the session's bundle engine and its setup on first request; the setup is built from the
 * engine held then, and later calls return that same setup.
 */
#include "DefaultShellServices.h"

#include "AppSession.h"
#include "QuarnEngineSetup.h"


namespace quarnel::shell {

BundleEngineSetup& DefaultShellServices::bundleEngine(AppSession& s)
{
    if (!s.gBundleEngine)
        s.gBundleEngine = std::make_shared<QuarnEngine>();
    if (!engineSetup_)
        engineSetup_ = std::make_unique<QuarnEngineSetup>(*s.gBundleEngine);
    return *engineSetup_;
}

} // namespace quarnel::shell
