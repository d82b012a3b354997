#include "InProcessSchema.h"

#include "AsciiCase.h"
#include "ComError.h"
#include "DbErrors.h"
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
    // The tables every store the program made holds: those of its schema
    // that are not made on first use.
    std::vector<std::string> always;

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
        const std::vector<SchemaRow> onFirstUse = MemoryDatabase(InProcessTables::tablesMadeOnFirstUse()).schema();
        for (const SchemaRow& r : MemoryDatabase(schemaStatements()).schema())
            if (r.type == "table" && std::none_of(onFirstUse.begin(), onFirstUse.end(), [&](const SchemaRow& f) {
                    return ascii::equalsNoCase(f.name, r.name);
                }))
                s.always.push_back(r.name);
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

// The columns the program defines of its table `table` that `o` shows
// (those it does not lack), as a list for a statement.
std::string columnList(const std::string& table, const ForeignObject& o)
{
    std::string list;
    for (const std::string& column : programSchema().columnsOf(table))
        if (std::find(o.lacking.begin(), o.lacking.end(), column) == o.lacking.end())
            list += (list.empty() ? "" : ", ") + sqlName(column);
    return list;
}

// The statements that make the program's indexes on its table `table`
// that the store held (by name; `names`), each noted in `indexes` as made.
std::string indexesMadeOn(const std::string& table, const std::set<std::string>& names,
                          std::set<std::string>& indexes)
{
    std::string sql;
    for (const SchemaRow& index : programSchema().current)
        if (index.type == "index" && ascii::equalsNoCase(index.table, table) &&
            names.count(ascii::lower(index.name)) && indexes.insert(ascii::lower(index.name)).second)
            sql += compactSql(*index.sql) + "; ";
    return sql;
}

// The statements that make the changed table `o` again as the program
// defines it, with its rows, and then those of the program's indexes on it
// that the store held (`indexes`, which are noted as made again). A column
// it shows under the program's name is copied as it shows it, a generated
// one too.
std::string madeAgain(Connection& store, const ForeignObject& o, const std::set<std::string>& names,
                      std::set<std::string>& indexes)
{
    const SchemaRow& def = *programSchema().now("table", o.name);
    const std::string kept = columnList(def.name, o);
    const bool rowid =
        store.scalar("SELECT COUNT(*) FROM pragma_table_list(?) WHERE schema = 'main' AND wr = 0", {Variant(o.name)})
            .toInt32() > 0;
    std::string aside = o.name + "_changed";
    for (int n = 2; names.count(ascii::lower(aside)); ++n)
        aside = o.name + "_changed" + std::to_string(n);
    std::string sql =
        "ALTER TABLE " + sqlName(o.name) + " RENAME TO " + sqlName(aside) + "; " + compactSql(*def.sql) + "; ";
    if (!kept.empty())
        sql += "INSERT INTO " + sqlName(def.name) + " (" + kept + ") SELECT " + kept + " FROM " + sqlName(aside) +
               (rowid ? " ORDER BY rowid" : "") + "; ";
    return sql + "DROP TABLE " + sqlName(aside) + "; " + indexesMadeOn(def.name, names, indexes);
}

// A view in the place of the program's table reads what the objects dropped
// before the table is made again may hold: its rows are copied aside first,
// to a table of the connection's own (TEMP, never in the store), untyped so
// that each value is kept as it is.
std::string keptAside(const ForeignObject& view) { return "temp." + sqlName("kept_" + view.name); }

std::string copiedAside(const ForeignObject& view)
{
    const std::string kept = columnList(view.name, view);
    if (kept.empty())
        return {};
    return "CREATE TABLE " + keptAside(view) + " (" + kept + "); INSERT INTO " + keptAside(view) + " SELECT " + kept +
           " FROM main." + sqlName(view.name) + "; ";
}

std::string madeFromView(const ForeignObject& view, const std::set<std::string>& names,
                         std::set<std::string>& indexes)
{
    const SchemaRow& def = *programSchema().now("table", view.name);
    std::string sql = compactSql(*def.sql) + "; ";
    if (const std::string kept = columnList(def.name, view); !kept.empty())
        sql += "INSERT INTO " + sqlName(def.name) + " (" + kept + ") SELECT " + kept + " FROM " + keptAside(view) +
               " ORDER BY rowid; DROP TABLE " + keptAside(view) + "; ";
    return sql + indexesMadeOn(def.name, names, indexes);
}

