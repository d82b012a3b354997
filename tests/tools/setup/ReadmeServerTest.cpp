// The README's section on the tracking database on a server, kept true: its
// commands are read from the README and run, in order, where a test can run
// them: against a server of the test's own that takes TLS connections only
// (localhost for server-name, showing the certificate the README's command
// made for it, its pg_hba.conf holding the README's lines; its administrator
// for postgres, names of the test's own for the roles and the database),
// with the installations in a temporary folder for /opt and /etc/quarnel and
// the test's own group. The steps a test cannot take (installing packages,
// accounts and groups of the system, the server's own configuration, a
// password typed at a terminal) are only required to be there.
#include "ComError.h"
#include "ComponentLibraries.h"
#include "ComponentVersions.h"
#include "IniFile.h"
#include "InitDbs.h"
#include "MessageBox.h"
#include "QuarnelIni.h"
#include "ServerDatabase.h"
#include "ShellSession.h"
#include "SetupTool.h"
#include "TcpTestServer.h"
#include "TempDir.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using ::testing::HasSubstr;
using ::testing::Not;

// Replaces every `from` in `text`; the test fails when there is none, so a
// README that no longer says it is noticed.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    EXPECT_NE(text.find(from), std::string::npos) << "\"" << from << "\" in: " << text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs a command with bash, `input` on its standard input; the exit status
// and what it wrote.
std::pair<int, std::string> run(const std::string& command, const std::string& input, const fs::path& folder)
{
    const fs::path script = folder / "command.sh", stdinFile = folder / "stdin.txt";
    test::writeFile(script, command + "\n");
    test::writeFile(stdinFile, input);
    return test::runShell("bash '" + script.string() + "' < '" + stdinFile.string() + "'");
}

std::string serverBin()
{
    for (const char* v : {"17", "16", "15", "14", "13"})
        if (fs::exists(std::string("/usr/lib/postgresql/") + v + "/bin/psql"))
            return std::string("/usr/lib/postgresql/") + v + "/bin/";
    return {};
}

// The lines of pg_hba.conf the README gives (in backquotes, beginning with
// `kind`), as written.
std::vector<std::string> readmeLines(const std::string& section, const std::string& kind)
{
    std::vector<std::string> lines;
    for (size_t at = section.find("`" + kind + " "); at != std::string::npos;
         at = section.find("`" + kind + " ", at + 1))
        lines.push_back(section.substr(at + 1, section.find('`', at + 1) - at - 1));
    return lines;
}

// What a connection string's connection fails with ("" when it connects).
std::string refusalOf(const std::string& connectionString)
{
    try {
        Connection::create()->open(connectionString, "", "");
    } catch (const ComError& e) {
        return e.description();
    }
    return {};
}

// Drops what the README's commands made on the server.
struct MadeOnServer {
    std::vector<std::string> databases, roles;
    ~MadeOnServer()
    {
        for (const std::string& d : databases)
            try {
                test::asServerAdministrator("postgres", "DROP DATABASE IF EXISTS " + d + " WITH (FORCE)");
            } catch (...) {
            }
        for (const std::string& r : roles)
            try {
                test::asServerAdministrator("postgres", "DROP ROLE IF EXISTS " + r);
            } catch (...) {
            }
    }
};

