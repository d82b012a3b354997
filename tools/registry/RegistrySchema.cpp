/*
 * Builds the SQL of a registry database from a loaded layout and runs it into a new SQLite file.
 * One table of family descriptions drives a single loop for abstracts, patients and tumours alike;
 * pointers to layout methods tell it how many tables a family has and which one a field belongs
 * to. The whole script is put together before the file is opened, so an error while reading the
 * layout leaves no file behind.
 */
#include "RegistrySchema.h"

#include "VbHelpers.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace quarnel::setup::embedded {
std::string_view registrySchema();   // setup/registry-schema.sql, compiled in
}

namespace quarnel::registry {

namespace {

// What sets one case-record family apart. The two method pointers are called on the layout given
// to familyTablesSql(), so the layout must be loaded by then.
struct Family {
    const char* table1;
    const char* key;
    int16_t (NAACCRLayout::*count)() const;
    int16_t (NAACCRLayout::*tableOf)(int16_t) const;
    std::vector<const char*> firstTableColumns;   // besides the key
    // Number of the table that receives lastUpdatedColumn. If the layout gives the family fewer
    // tables than this, the column is not created.
    int16_t lastUpdatedTable;
    const char* lastUpdatedColumn;
};

const Family kFamilies[] = {
    {"Abstracts", "AbsRefID", &NAACCRLayout::AbsTableCnt, &NAACCRLayout::FieldAbsTable,
     {"PatientID INTEGER", "MedRefID INTEGER", "Remarks TEXT", "EditorInit TEXT", "DateEdited TEXT",
      "DateCreated TEXT", "DateOffloaded TEXT", "Completed INTEGER", "Status1 TEXT", "Status2 TEXT", "Status3 TEXT",
      "StatusDate1 TEXT", "StatusDate2 TEXT", "StatusDate3 TEXT", "NameX TEXT", "HeldFor TEXT", "Project1 INTEGER",
      "AbstractLockedBy TEXT", "AbstractLockedT TEXT"},
     3, "DateFacUpdated"},
    {"Patients", "PatientID", &NAACCRLayout::PatTableCnt, &NAACCRLayout::FieldPatTable,
     {"Soundex TEXT", "NameX TEXT", "Remarks TEXT", "DateCreated TEXT", "DateEdited TEXT", "ConsolidateLogID INTEGER",
      "Status1 TEXT", "Status2 TEXT", "Status3 TEXT", "StatusDate1 TEXT", "StatusDate2 TEXT", "StatusDate3 TEXT",
      "Project1 INTEGER", "CaseLockedBy TEXT", "CaseLockedTime TEXT"},
     2, "DatePTUpdated"},
    {"MedicalSum", "MedRefID", &NAACCRLayout::MedTableCnt, &NAACCRLayout::FieldMedTable,
     {"PatientID INTEGER", "SeqNumCentr TEXT", "EditorInit TEXT", "DateEdited TEXT", "Remarks TEXT",
      "DateCreated TEXT", "ConsolidateLogID INTEGER", "Status1 TEXT", "Status2 TEXT", "Status3 TEXT",
      "StatusDate1 TEXT", "StatusDate2 TEXT", "StatusDate3 TEXT", "Project1 INTEGER"},
     2, "DateTumUpdated"},
};

// Makes a field name an SQL identifier whatever characters it holds, doubling inner quotes: a"b
// becomes "a""b". columnName() undoes this, so the two must change together.
std::string quoted(const std::string& name)
{
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The column a definition names, without the quotes of a field name.
std::string columnName(const std::string& definition)
{
    if (!definition.empty() && definition.front() == '"') {
        std::string name;
        for (size_t i = 1; i < definition.size(); ++i) {
            // A doubled quote stands for one quote of the name; a single one ends it, and the type
            // after it is dropped.
            if (definition[i] == '"') {
                if (i + 1 < definition.size() && definition[i + 1] == '"') {
                    name += '"';
                    ++i;
                    continue;
                }
                break;
            }
            name += definition[i];
        }
        return name;
    }
    return definition.substr(0, definition.find(' '));
}

} // namespace

// Collects each table's columns in the order key, layout fields, administrative columns,
// last-updated column. The first definition of a name wins, so a layout field called Remarks keeps
// its own TEXT column and the administrative one is left out.
std::string familyTablesSql(const NAACCRLayout& layout)
{
    std::string sql;
    for (const Family& family : kFamilies) {
        const int16_t n = (layout.*family.count)();
        for (int16_t k = 1; k <= n; ++k) {
            std::vector<std::string> columns{std::string(family.key) + " INTEGER NOT NULL PRIMARY KEY"};
            // Compares without regard to case because SQLite does so too and refuses a table that
            // names a column twice.
            auto has = [&](const std::string& name) {
                for (const std::string& c : columns)
                    if (vb::equalsNoCase(columnName(c), name))
                        return true;
                return false;
            };
            // Layout fields count from 1. A field of type X gets no column, and a field with the
            // key's name is passed over because the key is already in the list.
            for (int16_t i = 1; i <= layout.FieldsCount(); ++i)
                if (layout.FieldType(i) != "X" && (layout.*family.tableOf)(i) == k && !has(layout.FieldName(i)))
                    columns.push_back(quoted(layout.FieldName(i)) + " TEXT");
            if (k == 1)
                for (const char* c : family.firstTableColumns)
                    if (!has(columnName(c)))
                        columns.push_back(c);
            if (k == family.lastUpdatedTable && !has(family.lastUpdatedColumn))
                columns.push_back(std::string(family.lastUpdatedColumn) + " TEXT");
            // Only the first table bears the bare name: a patient family of two tables gives
            // Patients and Patients_2, the second with DatePTUpdated as its last column.
            const std::string table = k == 1 ? family.table1 : std::string(family.table1) + "_" + std::to_string(k);
            sql += "CREATE TABLE " + table + " (\n    ";
            for (size_t c = 0; c < columns.size(); ++c)
                sql += (c ? ",\n    " : "") + columns[c];
            sql += "\n);\n";
        }
    }
    return sql;
}

std::string fixedTablesSql() { return std::string(setup::embedded::registrySchema()); }

void createRegistryDatabase(const std::filesystem::path& file, const NAACCRLayout& layout)
{
    // Must come before the open: the failure path below deletes the file, which would otherwise
    // cost an existing registry.
    if (std::filesystem::exists(file))
        throw std::runtime_error("The registry database " + file.string() + " exists already.");
    // The fixed schema runs inside this transaction, so it must not hold a BEGIN of its own;
    // SQLite does not nest them.
    const std::string sql = "BEGIN;\n" + fixedTablesSql() + familyTablesSql(layout) + "COMMIT;\n";
    sqlite3* db = nullptr;
    char* err = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The text is copied before the next two calls release the memory it comes from. A failed
        // open may still leave a handle, which has to be closed as well.
        const std::string why = err ? err : db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_close(db);
        std::filesystem::remove(file);
        throw std::runtime_error("Cannot create the registry database " + file.string() + ": " + why);
    }
    sqlite3_close(db);
}

} // namespace quarnel::registry
