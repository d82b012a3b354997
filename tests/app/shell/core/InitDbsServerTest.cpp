// Start-up on a tracking database on the test run's server that is not what
// Quarnel.ini says: a role that may log in but lacks rights on the tables, a
// server database that is empty, one whose tracking database lacks a table,
// one of another program, a name the server does not have. Each is named
// with what to do on a server, never "copy it from a new installation".
#include "InitDbs.h"

#include "ComError.h"
#include "ComponentLibraries.h"
#include "IniFile.h"
#include "Installation.h"
#include "MessageBox.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
#include "ServerAccess.h"
#include "PgSupport.h"
#include "ShellSession.h"
#include "TrackingUpgrade.h"
#include "TempDir.h"

#include <gmock/gmock.h>

namespace {

using namespace quarnel;
using namespace quarnel::shell;
using ::testing::HasSubstr;
using ::testing::Not;

class ServerStart : public ::testing::Test {
protected:
    // An installation whose tracking database the installation tool wrote
    // into the server database `trackingServer` (none: a tracking file).
    void install(const std::string& trackingServer = {})
    {
        setup::InstallOptions o = setup::randomPasswords();
        o.trackingServer = trackingServer;
        setup::createInstallation(tmp / "site", o);
    }
    void setTracking(const std::string& connectionString)
    {
        IniFile ini = IniFile::load(tmp / "site/Quarnel.ini");
        ini.setValue(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key,
                     connectionString);
        ini.save(tmp / "site/Quarnel.ini");
    }
    // The description of the failure that ends InitDbs, or "(started)".
    std::string startFailure()
    {
        ShellSession s;
        s.gIniFile = (tmp / "site/Quarnel.ini").string();
        s.gAppPath = programFolderFor(s.gIniFile);
        ScriptedMessageBox boxes;
        try {
            InitDbs(s, staging, morvet);
        } catch (const ComError& e) {
            return e.description();
        }
        EXPECT_TRUE(boxes.shown().empty());
        return "(started)";
    }

    test::PasswordRole role;   // before the database it is given rights in
    test::ServerDatabase db;
    test::TempDir tmp;
    ConfiguredStagingLibrary staging;
    MorvetLibrary morvet;
};

// The statements a refusal gives to run in the database.
std::string givenStatements(const std::string& failure, const std::string& database)
{
    const std::string before = "in the database " + database + ": ";
    const size_t at = failure.find(before);
    EXPECT_NE(at, std::string::npos) << failure;
    return at == std::string::npos ? std::string() : failure.substr(at + before.size());
}

// A role is refused until it may do with the tracking tables what Quarnel
// does: read them all, and write those it writes (a role that may only read,
// or lacks one right, is named with what it lacks). The statements the
// message gives let it in, and no more than those.
TEST_F(ServerStart, ARoleWithoutTheRightsQuarnelNeedsIsToldWhatToGrantAndStartsOnceGranted)
{
    install(db.connectionString());
    setTracking(role.connectionString(db.name()));

    const std::string failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("The role " + role.name() + " may log in to the database " + db.name() +
                                   " on the database server, but may not use its tracking tables as Quarnel does: it "
                                   "lacks SELECT on process_event_description; SELECT, INSERT on editresults_accumulate "
                                   "and source_ref; SELECT, INSERT, DELETE on abstract_processing_event, "
                                   "abstract_registration, bundle_firstabstract, bundle_registration, "
                                   "editresults_accumulate_batch and tblheldjournal; "
                                   "SELECT, INSERT, UPDATE, DELETE on tblprocessheld and userpassword; SELECT, UPDATE "
                                   "on absrefid, adminpass and bundleid (the tables belong to the role quarnel_test)"));
    EXPECT_THAT(failure, Not(HasSubstr("has no table")));
    EXPECT_THAT(failure, Not(HasSubstr("new installation")));

