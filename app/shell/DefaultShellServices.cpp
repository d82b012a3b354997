#include "DefaultShellServices.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace quarnel::shell {

void DefaultShellServices::openDocument(const std::string& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace quarnel::shell
