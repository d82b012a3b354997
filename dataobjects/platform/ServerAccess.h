#pragma once

#include "Connection.h"
#include "PlatformApi.h"

#include <string>
#include <utility>
#include <vector>

// What the role of a server connection may do with the tracking tables of
// its database. A role that may log in but has no rights on the tables sees
// none of them in information_schema; the server's catalogue lists them
// whatever the role may do, so a database whose tables are there but
// refused is told apart from one that has none.
namespace quarnel::pg {

struct QUARNEL_PLATFORM_API SchemaAccess {
    std::string role;       // the role the connection logs in as
    std::string database;   // the server's database
    std::string schema;     // where the tables are looked for (the search path's first, else public)
    bool schemaUsable = true;   // the role has USAGE on the schema
    int tables = 0;             // tables of the schema, whatever the role may do with them
    // The tracking tables among them (pg::trackingTables), in the order of
    // their names.
    std::vector<std::string> present;
    std::string owner;          // the owner of the first table the role lacks a right on
    std::string tablesOwner;    // the owner of the first tracking table present
    std::string databaseOwner;  // the owner of the server's database
    // The tracking tables the schema lacks, in the order of their names.
    std::vector<std::string> missing;
    // The tracking tables the role lacks a right on that the program needs
    // there (SELECT, and the writes it makes), each with the rights it
    // lacks ("SELECT, INSERT, DELETE"), in the order of their names.
    std::vector<std::pair<std::string, std::string>> refused;

    // The role cannot do with the tracking tables what the program does:
    // the schema is closed to it, or a table refuses it a right needed.
    bool lacksRights() const;
    // The schema has tables, and none of them is a tracking table: the
    // database is another program's.
    bool holdsAnotherProgramsTables() const;
    // The schema holds a tracking database that lacks only tables a later
    // version added: an earlier version made it, and its owner upgrades it.
    bool madeByEarlierVersion() const;
};

// Reads the catalogue of the server database `c` is connected to (one
// query for the schema, one for its tables).
QUARNEL_PLATFORM_API SchemaAccess schemaAccess(Connection& c);

// What the role lacks and the statements that give it, for a message: the
// role, the database, the tracking tables (or all of them) with the rights missing,
// their owner, `otherRole` (a sentence: where another role may be named),
// and the GRANT statements to run in that database as the owner or a
// superuser.
QUARNEL_PLATFORM_API std::string refusedTablesText(const SchemaAccess& access, const std::string& otherRole);

// `connectionString` with `role` as its User ID (added when it names none).
QUARNEL_PLATFORM_API std::string connectionStringAs(const std::string& connectionString, const std::string& role);

// For a tracking database an earlier version made (madeByEarlierVersion):
// the tables it lacks, and the one step its owner runs once, the set-up
// tool's upgrade over `connectionString` as the tables' owner, which makes
// them and gives the role of the connection (when it is not the owner) its
// rights on them.
QUARNEL_PLATFORM_API std::string earlierVersionText(const SchemaAccess& access, const std::string& connectionString);

// Raises ComError CommandError with earlierVersionText when the server
// database `c` is connected to lacks `table`, a tracking table a later
// version added (the program makes no table on a server); nothing for a
// database file, where the program makes it.
QUARNEL_PLATFORM_API void requireServerTable(Connection& c, const std::string& table);

} // namespace quarnel::pg
