#pragma once

#include "PlatformApi.h"
#include "Variant.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct pg_conn;

namespace quarnel {

// Connection modes (the values are the ADO mode numbers the callers pass).
enum ConnectModeEnum : int32_t {
    adModeUnknown = 0,
    adModeRead = 1,
    adModeWrite = 2,
    adModeReadWrite = 3,
    adModeShareExclusive = 12,
};

enum ObjectStateEnum : int32_t { adStateClosed = 0, adStateOpen = 1 };

// The database behind a connection, chosen by the connection string's provider.
enum class DbProvider { SQLite, PostgreSQL };

// One database connection: an SQLite file, or a PostgreSQL server database.
//
// Ownership: connections are shared (std::shared_ptr); a Recordset keeps its
// connection alive while it is open. Closing a connection closes it for every
// holder; record sets already read stay readable.
//
// The connection string is "Provider=...;Data Source=<path>" (other keys are
// accepted and ignored); a value may be quoted with " or ', a doubled quote
// standing for one inside it. connectionStringFor builds one for a path. A
// missing file fails to open; it is never created.
//
// "Provider=PostgreSQL" (or "Quarnel.PostgreSQL") opens a server database
// through libpq instead: the keys Host, Port, Database, User ID and Service
// name it, SSL Mode and SSL Root Cert ask for TLS (PgSupport.h). The password is never part of the string:
// libpq reads it from the user's password file (~/.pgpass, PGPASSFILE) or
// service file; a string that carries one is refused. Statements keep the
// '?' placeholders; texts cross the connection as Latin-1, the server's
// database holding them as UTF-8.
//
// Every failure raises ComError with a number of dberr (DbErrors.h) and the
// database's message in the description. A lock held by another connection
// that outlasts the command time-out raises dberr::Locked; so do the
// server's deadlock and serialization failures, which a retry resolves. A
// server connection that is lost raises dberr::ProviderFailure saying so,
// and its open transaction is gone (the server rolled it back): its further
// statements fail the same way until the caller rolls it back. A session
// the server ended while no transaction was open (a restart of the server,
// an administrator ending it) held none of the program's work: the next
// statement makes the connection again, once, and runs on the new session;
// so does a statement that changes nothing (a query, BEGIN) whose reply
// the lost connection took. When the server cannot be reached then, the
// failure says that nothing was in progress. Both are raised as
// ServerConnectionGone (ComError.h), whose cause says only what happened.
// The connection string for the database file at `path`: "Provider=<provider>;
// Data Source=" and the path quoted as the parser reads it, so that any folder
// name (";", quotes, "=" included) reaches the file unchanged.
QUARNEL_PLATFORM_API std::string connectionStringFor(const std::filesystem::path& path,
                                                     std::string_view provider = "Quarnel.SQLite");

class QUARNEL_PLATFORM_API Connection {
public:
    static std::shared_ptr<Connection> create();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const std::string& s);
    const std::string& connectionString() const { return connectionString_; }
    // Seconds. The open of a file does not wait, so the connection time-out is
    // kept for callers that read it back.
    void setConnectionTimeout(int32_t seconds) { connectionTimeout_ = seconds; }
    int32_t connectionTimeout() const { return connectionTimeout_; }
    // Seconds a command waits for another connection's lock; 0 (the "no limit"
    // of the old interface) waits the default 30 s rather than forever.
    void setCommandTimeout(int32_t seconds);
    int32_t commandTimeout() const { return commandTimeout_; }
    // The same wait in milliseconds, for callers that retry on their own
    // and want a conflict reported at once (0 does not wait).
    void setLockWaitMilliseconds(int32_t ms);
    // 1 opens read-only, 12 takes the file exclusively while the connection
    // stays open; 0, 2 and 3 open for reading and writing.
    void setMode(int32_t mode);
    int32_t mode() const { return mode_; }

    // Opens the database that the connection string names. User id, password
    // and options are accepted for the callers' sake and not used.
    void open(const std::string& userId = {}, const std::string& password = {}, int32_t options = -1);
    // Sets the connection string and opens.
    void open(const std::string& connectionString, const std::string& userId, const std::string& password);
    void close();
    // Opens the database again on a new session (of a file, a new handle on
    // the file the connection string names), which replaces the one the
    // connection has only once it is open: when the open fails the
    // connection stays as it was, so that a statement after it (a server's
    // session it ended is made again then) may still run. A closed
    // connection is opened. An open transaction is rolled back. A file held
    // exclusively (mode 12) is closed first, its lock being this connection's.
    void reopen();
    int32_t state() const { return isOpen() ? adStateOpen : adStateClosed; }
    bool isOpen() const { return db_ != nullptr || pg_ != nullptr; }
    // The provider the connection string names (SQLite unless it names PostgreSQL).
    DbProvider provider() const;
    // Texts of the program are Latin-1 (record bytes); a database whose text
    // columns hold UTF-8 gets them converted at this boundary: parameters on
    // the way in, column values on the way out. A server connection always
    // converts (the server does it); an SQLite connection when this is set
    // (the tracking database). A stored text that is not valid UTF-8 (a file
    // written before) is read as the bytes it holds.
    void setLatin1Text(bool on) { latin1Text_ = on; }
    bool latin1Text() const { return latin1Text_; }
    // The file path of the data source (from the connection string).
    std::string dataSource() const;
    // Keeps `what` while the connection object lives: what the data
    // source's path depends on (a folder held open that the path leads
    // through, OpenFolder::through).
    void keepWhileAlive(std::shared_ptr<const void> what) { kept_ = std::move(what); }

