/*
 * Runs one SQL statement with bound parameters, either through SQLite or on a PostgreSQL server,
 * behind the same calls. The constructor checks the parameter count and picks the path, which
 * server_ then records for the other methods. SQLite prepares and binds there and runs row by row
 * in step(); the server path only stores text and values, and runOnServer() later fetches the
 * whole result, which row_ walks through. A caller steps first, reads column() while step()
 * returns true, and calls rebind() to run the statement again. idList and insertRows are built on
 * that cycle.
 */
#include "SqlStatement.h"

#include "ComError.h"
#include "DbErrors.h"
#include "PgSupport.h"
#include "CrashPoints.h"
#include "VbHelpers.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quarnel {

namespace {

[[noreturn]] void wrongParameterCount(int expected, size_t given)
{
    throw ComError(dberr::BadArguments, "Quarnel.Connection",
                   "The statement expects " + std::to_string(expected) + " parameters, " + std::to_string(given) +
                       " were given.");
}

} // namespace

SqlStatement::SqlStatement(Connection& c, const std::string& sql, const std::vector<Variant>& params) : c_(c)
{
    if (c.provider() == DbProvider::PostgreSQL && c.isOpen()) {
        c.pgHandle();
        server_ = true;
        // Fills parameterCount_ as well as the text, so it has to come before the count check
        // below.
        serverSql_ = pg::numberedPlaceholders(sql, parameterCount_);
        if (vb::Trim(serverSql_).empty())
            throw ComError(dberr::CommandError, "Quarnel.Connection", "The statement text is empty.");
        if (static_cast<int>(params.size()) != parameterCount_)
            wrongParameterCount(parameterCount_, params.size());
        params_ = params;
        return;
    }
    sqlite3* db = c.handle();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        c.raiseSqlite(rc);
    // SQLite reports success but hands back no statement when the text holds only blanks or
    // comments.
    if (!stmt_)
        throw ComError(dberr::CommandError, "Quarnel.Connection", "The statement text is empty.");
    // The tail points just past the first statement. Spaces or one more ";" there are accepted;
    // other text would be silently ignored by SQLite, so it is refused.
    if (tail && *tail) {
        std::string rest = vb::Trim(tail);
        if (!rest.empty() && rest != ";") {
            sqlite3_finalize(stmt_);
            throw ComError(dberr::CommandError, "Quarnel.Connection", "Only one statement may be run at a time.");
        }
    }
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_)) {
        sqlite3_finalize(stmt_);
        throw ComError(dberr::BadArguments, "Quarnel.Connection",
                       "The statement expects " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                           " parameters, " + std::to_string(params.size()) + " were given.");
    }
    // SQLite numbers its parameters from 1, the vector from 0.
    for (size_t i = 0; i < params.size(); ++i)
        bindConverted(params[i], static_cast<int>(i + 1));
}

// On a server this drops the old result and clears ran_, so the next step() sends the statement
// again with the new values. SQLite needs the reset first, as it refuses to bind to a statement
// that is still part way through its rows. The reset keeps the old bindings, but the count check
// makes sure that each one is overwritten.
void SqlStatement::rebind(const std::vector<Variant>& params)
{
    if (server_) {
        if (static_cast<int>(params.size()) != parameterCount_)
            wrongParameterCount(parameterCount_, params.size());
        PQclear(result_);
        result_ = nullptr;
        ran_ = false;
        row_ = -1;
        params_ = params;
        return;
    }
    sqlite3_reset(stmt_);
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_))
        throw ComError(dberr::BadArguments, "Quarnel.Connection",
                       "The statement expects " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                           " parameters, " + std::to_string(params.size()) + " were given.");
    for (size_t i = 0; i < params.size(); ++i)
        bindConverted(params[i], static_cast<int>(i + 1));
}

// Both calls accept null, so the handle of the path not taken needs no test.
SqlStatement::~SqlStatement()
{
    sqlite3_finalize(stmt_);
    PQclear(result_);
}

