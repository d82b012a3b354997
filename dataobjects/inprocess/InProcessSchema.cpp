#include "InProcessSchema.h"

#include "AsciiCase.h"
#include "InProcessTables.h"
#include "SqlStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

// setup/inprocess-schema.sql, built in (quarnel_embed_setup_file).
namespace quarnel::setup::embedded {
std::string_view inprocessSchema();
}

namespace quarnel::inprocess {

namespace {

// The program's own objects as earlier versions defined them, which the
// stores made then keep: the registration journal once held each
// abstract's record as well.
const char* const kEarlierForms[] = {
    "CREATE TABLE tblTransferJournal (AbsRefID INTEGER NOT NULL PRIMARY KEY, Abstract TEXT)",
};

// A row of a schema (sqlite_master).
struct SchemaRow {
    std::string type, name, table;
    std::optional<std::string> sql;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isTight(char c) { return c == '(' || c == ')' || c == ',' || c == ';'; }

// compactSql, and with `fold` every letter outside a string literal in
// lower case (SQLite's keywords and names are the same in either case).
std::string compacted(std::string_view sql, bool fold)
{
    std::string out;
    bool blank = false;
    const auto at = [&](size_t i) { return i < sql.size() ? sql[i] : '\0'; };
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '-' && at(i + 1) == '-') {
            i = std::min(sql.find('\n', i), sql.size());
            blank = true;
            continue;
        }
        if (c == '/' && at(i + 1) == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            blank = true;
            continue;
        }
        if (isBlank(c)) {
            blank = true;
            ++i;
            continue;
        }
        if (!out.empty() && (out.back() == ',' || (blank && !isTight(out.back()) && !isTight(c))))
            out += ' ';
        blank = false;
        size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A quoted string or name, to its closing quote (a doubled quote
            // inside it is one quote).
            const char close = c == '[' ? ']' : c;
            for (;;) {
                end = sql.find(close, end);
                if (end == std::string_view::npos) {
                    end = sql.size();
                    break;
                }
                if (close != ']' && at(end + 1) == close) {
                    end += 2;
                    continue;
                }
                ++end;
                break;
            }
        }
        const std::string_view token = sql.substr(i, end - i);
        out += fold && c != '\'' ? ascii::lower(token) : std::string(token);
        i = end;
    }
    return out;
}

// What tells two definitions apart: the same for the same statement
// however it is laid out.
std::string keyOf(const std::optional<std::string>& sql) { return sql ? compacted(*sql, true) : std::string(); }

// A database in memory, made by `statements`.
class MemoryDatabase {
public:
    explicit MemoryDatabase(const std::vector<std::string>& statements)
    {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            fail("cannot be opened in memory");
        for (const std::string& s : statements)
            if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                fail(sqlite3_errmsg(db_));
    }
    ~MemoryDatabase() { sqlite3_close(db_); }
    MemoryDatabase(const MemoryDatabase&) = delete;
    MemoryDatabase& operator=(const MemoryDatabase&) = delete;

    std::vector<SchemaRow> schema() const
    {
        std::vector<SchemaRow> rows;
        each("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid", {}, [&](sqlite3_stmt* st) {
            SchemaRow r{text(st, 0), text(st, 1), text(st, 2), std::nullopt};
            if (sqlite3_column_type(st, 3) != SQLITE_NULL)
                r.sql = text(st, 3);
            rows.push_back(std::move(r));
        });
        return rows;
    }
    std::vector<std::string> columns(const std::string& table) const
    {
        std::vector<std::string> names;
        each("SELECT name FROM pragma_table_info(?1)", table, [&](sqlite3_stmt* st) { names.push_back(text(st, 0)); });
        return names;
    }
    std::string image() const
    {
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db_, "main", &size, 0);
        if (!bytes)
            fail("cannot be written out");
        std::string image(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        sqlite3_free(bytes);
        return image;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error("The in-process store's own schema " + why);
    }
    static std::string text(sqlite3_stmt* st, int column)
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, column))) : std::string();
    }
    template <typename Row>
    void each(const char* sql, const std::string& parameter, Row row) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_));
        if (!parameter.empty())
            sqlite3_bind_text(st, 1, parameter.c_str(), static_cast<int>(parameter.size()), SQLITE_TRANSIENT);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
};

std::vector<std::string> schemaStatements() { return {std::string(setup::embedded::inprocessSchema())}; }

// A form of an object the program makes, or made in an earlier version.
struct KnownForm {
    std::string type, name, table, key;
};

struct ProgramSchema {
    // The objects as the program makes them now, and the columns of its
    // tables.
    std::vector<SchemaRow> current;
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    // Those forms and the earlier ones.
    std::vector<KnownForm> known;

    const SchemaRow* now(const std::string& type, const std::string& name) const
    {
        for (const SchemaRow& r : current)
            if (r.type == type && ascii::equalsNoCase(r.name, name))
                return &r;
        return nullptr;
    }
    std::vector<std::string> columnsOf(const std::string& table) const
    {
        for (const auto& [name, names] : columns)
            if (ascii::equalsNoCase(name, table))
                return names;
        return {};
    }
};

const ProgramSchema& programSchema()
{
    static const ProgramSchema schema = [] {
        ProgramSchema s;
        std::vector<std::string> statements = schemaStatements();
        for (const std::string& table : InProcessTables::tablesMadeOnFirstUse())
            statements.push_back(table);
        const MemoryDatabase made(statements);
        s.current = made.schema();
        for (const SchemaRow& r : s.current) {
            s.known.push_back({r.type, r.name, r.table, keyOf(r.sql)});
            if (r.type == "table")
                s.columns.emplace_back(r.name, made.columns(r.name));
        }
        for (const char* earlier : kEarlierForms)
            for (const SchemaRow& r : MemoryDatabase({earlier}).schema())
                s.known.push_back({r.type, r.name, r.table, keyOf(r.sql)});
        return s;
    }();
    return schema;
}

