#pragma once

#include <QString>

#include <string>

namespace quarnel::editor {

// Texts of records and code tables are 8-bit (Latin-1); the windows convert here.
inline QString fromLatin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string toLatin1(const QString& s)
{
    return s.toLatin1().toStdString();
}

} // namespace quarnel::editor
