/*
 * Finds out what the current PostgreSQL role may do with the program's tracking tables and turns a
 * shortfall into messages that tell the user how to mend it. schemaAccess gathers everything into
 * one SchemaAccess with two catalog queries; the three predicates and the two text builders only
 * read that record, so it must be filled first. connectionStringAs rewrites a connection string
 * for another role, which earlierVersionText needs for the command it prints. requireServerTable
 * joins these steps: it passes quietly when a table is there and otherwise throws the upgrade
 * text.
 */
#include "ServerAccess.h"

#include "ComError.h"
#include "DbErrors.h"
#include "PgSupport.h"
#include "SetupCommand.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <algorithm>
#include <map>

namespace quarnel::pg {

// Tables that are absent don't count here: refused holds only tables that exist but lack a right.
bool SchemaAccess::lacksRights() const { return !schemaUsable || !refused.empty(); }

// True when the schema has tables but none bears a tracking table's name. An empty schema gives
// false.
bool SchemaAccess::holdsAnotherProgramsTables() const { return tables > 0 && present.empty(); }

// True when some tracking tables exist and each absent one is marked addedLater. One absent table
// without that mark makes it false, since a mere upgrade would not explain the gap.
bool SchemaAccess::madeByEarlierVersion() const
{
    // Needed because all_of is true for an empty list: without this test a complete set of tables
    // would count as an earlier one.
    if (present.empty() || missing.empty())
        return false;
    const auto& tracking = trackingTables();
    return std::all_of(missing.begin(), missing.end(), [&](const std::string& name) {
        return std::any_of(tracking.begin(), tracking.end(),
                           [&](const TrackingTable& t) { return name == t.name && t.addedLater; });
    });
}

// Reads the rights of the role the connection is logged in as; the privilege functions name no
// role, so the server tests the current user.
SchemaAccess schemaAccess(Connection& c)
{
    SchemaAccess a;
    {
        // Without USAGE on any schema of the search path the server has no
        // current schema: the tables are then looked for where the
        // installation puts them.
        SqlStatement st(c, "SELECT current_user, current_database(), s.name, "
                           "coalesce(has_schema_privilege(n.oid, 'USAGE'), false), "
                           "(SELECT pg_catalog.pg_get_userbyid(d.datdba) FROM pg_catalog.pg_database d "
                           "WHERE d.datname = current_database()) "
                           "FROM (SELECT coalesce(current_schema(), 'public') AS name) s "
                           "LEFT JOIN pg_catalog.pg_namespace n ON n.nspname = s.name");
        // There is one row in every case: the inner SELECT yields a name, and the LEFT JOIN keeps
        // it even when no such schema exists, with coalesce then turning the null right into
        // false.
        st.step();
        a.role = st.column(0).toText();
        a.database = st.column(1).toText();
        a.schema = st.column(2).toText();
        a.schemaUsable = st.column(3).toBool();
        a.databaseOwner = st.column(4).toText();
    }
    // Kinds 'r' and 'p' are ordinary and partitioned tables, so views and indexes are not counted.
    // The order by name also fixes which owner is noted first below.
    SqlStatement st(c, "SELECT c.relname, pg_catalog.pg_get_userbyid(c.relowner), "
                       "has_table_privilege(c.oid, 'SELECT'), has_table_privilege(c.oid, 'INSERT'), "
                       "has_table_privilege(c.oid, 'UPDATE'), has_table_privilege(c.oid, 'DELETE') "
                       "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = ? AND c.relkind IN ('r', 'p') ORDER BY c.relname",
                    {Variant(a.schema)});
    // The order must match columns 2 to 5 of the query, because the loop reads the right i from
    // column 2 + i.
    static const char* const kRights[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
    while (st.step()) {
        ++a.tables;
        // Only the tracking tables count: what else the schema holds is
        // not the program's business.
        const std::string name = st.column(0).toText();
        const auto& tracking = trackingTables();
        const auto table = std::find_if(tracking.begin(), tracking.end(),
                                        [&](const TrackingTable& t) { return name == t.name; });
        if (table == tracking.end())
            continue;
        a.present.push_back(name);
        if (a.tablesOwner.empty())
            a.tablesOwner = st.column(1).toText();
        // SELECT is needed on every tracking table, the others only where the table's writes text
        // names them. With writes "INSERT, DELETE", a role that holds only SELECT gets missing =
        // "INSERT, DELETE", and a lacking UPDATE goes unmentioned.
        const std::string needed = std::string("SELECT, ") + table->writes;
        std::string missing;
        for (int i = 0; i < 4; ++i)
            if (needed.find(kRights[i]) != std::string::npos && !st.column(2 + i).toBool())
                missing += (missing.empty() ? "" : ", ") + std::string(kRights[i]);
        if (missing.empty())
            continue;
        // Must run before the emplace_back below, so that owner is taken from the first refused
        // table only. It stays empty when nothing is refused.
        if (a.refused.empty())
            a.owner = st.column(1).toText();
        a.refused.emplace_back(name, missing);
    }
    // This list follows the order of trackingTables(), whereas present is sorted by the server.
    for (const TrackingTable& t : trackingTables())
        if (std::find(a.present.begin(), a.present.end(), t.name) == a.present.end())
            a.missing.emplace_back(t.name);
    return a;
}

// otherRole is inserted as a whole sentence with its own full stop, because " Or have ..." follows
// it directly.
std::string refusedTablesText(const SchemaAccess& a, const std::string& otherRole)
{
    std::string text = "The role " + a.role + " may log in to the database " + a.database +
                       " on the database server, but may not use its tracking tables as Quarnel does: ";
    if (!a.schemaUsable)
        text += "it lacks USAGE on the schema " + a.schema + ", where they are";
    // The tables grouped by the rights they lack, every tracking table being
    // "all N tracking tables".
    std::map<std::string, std::vector<std::string>> byMissing;
    // The key is the text of lacking rights, so tables that lack the same ones share a phrase,
    // such as "INSERT on a, b and c; DELETE on d".
    for (const auto& [table, missing] : a.refused)
        byMissing[missing].push_back(table);
    std::string lacks;
    for (const auto& [missing, tables] : byMissing) {
        std::string names;
        if (byMissing.size() == 1 && tables.size() == a.present.size()) {
            names = "all " + std::to_string(tables.size()) + " tracking tables of the schema " + a.schema;
        } else {
            for (size_t i = 0; i < tables.size(); ++i)
                names += (i == 0 ? "" : i + 1 == tables.size() ? " and " : ", ") + tables[i];
        }
        lacks += (lacks.empty() ? "" : "; ") + missing + " on " + names;
    }
    if (!lacks.empty())
        text += (a.schemaUsable ? "it lacks " : ", and ") + lacks;
    if (!a.owner.empty())
        text += " (the tables belong to the role " + a.owner + ")";
    // The grants cover all tables in present, not just the refused ones, and include the schema
    // only when USAGE is lacking.
    return text + ". " + otherRole + " Or have the tables' owner or a superuser give " + a.role +
           " these rights, in the database " + a.database + ": " +
           grantStatements(a.role, a.schema, !a.schemaUsable, a.present);
}

// With the role "x y", the string Host=h;User=a;UID=b becomes Host=h;User="x y": the first user
// key keeps its spelling and later ones are dropped.
std::string connectionStringAs(const std::string& connectionString, const std::string& role)
{
    // Every part is kept as written but the user's, whose value is the role
    // (quoted when the parser would read it otherwise).
    std::string value = role;
    if (role.find_first_of(";\"'= ") != std::string::npos) {
        value = "\"";
        for (char ch : role)
            value += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        value += "\"";
    }
    const std::string& cs = connectionString;
    std::string text;
    bool named = false;
    for (size_t i = 0; i < cs.size();) {
        const size_t eq = cs.find('=', i);
        size_t end = cs.find(';', i);
        // Only an equals sign before the next semicolon belongs to this part; a later one belongs
        // to a part further on.
        if (eq != std::string::npos && (end == std::string::npos || eq < end)) {
            size_t v = cs.find_first_not_of(' ', eq + 1);
            if (v != std::string::npos && (cs[v] == '"' || cs[v] == '\'')) {
                // A quoted value ends at its closing quote; a doubled quote is one quote.
                const char quote = cs[v];
                for (++v; v < cs.size(); ++v) {
                    if (cs[v] != quote)
                        continue;
                    if (v + 1 < cs.size() && cs[v + 1] == quote)
                        ++v;
                    else
                        break;
                }
                // The semicolon is searched anew from the closing quote, so that Password="a;b"
                // stays one part. If the quote is never closed, the rest of the string is taken as
                // one part.
                end = v < cs.size() ? cs.find(';', v) : std::string::npos;
            }
        }
        const std::string part = cs.substr(i, end == std::string::npos ? std::string::npos : end - i);
        const std::string key = eq != std::string::npos && eq < i + part.size() ? vb::Trim(cs.substr(i, eq - i)) : "";
        const bool user =
            vb::equalsNoCase(key, "User ID") || vb::equalsNoCase(key, "User") || vb::equalsNoCase(key, "UID");
        if (!(user && named) && !vb::Trim(part).empty())
            text += (text.empty() ? "" : ";") + (user ? key + "=" + value : part);
        // Set after the test above, or the first user part would be dropped too.
        named = named || user;
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return named ? text : text + ";User ID=" + value;
}

std::string earlierVersionText(const SchemaAccess& a, const std::string& connectionString)
{
    std::string tables;
    for (size_t i = 0; i < a.missing.size(); ++i)
        tables += (i == 0 ? "" : i + 1 == a.missing.size() ? " and " : ", ") + a.missing[i];
    // Without any tracking table there is no table owner to name, so the database's owner stands
    // in.
    const std::string owner = a.tablesOwner.empty() ? a.databaseOwner : a.tablesOwner;
    std::string command =
        setupTool() + " --upgrade-tracking-server \"" + connectionStringAs(connectionString, owner) + "\"";
    // An owner who is also the current role needs no grant, so the option is left out, as is the
    // matching phrase in the text below.
    if (a.role != owner)
        command += " --registrars-role " + a.role;
    return "The tracking database, the database " + a.database + " on the database server, was made by an earlier "
           "version of Quarnel: it has no table " + tables + ", which this version needs. Its owner, the role " +
           owner + ", upgrades it once, which makes what is missing" +
           (a.role != owner ? " and gives the role " + a.role + " its rights there" : std::string()) + ": " + command +
           " (the README's section \"Upgrading\" says what to do on each workstation). The work in progress "
           "stays as it is until then.";
}

// Other providers pass without a check. The rights are queried only once the table has proved
// absent, to supply the names for the message.
void requireServerTable(Connection& c, const std::string& table)
{
    if (c.provider() != DbProvider::PostgreSQL || c.tableName(table))
        return;
    const SchemaAccess access = schemaAccess(c);
    throw ComError(dberr::CommandError, "Quarnel.Connection", earlierVersionText(access, c.connectionString()));
}

} // namespace quarnel::pg
