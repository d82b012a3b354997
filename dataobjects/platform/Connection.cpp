#include "Connection.h"

#include "Clock.h"
#include "ComError.h"
#include "DbErrors.h"
#include "PgSupport.h"
#include "SqlStatement.h"
#include "CrashPoints.h"
#include "VbHelpers.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>

namespace quarnel {

namespace {

constexpr const char* kSource = "Quarnel.Connection";

std::function<void(const CrashPoint&)>& crashPointHook()
{
    static std::function<void(const CrashPoint&)> hook;
    return hook;
}

// A database reached through a folder held open (OpenFolder.h) is named by
// a path through the folder's descriptor, "/proc/self/fd/<n>/<file>".
// SQLite's own file layer turns every path into one without links before it
// opens the file, reading each link on the way; the descriptor's entry is
// such a link, to the folder's name, so the journal and write-ahead log it
// makes later would be made by that name, in whatever folder holds it by
// then. This layer keeps such a path as it was given and passes every other
// call to the layer that was SQLite's default before it; it is made the
// default at the first open, so that a layer a test puts over the default
// (its own, for the crash tests) passes through it in either order.
namespace heldpath {

constexpr char kThrough[] = "/proc/self/fd/";

// The layer below, set once before this one is registered.
sqlite3_vfs* gBelow = nullptr;
sqlite3_vfs* below() { return gBelow; }

int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    if (name && std::strncmp(name, kThrough, sizeof kThrough - 1) == 0) {
        const size_t length = std::strlen(name);
        if (length + 1 > static_cast<size_t>(n))
            return SQLITE_CANTOPEN;
        std::memcpy(out, name, length + 1);
        return SQLITE_OK;
    }
    return below()->xFullPathname(below(), name, n, out);
}
int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    return below()->xOpen(below(), name, file, flags, outFlags);
}
int vfsRemove(sqlite3_vfs*, const char* name, int syncDir) { return below()->xDelete(below(), name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return below()->xAccess(below(), name, flags, out); }
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return below()->xDlOpen(below(), name); }
void vfsDlError(sqlite3_vfs*, int n, char* out) { below()->xDlError(below(), n, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return below()->xDlSym(below(), handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) { below()->xDlClose(below(), handle); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return below()->xRandomness(below(), n, out); }
int vfsSleep(sqlite3_vfs*, int microseconds) { return below()->xSleep(below(), microseconds); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return below()->xCurrentTime(below(), out); }
int vfsLastError(sqlite3_vfs*, int n, char* out) { return below()->xGetLastError(below(), n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return below()->xCurrentTimeInt64(below(), out); }
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return below()->xSetSystemCall(below(), name, call);
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name) { return below()->xGetSystemCall(below(), name); }
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name) { return below()->xNextSystemCall(below(), name); }

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static sqlite3_vfs vfs;
        sqlite3_initialize();
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real)
            return;
        vfs = sqlite3_vfs{};
        vfs.iVersion = std::min(real->iVersion, 3);
        vfs.szOsFile = real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = "quarnel-held";
        gBelow = real;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsRemove;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsLastError;
        if (vfs.iVersion >= 2)
            vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        if (vfs.iVersion >= 3) {
            vfs.xSetSystemCall = vfsSetSystemCall;
            vfs.xGetSystemCall = vfsGetSystemCall;
            vfs.xNextSystemCall = vfsNextSystemCall;
        }
        sqlite3_vfs_register(&vfs, 1);
    });
}

} // namespace heldpath

// The value of Data Source in a connection string.
std::string dataSourceOf(const std::string& cs)
{
    for (const auto& [key, value] : pg::connectionStringParts(cs))
        if (vb::equalsNoCase(key, "Data Source"))
            return value;
    return {};
}

// A damaged database file: which file, and what to do about it.
std::string damagedText(const std::string& path, const std::string& message)
{
    return "The database file " + path + " is damaged (" + message +
           "). Quarnel leaves the file as it is: put it back from a backup (your system administrator can help), "
           "then start Quarnel again.";
}

