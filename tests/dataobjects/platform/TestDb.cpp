/*
 * Builds a database file with SQLite directly, then opens it through Connection. createDatabase
 * has to come first, because the connection does not create files.
 */
#include "TestDb.h"

#include <sqlite3.h>

#include <stdexcept>

namespace quarnel::test {

void createDatabase(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + file.string());
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it, and the database is closed before the
    // throw, so failing SQL leaves no open handle.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("fixture SQL failed: " + msg);
}

std::string connectionString(const std::filesystem::path& file)
{
    return connectionStringFor(file, "Microsoft.Jet.OLEDB.4.0");
}

std::shared_ptr<Connection> openDatabase(const std::filesystem::path& file, int32_t commandTimeout)
{
    auto c = Connection::create();
    c->setConnectionString(connectionString(file));
    c->setCommandTimeout(commandTimeout);
    c->open();
    return c;
}

} // namespace quarnel::test
