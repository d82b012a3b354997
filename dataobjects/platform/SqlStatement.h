#pragma once

#include "Connection.h"
#include "PlatformApi.h"
#include "Variant.h"

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace quarnel {

// One prepared statement with its parameters bound; finalised on destruction.
// A statement run many times (bulk inserts) is prepared once and rebound.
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
    sqlite3_stmt* get() const { return stmt_; }

    static void bind(Connection& c, sqlite3_stmt* stmt, int index, const Variant& v);

private:
    Connection& c_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace quarnel