// A message as a sentence of its own: ended by a full stop.
std::string sentence(const std::string& message)
{
    return message.empty() || message.back() == '.' || message.back() == '?' ? message : message + ".";
}

// What a registrar reads when the server went away in the middle of work:
// what happened, and what to do about it. Every step of the program's work
// on the server is one transaction or is noted, so the next start finishes
// or undoes what was cut. A command of many steps says itself where its
// work stands, after the cause alone.
ServerConnectionGone connectionLost(const std::string& serverMessage)
{
    const std::string message = pg::oneLine(serverMessage);
    return ServerConnectionGone(dberr::ProviderFailure, kSource,
                                "The connection to the database server was lost; the work in progress was not "
                                "saved. Start Quarnel again once the server can be reached: the work is then "
                                "completed or undone. (" + message + ")",
                                "The connection to the database server was lost: " + sentence(message));
}

// What a registrar reads when the server went away while nothing was under
// way on the connection, and it could not be reached again.
ServerConnectionGone serverUnreachable(const std::string& connectFailure)
{
    return ServerConnectionGone(dberr::ProviderFailure, kSource,
                                "The database server cannot be reached: the connection to it ended while nothing "
                                "was in progress, so nothing was lost, and it could not be made again. Try again "
                                "once the server can be reached (start Quarnel again if it ends now). (" +
                                    connectFailure + ")",
                                "The connection to the database server ended, and it could not be made again: " +
                                    sentence(connectFailure));
}

// Statements that change nothing when they run with no transaction open, so
// that one whose reply the lost connection took may run again on a new one.
bool changesNothing(const std::string& sql)
{
    size_t at = sql.find_first_not_of(" \t\r\n(");
    if (at == std::string::npos)
        return false;
    const size_t end = sql.find_first_of(" \t\r\n;(", at);
    const std::string word = vb::UCase(sql.substr(at, end == std::string::npos ? std::string::npos : end - at));
    for (const char* w : {"SELECT", "BEGIN", "SET", "SHOW", "RESET", "DEALLOCATE"})
        if (word == w)
            return true;
    return false;
}

// Whether the server has ended the session of `c` since its last command:
// it sent its farewell (a restart, an administrator ending the session) and
// closed the socket. Reads only what is already there; never waits.
bool endedByServer(PGconn* c)
{
    for (int reads = 0; reads < 4; ++reads) {
        if (PQstatus(c) != CONNECTION_OK)
            return true;
        pollfd p{PQsocket(c), POLLIN, 0};
        if (p.fd < 0)
            return true;
        if (::poll(&p, 1, 0) <= 0)
            return false;   // nothing came: the session is as it was
        // Something came unasked: a notice, or the farewell and the end of
        // the connection, which libpq marks as lost once it reads it.
        if (PQconsumeInput(c) == 0)
            return true;
        PQisBusy(c);
        while (PGnotify* n = PQnotifies(c))
            PQfreemem(n);
    }
    return PQstatus(c) != CONNECTION_OK;
}

// What the failed connection `c` tried, from libpq itself: the values of
// the connection string, the service file and the environment as it used
// them.
pg::ConnectAttempt attemptOf(PGconn* c)
{
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    pg::ConnectAttempt a;
    a.host = text(PQhost(c));
    a.port = text(PQport(c));
    a.database = text(PQdb(c));
    a.user = text(PQuser(c));
    a.message = pg::oneLine(PQerrorMessage(c));
    // libpq tells whether the server asked for a password (the "used"
    // call) and whether it then had none to give (the "needs" call).
    a.passwordNeeded = PQconnectionNeedsPassword(c) != 0;
    a.passwordSent = PQconnectionUsedPassword(c) != 0 && !a.passwordNeeded;
    if (PQconninfoOption* options = PQconninfo(c)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (std::strcmp(o->keyword, "passfile") == 0)
                a.passwordFile = text(o->val);
            else if (std::strcmp(o->keyword, "sslrootcert") == 0)
                a.rootCertificate = text(o->val);
        PQconninfoFree(options);
    }
    const char* named = std::getenv("PGPASSFILE");
    a.passwordFileNamedByEnvironment = named && *named;
    return a;
}

