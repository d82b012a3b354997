#include "InitDbs.h"

#include "Accounts.h"
#include "ComError.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "MessageBox.h"
#include "OpenFolder.h"
#include "PgSupport.h"
#include "QuarnelIni.h"
#include "Recordset.h"
#include "ServerAccess.h"
#include "SetupCommand.h"
#include "Registrations.h"
#include "ShellUtilities.h"
#include "ShellSession.h"
#include "StoredFailures.h"
#include "VbHelpers.h"
#include "VexConnection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::shell {

namespace {

constexpr int32_t kReadWrite = 3;
constexpr int16_t kTimeoutSeconds = 30;

// The value of a key of Mdbs or Docs as written; a missing one ends the
// program, naming the key.
std::string requiredValue(const ShellSession& s, const IniKey& key)
{
    if (auto value = ReadQuarnelIni(s.gIniFile, key.section, key.key))
        return *value;
    ReportFatalError(kDbModule, "InitDbs", kIniEntriesMessage, missingIniKeyText(s.gIniFile, key));
}

std::string requiredSetting(const ShellSession& s, const IniKey& key)
{
    return resolveIniPath(s.gAppPath, requiredValue(s, key), key.rule);
}

// The folder of the database file `path`, as the installation's working
// folder (OpenFolder.h): refused by its name (a link in place of Mdbs, or a
// key naming a folder outside that is not the group's, may lead to another
// installation's databases the user may write). A missing folder is left for
// the open to name, as it always was.
void requireDatabaseFolder(const ShellSession& s, const std::string& path)
{
    try {
        openWorkingFolder(s.gAppPath, std::filesystem::path(path).parent_path(), workingfolders::kDatabases);
    } catch (const WorkingFolderRefused& e) {
        if (!e.missing())
            throw;
    }
}

// The database of a key, opened; a file that is not there names the key
// and what to write instead.
std::shared_ptr<Connection> connectDatabase(VexConnection& vex, const ShellSession& s, const IniKey& key,
                                            const std::string& path)
{
    requireDatabaseFolder(s, path);
    try {
        return vex.Connect(jetConnectionString(path), kReadWrite, kTimeoutSeconds, kTimeoutSeconds);
    } catch (const ComError& e) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            throw;
        const std::string value = ReadQuarnelIni(s.gIniFile, key.section, key.key).value_or(path);
        const std::string written = std::string(key.key) + "=" + value;
        std::string advice = " Quarnel.ini (" + s.gIniFile + ") names it in [" + std::string(key.section) + "] " +
                             written + ".";
        const std::string underInstallation = s.gAppPath + value;
        if (!value.empty() && value.front() == '/' && std::filesystem::exists(underInstallation, ec))
            advice += " A path beginning with \"/\" is taken from the root of the file system; the installation's "
                      "file is " + underInstallation + ": drop the leading \"/\" (" + std::string(key.key) + "=" +
                      value.substr(1) + ").";
        else
            advice += " Give the path of the " + std::string(key.meaning) + " there (a path not beginning with \"/\" "
                      "is taken in the installation folder " + s.gAppPath + "), or put the file back.";
        throw ComError(e.number(), e.source(), e.description() + advice);
    }
}

// A database that opened but is not what its key says (an empty file, or
// one without the table every later step reads) is named with what to do,
// before a later step fails on a missing table.
void requireTable(Connection& db, const std::string& what, const std::string& table)
{
    if (db.tableName(table))
        return;
    const std::string where = db.dataSource();
    std::error_code ec;
    const bool empty = std::filesystem::file_size(where, ec) == 0 && !ec;
    throw ComError(dberr::CommandError, "InitDbs",
                   "The " + what + " " + where + (empty ? " is empty (0 bytes)" : " has no table " + table) +
                       ": it is not a complete " + what + ". Put back the database from a backup, or copy it from "
                       "a new installation made with quarnel-setup.");
}

