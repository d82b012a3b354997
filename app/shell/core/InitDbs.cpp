#include "InitDbs.h"

#include "ComError.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "MessageBox.h"
#include "QuarnelIni.h"
#include "Recordset.h"
#include "ShellUtilities.h"
#include "VbHelpers.h"
#include "VexConnection.h"

namespace quarnel::shell {

namespace {

constexpr int32_t kReadWrite = 3;
constexpr int16_t kTimeoutSeconds = 30;

// A key of Mdbs or Docs; a missing one ends the program.
std::string requiredSetting(const ShellSession& s, const IniKey& key)
{
    if (auto value = ReadQuarnelIni(s.gIniFile, key.section, key.key))
        return resolveIniPath(s.gAppPath, *value, key.rule);
    ReportFatalError(kDbModule, "InitDbs", kIniEntriesMessage);
}

// The integer of the first row of "select <column> from EditConfigOptions",
// or `fallback` when the table lacks the column (or the row holds no value).
int16_t editConfigSwitch(Connection& edits, const std::string& column, int16_t fallback)
{
    if (!ColumnExists(column, "EditConfigOptions", edits))
        return fallback;
    const Variant v = edits.scalar("select " + column + " from EditConfigOptions");
    if (v.isEmpty() || v.isNull())
        return fallback;
    return vb::CInt(v);
}

[[noreturn]] void outdatedLibrary(const std::string& shownVersion, const std::string& library,
                                  const std::string& required)
{
    fatalReport("Your dll version " + shownVersion + " of " + library + " is older than the version (" +
                    vb::Trim(required) + ") this application has been configured to use. Please contact your "
                                         "System Administrator.",
                std::nullopt, MsgIcon::None);
}

} // namespace

std::string jetConnectionString(const std::string& databasePath)
{
    // The path is quoted, so that no character of a configured path can end
    // the data source or add a key.
    return connectionStringFor(databasePath, "Microsoft.Jet.OLEDB.4.0");
}

void InitDbs(ShellSession& s, StagingLibrary& staging, ConversionLibrary& conversion)
{
    using namespace inikeys;
    s.gControlDbPath = requiredSetting(s, ControlDb);
    s.gCatvalsDbPath = requiredSetting(s, CatvalsDb);
    s.gEditDbPath = requiredSetting(s, QuarnDbPath);
    s.gTrackConnectString = requiredSetting(s, TrackingDbConnectionString);
    s.gTrackDB = Connection::create();
    // Names and abstracts from records are Latin-1; the tracking database's
    // text columns hold UTF-8.
    s.gTrackDB->setLatin1Text(true);
    s.gTrackDB->open(s.gTrackConnectString, "", "");
    s.gBitmapsDir = requiredSetting(s, Bitmaps);
    s.gHelpFile = requiredSetting(s, Help);

    VexConnection vex;
    vex.setApplicationName("Quarnel");
    s.gControlDB = vex.Connect(jetConnectionString(s.gControlDbPath), kReadWrite, kTimeoutSeconds, kTimeoutSeconds);
    s.gCatvalsDB = vex.Connect(jetConnectionString(s.gCatvalsDbPath), kReadWrite, kTimeoutSeconds, kTimeoutSeconds);
    s.gEditDB = vex.Connect(jetConnectionString(s.gEditDbPath), kReadWrite, kTimeoutSeconds, kTimeoutSeconds);
    vex.setControl(s.gControlDB);

    s.gCSCalculation = editConfigSwitch(*s.gEditDB, "CSCalculation", 0);
    s.gErrorOption = editConfigSwitch(*s.gEditDB, "erroroption", 1);

    const std::string stagingVersion = stagingVersionField(staging);
    const std::string conversionVersion = conversionVersionText(conversion);

    auto versions = Recordset::create();
    versions->open("select * from versions", s.gEditDB, adOpenForwardOnly, adLockReadOnly);
    if (versions->eof())
        throw ComError(dberr::NoCurrentRecord, "InitDbs",
                       "The table versions of the edits database has no row: the accepted library versions are "
                       "unknown.");
    const std::string csversion = vb::CStr(versions->value("csversion"));
    const std::string conversionRequired = vb::CStr(versions->value("naaccrconversionversion"));
    versions->close();

    // The staging version is compared by the number at its start.
    if (vb::Val(csversion) > vb::Val(stagingVersion))
        outdatedLibrary(stagingVersion, "Collaborative Staging Algorithm", csversion);
    // The conversion version is compared part by part as dotted numbers.
    if (compareDottedVersions(conversionRequired, conversionVersion) > 0)
        outdatedLibrary(conversionVersion, "NAACCR Conversion", conversionRequired);
}

} // namespace quarnel::shell
