// The tracking database on a server of another computer, as the README sets
// it up: reached over TLS, the server checked against its certificate. Each
// test starts a throw-away server of its own, over TCP, with a certificate
// made for it now.
#include "AppSession.h"
#include "IniFile.h"
#include "Installation.h"
#include "IntakeFixture.h"
#include "MessageBox.h"
#include "PgSupport.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
#include "ServerTransport.h"
#include "Startup.h"
#include "TcpTestServer.h"
#include "VbHelpers.h"
#include "clsUser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace quarnel::intake::test {
namespace {

std::string trackingConnectionString(const shell::test::ShellInstallation& inst)
{
    return IniFile::load(inst.ini())
        .find(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key)
        .value_or("");
}

void setTrackingConnectionString(const shell::test::ShellInstallation& inst, const std::string& connectionString)
{
    IniFile ini = IniFile::load(inst.ini());
    ini.setValue(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key,
                 connectionString);
    ini.save(inst.ini());
}

// The database of the installation's tracking database on the server.
std::string trackingDatabase(const shell::test::ShellInstallation& inst)
{
    for (const auto& [key, value] : pg::connectionStringParts(trackingConnectionString(inst)))
        if (vb::equalsNoCase(key, "Database"))
            return value;
    return {};
}

// The workstations' role: what Quarnel writes, in the installation's
// tracking database (the README's grants, in short).
void grantTheWorkstationsRights(const std::string& database, const std::string& role)
{
    asServerAdministrator(database, "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role);
}

// The start-up's boxes that speak of the server's connection.
std::vector<std::string> serverWarnings(const std::vector<MessageBoxRequest>& boxes)
{
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : boxes)
        if (box.text.find("The tracking database on the server") != std::string::npos)
            texts.push_back(box.text);
    return texts;
}

// The boxes of a start of the program on the installation, up to its login
// (which is quit), and whether the login was reached.
std::pair<std::vector<MessageBoxRequest>, bool> startUp(const shell::test::ShellInstallation& inst)
{
    shell::test::ensureApplication();
    quarnel::test::TempDir lockFolder;
    shell::test::FakeServices services;
    shell::AppSession session;
    session.services = &services;
    session.gIniFile = inst.ini().string();
    shell::QuarnelProgram::Options options;
    options.splashMs = 0;
    options.lockFolder = QString::fromStdString(lockFolder.path().string());
    bool loginShown = false;
    options.showLogin = [&](shell::AppSession&, const std::function<void(const std::string&)>&) {
        loginShown = true;
        return false;
    };
    ScriptedMessageBox boxes;
    shell::QuarnelProgram program(session, options);
    program.Main();
    session.closeConnections();
    return {boxes.shown(), loginShown};
}

// A registrar's day on a server that takes TLS connections only, the
// workstation checking its certificate (SSL Mode=verify-full): start-up
// says nothing of the connection, a bundle is taken in, one abstract held,
// one rejected, one released, the reports written, every session of the
// registrar's role encrypted. A certificate the server does not have, or a
// connection that asks for no encryption, is refused.
TEST(ServerTls, ARegistrarsDayOnAServerThatRequiresTls)
{
    // The server is reached at an address another computer would reach it
    // by, where this computer has one.
    std::string host = quarnel::test::nonLoopbackAddress();
    const bool anotherComputer = !host.empty();
    if (!anotherComputer)
        host = "127.0.0.1";
    quarnel::test::TempDir certificates;
    quarnel::test::makeServerCertificate(certificates.path(), "server", host);
    quarnel::test::makeServerCertificate(certificates.path(), "impostor", host);
    const quarnel::test::TcpTestServer server(host, certificates / "server.crt", certificates / "server.key");
    const quarnel::test::PasswordRole registrar;
    const shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    const std::string database = trackingDatabase(inst);
    grantTheWorkstationsRights(database, registrar.name());
    const std::string overTcp = "Provider=PostgreSQL;Host=" + host + ";Port=" + std::to_string(server.port()) +
                                ";Database=" + database + ";User ID=" + registrar.name();
    setTrackingConnectionString(inst, overTcp + ";SSL Mode=verify-full;SSL Root Cert=" +
                                          (certificates / "server.crt").string());
    {
        ScriptedMessageBox boxes;
        HeadlessProgram h(inst, "TST");
        const std::optional<ServerTransport> transport = serverTransport(*h.s->gTrackDB);
        ASSERT_TRUE(transport);
        EXPECT_TRUE(transport->encrypted);
        EXPECT_TRUE(transport->serverChecked);
        EXPECT_EQ(transport->thisComputer, !anotherComputer);
        shell::WarnOfUnencryptedServer(*h.s);
        addUser(*h.s, "OTH", "Other, Otto");
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "TLS.DAT", std::ios::binary) << demoBundle('9', 3);
        takeIn(*h.s, "TLS.DAT");
        const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
        ASSERT_EQ(ids.size(), 3u);
        setAsideForRelease(*h.s, ids);
        HeadlessEnd end(*h.s);
        end.end().release(ReleaseRequest::Release);
        EXPECT_TRUE(inProcessIds(*h.s->gInProcessDB).empty());
        EXPECT_EQ(end.viewedReports.size(), 2u);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), 1);
        EXPECT_TRUE(serverWarnings(boxes.shown()).empty()) << serverWarnings(boxes.shown()).front();

        auto admin = Connection::create();
        admin->open(quarnel::test::ServerDatabase::connectionStringFor("postgres"), "", "");
        const std::string sessions = "FROM pg_stat_activity a JOIN pg_stat_ssl s ON s.pid = a.pid WHERE a.usename = ?";
        EXPECT_GT(admin->scalar("SELECT COUNT(*) " + sessions, {Variant(registrar.name())}).toInt32(), 0);
        EXPECT_EQ(admin->scalar("SELECT COUNT(*) " + sessions + " AND NOT s.ssl", {Variant(registrar.name())}).toInt32(),
                  0);
        admin->close();
    }
    // Asking only for encryption (require) with a certificate to check the
    // server against, libpq checks it all the same: nothing to warn of.
    {
        setTrackingConnectionString(inst, overTcp + ";SSL Mode=require;SSL Root Cert=" +
                                              (certificates / "server.crt").string());
        shell::test::FakeServices services;
        const std::unique_ptr<shell::AppSession> s = shell::test::openSession(inst, services);
        const std::optional<ServerTransport> transport = serverTransport(*s->gTrackDB);
        ASSERT_TRUE(transport);
        EXPECT_TRUE(transport->serverChecked);
        ScriptedMessageBox boxes;
        shell::WarnOfUnencryptedServer(*s);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        s->closeConnections();
    }
    // A certificate to check the server against that other accounts may
    // change (in a folder every account may write): start-up names it.
    {
        quarnel::test::TempDir open;
        fs::permissions(open.path(), fs::perms::all);
        fs::copy_file(certificates / "server.crt", open / "server.crt");
        setTrackingConnectionString(inst, overTcp + ";SSL Mode=verify-full;SSL Root Cert=" + (open / "server.crt").string());
        shell::test::FakeServices services;
        const std::unique_ptr<shell::AppSession> s = shell::test::openSession(inst, services);
        ScriptedMessageBox boxes;
        shell::WarnOfUnencryptedServer(*s);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_THAT(boxes.shown()[0].text,
                    ::testing::StartsWith("The certificate the tracking database's server is checked against, " +
                                          (open / "server.crt").string() + " (SSL Root Cert), can be changed by "
                                          "accounts other than root and yours:\n" + open.path().string() +
                                          " (every account)\nWhoever changes it"));
        s->closeConnections();
    }
    if (anotherComputer) {
        // Encrypted, but the server's certificate not checked: start-up
        // names the server too.
        setTrackingConnectionString(inst, overTcp + ";SSL Mode=require");
        shell::test::FakeServices services;
        const std::unique_ptr<shell::AppSession> s = shell::test::openSession(inst, services);
        ScriptedMessageBox boxes;
        shell::WarnOfUnencryptedServer(*s);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind("The tracking database on the server " + host +
                                                  " is reached encrypted, but without a check that the server is the "
                                                  "registry's",
                                              0),
                  0u)
            << boxes.shown()[0].text;
        s->closeConnections();
    }
    // Another certificate than the server's: the server is not the one
    // expected, and nothing is sent to it.
    for (const auto& [label, connectionString, refusal] :
         {std::tuple{"another certificate", overTcp + ";SSL Mode=verify-full;SSL Root Cert=" +
                                                (certificates / "impostor.crt").string(),
                     "certificate verify failed"},
          std::tuple{"no encryption", overTcp + ";SSL Mode=disable", "no encryption"}}) {
        SCOPED_TRACE(label);
        auto c = Connection::create();
        try {
            c->open(connectionString, "", "");
            ADD_FAILURE() << "connected";
        } catch (const ComError& e) {
            EXPECT_THAT(e.description(), HasSubstr(refusal));
        }
    }
}