// The relations of the server database's schema (the search path's first,
// or public when the role may use none), for a FROM clause.
constexpr const char* kServerRelations =
    "pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "AND n.nspname = coalesce(current_schema(), 'public')";

// Prepared statements a server connection keeps before it lets them all go.
constexpr size_t kMaxPrepared = 400;

} // namespace

void setCrashPointHook(std::function<void(const CrashPoint&)> hook) { crashPointHook() = std::move(hook); }

void crashPoint(const char* name)
{
    if (const auto& hook = crashPointHook())
        hook(CrashPoint{name, nullptr});
}

void statementRan(Connection& c, const char* statement)
{
    if (const auto& hook = crashPointHook())
        hook(CrashPoint{nullptr, &c, statement});
}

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
    if (pg_)
        PQfinish(pg_);
}

DbProvider Connection::provider() const
{
    return pg::namesServer(connectionString_) ? DbProvider::PostgreSQL : DbProvider::SQLite;
}

void Connection::setConnectionString(const std::string& s)
{
    if (isOpen())
        throw ComError(dberr::ObjectOpen, kSource, "Operation is not allowed when the object is open.");
    connectionString_ = s;
}

void Connection::setCommandTimeout(int32_t seconds)
{
    commandTimeout_ = seconds;
    lockWaitMs_ = -1;
    if (db_)
        sqlite3_busy_timeout(db_, (seconds > 0 ? seconds : 30) * 1000);
    if (pg_)
        pgCommand("SET lock_timeout = " + std::to_string((seconds > 0 ? seconds : 30) * 1000), "lock time-out");
}

void Connection::setLockWaitMilliseconds(int32_t ms)
{
    lockWaitMs_ = ms < 0 ? 0 : ms;
    if (db_)
        sqlite3_busy_timeout(db_, lockWaitMs_);
    // The server's 0 means no limit; one millisecond is as near to "at once" as it goes.
    if (pg_)
        pgCommand("SET lock_timeout = " + std::to_string(lockWaitMs_ > 0 ? lockWaitMs_ : 1), "lock time-out");
}

void Connection::setMode(int32_t mode)
{
    if (isOpen())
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
    if (isOpen())
        throw ComError(dberr::ObjectOpen, kSource, "Operation is not allowed when the object is open.");
    if (provider() == DbProvider::PostgreSQL) {
        openServer();
        return;
    }
    db_ = openFile();
    transactionLevel_ = 0;
}

