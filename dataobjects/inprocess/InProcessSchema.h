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
// a view, a table or an index of a name the program does not give, or an
// object of the program's own name defined otherwise (`changed`): a table or
// an index of another definition, or a view where the program has its table.
struct ForeignObject {
    std::string type;    // "trigger", "view", "table" or "index"
    std::string name;
    std::string table;   // the table a trigger or an index is on
    bool changed = false;
    // Of a table, or of a view in the place of the program's table: its
    // rows, and whether they can be read at all (a view may name what is
    // not there).
    long long rows = 0;
    bool unreadable = false;
    // Of a changed table or a view in the place of the program's table: the
    // program's columns it does not show (in the program's order), and of a
    // changed table the columns it has that the program does not define.
    std::vector<std::string> lacking, extra;
};

struct ForeignSchema {
    std::vector<ForeignObject> objects;
    // The tables of the program's schema that a store holding such objects
    // lacks while another of its tables holds rows: the program's rows may
    // be there, under a name of the store's own.
    std::vector<std::string> missing;
    // One transaction of SQL that takes them out of the store: each
    // trigger, view, table and index dropped, each changed table made
    // again as the program defines it, with its rows (the values the
    // columns of the program's names show; in their order), and its indexes,
    // and each view in the place of the program's table made that table
    // again with the view's rows (read before anything is dropped). Empty
    // when there is nothing to take out, and when where some of the
    // program's rows or values are cannot be known: a table or view that
    // cannot be read, a changed one whose rows lack a column of the
    // program's, or a table `missing`.
    std::string mend;
};

// What the schema of the open in-process store `store` holds that the
// program did not make. SQLite's own tables and the indexes of a table's
// constraints are the table's; objects of the program the store lacks (a
// store made by an earlier version) are no concern here, but for the tables
// `missing` where other tables hold rows.
ForeignSchema foreignSchemaOf(Connection& store);

// `sql` with its comments taken out and each run of blanks made one blank
// (none beside a parenthesis, comma or semicolon, one after a comma): the
// same statement for SQLite, on one line.
std::string compactSql(const std::string& sql);

} // namespace quarnel::inprocess
