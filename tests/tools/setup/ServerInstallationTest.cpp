// An installation whose tracking database is a database on a PostgreSQL
// server (quarnel-setup --tracking-server), against the test run's server.
#include "Installation.h"

#include "ComError.h"
#include "Connection.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "PgSupport.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
#include "SetupTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
    EXPECT_TRUE(fs::exists(tmp / "second/Mdbs/Control.mdb"));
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

// A server database of another program holds no tracking database to join,
// and is no place to write one: the one meant is to be named, with no word
// of a backup, and nothing is written there.
TEST(ServerInstallation, AnotherProgramsDatabaseIsNeitherJoinedNorWrittenInto)
{
    test::TempDir tmp;
    test::ServerDatabase db;
    test::asServerAdministrator(db.name(), "CREATE TABLE customers (id integer)");
    const std::string site = "'" + (tmp / "site").string() + "' ";
    const struct {
        std::string args;
        const char* said;
    } cases[] = {
        {site + "--join-tracking-server '" + db.connectionString() + "'",
         "holds no tracking database to join: it has 1 table in the schema public, and no table of a tracking "
         "database, so it is another program's database; name the server database that holds the tracking database"},
        {site + "--generate-passwords --tracking-server '" + db.connectionString() + "'",
         "is not for a tracking database: it has 1 table in the schema public, and no table of a tracking database, "
         "so it is another program's database; name an empty server database (Database)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto [refused, why] = test::runSetupTool(c.args);
        EXPECT_EQ(refused, 1) << why;
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        EXPECT_EQ(why.find("backup"), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(tmp / "site"));
    }
    auto other = Connection::create();
    other->open(db.connectionString(), "", "");
    EXPECT_EQ(other->tableNames(), std::vector<std::string>{"customers"});
}

// The tables of the tracking database, as the server names them.
std::vector<std::string> trackingTableNames()
{
    std::vector<std::string> names;
    for (const pg::TrackingTable& t : pg::trackingTables())
        names.emplace_back(t.name);
    return names;
}

// A tracking database an earlier version made: it lacks the tables later
// versions added (and here a column), and its tables belong to a role of
// their own. The upgrade, run once by a role that may act as that owner,
// makes what is missing as the owner's, in one step; the registrars' role
// given gets its rights on the tables made; the rows are as they were. A
// workstation's join is refused with that step until then.
TEST(TrackingUpgrade, MakesWhatAnEarlierVersionLacksAndGivesTheRegistrarsRoleItsRights)
{
    test::PasswordRole registrar;   // before the database it is given rights in
    test::TempDir tmp;
    test::ServerDatabase db;
    createInstallation(tmp / "first", onServer(db.connectionString()));
    const std::string owner = "qt_owner_" + std::to_string(::getpid());
    test::asServerAdministrator("postgres", "DROP ROLE IF EXISTS " + owner + "; CREATE ROLE " + owner);
    struct DropOwner {
        std::string database, owner;
        ~DropOwner()
        {
            test::asServerAdministrator(database,
                                        "REASSIGN OWNED BY " + owner + " TO quarnel_test; DROP OWNED BY " + owner);
            test::asServerAdministrator("postgres", "DROP ROLE IF EXISTS " + owner);
        }
    } dropOwner{db.name(), owner};
    std::vector<std::string> earlier = trackingTableNames();
    std::erase(earlier, "tblheldjournal");
    std::erase(earlier, "editresults_accumulate_batch");
    std::string earlierSchema = "DROP TABLE tblheldjournal; DROP TABLE editresults_accumulate_batch; "
                                "ALTER TABLE editresults_accumulate DROP COLUMN bundleid; ";
    for (const std::string& table : earlier)
        earlierSchema += "ALTER TABLE " + table + " OWNER TO " + owner + "; ";
    test::asServerAdministrator(db.name(),
                                earlierSchema + pg::grantStatements(registrar.name(), "public", false, earlier));
    auto track = Connection::create();
    track->open(db.connectionString(), "", "");
    const Variant users = track->scalar("SELECT string_agg(userid || userpassword, ',') FROM UserPassword");
    const std::string upgrade = "--upgrade-tracking-server '" + db.connectionString() + "'";
    // An owner that may not make tables in the schema is told how it may.
    const auto [noCreate, noCreateWhy] = test::runSetupTool(upgrade);
    EXPECT_EQ(noCreate, 1) << noCreateWhy;
    EXPECT_NE(noCreateWhy.find("the role " + owner + ", may not make tables in the schema public, where they are: "
                               "have a superuser make " + owner + " the database's owner (ALTER DATABASE " + db.name() +
                               " OWNER TO " + owner + ")"),
              std::string::npos)
        << noCreateWhy;
    test::asServerAdministrator(db.name(), "ALTER DATABASE " + db.name() + " OWNER TO " + owner);
    const std::string join =
        "'" + (tmp / "second").string() + "' --join-tracking-server '" + registrar.connectionString(db.name()) + "'";

    const auto [beforeJoin, beforeWhy] = test::runSetupTool(join);
    EXPECT_EQ(beforeJoin, 1) << beforeWhy;
    EXPECT_NE(beforeWhy.find("was made by an earlier version of Quarnel: it has no table editresults_accumulate_batch "
                             "and tblheldjournal, which this version needs. Its owner, the role " + owner +
                             ", upgrades it once, which makes what is missing and gives the role " + registrar.name() +
                             " its rights there: " + (quarnel::test::binaryDir() / "tools" / "quarnel-setup").string() +
                             " --upgrade-tracking-server \""),
              std::string::npos)
        << beforeWhy;
    EXPECT_FALSE(fs::exists(tmp / "second"));

    // The registrars' role may not act as the owner; an unknown role is named.
    const auto [notOwner, notOwnerWhy] =
        test::runSetupTool("--upgrade-tracking-server '" + registrar.connectionString(db.name()) + "'");
    EXPECT_EQ(notOwner, 1) << notOwnerWhy;
    EXPECT_NE(notOwnerWhy.find("belong to the role " + owner + ", and the role " + registrar.name() +
                               " may not act as it: run the upgrade as " + owner),
              std::string::npos)
        << notOwnerWhy;
    const auto [unknown, unknownWhy] = test::runSetupTool(upgrade + " --registrars-role qt_nobody_at_all");
    EXPECT_EQ(unknown, 1) << unknownWhy;
    EXPECT_NE(unknownWhy.find("has no role qt_nobody_at_all"), std::string::npos) << unknownWhy;
    EXPECT_FALSE(track->tableName("tblheldjournal"));

    // Without the registrars' role: the tables are made, and the role that
    // now lacks rights is named.
    const auto [made, madeOut] = test::runSetupTool(upgrade);
    EXPECT_EQ(made, 0) << madeOut;
    EXPECT_NE(madeOut.find("is upgraded for this version of Quarnel: the tables editresults_accumulate_batch and "
                           "tblheldjournal were made; the column editresults_accumulate.bundleid was added."),
              std::string::npos)
        << madeOut;
    EXPECT_NE(madeOut.find("Note: the role " + registrar.name() + " has rights on the tracking tables but not all"),
              std::string::npos)
        << madeOut;
    for (const char* table : {"tblheldjournal", "editresults_accumulate_batch"})
        EXPECT_EQ(track->scalar("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE relname = ?",
                                {Variant(std::string(table))}),
                  Variant(owner))
            << table;
    EXPECT_TRUE(track->columnName("editresults_accumulate", "bundleid"));
    track->execute("INSERT INTO tblHeldJournal (Token, AbsRefID) VALUES ('t', 1) ON CONFLICT DO NOTHING");
    EXPECT_THROW(track->execute("INSERT INTO tblHeldJournal (Token, AbsRefID) VALUES ('t', 1)"), ComError)
        << "made with its key";
    track->execute("DELETE FROM tblHeldJournal");
    EXPECT_EQ(track->scalar("SELECT string_agg(userid || userpassword, ',') FROM UserPassword"), users);

    // Once more, with the role: nothing is made, the role gets its rights.
    const auto [again, againOut] = test::runSetupTool(upgrade + " --registrars-role " + registrar.name());
    EXPECT_EQ(again, 0) << againOut;
    EXPECT_NE(againOut.find("has every table and column this version of Quarnel needs; nothing was made.\nThe role " +
                            registrar.name() + " has the rights Quarnel needs on the tracking tables."),
              std::string::npos)
        << againOut;
    EXPECT_EQ(againOut.find("Note:"), std::string::npos) << againOut;
    const auto [joined, joinedOut] = test::runSetupTool(join);
    EXPECT_EQ(joined, 0) << joinedOut;
}

// What is not a tracking database an earlier version made is refused, and
// left as it was: an empty database, another program's, and a tracking
// database that lost a table no upgrade makes.
TEST(TrackingUpgrade, RefusesWhatIsNotAnEarlierTrackingDatabase)
{
    test::TempDir tmp;
    test::ServerDatabase empty, another, damaged;
    test::asServerAdministrator(another.name(), "CREATE TABLE customers (id integer)");
    createInstallation(tmp / "first", onServer(damaged.connectionString()));
    test::asServerAdministrator(damaged.name(), "DROP TABLE UserPassword; DROP TABLE tblheldjournal");
    const struct {
        const test::ServerDatabase& db;
        const char* said;
    } cases[] = {
        {empty, "holds no tracking database to upgrade (it has no tables); make the first installation with "
                "--tracking-server"},
        {another, "holds no tracking database to upgrade: it has 1 table in the schema public, and no table of a "
                  "tracking database, so it is another program's database"},
        {damaged, "holds no complete tracking database (no table tblheldjournal and userpassword), which no upgrade "
                  "makes whole; put it back from its backup (pg_dump)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        auto db = Connection::create();
        db->open(c.db.connectionString(), "", "");
        const std::vector<std::string> before = db->tableNames();
        const auto [refused, why] = test::runSetupTool("--upgrade-tracking-server '" + c.db.connectionString() + "'");
        EXPECT_EQ(refused, 1) << why;
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        EXPECT_EQ(db->tableNames(), before);
    }
}

} // namespace