void Connection::reopen()
{
    if (!isOpen()) {
        open();
        return;
    }
    if (pg_) {
        // The session it has is replaced only once the new one is ready.
        openServer();
        return;
    }
    if (mode_ == adModeShareExclusive) {
        // The file's lock is this connection's own: it lets go first.
        close();
        open();
        return;
    }
    sqlite3* fresh = openFile();
    if (transactionLevel_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = fresh;
    transactionLevel_ = 0;
}

sqlite3* Connection::openFile()
{
    const std::string path = dataSourceOf(connectionString_);
    if (path.empty())
        throw ComError(dberr::ProviderFailure, kSource, "The connection string names no data source.");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ComError(dberr::ProviderFailure, kSource, "Could not find file '" + path + "'.");

    int flags = (mode_ == adModeRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    heldpath::install();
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
        const int primary = rc & 0xFF;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            throw ComError(dberr::Damaged, kSource, damagedText(path, msg));
        throw ComError(primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? dberr::Locked : dberr::ProviderFailure,
                       kSource, "Could not open '" + path + "': " + msg);
    }
    sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    dataSource_ = path;
    return db;
}

void Connection::close()
{
    if (!isOpen())
        throw ComError(dberr::ObjectClosed, kSource, "Operation is not allowed when the object is closed.");
    if (pg_) {
        // Closing the session rolls back what it left open.
        PQfinish(pg_);
        pg_ = nullptr;
        pgLost_ = false;
        pgStatements_.clear();
        transactionLevel_ = 0;
        return;
    }
    if (transactionLevel_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    transactionLevel_ = 0;
}

sqlite3* Connection::handle() const
{
    if (pg_)
        throw ComError(dberr::NotSupported, kSource, "The operation needs an SQLite database.");
    if (!db_)
        throw ComError(dberr::ObjectClosed, kSource, "Operation is not allowed when the object is closed.");
    return db_;
}

pg_conn* Connection::pgHandle() const
{
    if (db_)
        throw ComError(dberr::NotSupported, kSource, "The operation needs a PostgreSQL database.");
    if (!pg_)
        throw ComError(dberr::ObjectClosed, kSource, "Operation is not allowed when the object is closed.");
    return pg_;
}

void Connection::openServer()
{
    const auto params = pg::libpqParameters(connectionString_);
    std::vector<const char*> keywords, values;
    for (const auto& [k, v] : params) {
        keywords.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    const std::string timeout = std::to_string(connectionTimeout_ > 0 ? connectionTimeout_ : 15);
    keywords.push_back("connect_timeout");
    values.push_back(timeout.c_str());
    // Texts of the program are Latin-1; the server converts them to and
    // from the database's UTF-8.
    keywords.push_back("client_encoding");
    values.push_back("LATIN1");
    keywords.push_back("application_name");
    values.push_back("Quarnel");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!c)
        throw ComError(dberr::ProviderFailure, kSource, "Could not connect to the database server: out of memory.");
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string text = pg::connectFailureText(attemptOf(c));
        PQfinish(c);
        throw ComError(dberr::ProviderFailure, kSource, text);
    }
    // The server's notices (and the farewell of a session it ends, which
    // libpq passes on as one) are not the registrar's business.
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    // A session the server ended is replaced only once the new one is ready.
    PGconn* ended = pg_;
    const bool endedLost = pgLost_;
    pg_ = c;
    pgLost_ = false;
    transactionLevel_ = 0;
    pgStatements_.clear();
    try {
        const int32_t waitMs =
            lockWaitMs_ >= 0 ? (lockWaitMs_ > 0 ? lockWaitMs_ : 1) : (commandTimeout_ > 0 ? commandTimeout_ : 30) * 1000;
        pgCommand("SET lock_timeout = " + std::to_string(waitMs), "lock time-out");
        if (mode_ == adModeRead)
            pgCommand("SET default_transaction_read_only = on", "read-only mode");
    } catch (...) {
        PQfinish(pg_);
        pg_ = ended;
        pgLost_ = endedLost;
        throw;
    }
    if (ended)
        PQfinish(ended);
    dataSource_.clear();
}

void Connection::pgBeforeCommand()
{
    PGconn* c = pgHandle();
    if (transactionLevel_ > 0) {
        // The transaction went with the session: its work fails as lost
        // until the caller has rolled it back.
        if (pgLost_)
            throw connectionLost(pgLostMessage_);
        return;
    }
    if (!pgLost_ && !endedByServer(c))
        return;
    // Nothing of the program's work was on the session the server ended: it
    // is made again, once, and the command goes to the new one.
    try {
        openServer();
    } catch (const ComError& e) {
        pgLost_ = true;
        throw serverUnreachable(e.description());
    }
}

bool Connection::pgLostWhileIdle(bool wasIdle, const std::string& sql)
{
    if (!wasIdle || !pg_ || PQstatus(pg_) == CONNECTION_OK || !changesNothing(sql))
        return false;
    pgLost_ = true;
    pgBeforeCommand();
    return true;
}

void Connection::pgCommand(const std::string& sql, const std::string& context)
{
    for (bool again = true;; again = false) {
        const bool idle = transactionLevel_ == 0;
        pgBeforeCommand();
        PGresult* r = PQexec(pg_, sql.c_str());
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            PQclear(r);
            statementRan(*this, sql.c_str());
            return;
        }
        const std::string state =
            r && PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "";
        const std::string msg = context + ": " + vb::Trim(r ? PQresultErrorMessage(r) : PQerrorMessage(pg_));
        PQclear(r);
        if (again && pgLostWhileIdle(idle, sql))
            continue;
        raisePg(state.empty() ? nullptr : state.c_str(), msg);
    }
}