// Executes the stored text with params_ and keeps the whole result in result_. It is called when
// ran_ is false, from step() or from the column queries, whichever comes first.
void SqlStatement::runOnServer()
{
    // Sized up front, so that the pointers kept in values stay good until the call. An entry left
    // null is sent as an SQL NULL. Values go as zero-terminated text, for which libpq ignores the
    // lengths.
    std::vector<std::string> texts(params_.size());
    std::vector<const char*> values(params_.size(), nullptr);
    std::vector<int> lengths(params_.size(), 0);
    for (size_t i = 0; i < params_.size(); ++i)
        if (pg::parameterText(params_[i], texts[i])) {
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
    PGresult* r = nullptr;
    // Two rounds at most are meant to reach the server: after the first failure pgLostWhileIdle
    // may allow another, after the second the error is raised. The name and the handle are fetched
    // inside the loop, because a new connection does not know what was prepared on the old one.
    for (bool again = true;; again = false) {
        // Noted before the statement is sent, as the state that counts is the one the statement
        // started in.
        const bool idle = c_.transactionLevel() == 0;
        const std::string& name = c_.pgPrepared(serverSql_, parameterCount_);
        PGconn* conn = c_.pgHandle();
        r = PQexecPrepared(conn, name.c_str(), parameterCount_, values.data(), lengths.data(), nullptr, 0);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            break;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        // Copied out because the SQLSTATE and the message belong to the result, which PQclear
        // frees.
        const std::string stateText = state ? state : "";
        const std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
        PQclear(r);
        // A query whose reply went with the connection runs once more on a new one.
        if (again && c_.pgLostWhileIdle(idle, serverSql_))
            continue;
        c_.raisePg(stateText.empty() ? nullptr : stateText.c_str(), msg);
    }
    result_ = r;
    ran_ = true;
    row_ = -1;
    const char* tuples = PQcmdTuples(r);
    // The count arrives as text, "3" after an INSERT of three rows, and is empty for a command
    // such as CREATE TABLE, which gives 0.
    changes_ = tuples && *tuples ? static_cast<int32_t>(std::strtol(tuples, nullptr, 10)) : 0;
    statementRan(c_, serverSql_.c_str());
}

// A converted text lives in a temporary that ends with this call; that works because bind() has
// SQLite copy it.
void SqlStatement::bindConverted(const Variant& v, int index)
{
    if (c_.latin1Text() && v.type() == VarType::Text)
        bind(c_, stmt_, index, Variant(pg::latin1ToUtf8(v.toText())));
    else
        bind(c_, stmt_, index, v);
}

void SqlStatement::bind(Connection& c, sqlite3_stmt* stmt, int index, const Variant& v)
{
    int rc = SQLITE_OK;
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: rc = sqlite3_bind_null(stmt, index); break;
    // True is stored as 1, although Variant converts it to the number -1.
    case VarType::Boolean: rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0); break;
    case VarType::Int16:
    case VarType::Int32: rc = sqlite3_bind_int(stmt, index, v.toInt32()); break;
    case VarType::Double: rc = sqlite3_bind_double(stmt, index, v.toDouble()); break;
    case VarType::Text: {
        // SQLite keeps its own copy; an abstract's text is not copied first.
        const std::string& s = *v.heldText();
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        c.raiseSqlite(rc, "bind");
}

// On a server row_ starts at -1: with two rows the calls move it to 0 and 1, and the third sets it
// to 2 and returns false, as do later calls. A command without rows returns false at once.
bool SqlStatement::step()
{
    if (server_) {
        if (!ran_)
            runOnServer();
        if (row_ + 1 >= PQntuples(result_)) {
            row_ = PQntuples(result_);
            return false;
        }
        ++row_;
        return true;
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        statementRan(c_, sqlite3_sql(stmt_));
        return rc == SQLITE_ROW;
    }
    c_.raiseSqlite(rc);
}

// A server result has columns only once the statement has run, so asking here before the first
// step() executes it, changes to data included. SQLite knows its columns from preparing.
int SqlStatement::columnCount() const
{
    if (server_) {
        if (!ran_)
            const_cast<SqlStatement*>(this)->runOnServer();
        return PQnfields(result_);
    }
    return sqlite3_column_count(stmt_);
}

std::string SqlStatement::columnName(int i) const
{
    if (server_) {
        if (!ran_)
            const_cast<SqlStatement*>(this)->runOnServer();
        const char* n = PQfname(result_, i);
        return n ? n : "";
    }
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

static bool declaredBoolean(const char* decl)
{
    // SQLite gives no declared type for a computed column.
    if (!decl)
        return false;
    std::string d = vb::UCase(decl);
    return d.find("BOOL") != std::string::npos || d == "BIT" || d == "YESNO";
}

Variant SqlStatement::column(int i) const
{
    if (server_) {
        // Before the first step() there is no result or row_ is -1, and after the last row it
        // equals the row count; both are refused here.
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || i < 0 || i >= PQnfields(result_))
            throw ComError(dberr::NoCurrentRecord, "Quarnel.Connection", "No current row.");
        if (PQgetisnull(result_, row_, i))
            return Variant::null();
        return pg::valueFromText(PQftype(result_, i), PQgetvalue(result_, row_, i), PQgetlength(result_, row_, i));
    }
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL: return Variant::null();
    case SQLITE_INTEGER: {
        int64_t v = sqlite3_column_int64(stmt_, i);
        if (declaredBoolean(sqlite3_column_decltype(stmt_, i)))
            return Variant(v != 0);
        // A value beyond 32 bits, such as 3000000000, comes back as a Double.
        return Variant::fromInt64(v);
    }
    case SQLITE_FLOAT: {
        double d = sqlite3_column_double(stmt_, i);
        if (declaredBoolean(sqlite3_column_decltype(stmt_, i)))
            return Variant(d != 0);
        return Variant(d);
    }
    default: {
        // Texts and blobs both come here. The pointer is fetched before the length, the order
        // SQLite asks for, and it is null for an empty blob. Using the length keeps zero bytes
        // inside the value.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, i));
        int n = sqlite3_column_bytes(stmt_, i);
        std::string text(p ? p : "", static_cast<size_t>(n));
        return Variant(c_.latin1Text() ? pg::utf8ToLatin1(text) : std::move(text));
    }
    }
}

} // namespace quarnel

