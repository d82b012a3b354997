// An installation whose tracking database is a database on a PostgreSQL
// server (quarnel-setup --tracking-server), against the test run's server.
#include "Installation.h"

#include "Connection.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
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

} // namespace
