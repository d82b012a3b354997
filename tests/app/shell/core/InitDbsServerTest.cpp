// Start-up on a tracking database on the test run's server that is not what
// Quarnel.ini says: a role that may log in but has no rights on the tables,
// a server database that is empty, one whose tracking database lacks a
// table. Each is named with what to do on a server, never "copy it from a
// new installation".
#include "InitDbs.h"

#include "ComError.h"
#include "ComponentLibraries.h"
#include "IniFile.h"
#include "Installation.h"
#include "MessageBox.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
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

TEST_F(ServerStart, ARoleWithoutRightsIsToldWhatToGrantAndStartsOnceGranted)
{
    install(db.connectionString());
    setTracking(role.connectionString(db.name()));

    const std::string failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("The role " + role.name() + " may log in to the database " + db.name() +
                                   " on the database server, but may not use its tracking tables: it lacks SELECT, "
                                   "INSERT, UPDATE, DELETE on all "));
    EXPECT_THAT(failure, HasSubstr("(the tables belong to the role quarnel_test)"));
    const std::string grant = "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role.name() + ";";
    EXPECT_THAT(failure, HasSubstr(grant));
    EXPECT_THAT(failure, Not(HasSubstr("has no table")));
    EXPECT_THAT(failure, Not(HasSubstr("new installation")));

    // Some rights only: the tables still refused are named with what they lack.
    test::asServerAdministrator(db.name(), "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role.name() +
                                               "; REVOKE SELECT ON userpassword FROM " + role.name());
    const std::string partly = startFailure();
    EXPECT_THAT(partly, HasSubstr("it lacks INSERT, UPDATE, DELETE on absrefid, abstract_processing_event, "));
    EXPECT_THAT(partly, HasSubstr("source_ref, tblheldjournal and tblprocessheld; SELECT, INSERT, UPDATE, DELETE on userpassword ("));

    // The statement the message gives is the one that lets the role in.
    test::asServerAdministrator(db.name(), grant);
    EXPECT_EQ(startFailure(), "(started)");
}

TEST_F(ServerStart, AnEmptyOrIncompleteServerDatabaseGetsServerAdvice)
{
    // Nothing written on the server yet.
    install();
    setTracking(db.connectionString());
    std::string failure = startFailure();
    EXPECT_THAT(failure, HasSubstr("The tracking database, the database " + db.name() +
                                   " on the database server, is empty: no tracking database has been written there. "
                                   "The first installation writes it: quarnel-setup DIR --admin-password-file - "
                                   "--tracking-server \"" + db.connectionString() + "\""));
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
}

} // namespace
