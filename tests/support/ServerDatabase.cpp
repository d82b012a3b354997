#include "ServerDatabase.h"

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
    if (const char* dir = std::getenv("QUARNEL_PG_SOCKET_DIR"); dir && *dir)
        return dir;
    std::ifstream in(binaryDir() / "pgtest" / "socket-dir");
    std::string dir;
    std::getline(in, dir);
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
    name_ = "qt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + std::to_string(random() % 100000);
    auto admin = Connection::create();
    admin->open(connectionStringFor("postgres"), "", "");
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

void cutServerConnection(Connection& c) { ::shutdown(PQsocket(c.pgHandle()), SHUT_RDWR); }

const char* providerName(DbProvider p) { return p == DbProvider::PostgreSQL ? "PostgreSQL" : "SQLite"; }

} // namespace quarnel::test
