#include "Connection.h"

#include "ComError.h"
#include "DbErrors.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <sqlite3.h>

#include <sys/stat.h>

namespace quarnel {

namespace {

constexpr const char* kSource = "Quarnel.Connection";

// Splits "Key=Value;Key=Value" and returns the value of Data Source. A value
// in double or single quotes may hold ";".
std::string dataSourceOf(const std::string& cs)
{
    size_t i = 0;
    while (i < cs.size()) {
        size_t eq = cs.find('=', i);
        size_t semi = cs.find(';', i);
        if (eq == std::string::npos)
            break;
        if (semi != std::string::npos && semi < eq) {   // a part without a value
            i = semi + 1;
            continue;
        }
        const std::string key = vb::Trim(cs.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < cs.size() && cs[v] == ' ')
            ++v;
        std::string value;
        if (v < cs.size() && (cs[v] == '"' || cs[v] == '\'')) {
            // Quoted: up to the closing quote; a doubled quote is one quote.
            const char quote = cs[v];
            size_t at = v + 1;
            for (; at < cs.size(); ++at) {
                if (cs[at] != quote) {
                    value += cs[at];
                } else if (at + 1 < cs.size() && cs[at + 1] == quote) {
                    value += quote;
                    ++at;
                } else {
                    break;
                }
            }
            semi = at < cs.size() ? cs.find(';', at) : std::string::npos;
        } else {
            semi = cs.find(';', v);
            value = vb::Trim(cs.substr(v, semi == std::string::npos ? std::string::npos : semi - v));
        }
        if (vb::equalsNoCase(key, "Data Source"))
            return value;
        if (semi == std::string::npos)
            break;
        i = semi + 1;
    }
    return {};
}

} // namespace

std::string connectionStringFor(const std::filesystem::path& path, std::string_view provider)
{
    std::string quoted = "\"";
    for (char c : path.string()) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return "Provider=" + std::string(provider) + ";Data Source=" + quoted;
}

std::shared_ptr<Connection> Connection::create() { return std::shared_ptr<Connection>(new Connection()); }

Connection::~Connection()
{
    if (db_)
        sqlite3_close_v2(db_);
}

void Connection::setConnectionString(const std::string& s)
{
    if (db_)
        throw ComError(dberr::ObjectOpen, kSource, "Operation is not allowed when the object is open.");
    connectionString_ = s;
}

void Connection::setCommandTimeout(int32_t seconds)
{
    commandTimeout_ = seconds;
    lockWaitMs_ = -1;
    if (db_)
        sqlite3_busy_timeout(db_, (seconds > 0 ? seconds : 30) * 1000);
}

void Connection::setLockWaitMilliseconds(int32_t ms)
{
    lockWaitMs_ = ms < 0 ? 0 : ms;
    if (db_)
        sqlite3_busy_timeout(db_, lockWaitMs_);
}

void Connection::setMode(int32_t mode)
{
    if (db_)
        throw ComError(dberr::ObjectOpen, kSource, "Operation is not allowed when the object is open.");
    mode_ = mode;
}

std::string Connection::dataSource() const { return dataSourceOf(connectionString_); }

void Connection::open(const std::string& connectionString, const std::string& userId, const std::string& password)
{
    setConnectionString(connectionString);
    open(userId, password);
}

void Connection::open(const std::string&, const std::string&, int32_t)
{
    if (db_)
        throw ComError(dberr::ObjectOpen, kSource, "Operation is not allowed when the object is open.");
    const std::string path = dataSourceOf(connectionString_);
    if (path.empty())
        throw ComError(dberr::ProviderFailure, kSource, "The connection string names no data source.");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ComError(dberr::ProviderFailure, kSource, "Could not find file '" + path + "'.");

    int flags = (mode_ == adModeRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw ComError(dberr::ProviderFailure, kSource, "Could not open '" + path + "': " + msg);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, lockWaitMs_ >= 0 ? lockWaitMs_ : (commandTimeout_ > 0 ? commandTimeout_ : 30) * 1000);
    // Read the header now, so that a file that is not a database fails at open
    // rather than at the first query, and so that an exclusive mode takes its
    // lock at once.
    const char* probe = mode_ == adModeShareExclusive
                            ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"
                            : "SELECT count(*) FROM sqlite_master;";
    char* err = nullptr;
    rc = sqlite3_exec(db, probe, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_close_v2(db);
        int primary = rc & 0xFF;
        throw ComError(primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? dberr::Locked : dberr::ProviderFailure,
                       kSource, "Could not open '" + path + "': " + msg);
    }
    sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    db_ = db;
    dataSource_ = path;
    transactionLevel_ = 0;
}

void Connection::close()
{
    if (!db_)
        throw ComError(dberr::ObjectClosed, kSource, "Operation is not allowed when the object is closed.");
    if (transactionLevel_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    transactionLevel_ = 0;
}

sqlite3* Connection::handle() const
{
    if (!db_)
        throw ComError(dberr::ObjectClosed, kSource, "Operation is not allowed when the object is closed.");
    return db_;
}

void Connection::raiseSqlite(int rc, const std::string& context) const
{
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (!context.empty())
        msg = context + ": " + msg;
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw ComError(dberr::Locked, kSource, "Could not update; currently locked. (" + msg + ")");
    case SQLITE_CONSTRAINT:
        throw ComError(dberr::IntegrityViolation, kSource, msg);
    case SQLITE_ERROR:
        throw ComError(dberr::CommandError, kSource, msg);
    default:
        throw ComError(dberr::ProviderFailure, kSource, msg);
    }
}

int32_t Connection::beginTrans()
{
    sqlite3* db = handle();
    std::string sql = transactionLevel_ == 0 ? "BEGIN IMMEDIATE"
                                             : "SAVEPOINT qn_level_" + std::to_string(transactionLevel_ + 1);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(rc, "begin transaction");
    return ++transactionLevel_;
}

void Connection::commitTrans()
{
    sqlite3* db = handle();
    if (transactionLevel_ == 0)
        throw ComError(dberr::NotAllowed, kSource, "No transaction is active.");
    std::string sql = transactionLevel_ == 1 ? "COMMIT" : "RELEASE qn_level_" + std::to_string(transactionLevel_);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(rc, "commit");   // a busy commit stays open and may be retried
    --transactionLevel_;
}

void Connection::rollbackTrans()
{
    sqlite3* db = handle();
    if (transactionLevel_ == 0)
        throw ComError(dberr::NotAllowed, kSource, "No transaction is active.");
    int rc;
    if (transactionLevel_ == 1) {
        rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // SQLite may already have rolled back on its own after an error.
        if (rc != SQLITE_OK && sqlite3_get_autocommit(db))
            rc = SQLITE_OK;
    } else {
        std::string name = "qn_level_" + std::to_string(transactionLevel_);
        rc = sqlite3_exec(db, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
    }
    --transactionLevel_;
    if (rc != SQLITE_OK)
        raiseSqlite(rc, "rollback");
}

int32_t Connection::execute(const std::string& sql, const std::vector<Variant>& params)
{
    SqlStatement st(*this, sql, params);
    while (st.step())
        ;
    return sqlite3_changes(handle());
}

Variant Connection::scalar(const std::string& sql, const std::vector<Variant>& params)
{
    SqlStatement st(*this, sql, params);
    if (!st.step())
        return {};
    return st.column(0);
}

std::optional<std::string> Connection::tableName(const std::string& candidate)
{
    SqlStatement st(*this,
                    "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE "
                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                    {Variant(candidate)});
    if (!st.step())
        return std::nullopt;
    return st.column(0).toText();
}

std::optional<std::string> Connection::columnName(const std::string& table, const std::string& candidate)
{
    auto t = tableName(table);
    if (!t)
        return std::nullopt;
    SqlStatement st(*this, "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE",
                    {Variant(*t), Variant(candidate)});
    if (!st.step())
        return std::nullopt;
    return st.column(0).toText();
}

std::vector<std::string> Connection::tableNames()
{
    SqlStatement st(*this,
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                    "ORDER BY name");
    std::vector<std::string> r;
    while (st.step())
        r.push_back(st.column(0).toText());
    return r;
}

std::string quoteIdentifier(const std::string& checkedName)
{
    std::string r = "\"";
    for (char c : checkedName) {
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}

Transaction::Transaction(Connection& c) : c_(c) { c_.beginTrans(); }

Transaction::~Transaction()
{
    if (!done_) {
        try {
            c_.rollbackTrans();
        } catch (...) {
            // A destructor never throws; the connection was closed or lost.
        }
    }
}

void Transaction::commit()
{
    c_.commitTrans();
    done_ = true;
}

} // namespace quarnel
