/*
 * Creates the SQLite databases of a new installation. NewDatabase owns the connection and the
 * file: work runs through run() and prepared statements, and unless keep() is reached, its
 * destructor closes the connection and deletes the file. For the control database, schema and seed
 * go in first, because the seed names the table for version 10 and gives the record lengths that
 * the field description is checked against. Only then are the fields stored, all in one
 * transaction.
 */
#include "ControlDatabase.h"

#include "Connection.h"
#include "SetupFiles.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quarnel::setup {

namespace {

// The database a new installation writes. Open creates the file, which must
// not exist yet; every failure removes it again.
class NewDatabase {
public:
    explicit NewDatabase(const std::filesystem::path& file) : file_(file)
    {
        // A throw here happens before the object exists, so its destructor does not run and the
        // file already there is left alone.
        if (std::filesystem::exists(file))
            throw std::runtime_error(file.string() + " exists already");
        const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            fail("cannot create the database");
    }
    ~NewDatabase()
    {
        // Closing first rolls back an open transaction and releases the file before it is removed.
        // After keep() the handle is null, which sqlite3_close accepts.
        sqlite3_close(db_);
        if (!kept_) {
            std::error_code ec;
            // The error_code form does not throw on a failed removal, which matters because this
            // often runs while another exception is on its way.
            std::filesystem::remove(file_, ec);
        }
    }
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;

    sqlite3* handle() const { return db_; }

    // Reports SQLite's latest error, so call it straight after the call that failed. The handle is
    // null only when SQLite had no memory to make one.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(file_.string() + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }

    // Runs the system's own statements (schema and seed files); nothing from
    // outside ever reaches this.
    void run(const std::string& sql, const std::string& what)
    {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // Copied first, because the message belongs to SQLite and is freed on the next line.
            std::string text = msg ? msg : sqlite3_errmsg(db_);
            sqlite3_free(msg);
            throw std::runtime_error(file_.string() + ": " + what + ": " + text);
        }
    }

    void keep()
    {
        // SQLite refuses to close while a prepared statement is alive, so every Statement must be
        // gone by now. On refusal kept_ is still false and the destructor removes the file.
        if (sqlite3_close(db_) != SQLITE_OK)
            fail("cannot close the database");
        db_ = nullptr;
        kept_ = true;
    }

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool kept_ = false;
};

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepare(NewDatabase& db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        db.fail("cannot prepare \"" + sql + "\"");
    return Statement(st, &sqlite3_finalize);
}

// The database's own spelling of a table name, found without regard to case.
std::optional<std::string> tableNamed(NewDatabase& db, const std::string& candidate)
{
    Statement st = prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    sqlite3_bind_text(st.get(), 1, candidate.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.get()) != SQLITE_ROW)
        return std::nullopt;
    // The text pointer is valid only until the statement is finalized, so the name is copied out
    // here.
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
}

struct Version10 {
    std::string controlTable;
    std::vector<int> recordLengths;   // I, C, A
};

// Needs the seed to be loaded. The table name is itself data in the seed and may differ in case
// from the schema, so it is looked up and the schema's spelling is kept.
Version10 readVersion10(NewDatabase& db)
{
    Version10 v;
    Statement p = prepare(db, "SELECT ControlTableName FROM NAACCRParameters WHERE NAACCRVersion = 10");
    if (sqlite3_step(p.get()) != SQLITE_ROW)
        throw std::runtime_error("the control seed has no NAACCRParameters row for version 10");
    const std::string named = reinterpret_cast<const char*>(sqlite3_column_text(p.get(), 0));
    auto table = tableNamed(db, named);
    if (!table)
        throw std::runtime_error("the control schema has no table " + named + " for version 10");
    v.controlTable = *table;

    Statement l = prepare(db, "SELECT LenIncidence, LenConfidential, LenAbstract FROM \"NAACCR Versions\" "
                              "WHERE VersionID = '10'");
    if (sqlite3_step(l.get()) != SQLITE_ROW)
        throw std::runtime_error("the control seed has no \"NAACCR Versions\" row for version 10");
    // The order of the SELECT list sets the order of the lengths, which description.problems()
    // receives as they stand.
    for (int i = 0; i < 3; ++i)
        v.recordLengths.push_back(sqlite3_column_int(l.get(), i));
    return v;
}