namespace quarnel {

std::pair<std::string, std::string> SqlStatement::pgColumnOrigin(int i) const
{
    if (!server_ || !result_)
        return {};
    const Oid table = PQftable(result_, i);
    const int column = PQftablecol(result_, i);
    // A computed column has no table, and system columns have numbers below 1.
    if (table == InvalidOid || column <= 0)
        return {};
    // A separate statement on the same connection, so this result stays as it is. The table number
    // is unsigned and may exceed 32 bits signed, hence fromInt64.
    SqlStatement names(c_, "SELECT c.relname, a.attname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a "
                           "ON a.attrelid = c.oid WHERE c.oid = ? AND a.attnum = ?",
                       {Variant::fromInt64(static_cast<int64_t>(table)), Variant(static_cast<int32_t>(column))});
    if (!names.step())
        return {};
    return {names.column(0).toText(), names.column(1).toText()};
}

// A Null or non-numeric value in the first column raises an error from toInt32 instead of being
// skipped.
std::vector<int32_t> idList(Connection& c, const std::string& sql, const std::vector<Variant>& params)
{
    std::vector<int32_t> ids;
    SqlStatement st(c, sql, params);
    while (st.step())
        ids.push_back(st.column(0).toInt32());
    return ids;
}

// Splits the statement after its last "VALUES " and repeats the group that follows once a row.
// Five rows at two a statement make two runs of one prepared statement and a last single row
// through execute(). The text must contain "VALUES " and end with the group. Only the total number
// of values is checked against the placeholders, so the rows must all be of the group's length.
void insertRows(Connection& c, const std::string& insert, const std::vector<std::vector<Variant>>& rows,
                size_t perStatement)
{
    const size_t at = insert.rfind("VALUES ");
    const std::string head = insert.substr(0, at + 7), group = insert.substr(at + 7);
    std::unique_ptr<SqlStatement> full;
    for (size_t first = 0; first < rows.size(); first += perStatement) {
        const size_t n = std::min(perStatement, rows.size() - first);
        std::vector<Variant> params;
        for (size_t i = first; i < first + n; ++i)
            params.insert(params.end(), rows[i].begin(), rows[i].end());
        std::string sql = head;
        for (size_t i = 0; i < n; ++i)
            sql += (i ? ", " : "") + group;
        if (n == perStatement) {
            if (!full)
                full = std::make_unique<SqlStatement>(c, sql, params);
            else
                full->rebind(params);
            // One step is enough, as a plain INSERT returns no rows.
            full->step();
        } else {
            c.execute(sql, params);
        }
    }
}

} // namespace quarnel
