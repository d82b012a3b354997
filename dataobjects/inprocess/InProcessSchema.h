#pragma once

#include "Connection.h"

#include <string>
#include <vector>

// The schema of the user's in-process store as the program makes it: the
// statements of setup/inprocess-schema.sql, built into the program, and the
// tables the store's gate makes on first use (InProcessTables). A new store
// is made from them alone; a store's schema is held against them, and
// against the forms earlier versions gave the program's own objects, which
// their stores keep.
namespace quarnel::inprocess {

// The file of a new, empty in-process store, to be written whole.
std::string newInProcessStoreImage();

// An object of a store's schema that the program did not make: a trigger,
// a view, a table or an index of a name the program does not give, or a
// table or an index of the program's own name defined otherwise (`changed`).
struct ForeignObject {
    std::string type;    // "trigger", "view", "table" or "index"
    std::string name;
    std::string table;   // the table a trigger or an index is on
    bool changed = false;
};

struct ForeignSchema {
    std::vector<ForeignObject> objects;
    // One transaction of SQL that takes them out of the store: each
    // trigger, view, table and index dropped, and each changed table made
    // again as the program defines it, with its rows (the values of the
    // columns the program defines; in their order), and its indexes; empty
    // when there is nothing to take out.
    std::string mend;
};

// What the schema of the open in-process store `store` holds that the
// program did not make. SQLite's own tables and the indexes of a table's
// constraints are the table's; objects of the program the store lacks (a
// store made by an earlier version) are no concern here.
ForeignSchema foreignSchemaOf(Connection& store);

// `sql` with its comments taken out and each run of blanks made one blank
// (none beside a parenthesis, comma or semicolon, one after a comma): the
// same statement for SQLite, on one line.
std::string compactSql(const std::string& sql);

} // namespace quarnel::inprocess