// The tracking database on a server: a role that may log in but not do
// with the tables what the program does is told what to grant; a server
// database without the tables is told how a tracking database gets there,
// one of another program to name the one that holds it, and only one that
// holds part of a tracking database to be put back from its backup.
// Neither is a file to copy.
void requireServerTracking(const ShellSession& s, Connection& db, const std::string& table)
{
    const pg::SchemaAccess access = pg::schemaAccess(db);
    // Before the rights: the upgrade gives the role its rights as well.
    if (access.madeByEarlierVersion())
        throw ComError(dberr::CommandError, "InitDbs", pg::earlierVersionText(access, s.gTrackConnectString));
    if (access.lacksRights())
        throw ComError(dberr::CommandError, "InitDbs",
                       pg::refusedTablesText(access, "Name a role that has them as User ID in "
                                                     "TrackingDbConnectionString of " + s.gIniFile + "."));
    if (db.tableName(table))
        return;
    const std::string names = "The tracking database, the database " + access.database + " on the database server";
    const std::string key = "as Database in TrackingDbConnectionString of " + s.gIniFile + ".";
    const std::string elsewhere = "; or, when the tracking database is in another database of the server, name "
                                  "that one " + key;
    // The tables are made by the database's owner, not by the role the
    // workstations log in as.
    if (access.tables == 0)
        throw ComError(dberr::CommandError, "InitDbs",
                       names + ", is empty: no tracking database has been written there. The first installation "
                               "writes it, run with the database's owner, the role " + access.databaseOwner +
                           ": sudo PGPASSFILE=$HOME/.pgpass " + setupTool() + " DIR --admin-password-file - --tracking-server \"" +
                           pg::connectionStringAs(s.gTrackConnectString, access.databaseOwner) + "\"" + elsewhere);
    if (access.holdsAnotherProgramsTables())
        throw ComError(dberr::CommandError, "InitDbs",
                       names + ", holds no tracking database: it has " + std::to_string(access.tables) +
                           (access.tables == 1 ? " table" : " tables") + " in the schema " + access.schema +
                           ", and no table of a tracking database, so it is another program's database. Name the "
                           "server database that holds the tracking database " + key);
    throw ComError(dberr::CommandError, "InitDbs",
                   names + ", has no table " + table + ": it is not a complete tracking database. Put the server "
                           "database back from its backup (pg_dump)" + elsewhere);
}

