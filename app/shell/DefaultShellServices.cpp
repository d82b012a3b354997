#include "DefaultShellServices.h"

#include "AppSession.h"
#include "QuarnEngineSetup.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace quarnel::shell {

BundleEngineSetup& DefaultShellServices::bundleEngine(AppSession& s)
{
    if (!s.gBundleEngine)
        s.gBundleEngine = std::make_shared<QuarnEngine>();
    if (!engineSetup_)
        engineSetup_ = std::make_unique<QuarnEngineSetup>(*s.gBundleEngine);
    return *engineSetup_;
}

void DefaultShellServices::openDocument(const std::string& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace quarnel::shell
