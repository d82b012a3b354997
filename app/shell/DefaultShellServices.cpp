#include "DefaultShellServices.h"

#include "ComError.h"
#include "IniKeys.h"
#include "Morvet.h"
#include "Recordset.h"
#include "ShellErrors.h"
#include "ShellSession.h"
#include "ShellText.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <array>
#include <cstring>

namespace quarnel {

namespace {

constexpr const char* kIniError = "Error in Path Creation / Quarnel.ini Not having Proper Entries";
constexpr const char* kJet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

std::string requiredKey(const ShellSession& s, const char* section, const char* key)
{
    auto v = readIniKey(s.iniPath, section, key);
    if (!v)
        ReportShellError("DbModule", "InitDbs", kIniError, true);
    return *v;
}

int16_t firstRowInt(const std::shared_ptr<Connection>& db, const std::string& table, const std::string& column)
{
    const std::string sql = "SELECT " + quoteIdentifier(column) + " FROM " + quoteIdentifier(table) + " LIMIT 1";
    return static_cast<int16_t>(db->scalar(sql).toInt32());
}

} // namespace

void DefaultShellServices::InitDbs(ShellSession& s)
{
    s.gControlDbPath = requiredKey(s, "Mdbs", "ControlDb");
    s.gCatvalsDbPath = requiredKey(s, "Mdbs", "CatvalsDb");
    s.gEditDbPath = s.gAppPath + requiredKey(s, "Mdbs", "QuarnDbPath");
    s.gTrackConnectString = requiredKey(s, "Mdbs", "TrackingDbConnectionString");
    s.gTrackDB = Connection::create();
    s.gTrackDB->open(s.gTrackConnectString, "", "");
    s.gBitmapsDir = s.gAppPath + requiredKey(s, "Docs", "Bitmaps");
    s.gHelpFile = s.gAppPath + requiredKey(s, "Docs", "Help");

    s.gVexConnection.setApplicationName("Quarnel");
    s.gControlDB = s.gVexConnection.Connect(kJet + s.gControlDbPath, 3, 30, 30);
    s.gCatvalsDB = s.gVexConnection.Connect(kJet + s.gCatvalsDbPath, 3, 30, 30);
    s.gEditDB = s.gVexConnection.Connect(kJet + s.gEditDbPath, 3, 30, 30);
    s.gVexConnection.setControl(s.gControlDB);

    const auto table = s.gEditDB->tableName("EditConfigOptions");
    auto column = [&](const char* name) { return table ? s.gEditDB->columnName(*table, name) : std::nullopt; };
    const auto cs = column("CSCalculation");
    s.gCSCalculation = cs ? firstRowInt(s.gEditDB, *table, *cs) : 0;
    const auto eo = column("erroroption");
    s.gErrorOption = eo ? firstRowInt(s.gEditDB, *table, *eo) : 1;
}

int16_t DefaultShellServices::GetTextEditingOption(ShellSession&)
{
    return 0;
}

bool DefaultShellServices::GetAbstractsStatus(ShellSession&)
{
    return false;
}

std::string libraryVersionText(void (*fill)(char*), size_t keep)
{
    std::array<char, 256> buffer{};
    fill(buffer.data());
    buffer.back() = '\0';
    std::string text = StripNulls(std::string(buffer.data(), buffer.size()));
    if (text.size() > keep)
        text.resize(keep);
    return text;
}

std::string DefaultShellServices::stagingVersion()
{
    // No staging library is linked into the program yet.
    return {};
}

std::string DefaultShellServices::conversionVersion()
{
    return libraryVersionText([](char* b) { vexGet_Morvet_dll_info(b); }, 16);
}

void DefaultShellServices::openDocument(const std::string& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace quarnel
