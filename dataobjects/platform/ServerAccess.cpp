#include "ServerAccess.h"

#include "PgSupport.h"
#include "SqlStatement.h"

#include <algorithm>
#include <map>

namespace quarnel::pg {

bool SchemaAccess::lacksRights() const { return !schemaUsable || !refused.empty(); }

bool SchemaAccess::holdsAnotherProgramsTables() const { return tables > 0 && present.empty(); }

SchemaAccess schemaAccess(Connection& c)
{
    SchemaAccess a;
    {
        // Without USAGE on any schema of the search path the server has no
        // current schema: the tables are then looked for where the
        // installation puts them.
        SqlStatement st(c, "SELECT current_user, current_database(), s.name, "
                           "coalesce(has_schema_privilege(n.oid, 'USAGE'), false) "
                           "FROM (SELECT coalesce(current_schema(), 'public') AS name) s "
                           "LEFT JOIN pg_catalog.pg_namespace n ON n.nspname = s.name");
        st.step();
        a.role = st.column(0).toText();
        a.database = st.column(1).toText();
        a.schema = st.column(2).toText();
        a.schemaUsable = st.column(3).toBool();
    }
    SqlStatement st(c, "SELECT c.relname, pg_catalog.pg_get_userbyid(c.relowner), "
                       "has_table_privilege(c.oid, 'SELECT'), has_table_privilege(c.oid, 'INSERT'), "
                       "has_table_privilege(c.oid, 'UPDATE'), has_table_privilege(c.oid, 'DELETE') "
                       "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = ? AND c.relkind IN ('r', 'p') ORDER BY c.relname",
                    {Variant(a.schema)});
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
        const std::string needed = std::string("SELECT, ") + table->writes;
        std::string missing;
        for (int i = 0; i < 4; ++i)
            if (needed.find(kRights[i]) != std::string::npos && !st.column(2 + i).toBool())
                missing += (missing.empty() ? "" : ", ") + std::string(kRights[i]);
        if (missing.empty())
            continue;
        if (a.refused.empty())
            a.owner = st.column(1).toText();
        a.refused.emplace_back(name, missing);
    }
    return a;
}

std::string refusedTablesText(const SchemaAccess& a, const std::string& otherRole)
{
    std::string text = "The role " + a.role + " may log in to the database " + a.database +
                       " on the database server, but may not use its tracking tables as Quarnel does: ";
    if (!a.schemaUsable)
        text += "it lacks USAGE on the schema " + a.schema + ", where they are";
    // The tables grouped by the rights they lack, every tracking table being
    // "all N tracking tables".
    std::map<std::string, std::vector<std::string>> byMissing;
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
    return text + ". " + otherRole + " Or have the tables' owner or a superuser give " + a.role +
           " these rights, in the database " + a.database + ": " +
           grantStatements(a.role, a.schema, !a.schemaUsable, a.present);
}

} // namespace quarnel::pg