// The rows of the table or view `o` of the store, and of a changed one the
// columns of the program's it lacks and those of its own it has beyond
// them (generated columns are shown; a virtual table's hidden ones are not).
void readShown(Connection& store, ForeignObject& o)
{
    std::vector<std::string> shown;
    try {
        SqlStatement st(store, "SELECT name FROM pragma_table_xinfo(?, 'main') WHERE hidden <> 1", {Variant(o.name)});
        while (st.step())
            shown.push_back(st.column(0).concatText());
        o.rows = static_cast<long long>(store.scalar("SELECT COUNT(*) FROM main." + sqlName(o.name)).toDouble());
    } catch (const ComError& e) {
        // A view or a virtual table that names what is not there (a table,
        // a function, a module).
        if (e.number() != dberr::CommandError && e.number() != dberr::ProviderFailure)
            throw;
        o.unreadable = true;
        return;
    }
    if (!o.changed)
        return;
    const std::vector<std::string> defined = programSchema().columnsOf(o.name);
    const auto among = [](const std::vector<std::string>& names, const std::string& name) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ascii::equalsNoCase(n, name); });
    };
    for (const std::string& column : defined)
        if (!among(shown, column))
            o.lacking.push_back(column);
    if (o.type == "table")
        for (const std::string& column : shown)
            if (!among(defined, column))
                o.extra.push_back(column);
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
    std::set<std::string> names, tables;   // of the store: every object, and its tables (or views in their place)
    for (const SchemaRow& r : rows) {
        names.insert(ascii::lower(r.name));
        if (r.type == "table")
            tables.insert(ascii::lower(r.name));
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
        const bool inPlace = r.type == "view" && program.now("table", r.name);
        ForeignObject o;
        o.type = r.type;
        o.name = r.name;
        o.table = r.table;
        o.changed = (named && program.now(r.type, r.name)) || inPlace;
        if (r.type == "table" || inPlace) {
            readShown(store, o);
            if (inPlace)
                tables.insert(ascii::lower(r.name));
        }
        found.objects.push_back(std::move(o));
    }
    if (found.objects.empty())
        return found;
    const auto isTable = [](const ForeignObject& o) { return o.type == "table" && !o.changed; };
    if (std::any_of(found.objects.begin(), found.objects.end(),
                    [&](const ForeignObject& o) { return isTable(o) && o.rows != 0; }))
        for (const std::string& table : program.always)
            if (!tables.count(ascii::lower(table)))
                found.missing.push_back(table);
    const bool unknown =
        !found.missing.empty() || std::any_of(found.objects.begin(), found.objects.end(), [](const ForeignObject& o) {
            return o.unreadable || (o.rows != 0 && !o.lacking.empty());
        });
    if (unknown)
        return found;
    const auto each = [&](auto&& selected, auto&& statement) {
        std::string sql;
        for (const ForeignObject& o : found.objects)
            if (selected(o))
                sql += statement(o);
        return sql;
    };
    const auto inPlace = [](const ForeignObject& o) { return o.type == "view" && o.changed; };
    const auto changedTable = [](const ForeignObject& o) { return o.type == "table" && o.changed; };
    // The rows of the views in the place of the program's tables first,
    // before anything they read is dropped; then the triggers and views,
    // which name the tables, the indexes, the tables the program does not
    // make, the changed tables made again and the tables of the views made
    // again; last the changed indexes on the program's tables not made
    // again.
    std::string mend = "BEGIN; " + each(inPlace, copiedAside);
    for (const char* type : {"trigger", "view", "index"})
        mend += each([&](const ForeignObject& o) { return o.type == type; },
                     [](const ForeignObject& o) { return "DROP " + keyword(o.type) + " " + sqlName(o.name) + "; "; });
    mend += each(isTable, [](const ForeignObject& o) { return "DROP TABLE " + sqlName(o.name) + "; "; });
    std::set<std::string> indexesMade;
    mend += each(changedTable, [&](const ForeignObject& o) { return madeAgain(store, o, names, indexesMade); });
    mend += each(inPlace, [&](const ForeignObject& o) { return madeFromView(o, names, indexesMade); });
    mend += each([](const ForeignObject& o) { return o.type == "index" && o.changed; },
                 [&](const ForeignObject& o) {
                     const SchemaRow& def = *program.now("index", o.name);
                     return tables.count(ascii::lower(def.table)) && indexesMade.insert(ascii::lower(o.name)).second
                                ? compactSql(*def.sql) + "; "
                                : std::string();
                 });
    found.mend = mend + "COMMIT;";
    return found;
}

} // namespace quarnel::inprocess