TEST(ReadmeServerSection, ItsCommandsRunAsWritten)
{
    const std::string section = test::readmeSection("## The tracking database on a server");
    ASSERT_FALSE(section.empty());
    const std::vector<std::string> commands = test::readmeCommands(section);
    const auto find = [&](const std::string& start) {
        for (const std::string& c : commands)
            if (c.rfind(start, 0) == 0)
                return c;
        ADD_FAILURE() << "no command beginning with \"" << start << "\" in the README's server section";
        return std::string();
    };
    // The steps a test cannot take: there all the same.
    for (const char* step : {"sudo -u postgres createuser --pwprompt quarnel", "sudo groupadd quarnel",
                             "sudo usermod -a -G quarnel alice", "sudo mkdir /opt/quarnel-src",
                             "sudo chown \"$USER\": /opt/quarnel-src", "git clone ~/quarnel /opt/quarnel-src",
                             "cd /opt/quarnel-src", "bash -c 'source scripts/deps.sh && quarnel_install_deps'",
                             "cmake -S . -B build -G Ninja", "cmake --build build --target quarnel_deliverables",
                             "printf \"CREATE ROLE registrar LOGIN PASSWORD",
                             "sudo chown postgres: /etc/postgresql/15/main/quarnel-server.key",
                             "sudo chmod 600 /etc/postgresql/15/main/quarnel-server.key"})
        find(step);
    for (const char* text : {"sudo apt-get install postgresql", "listen_addresses = '*'",
                             "`hostssl  quarnel_tracking  quarnel  192.168.10.0/24  scram-sha-256`", "`ssl = on`",
                             "`ssl_cert_file = '/etc/postgresql/15/main/quarnel-server.crt'`",
                             "`ssl_key_file = '/etc/postgresql/15/main/quarnel-server.key'`",
                             "`local  quarnel_tracking  quarnel  scram-sha-256`", "sudo systemctl restart postgresql",
                             "`hostssl  quarnel_tracking  registrar  192.168.10.0/24  scram-sha-256`",
                             "sudo systemctl reload postgresql", "press **Add New** first"})
        EXPECT_NE(section.find(text), std::string::npos) << text;

    test::TempDir tmp;
    const std::string bin = serverBin();
    ASSERT_FALSE(bin.empty());
    // Step 1: the server's certificate, made by the README's command for the
    // name the workstations reach it by (localhost here) in the server's
    // folder (the test's).
    const fs::path serverFolder = tmp / "server", etcQuarnel = tmp / "etc-quarnel";
    fs::create_directories(serverFolder);
    const std::string makeCertificate =
        replaced(replaced(find("sudo openssl req -x509").substr(5), "/etc/postgresql/15/main/", serverFolder.string() + "/"),
                 "server-name", "localhost");
    ASSERT_EQ(run(makeCertificate, "", tmp.path()).first, 0) << makeCertificate;
    const test::TcpTestServer server("127.0.0.1", serverFolder / "quarnel-server.crt", serverFolder / "quarnel-server.key");
    const std::string port = std::to_string(server.port());
    const std::string socket = test::testServerSocketDir();
    const std::string tag = std::to_string(::getpid());
    const std::string role = "qt_readme_" + tag, database = "qt_readme_" + tag + "_tracking";
    const group* own = ::getgrgid(::getgid());
    ASSERT_NE(own, nullptr);
    MadeOnServer made;
    made.roles = {role};
    made.databases = {database};
    const fs::path first = tmp / "first", second = tmp / "second";
    fs::create_directories(first / "opt");
    fs::create_directories(second / "opt");
    const std::string dbPassword = "Readme-db.pw_1";
    test::writeFile(tmp / "quarnel-db-password", dbPassword + "\n");
    const fs::path pgpass = tmp / "pgpass";

    // What each command names, on the test's server and folders.
    const auto onServer = [&](std::string c) {
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"sudo -u postgres psql", "PGDATABASE=postgres " + bin + "psql -X -h '" + socket + "' -U quarnel_test"},
                 {"sudo -u postgres createdb", bin + "createdb -h '" + socket + "' -U quarnel_test"},
                 {"~/quarnel-db-password", (tmp / "quarnel-db-password").string()}})
            if (c.find(from) != std::string::npos)
                c = replaced(c, from, to);
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"CREATE ROLE quarnel ", "CREATE ROLE " + role + " "},
                 {"--owner=quarnel ", "--owner=" + role + " "},
                 {"User ID=quarnel;", "User ID=" + role + ";"},
                 {"quarnel_tracking", database},
                 {"Host=server-name;Port=5432", "Host=localhost;Port=" + port},
                 {"SSL Root Cert=/etc/quarnel/", "SSL Root Cert=" + etcQuarnel.string() + "/"},
                 {"--group quarnel ", "--group " + std::string(own->gr_name) + " "},
                 {"PGPASSFILE=$HOME/.pgpass", "PGPASSFILE='" + pgpass.string() + "'"},
                 {"~/big-expected.txt", (tmp / "big-expected.txt").string()},
                 {"--count 20000", "--count 20"}})
            if (c.find(from) != std::string::npos)
                c = replaced(c, from, to);
        // The build: in the folder the README builds in, or run there.
        const std::string built = "/opt/quarnel-src/build/";
        if (c.find(built) != std::string::npos)
            c = replaced(c, built, test::binaryDir().string() + "/");
        else if (c.find("build/") != std::string::npos)
            c = replaced(c, "build/", test::binaryDir().string() + "/");
        if (c.rfind("sudo ", 0) == 0)
            c = c.substr(5);
        return c;
    };
    const auto onWorkstation = [&](const std::string& c, const fs::path& machine) {
        return replaced(onServer(c), "/opt/quarnel", (machine / "opt" / "quarnel").string());
    };
    const auto runOk = [&](const std::string& c, const std::string& input = {}) {
        const auto [status, out] = run(c, input, tmp.path());
        EXPECT_EQ(status, 0) << c << "\n" << out;
        return out;
    };

    // Step 1's copy of the server's certificate, where every account of a
    // workstation reads it.
    const auto installTheCopy = [&] {
        runOk("cd '" + serverFolder.string() + "' && " +
              replaced(find("sudo install -m 644 quarnel-server.crt /etc/quarnel/tracking-server.crt").substr(5),
                       "/etc/quarnel/", etcQuarnel.string() + "/"));
    };

    // The server's pg_hba.conf: step 1's line for the owner, for the
    // workstations' network (here this computer's address).
    const std::vector<std::string> hostssl = readmeLines(section, "hostssl");
    ASSERT_EQ(hostssl.size(), 2u) << "step 1's line for the owner and step 7's for the registrars' role";
    const auto onThisServer = [&](std::string line, const std::string& readmeRole, const std::string& as) {
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"quarnel_tracking", database},
                 {"192.168.10.0/24", "127.0.0.1/32"},
                 {"  " + readmeRole + "  ", "  " + as + "  "}})
            line = replaced(line, from, to);
        return line;
    };
    server.setHostLines({onThisServer(hostssl[0], "quarnel", role)});

    // Step 1: the certificate copied where every account of a workstation
    // reads it, and the connection strings that have it checked.
    {
        const std::string names = runOk("openssl x509 -noout -ext subjectAltName -in '" +
                                        (serverFolder / "quarnel-server.crt").string() + "'");
        EXPECT_THAT(names, HasSubstr("DNS:localhost"));
        EXPECT_TRUE(fs::exists(serverFolder / "quarnel-server.key"));
        runOk(replaced(find("sudo mkdir -p /etc/quarnel").substr(5), "/etc/quarnel", etcQuarnel.string()));
        installTheCopy();
        for (const char* option : {"--tracking-server", "--join-tracking-server"})
            EXPECT_THAT(find(std::string("sudo PGPASSFILE=$HOME/.pgpass build/tools/quarnel-setup /opt/quarnel --group "
                                         "quarnel ") + (std::string(option) == "--tracking-server" ? "--admin-password-file - " : "") + option),
                        HasSubstr(";SSL Mode=verify-full;SSL Root Cert=/etc/quarnel/tracking-server.crt\""));
    }

    // Step 1: the role (made by psql, its password from the file) and its database.
    runOk(onServer(find("printf \"CREATE ROLE quarnel LOGIN PASSWORD")));
    runOk(onServer(find("sudo -u postgres createdb --owner=quarnel")));

    // Step 2: the password file's line.
    const std::string line = "server-name:5432:quarnel_tracking:quarnel:the-password";
    EXPECT_NE(section.find("`" + line + "`"), std::string::npos);
    std::string written = replaced(replaced(replaced(line, "server-name:5432", "localhost:" + port), "quarnel_tracking",
                                            database),
                                   ":quarnel:the-password", ":" + role + ":" + dbPassword);
    test::writeFile(pgpass, written + "\n");
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);

    // Step 3: the first installation, the administrator password on standard input.
    const std::string firstOut =
        runOk(onWorkstation(find("sudo PGPASSFILE=$HOME/.pgpass build/tools/quarnel-setup /opt/quarnel --group quarnel "
                                 "--admin-password-file - --tracking-server"),
                            first),
              "Admin-pw-7\n");
    EXPECT_THAT(firstOut, HasSubstr("user DEM: "));
    const fs::path installation = first / "opt" / "quarnel";
    EXPECT_TRUE(fs::exists(installation / "demo-passwords.txt"));

    // Step 4: the program's command names the built program and the
    // installation's Quarnel.ini, which starts on the server.
    const std::string start = onWorkstation(find("/opt/quarnel-src/build/app/quarnel --ini /opt/quarnel/Quarnel.ini"),
                                            first);
    const std::string program = start.substr(0, start.find(' '));
    EXPECT_TRUE(fs::exists(program)) << program;
    const std::string ini = (installation / "Quarnel.ini").string();
    const char* argv[] = {"quarnel", "--ini", ini.c_str()};
    EXPECT_EQ(locateQuarnelIni(3, argv), fs::path(start.substr(start.rfind(' ') + 1)));
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);
    {
        shell::ShellSession s;
        s.gIniFile = ini;
        s.gAppPath = programFolderFor(ini);
        shell::ConfiguredStagingLibrary staging;
        shell::MorvetLibrary morvet;
        ScriptedMessageBox boxes;
        EXPECT_NO_THROW(shell::InitDbs(s, staging, morvet));
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_EQ(s.gTrackDB->scalar("SELECT COUNT(*) FROM UserPassword WHERE userid = 'DEM'").toInt32(), 1);
    }

    // Step 5: the printed password is read again, then goes with the demo
    // bundles and the in-process folder of the demo user's login.
    const std::string readAgain = "sudo cat /opt/quarnel/demo-passwords.txt";
    EXPECT_NE(section.find("`" + readAgain + "`"), std::string::npos);
    EXPECT_THAT(runOk(onWorkstation(readAgain, first)), HasSubstr("Password of user DEM: "));
    fs::create_directories(installation / "InProcess" / "DEM");
    test::writeFile(installation / "InProcess" / "DEM" / "Inproces.mdb", "");
    runOk(onWorkstation(find("sudo sh -c 'rm -rf /opt/quarnel/demo-passwords.txt"), first));
    EXPECT_FALSE(fs::exists(installation / "demo-passwords.txt"));
    EXPECT_EQ(test::folderEntries(installation / "Raw"), std::vector<std::string>{});
    EXPECT_EQ(test::folderEntries(installation / "InProcess"), std::vector<std::string>{});

    // Step 6: another workstation joins.
    const std::string join = find("sudo PGPASSFILE=$HOME/.pgpass build/tools/quarnel-setup /opt/quarnel --group "
                                  "quarnel --join-tracking-server");
    runOk(onWorkstation(join, second));
    EXPECT_TRUE(fs::exists(second / "opt" / "quarnel" / "Quarnel.ini"));
    EXPECT_FALSE(test::folderEntries(second / "opt" / "quarnel" / "Raw").empty());
    // Its demo bundles go too.
    runOk(onWorkstation(find("sudo sh -c 'rm -f /opt/quarnel/Raw/DEMO*'"), second));
    EXPECT_EQ(test::folderEntries(second / "opt" / "quarnel" / "Raw"), std::vector<std::string>{});

    // Step 7: a role of its own is refused until the README's line in
    // pg_hba.conf lets it in (the refusal names that line), then until the
    // README's GRANT gives it the tables; then it joins.
    {
        test::PasswordRole registrar;
        fs::create_directories(tmp / "third" / "opt");
        const std::string asRegistrar = replaced(onWorkstation(join, tmp / "third"), "User ID=" + role,
                                                 "User ID=" + registrar.name());
        const std::string joinAsRegistrar = replaced(asRegistrar, "PGPASSFILE='" + pgpass.string() + "' ", "");
        const auto [notLetIn, notLetInWhy] = run(joinAsRegistrar, "", tmp.path());
        EXPECT_EQ(notLetIn, 1) << notLetInWhy;
        EXPECT_THAT(notLetInWhy, HasSubstr("add the line \"hostssl " + database + " " + registrar.name() +
                                           " 127.0.0.1/32 scram-sha-256\""));
        EXPECT_THAT(notLetInWhy, HasSubstr("correct the Database or User ID key"));
        server.setHostLines(
            {onThisServer(hostssl[0], "quarnel", role), onThisServer(hostssl[1], "registrar", registrar.name())});
        const auto [refused, why] = run(joinAsRegistrar, "", tmp.path());
        EXPECT_EQ(refused, 1) << why;
        EXPECT_THAT(why, HasSubstr("may not use its tracking tables"));
        // Reading is not enough.
        test::asServerAdministrator(database, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + registrar.name());
        const auto [readOnly, readOnlyWhy] = run(joinAsRegistrar, "", tmp.path());
        EXPECT_EQ(readOnly, 1) << readOnlyWhy;
        const std::string grant =
            replaced(onServer(find("sudo -u postgres psql -d quarnel_tracking")), " TO registrar", " TO " + registrar.name());
        EXPECT_THAT(why, HasSubstr(grant.substr(grant.find("GRANT"), grant.size() - grant.find("GRANT") - 1)));
        runOk(grant);
        runOk(joinAsRegistrar);

        // "Upgrading": the README's command, run by the owner, reaches the
        // server as the workstations do; there is nothing to make, and
        // nothing to warn of.
        std::string upgrade;
        for (const std::string& c : test::readmeCommands(test::readmeSection("## Upgrading")))
            if (c.rfind("build/tools/quarnel-setup --upgrade-tracking-server", 0) == 0)
                upgrade = c;
        EXPECT_THAT(upgrade, HasSubstr(";SSL Mode=verify-full;SSL Root Cert=/etc/quarnel/tracking-server.crt\""));
        const std::string upgraded =
            runOk("PGPASSFILE='" + pgpass.string() + "' " +
                  replaced(onServer(upgrade), "--registrars-role registrar", "--registrars-role " + registrar.name()));
        EXPECT_THAT(upgraded, HasSubstr("has every table and column this version of Quarnel needs; nothing was made."));
        EXPECT_THAT(upgraded, Not(HasSubstr("warning")));
        test::asServerAdministrator(database, "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + registrar.name());
    }

    // A new certificate for the server, as the README says: made by step 1's
    // command again and read by the server. A workstation that still holds
    // the old copy is refused with the cause named; the copy lets it in.
    {
        const std::string renewal = section.substr(section.find("A new certificate for the server."));
        for (const char* text : {"`sudo systemctl reload", "`sudo install -m 644 quarnel-server.crt "
                                                            "/etc/quarnel/tracking-server.crt`"})
            EXPECT_NE(renewal.find(text), std::string::npos) << text;
        const std::string tracking =
            IniFile::load(ini).find(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key)
                .value_or("");
        ASSERT_THAT(tracking, HasSubstr("SSL Root Cert=" + (etcQuarnel / "tracking-server.crt").string()));
        EXPECT_EQ(refusalOf(tracking), "");
        runOk(makeCertificate);
        server.showCertificate(serverFolder / "quarnel-server.crt", serverFolder / "quarnel-server.key");
        const std::string refused = refusalOf(tracking);
        EXPECT_THAT(refused, HasSubstr("certificate verify failed"));
        EXPECT_THAT(refused, HasSubstr("The server's certificate does not match the one this workstation trusts for "
                                       "it, in " + (etcQuarnel / "tracking-server.crt").string() + " (SSL Root Cert;"));
        installTheCopy();
        EXPECT_EQ(refusalOf(tracking), "");
    }

    // Step 8: a bundle of many abstracts, as a registrar (here of fewer).
    const std::string big = onWorkstation(find("/opt/quarnel-src/build/tools/quarnel-demorecords "
                                               "/opt/quarnel/Raw/BIG.TXT"),
                                          first);
    runOk(big);
    EXPECT_GT(fs::file_size(installation / "Raw" / "BIG.TXT"), 20u * 6694u);
    EXPECT_TRUE(fs::exists(tmp / "big-expected.txt"));
    ::unsetenv("PGPASSFILE");
}

} // namespace
