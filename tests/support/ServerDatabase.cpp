/*
 * Gives tests databases and roles of their own on a PostgreSQL server reached through a local
 * socket, and ways to make that server fail. The administrative statements run over short-lived
 * connections, mainly to the "postgres" database, because a session cannot drop the database it is
 * in. Constructors create and destructors undo, swallowing errors, as an exception leaving a
 * destructor would end the test program.
 */
#include "ServerDatabase.h"

#include "PgSupport.h"
#include "TempDir.h"

#include <libpq-fe.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace quarnel::test {

std::string testServerSocketDir()
{
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("QUARNEL_PG_SOCKET_DIR"); dir && *dir)
        return dir;
    std::ifstream in(binaryDir() / "pgtest" / "socket-dir");
    std::string dir;
    std::getline(in, dir);
    // Covers a missing file as well as an empty one: getline on a stream that failed to open
    // leaves the string empty.
    if (dir.empty())
        throw std::runtime_error("No PostgreSQL test server is running: start one with `scripts/pg-test-server start " +
                                 (binaryDir() / "pgtest").string() + "` or run the tests through ctest");
    return dir;
}

std::string ServerDatabase::connectionStringFor(const std::string& database)
{
    return "Provider=PostgreSQL;Host=\"" + testServerSocketDir() + "\";Database=" + database +
           ";User ID=quarnel_test";
}

ServerDatabase::ServerDatabase()
{
    static std::atomic<int> counter{0};
    std::random_device random;
    // The process id separates test programs running side by side, the counter the objects within
    // one, and the random part a reused process id: qt_4321_1_ and up to five digits. Lower-case
    // letters, digits and underscores let the name stand unquoted in SQL.
    name_ = "qt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + std::to_string(random() % 100000);
    auto admin = Connection::create();
    admin->open(connectionStringFor("postgres"), "", "");
    // template0 is the template PostgreSQL accepts with an encoding other than the server's
    // default. The statement goes alone, as CREATE DATABASE cannot run inside a transaction block.
    admin->execute("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
    admin->close();
}

ServerDatabase::~ServerDatabase()
{
    try {
        auto admin = Connection::create();
        admin->open(connectionStringFor("postgres"), "", "");
        admin->execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        admin->close();
    } catch (...) {
        // The server stops at the end of the run and takes the database with it.
    }
}

std::string ServerDatabase::connectionString() const { return connectionStringFor(name_); }

void asServerAdministrator(const std::string& database, const std::string& sql)
{
    auto admin = Connection::create();
    admin->open(ServerDatabase::connectionStringFor(database), "", "");
    // Silences notices, such as the one a DROP ... IF EXISTS gives when it finds nothing.
    admin->execute("SET client_min_messages = warning");
    admin->executeScript(sql);
    admin->close();
}

namespace {
constexpr const char* kRolePassword = "Pw-of-a-test-role-5";
}

PasswordRole::PasswordRole()
{
    static std::atomic<int> counter{0};
    name_ = "qt_role_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    // The name has no random part, so a role left by an earlier process with the same id is
    // dropped first.
    asServerAdministrator("postgres", "DROP ROLE IF EXISTS " + name_ + "; CREATE ROLE " + name_ + " LOGIN PASSWORD '" +
                                          kRolePassword + "' IN ROLE quarnel_password");
    passFile_ = (folder_ / "pgpass").string();
    {
        // The inner block closes the file, so the password is on disk before a connection looks
        // for it. The fields are host, port, database, user and password, with the first three
        // matching anything.
        std::ofstream out(passFile_);
        out << "*:*:*:" << name_ << ":" << kRolePassword << "\n";
    }
    // libpq ignores a password file that the group or others can access.
    std::filesystem::permissions(passFile_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The flag tells a variable that was set to an empty text from one that was not set, so the
    // destructor restores either state.
    if (const char* before = std::getenv("PGPASSFILE")) {
        previous_ = before;
        hadPrevious_ = true;
    }
    ::setenv("PGPASSFILE", passFile_.c_str(), 1);
}

PasswordRole::~PasswordRole()
{
    if (hadPrevious_)
        ::setenv("PGPASSFILE", previous_.c_str(), 1);
    else
        ::unsetenv("PGPASSFILE");
    std::error_code ec;
    std::filesystem::remove(passFile_, ec);
    try {
        // Its sessions go first: a role still logged in cannot be dropped.
        asServerAdministrator("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
                                              name_ + "'");
        asServerAdministrator("postgres", "DROP ROLE IF EXISTS " + name_);
    } catch (...) {
        // The server stops at the end of the run and takes the role with it.
    }
}

std::string PasswordRole::connectionString(const std::string& database) const
{
    return "Provider=PostgreSQL;Host=\"" + testServerSocketDir() + "\";Database=" + database + ";User ID=" + name_;
}

// Shuts both directions but leaves the descriptor open for libpq to close, so its number cannot
// pass to another file meanwhile.
void cutServerConnection(Connection& c) { ::shutdown(PQsocket(c.pgHandle()), SHUT_RDWR); }

ServerAway::ServerAway(Connection& track)
{
    // The name is taken once, so leave and back do not depend on the state of `track` later.
    for (const auto& [key, value] : pg::connectionStringParts(track.connectionString()))
        if (key == "Database")
            database_ = value;
}

ServerAway::~ServerAway()
{
    try {
        // Does no harm when leave was not called or back has already run: allowing connections
        // twice changes nothing.
        back();
    } catch (...) {
    }
}

void ServerAway::leave()
{
    // New connections are refused before the sessions are ended; the other way round a client
    // could reconnect in between. The 5000 makes the server wait up to five seconds for each
    // session to be gone.
    asServerAdministrator("postgres", "ALTER DATABASE " + database_ +
                                          " ALLOW_CONNECTIONS false; SELECT pg_terminate_backend(pid, 5000) FROM "
                                          "pg_stat_activity WHERE datname = '" + database_ +
                                          "' AND pid <> pg_backend_pid()");
}

void ServerAway::back() { asServerAdministrator("postgres", "ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true"); }

const char* providerName(DbProvider p) { return p == DbProvider::PostgreSQL ? "PostgreSQL" : "SQLite"; }

} // namespace quarnel::test