void Connection::raisePg(const char* sqlState, const std::string& message)
{
    const std::string msg = pg::oneLine(message);
    const std::string state = sqlState ? sqlState : "";
    if ((pg_ && PQstatus(pg_) != CONNECTION_OK) || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) {
        // The server is gone, and with it the open transaction: nothing of it
        // was committed. Its statements fail as lost until the caller rolls
        // it back; then the next statement makes the connection again.
        pgLost_ = true;
        pgLostMessage_ = msg;
        pgStatements_.clear();
        throw connectionLost(msg);
    }
    if (pg_ && PQtransactionStatus(pg_) == PQTRANS_IDLE)
        transactionLevel_ = 0;   // the server ended the transaction (a failed COMMIT)
    if (pg::isRetryableState(sqlState))
        throw ComError(dberr::Locked, kSource, "Could not update; currently locked. (" + msg + ")");
    if (state == "42501")
        if (const std::string advice = pg::refusedRightText(PQuser(pg_), msg); !advice.empty())
            throw ComError(dberr::CommandError, kSource, msg + ". " + advice);
    if (state.rfind("23", 0) == 0)
        throw ComError(dberr::IntegrityViolation, kSource, msg);
    if (state.rfind("42", 0) == 0 || state.rfind("22", 0) == 0)
        throw ComError(dberr::CommandError, kSource, msg);
    throw ComError(dberr::ProviderFailure, kSource, msg);
}

const std::string& Connection::pgPrepared(const std::string& sql, int parameterCount)
{
    for (bool again = true;; again = false) {
        const bool idle = transactionLevel_ == 0;
        pgBeforeCommand();
        if (auto it = pgStatements_.find(sql); it != pgStatements_.end())
            return it->second;
        if (pgStatements_.size() >= kMaxPrepared && transactionLevel_ == 0) {
            pgCommand("DEALLOCATE ALL", "release prepared statements");
            pgStatements_.clear();
        }
        const std::string name = "qn_" + std::to_string(++pgStatementCount_);
        PGresult* r = PQprepare(pg_, name.c_str(), sql.c_str(), parameterCount, nullptr);
        if (r && PQresultStatus(r) == PGRES_COMMAND_OK) {
            PQclear(r);
            return pgStatements_.emplace(sql, name).first->second;
        }
        const std::string state =
            r && PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "";
        const std::string msg = vb::Trim(r ? PQresultErrorMessage(r) : PQerrorMessage(pg_));
        PQclear(r);
        // Preparing changes nothing: prepared again on a new session.
        if (again && pgLostWhileIdle(idle, "DEALLOCATE"))
            continue;
        raisePg(state.empty() ? nullptr : state.c_str(), msg);
    }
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
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw ComError(dberr::Damaged, kSource, damagedText(dataSource_, msg));
    default:
        throw ComError(dberr::ProviderFailure, kSource, msg);
    }
}

int32_t Connection::beginTrans()
{
    if (pg_) {
        pgCommand(transactionLevel_ == 0 ? "BEGIN" : "SAVEPOINT qn_level_" + std::to_string(transactionLevel_ + 1),
                  "begin transaction");
        return ++transactionLevel_;
    }
    sqlite3* db = handle();
    std::string sql = transactionLevel_ == 0 ? "BEGIN IMMEDIATE"
                                             : "SAVEPOINT qn_level_" + std::to_string(transactionLevel_ + 1);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(rc, "begin transaction");
    statementRan(*this, sql.c_str());
    return ++transactionLevel_;
}