    // Transactions nest; BeginTrans returns the new nesting level (1 for the
    // outermost). Commit and rollback end the innermost open one.
    int32_t beginTrans();
    void commitTrans();
    void rollbackTrans();
    int32_t transactionLevel() const { return transactionLevel_; }

    // Runs a statement with its '?' placeholders bound to `params`. Returns the
    // number of rows changed. Statement texts are the program's own; values
    // from outside enter only as parameters.
    int32_t execute(const std::string& sql, const std::vector<Variant>& params = {});
    // Runs a script of several statements without parameters (the program's
    // own schema and seed files, never text from outside).
    void executeScript(const std::string& sql);
    // Runs a query and returns the first column of its first row (Empty when
    // it has no row).
    Variant scalar(const std::string& sql, const std::vector<Variant>& params = {});

    // The database's own spelling of a table (or view) name, matched without
    // regard to case; nothing when the database has no such table. A name
    // from outside is used as an identifier only after it passed here.
    std::optional<std::string> tableName(const std::string& candidate);
    // The table's own spelling of a column name (case-blind), or nothing.
    std::optional<std::string> columnName(const std::string& table, const std::string& candidate);
    // Table names, for callers that list them.
    std::vector<std::string> tableNames();

    // The open SQLite handle (for Recordset); fails with ObjectClosed when
    // closed, NotSupported on a server connection.
    sqlite3* handle() const;
    // The open server connection; fails with ObjectClosed when closed,
    // NotSupported on an SQLite connection.
    pg_conn* pgHandle() const;
    // Raises the ComError that matches an SQLite result code.
    [[noreturn]] void raiseSqlite(int rc, const std::string& context = {}) const;
    // Raises the ComError that matches a server error (its SQLSTATE, or a
    // lost connection); ends the transaction the server has abandoned.
    [[noreturn]] void raisePg(const char* sqlState, const std::string& message);
    // The name of the server-side prepared statement for `sql` (already in
    // server form), preparing it on first use. Prepared statements live as
    // long as the connection.
    const std::string& pgPrepared(const std::string& sql, int parameterCount);

    // Before a command is sent to the server: makes again a connection the
    // server ended while no transaction was open; inside a transaction, fails
    // as lost once the session is gone.
    void pgBeforeCommand();
    // After a command sent with no transaction open (`wasIdle`) failed: when
    // the connection was lost and `sql` changes nothing, makes the connection
    // again and returns true, so that the command runs once more.
    bool pgLostWhileIdle(bool wasIdle, const std::string& sql);

private:
    Connection() = default;
    // Opens the file the connection string names; the caller keeps the handle.
    sqlite3* openFile();
    // Connects to the server the connection string names; a session the
    // server ended is replaced only once the new one is ready.
    void openServer();
    void pgCommand(const std::string& sql, const std::string& context);
    std::string connectionString_;
    std::string dataSource_;
    int32_t connectionTimeout_ = 15;
    int32_t commandTimeout_ = 30;
    int32_t lockWaitMs_ = -1;   // -1: the command time-out decides
    int32_t mode_ = adModeUnknown;
    int32_t transactionLevel_ = 0;
    sqlite3* db_ = nullptr;
    pg_conn* pg_ = nullptr;
    std::map<std::string, std::string> pgStatements_;   // statement text -> prepared name
    uint64_t pgStatementCount_ = 0;
    bool latin1Text_ = false;
    std::shared_ptr<const void> kept_;
    bool pgLost_ = false;             // the server ended the session
    std::string pgLostMessage_;       // what the server or libpq said then
};

// Quotes a checked identifier for use in a statement ("name" with inner
// quotes doubled). Never quote a name that did not pass tableName/columnName.
QUARNEL_PLATFORM_API std::string quoteIdentifier(const std::string& checkedName);

// A transaction that is rolled back unless committed: begun in the
// constructor, rolled back by the destructor on every path that did not
// call commit().
class QUARNEL_PLATFORM_API Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

// How often a write that another connection's lock keeps out (3218) is tried
// in all, with a short random pause between tries, before it is reported.
inline constexpr int kLockTries = 6;

// Runs `work` and, while it fails because another connection holds a lock,
// runs it again after a random pause of up to 1000 Delay counts, kLockTries
// times in all; the last failure reaches the caller.
QUARNEL_PLATFORM_API void retryWhileLocked(const std::function<void()>& work);

// Runs `work` in one transaction of `c`, committed when it returns and
// rolled back when it throws; the whole transaction is retried as
// retryWhileLocked does.
QUARNEL_PLATFORM_API void inOneTransaction(Connection& c, const std::function<void()>& work);

} // namespace quarnel