    // A role that may read every table and write none.
    test::asServerAdministrator(db.name(), "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role.name());
    EXPECT_THAT(startFailure(), HasSubstr("it lacks INSERT on editresults_accumulate and source_ref; INSERT, DELETE "
                                          "on abstract_processing_event, abstract_registration, bundle_firstabstract, "
                                          "bundle_registration, "
                                          "editresults_accumulate_batch and tblheldjournal; INSERT, UPDATE, DELETE on tblprocessheld "
                                          "and userpassword; UPDATE on absrefid, adminpass and bundleid ("));

    const std::string grant = givenStatements(failure, db.name());
    test::asServerAdministrator(db.name(), grant);
    // One right short.
    test::asServerAdministrator(db.name(), "REVOKE DELETE ON tblprocessheld FROM " + role.name());
    const std::string oneShort = startFailure();
    EXPECT_THAT(oneShort, HasSubstr("it lacks DELETE on tblprocessheld (the tables belong to the role quarnel_test)"));
    test::asServerAdministrator(db.name(), givenStatements(oneShort, db.name()));
    EXPECT_EQ(startFailure(), "(started)");
    // No more than the needed: the role may not change the event log's rows
    // or empty the list of event descriptions.
    auto asRole = Connection::create();
    asRole->open(role.connectionString(db.name()), "", "");
    EXPECT_THROW(asRole->execute("UPDATE abstract_processing_event SET comment = 'x'"), ComError);
    EXPECT_THROW(asRole->execute("DELETE FROM process_event_description"), ComError);
}

// A tracking database an earlier version made lacks the tables later
// versions added: the start names them and the one step its owner runs,
// which, run as given, lets the workstation's role start. A missing table
// no upgrade makes is damage (AnEmptyOrIncompleteServerDatabaseGetsServerAdvice).
TEST_F(ServerStart, ADatabaseOfAnEarlierVersionNamesTheOwnersUpgradeAndStartsOnceUpgraded)
{
    install(db.connectionString());
    test::asServerAdministrator(db.name(), "DROP TABLE tblheldjournal; DROP TABLE editresults_accumulate_batch");
    test::asServerAdministrator(db.name(), pg::grantStatements(role.name(), "public", false,
                                                               {"absrefid", "abstract_processing_event",
                                                                "abstract_registration", "adminpass",
                                                                "bundle_registration", "bundleid",
                                                                "editresults_accumulate", "process_event_description",
                                                                "source_ref", "tblprocessheld", "userpassword"}));
    // The tool of this build by its full path, as the README runs it.
    const std::string upgrade = (quarnel::test::binaryDir() / "tools" / "quarnel-setup").string() +
                                " --upgrade-tracking-server \"" + db.connectionString() + "\"";
    const std::string asOwner = startFailure();
    EXPECT_THAT(asOwner, HasSubstr("The tracking database, the database " + db.name() + " on the database server, "
                                   "was made by an earlier version of Quarnel: it has no table "
                                   "editresults_accumulate_batch and tblheldjournal, which this version needs. Its "
                                   "owner, the role quarnel_test, upgrades it once, which makes what is missing: " +
                                   upgrade + " (the README's section \"Upgrading\""));

    setTracking(role.connectionString(db.name()));
    const std::string asRole = startFailure();
    EXPECT_THAT(asRole, HasSubstr("and gives the role " + role.name() + " its rights there: " + upgrade +
                                  " --registrars-role " + role.name() + " ("));
    EXPECT_THAT(asRole, Not(HasSubstr("GRANT")));

    setup::UpgradeOptions o;
    o.connectionString = db.connectionString();
    o.registrarsRoles = {role.name()};
    setup::upgradeTrackingServer(o);
    EXPECT_EQ(startFailure(), "(started)");
}

TEST_F(ServerStart, AnEmptyOrIncompleteServerDatabaseGetsServerAdvice)
{
    // Nothing written on the server yet: the set-up is run with the
    // database's owner, not with the role the workstation logs in as.
    install();
    setTracking(role.connectionString(db.name()));
    std::string failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("The tracking database, the database " + db.name() +
                                   " on the database server, is empty: no tracking database has been written there. "
                                   "The first installation writes it, run with the database's owner, the role "
                                   "quarnel_test: sudo PGPASSFILE=$HOME/.pgpass " +
                                   (quarnel::test::binaryDir() / "tools" / "quarnel-setup").string() +
                                   " DIR --admin-password-file - --tracking-server \"" + db.connectionString() + "\""));
    EXPECT_THAT(failure, HasSubstr("name that one as Database in TrackingDbConnectionString of "));
    EXPECT_THAT(failure, Not(HasSubstr("copy it from a new installation")));

    // A tracking database that lost its users table.
    test::ServerDatabase other;
    setup::InstallOptions o = setup::randomPasswords();
    o.trackingServer = other.connectionString();
    setup::createInstallation(tmp / "first", o);
    test::asServerAdministrator(other.name(), "DROP TABLE UserPassword");
    setTracking(other.connectionString());
    failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("has no table UserPassword: it is not a complete tracking database. Put the server "
                                   "database back from its backup (pg_dump)"));
    EXPECT_THAT(failure, Not(HasSubstr("copy it from a new installation")));

    // Another program's database: no backup of a tracking database belongs
    // there; the one that holds it is to be named.
    test::ServerDatabase another;
    test::asServerAdministrator(another.name(), "CREATE TABLE customers (id integer); CREATE TABLE orders (id integer)");
    setTracking(another.connectionString());
    failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("The tracking database, the database " + another.name() +
                                   " on the database server, holds no tracking database: it has 2 tables in the "
                                   "schema public, and no table of a tracking database, so it is another program's "
                                   "database. "
                                   "Name the server database that holds the tracking database as Database in "
                                   "TrackingDbConnectionString of "));
    EXPECT_THAT(failure, Not(HasSubstr("backup")));

    // A misspelt database name: the server has no such database.
    setTracking(test::ServerDatabase::connectionStringFor(another.name() + "_misspelt"));
    failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("The server has no database " + another.name() + "_misspelt: check the Database key"));
    EXPECT_THAT(failure, Not(HasSubstr("password")));
}

} // namespace