void bindText(sqlite3_stmt* st, int index, const std::string& s)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go away before the step.
    // An empty string is stored as empty text, not as NULL.
    sqlite3_bind_text(st, index, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void insertFields(NewDatabase& db, const std::string& table, const FieldDescription& d)
{
    // A table name cannot be a bound parameter, so it is quoted into the text; the field values
    // are all bound.
    Statement st = prepare(db, "INSERT INTO " + quoteIdentifier(table) +
                                   " (NAACCR_Item_No, FieldName, ColumnStart, FieldLength, Description, Prompting,"
                                   " Justification, Protected, patGrid, medGrid, tavabsgrid, tavabstable, pattable,"
                                   " MedTable, UnknownValues, PromptingValue, CTL_Array_tav, CTL_Array_ov)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
                                   " 1, 1)");
    for (const FieldSpec& f : d.fields()) {
        sqlite3_reset(st.get());
        // A reset alone keeps the old bindings. Parameters 15 and 16 are bound only when they have
        // text, so without this a field with no unknown values would inherit those of the field
        // before it.
        sqlite3_clear_bindings(st.get());
        sqlite3_bind_int(st.get(), 1, f.itemNo);
        bindText(st.get(), 2, f.name);
        sqlite3_bind_int(st.get(), 3, f.start);
        sqlite3_bind_int(st.get(), 4, f.length);
        bindText(st.get(), 5, f.description);
        bindText(st.get(), 6, f.prompting);
        bindText(st.get(), 7, f.justification);
        sqlite3_bind_int(st.get(), 8, f.isProtected ? 1 : 0);
        // Mind the order when adding a column: the grid flags go patient, tumour, abstract (9 to
        // 11), but the table numbers go abstract, patient, tumour (12 to 14).
        sqlite3_bind_int(st.get(), 9, f.patGrid ? 1 : 0);
        sqlite3_bind_int(st.get(), 10, f.medGrid ? 1 : 0);
        sqlite3_bind_int(st.get(), 11, f.absGrid ? 1 : 0);
        sqlite3_bind_int(st.get(), 12, f.absTable);
        sqlite3_bind_int(st.get(), 13, f.patTable);
        sqlite3_bind_int(st.get(), 14, f.medTable);
        // An empty cell of the description is a NULL in the table.
        if (!f.unknownValues.empty())
            bindText(st.get(), 15, f.unknownValues);
        if (!f.promptingValue.empty())
            bindText(st.get(), 16, f.promptingValue);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            db.fail("cannot store field " + f.name);
    }
}

std::string joined(const std::vector<std::string>& lines)
{
    // Each line brings its own line break in front, so the list can follow directly on the colon
    // of a message.
    std::string out;
    for (const std::string& l : lines)
        out += "\n  " + l;
    return out;
}

} // namespace

void createControlDatabase(const std::filesystem::path& file, const FieldDescription& description)
{
    NewDatabase db(file);
    db.run("BEGIN", "cannot begin");
    db.run(std::string(embedded::controlSchema()), "control schema");
    db.run(std::string(embedded::controlSeed()), "control seed");
    const Version10 v = readVersion10(db);
    // Checked before any field is stored. The exception leaves through db, whose destructor
    // discards the schema and seed along with the file.
    if (auto problems = description.problems(v.recordLengths); !problems.empty())
        throw std::runtime_error("the field description does not make a whole version 10 record:" + joined(problems));
    insertFields(db, v.controlTable, description);
    db.run("COMMIT", "cannot commit");
    db.keep();
}

// An empty schema is allowed and gives a database without tables. A user_version that the schema
// sets itself is replaced by 1 at the end.
void createDatabase(const std::filesystem::path& file, const std::string& schema)
{
    NewDatabase db(file);
    db.run("BEGIN", "cannot begin");
    if (!schema.empty())
        db.run(schema, "schema");
    db.run("COMMIT", "cannot commit");
    // Write the database header even when there is no table, so the file is
    // a database and not an empty file.
    db.run("PRAGMA user_version = 1", "cannot write the header");
    db.keep();
}

} // namespace quarnel::setup