// A tracking connection string that names neither a server nor a file (a
// provider misspelt): the key, the file and the provider to write.
void requireTrackingSource(const ShellSession& s)
{
    if (pg::namesServer(s.gTrackConnectString))
        return;
    std::string provider;
    for (const auto& [key, value] : pg::connectionStringParts(s.gTrackConnectString)) {
        if (vb::equalsNoCase(key, "Data Source") && !value.empty()) {
            requireDatabaseFolder(s, value);
            return;
        }
        if (vb::equalsNoCase(key, "Provider"))
            provider = value;
    }
    throw ComError(dberr::ProviderFailure, "InitDbs",
                   "TrackingDbConnectionString of " + s.gIniFile + " names no tracking database: " +
                       (provider.empty() ? std::string("it has no Provider")
                                         : "its Provider=" + provider + " is no provider Quarnel knows") +
                       ", and it has no Data Source. A tracking database on a server is named by "
                       "Provider=PostgreSQL (with Host, Port, Database and User ID), one in a file by "
                       "Data Source=<the file's full path>.");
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
    requireTrackingSource(s);
    s.gTrackDB = Connection::create();
    // Names and abstracts from records are Latin-1; the tracking database's
    // text columns hold UTF-8.
    s.gTrackDB->setLatin1Text(true);
    s.gTrackDB->open(s.gTrackConnectString, "", "");
    s.gBitmapsDir = requiredSetting(s, Bitmaps);
    s.gHelpFile = requiredSetting(s, Help);

    VexConnection vex;
    vex.setApplicationName("Quarnel");
    s.gControlDB = connectDatabase(vex, s, ControlDb, s.gControlDbPath);
    s.gCatvalsDB = connectDatabase(vex, s, CatvalsDb, s.gCatvalsDbPath);
    s.gEditDB = connectDatabase(vex, s, QuarnDbPath, s.gEditDbPath);
    if (s.gTrackDB->provider() == DbProvider::PostgreSQL)
        requireServerTracking(s, *s.gTrackDB, "UserPassword");
    else
        requireTable(*s.gTrackDB, "tracking database", "UserPassword");
    // A tracking file of an earlier version gets the table of the bundles'
    // first abstracts the take-in finds registered records by; should it not
    // be made now (the file locked by another workstation's long write), the
    // take-in reads the abstracts and finds the same, and the next start
    // makes it.
    if (s.gTrackDB->provider() != DbProvider::PostgreSQL)
        try {
            inprocess::Registrations::makeFirstAbstracts(*s.gTrackDB);
        } catch (const std::exception&) {
        }
    requireTable(*s.gControlDB, "control database", "NAACCRParameters");
    requireTable(*s.gCatvalsDB, "code-values database", "hospcodes");
    requireTable(*s.gEditDB, "edits database", "versions");
    // An edits database of an earlier version gets the columns that say
    // whose each stored failure is.
    inprocess::StoredFailures::upgrade(*s.gEditDB);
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

std::string missingIniKeyText(const std::string& iniFile, const IniKey& key)
{
    // A file this account may not read has none of its keys for it; nor has
    // a link in its place, which is never followed (IniFile).
    const int fd = ::open(iniFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return iniFile + " is " + whatStandsAt(iniFile.c_str()) + ", not a plain file, so none of its keys, " +
               vb::Trim(std::string(key.key)) + " of [" + std::string(key.section) + "] the first, is read. " +
               ownershipText(opened) + " Put Quarnel.ini itself in its place.";
    }
    if (fd >= 0) {
        ::close(fd);
    } else if (error == ELOOP) {
        struct stat folder {};
        const std::filesystem::path path(iniFile);
        std::string group = "the installation's group";
        if (::stat(path.parent_path().c_str(), &folder) == 0)
            group += " " + groupName(folder.st_gid);
        return iniFile + " is " + whatStandsAt(iniFile.c_str()) +
               ", not Quarnel.ini itself, so none of its keys is read (" + vb::Trim(std::string(key.key)) + " of [" +
               std::string(key.section) + "] the first). Quarnel never follows a link in its place: every account of " +
               group + " may put one there, to lead the program to a file of its choice, which the first login would "
               "write back into the installation. Nothing was read through it. Ask your system administrator to put "
               "the installation's Quarnel.ini itself in place of the link; then start Quarnel again.";
    } else if (error != ENOENT) {
        struct stat file {}, folder {};
        const std::filesystem::path path(iniFile);
        std::string whose;
        if (::stat(iniFile.c_str(), &file) == 0)
            whose = " " + ownershipText(file);
        std::string installation = "the installation's group";
        if (::stat(path.parent_path().c_str(), &folder) == 0)
            installation += " " + groupName(folder.st_gid);
        return iniFile + " cannot be read (" + std::strerror(error) + "), so none of its keys, " +
               vb::Trim(std::string(key.key)) + " of [" + std::string(key.section) + "] the first, can be." + whose +
               " Every user of the installation reads it: give it to " + installation +
               " with read and write for the group (chgrp, chmod g+rw).";
    }
    const std::string name = vb::Trim(std::string(key.key));
    return "The key " + name + " of the section [" + std::string(key.section) + "] of " + iniFile +
           " is missing (or says \"" + std::string(kNotAvailable) + "\"): it gives the " + std::string(key.meaning) +
           ". Add the line " + name + "=... to that section (quarnel-setup writes every key in a new installation).";
}

} // namespace quarnel::shell
