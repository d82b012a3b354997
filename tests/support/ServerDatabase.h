#pragma once

#include "Connection.h"
#include "TempDir.h"

#include <string>

namespace quarnel::test {

// The socket folder of the throw-away PostgreSQL server that the test run
// started (scripts/pg-test-server, through the ctest fixture "pgserver"):
// $QUARNEL_PG_SOCKET_DIR, else the folder named in <build>/pgtest/socket-dir.
// Throws when there is none, so that a test needing the server fails.
std::string testServerSocketDir();

// A fresh, empty database on the test server, dropped again (with the
// sessions still on it) when the object goes.
class ServerDatabase {
public:
    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    const std::string& name() const { return name_; }
    // "Provider=PostgreSQL;Host=<socket folder>;Database=<name>;User ID=quarnel_test".
    std::string connectionString() const;
    // The same string for another database of the server.
    static std::string connectionStringFor(const std::string& database);

private:
    std::string name_;
};

// A login role of the test server that logs in with its password (the
// server asks the roles of the group quarnel_password for one), with no
// rights of its own, and a password file that gives its password (named by
// PGPASSFILE) while the object lives. The role goes with the object; a role
// given rights in a database is dropped only after it, so declare the role
// before the databases (ServerDatabase) it is given rights in.
class PasswordRole {
public:
    PasswordRole();
    ~PasswordRole();
    PasswordRole(const PasswordRole&) = delete;
    PasswordRole& operator=(const PasswordRole&) = delete;

    const std::string& name() const { return name_; }
    // The connection string of `database` with this role as User ID.
    std::string connectionString(const std::string& database) const;

private:
    TempDir folder_;
    std::string name_;
    std::string passFile_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Runs `sql` in `database` of the test server as its administrator role.
void asServerAdministrator(const std::string& database, const std::string& sql);

// Cuts a server connection as a network that fails does: its socket is shut
// down, so its next statement finds the server gone. The connection object
// stays as it is.
void cutServerConnection(Connection& c);

// The tracking server as a stop takes it away from one database: its sessions
// ended and new ones refused until `back`, or until the object goes.
class ServerAway {
public:
    // The database `track` (a server connection) is connected to.
    explicit ServerAway(Connection& track);
    ~ServerAway();
    ServerAway(const ServerAway&) = delete;
    ServerAway& operator=(const ServerAway&) = delete;
    void leave();
    void back();

private:
    std::string database_;
};

// Whether a test parameter names the server; for the names of parameterised tests.
const char* providerName(DbProvider p);

} // namespace quarnel::test
