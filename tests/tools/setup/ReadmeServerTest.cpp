// The README's section on the tracking database on a server, kept true: its
// commands are read from the README and run, in order, where a test can run
// them: against the test run's server (its socket folder for server-name,
// its administrator for postgres, names of the test's own for the role and
// the database), with the installations in a temporary folder for /opt and
// the test's own group. The steps a test cannot take (installing packages,
// accounts and groups of the system, the server's configuration files, a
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
                             "sudo chmod 600 /etc/postgresql/15/main/quarnel-server.key", "sudo mkdir -p /etc/quarnel",
                             "sudo install -m 644 quarnel-server.crt /etc/quarnel/tracking-server.crt"})
        find(step);
    for (const char* text : {"sudo apt-get install postgresql", "listen_addresses = '*'",
                             "`hostssl  quarnel_tracking  quarnel  192.168.10.0/24  scram-sha-256`", "`ssl = on`",
                             "`ssl_cert_file = '/etc/postgresql/15/main/quarnel-server.crt'`",
                             "`ssl_key_file = '/etc/postgresql/15/main/quarnel-server.key'`",
                             "`local  quarnel_tracking  quarnel  scram-sha-256`", "sudo systemctl restart postgresql",
                             "press **Add New** first"})
        EXPECT_NE(section.find(text), std::string::npos) << text;

    test::TempDir tmp;
    const std::string bin = serverBin();
    ASSERT_FALSE(bin.empty());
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
                 {"Host=server-name;Port=5432", "Host=" + socket + ";Port=5432"},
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

    // Step 1: the server's certificate, made for the name the workstations
    // reach it by (here in the test's folder), and the connection strings
    // that have it checked.
    {
        const std::string made = replaced(find("sudo openssl req -x509"), "/etc/postgresql/15/main/", tmp.path().string() + "/");
        runOk(made.substr(5));
        const std::string names = runOk("openssl x509 -noout -ext subjectAltName -in '" +
                                        (tmp / "quarnel-server.crt").string() + "'");
        EXPECT_THAT(names, HasSubstr("DNS:server-name"));
        EXPECT_TRUE(fs::exists(tmp / "quarnel-server.key"));
        for (const char* option : {"--tracking-server", "--join-tracking-server"})
            EXPECT_THAT(find(std::string("sudo PGPASSFILE=$HOME/.pgpass build/tools/quarnel-setup /opt/quarnel --group "
                                         "quarnel ") + (std::string(option) == "--tracking-server" ? "--admin-password-file - " : "") + option),
                        HasSubstr(";SSL Mode=verify-full;SSL Root Cert=/etc/quarnel/tracking-server.crt\""));
    }

    // Step 1: the role (made by psql, its password from the file) and its database.
    runOk(onServer(find("printf \"CREATE ROLE quarnel LOGIN PASSWORD")));
    // The test server asks for passwords only of the roles of this group.
    test::asServerAdministrator("postgres", "GRANT quarnel_password TO " + role);
    runOk(onServer(find("sudo -u postgres createdb --owner=quarnel")));

    // Step 2: the password file's line.
    const std::string line = "server-name:5432:quarnel_tracking:quarnel:the-password";
    EXPECT_NE(section.find("`" + line + "`"), std::string::npos);
    std::string written = replaced(replaced(replaced(line, "server-name", socket), "quarnel_tracking", database),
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

    // Step 7: a role of its own is refused until the README's GRANT gives it
    // the tables, then joins.
    {
        test::PasswordRole registrar;
        fs::create_directories(tmp / "third" / "opt");
        const std::string asRegistrar = replaced(onWorkstation(join, tmp / "third"), "User ID=" + role,
                                                 "User ID=" + registrar.name());
        const std::string joinAsRegistrar = replaced(asRegistrar, "PGPASSFILE='" + pgpass.string() + "' ", "");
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
        test::asServerAdministrator(database, "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + registrar.name());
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