// A workstation whose connection string predates TLS keeps working with a
// server of another computer that takes clear connections, and start-up
// says, by the server's name, that the connection is not encrypted.
TEST(ServerTls, StartUpNamesAClearConnectionToAServerOfAnotherComputer)
{
    const std::string address = quarnel::test::nonLoopbackAddress();
    if (address.empty())
        GTEST_SKIP() << "this computer has no address but its loopback addresses";
    const quarnel::test::TcpTestServer server(address);
    const quarnel::test::PasswordRole registrar;
    const shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    const std::string database = trackingDatabase(inst);
    grantTheWorkstationsRights(database, registrar.name());
    setTrackingConnectionString(inst, "Provider=PostgreSQL;Host=" + address + ";Port=" + std::to_string(server.port()) +
                                          ";Database=" + database + ";User ID=" + registrar.name());

    const auto [boxes, loginShown] = startUp(inst);
    EXPECT_TRUE(loginShown) << "start-up goes on to the login";
    const std::vector<std::string> warnings = serverWarnings(boxes);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("The tracking database on the server " + address + " is reached without encryption", 0),
              0u)
        << warnings[0];
    EXPECT_THAT(warnings[0], HasSubstr("SSL Mode=verify-full;SSL Root Cert="));
    EXPECT_THAT(warnings[0], HasSubstr(inst.ini().string()));

    // The set-up tool, joining the server, warns as the program does.
    quarnel::test::TempDir workstation;
    quarnel::setup::InstallOptions join;
    join.trackingServer = trackingConnectionString(inst);
    join.joinTrackingServer = true;
    std::vector<std::string> told;
    join.warn = [&](const std::string& warning) { told.push_back(warning); };
    quarnel::setup::createInstallation(workstation / "quarnel", join);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("The tracking database on the server " + address + " is reached without encryption", 0), 0u)
        << told[0];
    EXPECT_THAT(told[0], HasSubstr("SSL Mode=verify-full;SSL Root Cert=<a copy of the server's certificate> to the "
                                   "connection string"));
}