void Connection::commitTrans()
{
    if (pg_) {
        if (transactionLevel_ == 0)
            throw ComError(dberr::NotAllowed, kSource, "No transaction is active.");
        // A COMMIT the server refuses ends the transaction (raisePg sees it).
        pgCommand(transactionLevel_ == 1 ? "COMMIT" : "RELEASE qn_level_" + std::to_string(transactionLevel_),
                  "commit");
        --transactionLevel_;
        return;
    }
    sqlite3* db = handle();
    if (transactionLevel_ == 0)
        throw ComError(dberr::NotAllowed, kSource, "No transaction is active.");
    std::string sql = transactionLevel_ == 1 ? "COMMIT" : "RELEASE qn_level_" + std::to_string(transactionLevel_);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(rc, "commit");   // a busy commit stays open and may be retried
    --transactionLevel_;
    statementRan(*this, sql.c_str());
}

void Connection::rollbackTrans()
{
    if (pg_) {
        if (transactionLevel_ == 0)
            throw ComError(dberr::NotAllowed, kSource, "No transaction is active.");
        const int32_t level = transactionLevel_--;
        if (pgLost_)
            return;   // the server ended the transaction with the session
        if (level == 1) {
            pgCommand("ROLLBACK", "rollback");
        } else {
            const std::string name = "qn_level_" + std::to_string(level);
            pgCommand("ROLLBACK TO SAVEPOINT " + name, "rollback");
            pgCommand("RELEASE SAVEPOINT " + name, "rollback");
        }
        return;
    }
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
    statementRan(*this, "ROLLBACK");
}

int32_t Connection::execute(const std::string& sql, const std::vector<Variant>& params)
{
    SqlStatement st(*this, sql, params);
    while (st.step())
        ;
    return pg_ ? st.changes() : sqlite3_changes(handle());
}

void Connection::executeScript(const std::string& sql)
{
    if (pg_) {
        pgCommand(sql, "script");
        return;
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        raiseSqlite(rc, "script");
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
    if (pg_) {
        // The catalogue lists a table whatever the role may do with it
        // (information_schema only those it has a right on), so a table the
        // role may not use is not taken for a missing one.
        SqlStatement st(*this,
                        std::string("SELECT c.relname FROM ") + kServerRelations +
                            " WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND lower(c.relname) = lower(?) "
                            "ORDER BY c.relname = ? DESC LIMIT 1",
                        {Variant(candidate), Variant(candidate)});
        if (!st.step())
            return std::nullopt;
        return st.column(0).toText();
    }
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
    if (pg_) {
        SqlStatement st(*this,
                        std::string("SELECT a.attname FROM ") + kServerRelations +
                            " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid WHERE c.relname = ? "
                            "AND a.attnum > 0 AND NOT a.attisdropped AND lower(a.attname) = lower(?) "
                            "ORDER BY a.attname = ? DESC LIMIT 1",
                        {Variant(*t), Variant(candidate), Variant(candidate)});
        if (!st.step())
            return std::nullopt;
        return st.column(0).toText();
    }
    SqlStatement st(*this, "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE",
                    {Variant(*t), Variant(candidate)});
    if (!st.step())
        return std::nullopt;
    return st.column(0).toText();
}

std::vector<std::string> Connection::tableNames()
{
    if (pg_) {
        SqlStatement st(*this, std::string("SELECT c.relname FROM ") + kServerRelations +
                                   " WHERE c.relkind IN ('r', 'p') ORDER BY c.relname");
        std::vector<std::string> r;
        while (st.step())
            r.push_back(st.column(0).toText());
        return r;
    }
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

void retryWhileLocked(const std::function<void()>& work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            work();
            return;
        } catch (const ComError& e) {
            if (e.number() != dberr::Locked || attempt >= kLockTries)
                throw;
        }
        Delay(static_cast<int16_t>(std::lround(clock().random() * 1000)));
    }
}

void inOneTransaction(Connection& c, const std::function<void()>& work)
{
    retryWhileLocked([&] {
        Transaction tx(c);
        work();
        tx.commit();
    });
}

} // namespace quarnel
