#pragma once

#include "Connection.h"
#include "PlatformApi.h"
#include "Variant.h"

#include <string>
#include <utility>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace quarnel {

// One prepared statement with its parameters bound; finalised on destruction.
// A statement run many times (bulk inserts) is prepared once and rebound.
// On a server connection the statement runs at the first step and its rows
// are read from the server's result; it is prepared once per connection.
class QUARNEL_PLATFORM_API SqlStatement {
public:
    SqlStatement(Connection& c, const std::string& sql, const std::vector<Variant>& params = {});
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Advances to the next row; false when the statement is done.
    bool step();
    // Resets the statement and binds a new set of parameters, so that it can
    // run again without being prepared again.
    void rebind(const std::vector<Variant>& params);
    int columnCount() const;
    std::string columnName(int i) const;
    // The value of column i of the current row. Columns declared BOOLEAN (or
    // BIT, YESNO) read as Boolean, non-zero being true.
    Variant column(int i) const;
    // The SQLite statement (null on a server connection).
    sqlite3_stmt* get() const { return stmt_; }
    // On a server connection: the rows the statement changed.
    int32_t changes() const { return changes_; }
    // On a server connection: the table (its name) and the column name in
    // that table that column i of the result comes from; empty when the
    // column is computed.
    std::pair<std::string, std::string> pgColumnOrigin(int i) const;

    static void bind(Connection& c, sqlite3_stmt* stmt, int index, const Variant& v);

private:
    void runOnServer();
    // Binds one parameter of an SQLite statement, converting a Latin-1 text
    // to UTF-8 when the connection asks for it.
    void bindConverted(const Variant& v, int index);

    Connection& c_;
    sqlite3_stmt* stmt_ = nullptr;
    // Server connections.
    bool server_ = false;
    std::string serverSql_;
    int parameterCount_ = 0;
    std::vector<Variant> params_;
    pg_result* result_ = nullptr;
    int row_ = -1;
    bool ran_ = false;
    int32_t changes_ = 0;
};

// The first column of every row `sql` returns, read as whole numbers (the
// abstract or bundle numbers a query selects), in the rows' order.
QUARNEL_PLATFORM_API std::vector<int32_t> idList(Connection& c, const std::string& sql,
                                                 const std::vector<Variant>& params = {});

// Runs an "INSERT ... VALUES (?, ...)" for every row, up to `perStatement`
// rows in one statement (a server is sent few statements, not one a row).
QUARNEL_PLATFORM_API void insertRows(Connection& c, const std::string& insert,
                                     const std::vector<std::vector<Variant>>& rows, size_t perStatement);

} // namespace quarnel
