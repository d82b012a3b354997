#pragma once

#include "Installation.h"

#include <string>
#include <vector>

// A tracking database on a server that an earlier version of Quarnel made,
// brought up to this version by its owner, once: the tables and columns of
// setup/tracking-schema.sql it lacks are made, and the registrars' roles get
// the rights Quarnel needs on every tracking table.
namespace quarnel::setup {

// Names and codes the program compares without regard to case are declared
// COLLATE NOCASE in the schema; a server database gets a collation of that
// name that ignores case (and only case) before any of the schema is run.
inline constexpr const char* kServerNocase =
    "CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false)";

// A table of the tracking schema as the server names it (an unquoted name
// in small letters), its CREATE TABLE and CREATE INDEX statements, and each
// column's name (as the server names it) with its definition.
struct SchemaTable {
    std::string name;
    std::string create;
    std::vector<std::string> indexes;
    std::vector<std::pair<std::string, std::string>> columns;
};
// The tables of setup/tracking-schema.sql, in its order.
std::vector<SchemaTable> trackingSchemaTables();

struct UpgradeOptions {
    // The server database's connection string, as the owner of its tables
    // (or a role that may act as that owner) logs in.
    std::string connectionString;
    // The roles the registrars' workstations log in as: each is given the
    // rights Quarnel needs on every tracking table, the tables made included.
    std::vector<std::string> registrarsRoles;
    // Told what the program would warn of the server connection.
    Warn warn;
};

// Upgrades the tracking database in one transaction: all of it or nothing.
// Refused (InstallError, before anything is written): a connection string
// that is not a PostgreSQL one or carries a password, a database that holds
// no tracking database (empty, or another program's) or one that lacks a
// table no upgrade makes (a damaged one: its backup), a role that is not
// the tables' owner and may not act as it, a registrars' role the server
// does not have. Returns what was done, for the administrator, with a note
// naming any other role that holds rights on the tracking tables yet lacks
// some Quarnel needs.
std::string upgradeTrackingServer(const UpgradeOptions& options);

} // namespace quarnel::setup
