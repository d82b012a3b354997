#include "SqlStatement.h"

#include "ComError.h"
#include "DbErrors.h"
#include "VbHelpers.h"

#include <sqlite3.h>

namespace quarnel {

SqlStatement::SqlStatement(Connection& c, const std::string& sql, const std::vector<Variant>& params) : c_(c)
{
    sqlite3* db = c.handle();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        c.raiseSqlite(rc);
    if (!stmt_)
        throw ComError(dberr::CommandError, "Quarnel.Connection", "The statement text is empty.");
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
    for (size_t i = 0; i < params.size(); ++i)
        bind(c, stmt_, static_cast<int>(i + 1), params[i]);
}

void SqlStatement::rebind(const std::vector<Variant>& params)
{
    sqlite3_reset(stmt_);
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_))
        throw ComError(dberr::BadArguments, "Quarnel.Connection",
                       "The statement expects " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                           " parameters, " + std::to_string(params.size()) + " were given.");
    for (size_t i = 0; i < params.size(); ++i)
        bind(c_, stmt_, static_cast<int>(i + 1), params[i]);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

void SqlStatement::bind(Connection& c, sqlite3_stmt* stmt, int index, const Variant& v)
{
    int rc = SQLITE_OK;
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: rc = sqlite3_bind_null(stmt, index); break;
    case VarType::Boolean: rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0); break;
    case VarType::Int16:
    case VarType::Int32: rc = sqlite3_bind_int(stmt, index, v.toInt32()); break;
    case VarType::Double: rc = sqlite3_bind_double(stmt, index, v.toDouble()); break;
    case VarType::Text: {
        std::string s = v.toText();
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        c.raiseSqlite(rc, "bind");
}

bool SqlStatement::step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    c_.raiseSqlite(rc);
}

int SqlStatement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string SqlStatement::columnName(int i) const
{
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

static bool declaredBoolean(const char* decl)
{
    if (!decl)
        return false;
    std::string d = vb::UCase(decl);
    return d.find("BOOL") != std::string::npos || d == "BIT" || d == "YESNO";
}

Variant SqlStatement::column(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL: return Variant::null();
    case SQLITE_INTEGER: {
        int64_t v = sqlite3_column_int64(stmt_, i);
        if (declaredBoolean(sqlite3_column_decltype(stmt_, i)))
            return Variant(v != 0);
        return Variant::fromInt64(v);
    }
    case SQLITE_FLOAT: {
        double d = sqlite3_column_double(stmt_, i);
        if (declaredBoolean(sqlite3_column_decltype(stmt_, i)))
            return Variant(d != 0);
        return Variant(d);
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, i));
        int n = sqlite3_column_bytes(stmt_, i);
        return Variant(std::string(p ? p : "", static_cast<size_t>(n)));
    }
    }
}

} // namespace quarnel