// SQLite's own: the indexes that carry a table's constraints, and the
// tables of its counters and statistics (which only guide its choice of
// plans).
bool sqlitesOwn(const SchemaRow& r)
{
    const std::string name = ascii::lower(r.name);
    if (r.type == "index")
        return !r.sql && name.starts_with("sqlite_autoindex_");
    return r.type == "table" && (name == "sqlite_sequence" || name.starts_with("sqlite_stat"));
}

// `name` in a statement: as it stands when it is a plain word and no
// keyword, else quoted.
std::string sqlName(const std::string& name)
{
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                       std::all_of(name.begin(), name.end(), wordChar) &&
                       !sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size()));
    return plain ? name : quoteIdentifier(name);
}

std::string keyword(const std::string& type) { return ascii::upper(type); }

// The statements that make the changed table `r` again as the program
// defines it, with its rows, and then those of the program's indexes on it
// that the store held (`indexes`, which are noted as made again).
std::string madeAgain(Connection& store, const SchemaRow& r, const std::set<std::string>& names,
                      std::set<std::string>& indexes)
{
    const ProgramSchema& program = programSchema();
    const SchemaRow& def = *program.now("table", r.name);
    std::vector<std::string> stored;
    {
        SqlStatement st(store, "SELECT name FROM pragma_table_info(?)", {Variant(r.name)});
        while (st.step())
            stored.push_back(ascii::lower(st.column(0).concatText()));
    }
    std::string kept;
    for (const std::string& column : program.columnsOf(def.name))
        if (std::find(stored.begin(), stored.end(), ascii::lower(column)) != stored.end())
            kept += (kept.empty() ? "" : ", ") + sqlName(column);
    const bool rowid =
        store.scalar("SELECT COUNT(*) FROM pragma_table_list(?) WHERE schema = 'main' AND wr = 0", {Variant(r.name)})
            .toInt32() > 0;
    std::string aside = r.name + "_changed";
    for (int n = 2; names.count(ascii::lower(aside)); ++n)
        aside = r.name + "_changed" + std::to_string(n);
    std::string sql =
        "ALTER TABLE " + sqlName(r.name) + " RENAME TO " + sqlName(aside) + "; " + compactSql(*def.sql) + "; ";
    if (!kept.empty())
        sql += "INSERT INTO " + sqlName(def.name) + " (" + kept + ") SELECT " + kept + " FROM " + sqlName(aside) +
               (rowid ? " ORDER BY rowid" : "") + "; ";
    sql += "DROP TABLE " + sqlName(aside) + "; ";
    for (const SchemaRow& index : program.current)
        if (index.type == "index" && ascii::equalsNoCase(index.table, def.name) &&
            names.count(ascii::lower(index.name)) && indexes.insert(ascii::lower(index.name)).second)
            sql += compactSql(*index.sql) + "; ";
    return sql;
}

} // namespace

std::string compactSql(const std::string& sql) { return compacted(sql, false); }

std::string newInProcessStoreImage() { return MemoryDatabase(schemaStatements()).image(); }

ForeignSchema foreignSchemaOf(Connection& store)
{
    const ProgramSchema& program = programSchema();
    std::vector<SchemaRow> rows;
    {
        SqlStatement st(store, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
        while (st.step()) {
            SchemaRow r{st.column(0).concatText(), st.column(1).concatText(), st.column(2).concatText(), std::nullopt};
            if (const Variant sql = st.column(3); !sql.isNull() && !sql.isEmpty())
                r.sql = sql.concatText();
            rows.push_back(std::move(r));
        }
    }
    ForeignSchema found;
    std::vector<const SchemaRow*> foreign;
    std::set<std::string> names;
    for (const SchemaRow& r : rows) {
        names.insert(ascii::lower(r.name));
        if (sqlitesOwn(r))
            continue;
        const std::string key = keyOf(r.sql);
        bool named = false, same = false;
        for (const KnownForm& k : program.known)
            if (k.type == r.type && ascii::equalsNoCase(k.name, r.name)) {
                named = true;
                same = same || (ascii::equalsNoCase(k.table, r.table) && k.key == key);
            }
        if (same)
            continue;
        found.objects.push_back({r.type, r.name, r.table, named && program.now(r.type, r.name)});
        foreign.push_back(&r);
    }
    if (foreign.empty())
        return found;
    // Triggers and views first, which name the tables; then the indexes,
    // the tables the program does not make, and the changed tables made
    // again; last the changed indexes on tables not made again.
    std::string mend = "BEGIN; ";
    for (const char* type : {"trigger", "view", "index"})
        for (const SchemaRow* r : foreign)
            if (r->type == type)
                mend += "DROP " + keyword(r->type) + " " + sqlName(r->name) + "; ";
    for (size_t i = 0; i < foreign.size(); ++i)
        if (foreign[i]->type == "table" && !found.objects[i].changed)
            mend += "DROP TABLE " + sqlName(foreign[i]->name) + "; ";
    std::set<std::string> indexesMade;
    for (size_t i = 0; i < foreign.size(); ++i)
        if (foreign[i]->type == "table" && found.objects[i].changed)
            mend += madeAgain(store, *foreign[i], names, indexesMade);
    for (size_t i = 0; i < foreign.size(); ++i)
        if (foreign[i]->type == "index" && found.objects[i].changed &&
            indexesMade.insert(ascii::lower(foreign[i]->name)).second)
            mend += compactSql(*program.now("index", foreign[i]->name)->sql) + "; ";
    found.mend = mend + "COMMIT;";
    return found;
}

} // namespace quarnel::inprocess