// A certificate that has ended: the server showing it is refused at the
// start, and the box says the day it ended and what the administrator does.
TEST(ServerTls, AnEndedCertificateIsNamedWithTheDayItEnded)
{
    quarnel::test::TempDir certificates;
    quarnel::test::makeEndedServerCertificate(certificates.path(), "server", "127.0.0.1");
    const quarnel::test::TcpTestServer server("127.0.0.1", certificates / "server.crt", certificates / "server.key");
    const quarnel::test::PasswordRole registrar;
    const shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    const std::string database = trackingDatabase(inst);
    grantTheWorkstationsRights(database, registrar.name());
    setTrackingConnectionString(inst, "Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(server.port()) +
                                          ";Database=" + database + ";User ID=" + registrar.name() +
                                          ";SSL Mode=verify-full;SSL Root Cert=" +
                                          (certificates / "server.crt").string());
    const auto [boxes, loginShown] = startUp(inst);
    EXPECT_FALSE(loginShown);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, ::testing::StartsWith("Quarnel could not start: Could not connect to the database "
                                                     "server"));
    EXPECT_THAT(boxes[0].text, HasSubstr("certificate verify failed"));
    EXPECT_THAT(boxes[0].text, HasSubstr("The certificate this workstation trusts for the server, in " +
                                         (certificates / "server.crt").string() +
                                         " (SSL Root Cert), ended on 2024-01-02 00:00 UTC"));
    EXPECT_THAT(boxes[0].text, HasSubstr("every workstation a copy of it in place of"));
}

} // namespace
} // namespace quarnel::intake::test
