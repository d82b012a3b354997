// An installation whose tracking database is a database on a PostgreSQL
// server (quarnel-setup --tracking-server), against the test run's server.
#include "Installation.h"

#include "Connection.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
#include "SetupTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using quarnel::setup::createInstallation;
using quarnel::setup::InstallError;
using quarnel::setup::InstallOptions;

std::string refusal(const fs::path& dir, const InstallOptions& options)
{
    try {
        createInstallation(dir, options);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(accepted)";
}

InstallOptions onServer(const std::string& connectionString)
{
    InstallOptions o = setup::randomPasswords();
    o.trackingServer = connectionString;
    return o;
}

TEST(ServerInstallation, WritesTheTrackingDatabaseOnTheServerAndNamesItInQuarnelIni)
{
    test::TempDir tmp;
    test::ServerDatabase db;
    const InstallOptions options = onServer(db.connectionString());
    createInstallation(tmp / "first", options);

    EXPECT_EQ(IniFile::load(tmp / "first/Quarnel.ini")
                  .value(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key),
              db.connectionString());
    EXPECT_FALSE(fs::exists(tmp / "first/Mdbs/Tracking.mdb"));

    auto track = Connection::create();
    track->open(db.connectionString(), "", "");
    EXPECT_EQ(track->scalar("SELECT BundleId FROM BundleID"), Variant(1));
    EXPECT_EQ(track->scalar("SELECT COUNT(*) FROM Process_Event_Description"), Variant(6));
    EXPECT_EQ(track->scalar("SELECT COUNT(*) FROM Source_Ref WHERE SourceId = 'demo-hosp-01'"), Variant(1))
        << "codes compare without regard to case";
    EXPECT_TRUE(verifyPassword(track->scalar("SELECT userpassword FROM UserPassword WHERE userid = 'dem'").toText(),
                               options.demoUserPassword));
    EXPECT_TRUE(verifyPassword(track->scalar("SELECT AdminPass FROM AdminPass").toText(), options.adminPassword));

    // The database now holds a tracking database: a second installation
    // aimed at it is refused and neither it nor the server is changed.
    const std::string why = refusal(tmp / "second", onServer(db.connectionString()));
    EXPECT_NE(why.find("already holds a tracking database"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(tmp / "second"));
    EXPECT_EQ(track->scalar("SELECT COUNT(*) FROM UserPassword"), Variant(1));
}

TEST(ServerInstallation, RefusesAPasswordOrAnotherProviderBeforeWritingAnything)
{
    test::TempDir tmp;
    test::ServerDatabase db;
    for (const std::string& bad : {db.connectionString() + ";Password=hunter2",
                                   std::string("Provider=Quarnel.SQLite;Data Source=/tmp/x.mdb")}) {
        SCOPED_TRACE(bad);
        const std::string why = refusal(tmp / "inst", onServer(bad));
        EXPECT_NE(why, "(accepted)");
        EXPECT_EQ(why.find("hunter2"), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(tmp / "inst"));
    }
    auto track = Connection::create();
    track->open(db.connectionString(), "", "");
    EXPECT_TRUE(track->tableNames().empty());
}

// Another workstation of the same tracking database: the tool joins the
// server's database, which an earlier installation wrote, and makes and
// prints no password; the server is left as it was.
TEST(ServerInstallation, AnotherWorkstationJoinsTheServersTrackingDatabaseWithoutPasswords)
{
    test::TempDir tmp;
    test::ServerDatabase db;
    const std::string join = "--join-tracking-server '" + db.connectionString() + "'";
    const std::string second = "'" + (tmp / "second").string() + "'";

    // Nothing to join yet.
    const auto [early, earlyOut] = test::runSetupTool(second + " " + join);
    EXPECT_EQ(early, 1) << earlyOut;
    EXPECT_NE(earlyOut.find("holds no tracking database to join"), std::string::npos) << earlyOut;
    EXPECT_FALSE(fs::exists(tmp / "second"));

    const InstallOptions first = onServer(db.connectionString());
    createInstallation(tmp / "first", first);
    auto track = Connection::create();
    track->open(db.connectionString(), "", "");
    const Variant users = track->scalar("SELECT string_agg(userid || userpassword, ',') FROM UserPassword");

    const auto [made, out] = test::runSetupTool(second + " " + join);
    ASSERT_EQ(made, 0) << out;
    EXPECT_EQ(out.find("assword:"), std::string::npos) << "no password is printed: " << out;
    EXPECT_NE(out.find("Configure > Users"), std::string::npos) << out;
    EXPECT_EQ(IniFile::load(tmp / "second/Quarnel.ini")
                  .value(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key),
              db.connectionString());
    EXPECT_FALSE(fs::exists(tmp / "second/Mdbs/Tracking.mdb"));
    EXPECT_FALSE(fs::exists(tmp / "second/demo-passwords.txt"));
    EXPECT_TRUE(fs::exists(tmp / "second/Mdbs/Inproces.mdb"));
    EXPECT_EQ(track->scalar("SELECT string_agg(userid || userpassword, ',') FROM UserPassword"), users);
    EXPECT_TRUE(verifyPassword(track->scalar("SELECT AdminPass FROM AdminPass").toText(), first.adminPassword));

    // Passwords mean nothing to a workstation that joins: refused.
    for (const char* extra : {"--generate-passwords", "--admin-password Adm1n", "--user-password Dem0pw"}) {
        SCOPED_TRACE(extra);
        const auto [status, why] =
            test::runSetupTool("'" + (tmp / "third").string() + "' " + join + " " + extra);
        EXPECT_EQ(status, 2) << why;
        EXPECT_FALSE(fs::exists(tmp / "third"));
    }
}

// A workstation that joins with a role that may log in but lacks the rights
// Quarnel needs on the tables (none, or reading only) is told so and what to
// grant, not that there is nothing to join; with the rights given, it joins.
TEST(ServerInstallation, JoiningWithARoleWithoutTheRightsItNeedsSaysWhatToGrant)
{
    test::PasswordRole role;   // before the database it is given rights in
    test::TempDir tmp;
    test::ServerDatabase db;
    createInstallation(tmp / "first", onServer(db.connectionString()));
    const std::string join =
        "'" + (tmp / "second").string() + "' --join-tracking-server '" + role.connectionString(db.name()) + "'";
    const auto grantIn = [&](const std::string& why) {
        const std::string before = "in the database " + db.name() + ": ";
        const size_t at = why.find(before);
        EXPECT_NE(at, std::string::npos) << why;
        return at == std::string::npos ? std::string() : why.substr(at + before.size(), why.find('\n', at) - at -
                                                                                           before.size());
    };

    const auto [refused, why] = test::runSetupTool(join);
    EXPECT_EQ(refused, 1) << why;
    EXPECT_NE(why.find("The role " + role.name() + " may log in to the database " + db.name() +
                       " on the database server, but may not use its tracking tables"),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("holds no tracking database"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(tmp / "second"));

    // A role that may read every table but write none is refused as well.
    test::asServerAdministrator(db.name(), "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role.name());
    const auto [readOnly, readOnlyWhy] = test::runSetupTool(join);
    EXPECT_EQ(readOnly, 1) << readOnlyWhy;
    EXPECT_NE(readOnlyWhy.find("INSERT, UPDATE, DELETE on tblprocessheld and userpassword"), std::string::npos)
        << readOnlyWhy;
    EXPECT_FALSE(fs::exists(tmp / "second"));

    test::asServerAdministrator(db.name(), grantIn(why));
    const auto [made, out] = test::runSetupTool(join);
    EXPECT_EQ(made, 0) << out;
}

// A server database of another program holds no tracking database to join:
// the one that does is to be named, with no word of a backup.
TEST(ServerInstallation, JoiningAnotherProgramsDatabaseSaysToNameTheTrackingOne)
{
    test::TempDir tmp;
    test::ServerDatabase db;
    test::asServerAdministrator(db.name(), "CREATE TABLE customers (id integer)");
    const auto [refused, why] =
        test::runSetupTool("'" + (tmp / "site").string() + "' --join-tracking-server '" + db.connectionString() + "'");
    EXPECT_EQ(refused, 1) << why;
    EXPECT_NE(why.find("holds no tracking database to join: it has 1 table in the schema public, and no table of "
                       "a tracking database"),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("backup"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(tmp / "site"));
}

} // namespace
