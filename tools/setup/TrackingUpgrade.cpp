/*
 * Compares the tracking schema embedded in the program with the catalog of a PostgreSQL database
 * and makes what the database lacks. The text helpers cut the schema script into tables, columns
 * and indexes, with names put in the form the catalog holds, so that the two sides can be compared
 * as plain strings. upgradeTrackingServer makes its refusals first, then runs the missing
 * statements, the clean-up and the grants in one transaction, acting as the tables' owner. After
 * the commit it builds the report and looks for roles still short of rights.
 */
#include "TrackingUpgrade.h"

#include "AsciiCase.h"
#include "Connection.h"
#include "Installation.h"
#include "PgSupport.h"
#include "Registrations.h"
#include "ServerAccess.h"
#include "SetupFiles.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quarnel::setup {

namespace {

// The index of every registered abstract's names an earlier build kept where
// the table of the bundles' first abstracts is now.
constexpr const char* kEarlierNamesIndex = "abstract_registrationbyname";

// Cuts blanks, tabs and line ends from both ends. Text made of nothing else gives an empty string,
// which statements and bodyParts use to drop an empty tail.
std::string trimmed(const std::string& s)
{
    const size_t from = s.find_first_not_of(" \t\r\n");
    // Without this return the substr below would start at npos and throw.
    if (from == std::string::npos)
        return {};
    // The last kept character counts too, hence the + 1: for "  ab " from is 2 and the last is 3,
    // so two characters are taken.
    return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

// Compares the start of the text without regard to case, then asks that no letter or digit
// follows: "check (n > 0)" starts with the word CHECK, "checked INTEGER" does not.
bool startsWithWord(const std::string& text, const std::string& word)
{
    // The size test must come first, since it keeps the look at text[word.size()] within the text.
    // The cast is needed because isalnum is undefined for negative char values.
    return text.size() >= word.size() && vb::equalsNoCase(text.substr(0, word.size()), word) &&
           (text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()])));
}

// The statements of a script without its comments, split at the semicolons
// outside quotes and parentheses.
std::vector<std::string> statements(std::string_view script)
{
    std::vector<std::string> out;
    std::string current;
    // Holds the quote character that is open, or 0. Until the same character comes again,
    // semicolons, dashes and parentheses are plain text. A doubled quote, as in 'it''s', closes
    // and opens again at once, so the state stays right.
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (quote) {
            current += c;
            if (c == quote)
                quote = 0;
        } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            // Stops just before the line end, which the next round copies, so the words before and
            // after a comment stay apart.
            while (i + 1 < script.size() && script[i + 1] != '\n')
                ++i;
        } else if (c == ';' && depth == 0) {
            if (const std::string s = trimmed(current); !s.empty())
                out.push_back(s);
            current.clear();
        } else {
            if (c == '\'' || c == '"')
                quote = c;
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            current += c;
        }
    }
    // A last statement counts even when no semicolon ends it.
    if (const std::string s = trimmed(current); !s.empty())
        out.push_back(s);
    return out;
}

// The name as the server keeps it: a quoted one as written, any other in
// small letters; `rest` receives what follows it.
std::string serverName(const std::string& text, std::string* rest = nullptr)
{
    const std::string t = trimmed(text);
    size_t end;
    std::string name;
    // A quoted name may hold blanks: "My Table" (id) gives My Table, and the rest starts after the
    // closing quote. If no quote closes it, the name runs to the end and the rest is empty.
    if (!t.empty() && t[0] == '"') {
        end = t.find('"', 1);
        name = t.substr(1, end - 1);
        end = end == std::string::npos ? t.size() : end + 1;
    } else {
        // Any other name ends at a blank or an opening parenthesis, so Bundle(id INTEGER) gives
        // bundle. With neither, the whole text is the name.
        end = t.find_first_of(" \t\r\n(");
        name = ascii::lower(t.substr(0, end));
    }
    if (rest)
        *rest = end < t.size() ? t.substr(end) : std::string();
    return name;
}

// The parts of a table's body split at the commas outside parentheses.
std::vector<std::string> bodyParts(const std::string& body)
{
    std::vector<std::string> parts;
    std::string current;
    // Keeps the commas inside parentheses from splitting a part: "id INTEGER, n NUMERIC(5, 2)"
    // gives two parts, not three.
    int depth = 0;
    for (char c : body) {
        if (c == ',' && depth == 0) {
            parts.push_back(trimmed(current));
            current.clear();
            continue;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        current += c;
    }
    if (!trimmed(current).empty())
        parts.push_back(trimmed(current));
    return parts;
}

// Finds the words in any case, but with exactly one blank between them. The answer decides whether
// the collation is made before the definition is run.
bool usesNocase(const std::string& definition)
{
    return ascii::lower(definition).find("collate nocase") != std::string::npos;
}

// Joins names as a sentence has them: "a", "a and b", "a, b and c". No names give an empty text.
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// The columns of `table` in `schema`, as the server names them.
std::set<std::string> serverColumns(Connection& db, const std::string& schema, const std::string& table)
{
    // System columns have an attnum below 1, and a dropped column keeps its row in pg_attribute,
    // so both are filtered out. A dropped column thus counts as lacking.
    std::set<std::string> columns;
    SqlStatement st(db, "SELECT a.attname FROM pg_catalog.pg_attribute a "
                        "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE n.nspname = ? AND c.relname = ? AND a.attnum > 0 AND NOT a.attisdropped",
                    {Variant(schema), Variant(table)});
    while (st.step())
        columns.insert(st.column(0).toText());
    return columns;
}

// The roles besides the tables' owner that were given a right on a tracking
// table and lack one Quarnel needs on some tracking table: a workstation
// that logs in as one of them is refused at start-up.
std::vector<std::string> rolesShortOfRights(Connection& db, const std::string& schema)
{
    std::set<std::string> tracking;
    for (const pg::TrackingTable& t : pg::trackingTables())
        tracking.insert(t.name);
    // A set, because a role with grants on several tables comes back once for each of them.
    std::set<std::string> grantees;
    {
        // A table that was never granted to anyone has a null relacl and gives no rows. The join
        // with pg_roles leaves out grants to PUBLIC, which have no role behind them. Superusers
        // are left out because they pass every rights check.
        SqlStatement st(db, "SELECT DISTINCT c.relname, r.rolname FROM pg_catalog.pg_class c "
                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                            "CROSS JOIN LATERAL pg_catalog.aclexplode(c.relacl) a "
                            "JOIN pg_catalog.pg_roles r ON r.oid = a.grantee "
                            "WHERE n.nspname = ? AND a.grantee <> c.relowner AND NOT r.rolsuper",
                        {Variant(schema)});
        while (st.step())
            if (tracking.count(st.column(0).toText()))
                grantees.insert(st.column(1).toText());
    }
    std::vector<std::string> short_;
    for (const std::string& role : grantees) {
        bool lacks = false;
        for (const pg::TrackingTable& t : pg::trackingTables()) {
            // SELECT is needed on each table, and the table's own writes are added to it. With
            // writes of "INSERT, UPDATE", the loop below asks for three rights and skips DELETE.
            const std::string needed = std::string("SELECT, ") + t.writes;
            for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
                // One lacking right settles the matter, so no further queries are made for that
                // role.
                if (lacks || needed.find(right) == std::string::npos)
                    continue;
                // Asks for the effective right, which includes those that come through another
                // role or PUBLIC, not just the direct grants read above.
                lacks = !db.scalar("SELECT has_table_privilege(?, c.oid, ?) FROM pg_catalog.pg_class c "
                                   "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = ? AND c.relname = ?",
                                   {Variant(role), Variant(std::string(right)), Variant(schema),
                                    Variant(std::string(t.name))})
                              .toBool();
            }
        }
        if (lacks)
            short_.push_back(role);
    }
    return short_;
}

} // namespace

// Reads the embedded script afresh at each call. Statements other than CREATE TABLE and CREATE
// INDEX are passed over.
std::vector<SchemaTable> trackingSchemaTables()
{
    std::vector<SchemaTable> tables;
    for (const std::string& s : statements(embedded::trackingSchema())) {
        if (startsWithWord(s, "CREATE TABLE")) {
            SchemaTable t;
            // Skips the 12 characters of CREATE TABLE. The name must follow directly: with IF NOT
            // EXISTS there, "if" would be taken for the name.
            t.name = serverName(s.substr(12));
            t.create = s;
            // The body lies between the first opening and the last closing parenthesis, so those
            // nested within it stay part of it.
            const size_t open = s.find('('), close = s.rfind(')');
            for (const std::string& part : bodyParts(s.substr(open + 1, close - open - 1))) {
                bool constraint = false;
                // Table constraints are no columns. They reach the server only within the CREATE
                // TABLE of a table that is made, not on one that exists.
                for (const char* word : {"PRIMARY", "UNIQUE", "CHECK", "FOREIGN", "CONSTRAINT"})
                    constraint = constraint || startsWithWord(part, word);
                // The definition keeps the column's name in front, so it can follow ADD COLUMN as
                // it stands.
                if (!constraint)
                    t.columns.emplace_back(serverName(part), part);
            }
            tables.push_back(std::move(t));
        } else if (startsWithWord(s, "CREATE INDEX") || startsWithWord(s, "CREATE UNIQUE INDEX")) {
            // The position found in the lowered text is used in the original, and + 4 skips " on
            // ": CREATE INDEX i ON Bundle(name) gives bundle.
            const size_t on = ascii::lower(s).find(" on ");
            const std::string table = serverName(s.substr(on + 4));
            // An index is kept only if its table has been read already, so the script must have
            // each index after its table.
            for (SchemaTable& t : tables)
                if (t.name == table)
                    t.indexes.push_back(s);
        }
    }
    return tables;
}

// The refusals run from the connection string to the registrars' roles, and all come before the
// transaction, so a refused run leaves the database as it was.
std::string upgradeTrackingServer(const UpgradeOptions& options)
{
    if (!pg::namesServer(options.connectionString))
        throw InstallError("the tracking server's connection string must name Provider=PostgreSQL");
    pg::libpqParameters(options.connectionString);   // refuses a password and unknown keys
    auto db = Connection::create();
    db->open(options.connectionString, "", "");
    warnOfServerConnection(*db, options.connectionString, options.warn);
    const pg::SchemaAccess access = pg::schemaAccess(*db);
    const std::string database = "the server database " + access.database;
    if (access.tables == 0)
        throw InstallError(database + " holds no tracking database to upgrade (it has no tables); make the first "
                                      "installation with --tracking-server");
    if (access.holdsAnotherProgramsTables())
        throw InstallError(database + " holds no tracking database to upgrade: it has " +
                           std::to_string(access.tables) + (access.tables == 1 ? " table" : " tables") +
                           " in the schema " + access.schema + ", and no table of a tracking database, so it is "
                           "another program's database; name the server database that holds the tracking database "
                           "(Database)");
    // Missing tables alone are no reason to refuse: they are what the upgrade makes, as long as
    // the database passes for one made by an earlier version.
    if (!access.missing.empty() && !access.madeByEarlierVersion())
        throw InstallError(database + " holds no complete tracking database (no table " + listed(access.missing) +
                           "), which no upgrade makes whole; put it back from its backup (pg_dump), or name the "
                           "database that holds it");
    const std::string owner = access.tablesOwner;
    // PostgreSQL lets only a table's owner alter it, and a new table belongs to the role that
    // makes it, so any other login must act as the owner.
    const bool actAsOwner = access.role != owner;
    // MEMBER asks for membership in the owner's role, direct or through other roles. SET LOCAL
    // ROLE below depends on it.
    if (actAsOwner && !db->scalar("SELECT pg_has_role(?, 'MEMBER')", {Variant(owner)}).toBool())
        throw InstallError("the tracking tables of " + access.database + " belong to the role " + owner +
                           ", and the role " + access.role + " may not act as it: run the upgrade as " + owner +
                           " (User ID=" + owner + " in the connection string, its password in your password file)");
    // Asked of the owner, not of the login, because the tables are made under the owner's role.
    // With no table missing, the question is not put.
    if (!access.missing.empty() &&
        !db->scalar("SELECT has_schema_privilege(?, ?, 'CREATE')", {Variant(owner), Variant(access.schema)}).toBool())
        throw InstallError("the owner of the tracking tables of " + access.database + ", the role " + owner +
                           ", may not make tables in the schema " + access.schema + ", where they are: have a "
                           "superuser make " + owner + " the database's owner (ALTER DATABASE " +
                           pg::sqlIdentifier(access.database) + " OWNER TO " + pg::sqlIdentifier(owner) +
                           "), then run the upgrade again");
    // The name is compared exactly, so Registrars does not find the role registrars. Checking here
    // keeps a misspelt name from failing halfway through the grants.
    for (const std::string& role : options.registrarsRoles)
        if (db->scalar("SELECT COUNT(*) FROM pg_catalog.pg_roles WHERE rolname = ?", {Variant(role)}).toInt32() == 0)
            throw InstallError("the database server has no role " + role + " (--registrars-role)");

    std::vector<std::string> made, added, indexed, dropped, tracking;
    for (const pg::TrackingTable& t : pg::trackingTables())
        tracking.emplace_back(t.name);
    {
        // All of it or nothing; the tables made belong to the owner of the others.
        Transaction t(*db);
        // LOCAL limits the change of role to this transaction, so the queries after the commit run
        // as the login role again.
        if (actAsOwner)
            db->executeScript("SET LOCAL ROLE " + pg::sqlIdentifier(owner));
        // Stays true once set, so the collation statement may run again for later tables. Its IF
        // NOT EXISTS makes that harmless.
        bool nocase = false;
        for (const SchemaTable& table : trackingSchemaTables()) {
            const bool missing =
                std::find(access.missing.begin(), access.missing.end(), table.name) != access.missing.end();
            const std::set<std::string> columns =
                missing ? std::set<std::string>() : serverColumns(*db, access.schema, table.name);
            // Each table's script is run before the next table is looked at, in the order of the
            // schema, so a new table may refer to one above it.
            std::string script;
            if (missing) {
                script = table.create + ";";
                for (const std::string& index : table.indexes)
                    script += "\n" + index + ";";
                made.push_back(table.name);
            }
            for (const auto& [column, definition] : table.columns) {
                nocase = nocase || (missing && usesNocase(definition));
                if (missing || columns.count(column))
                    continue;
                nocase = nocase || usesNocase(definition);
                // A column added to the schema needs a definition PostgreSQL accepts on a table
                // that has rows: NOT NULL, for instance, needs a DEFAULT with it.
                script += "\nALTER TABLE " + table.name + " ADD COLUMN " + definition + ";";
                added.push_back(table.name + "." + column);
            }
            // An index the schema has gained since on a table the database
            // has.
            for (const std::string& index : table.indexes) {
                // Looks for INDEX in capitals with a blank on each side, then skips those 7
                // characters: in CREATE INDEX by_name ON bundle(name) it is found at 6, and the
                // name starts at 13.
                const std::string name = serverName(index.substr(index.find(" INDEX ") + 7));
                // Indexes of a missing table are in its script already. For the others only the
                // name counts, so an index whose definition changes in the schema needs a new name
                // to reach databases that have it.
                if (missing || db->scalar("SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = ? AND "
                                          "indexname = ?",
                                          {Variant(access.schema), Variant(name)})
                                       .toInt32() > 0)
                    continue;
                script += "\n" + index + ";";
                indexed.push_back(name);
            }
            if (script.empty())
                continue;
            // Must come before the script, whose definitions name the collation.
            if (nocase)
                db->executeScript(kServerNocase);
            db->executeScript(script);
        }
        // The bundles registered before the table of their first abstracts
        // are found by it as those registered since; the index of every
        // abstract's names an earlier build made in its place goes.
        if (std::find(made.begin(), made.end(), "bundle_firstabstract") != made.end())
            inprocess::Registrations::fillFirstAbstracts(*db);
        // The index is looked up first because a plain DROP INDEX fails when there is none, which
        // would undo the whole upgrade, and because the report should name it only if it was
        // there.
        if (db->scalar("SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = ? AND indexname = ?",
                       {Variant(access.schema), Variant(std::string(kEarlierNamesIndex))})
                .toInt32() > 0) {
            db->executeScript(std::string("DROP INDEX ") + kEarlierNamesIndex + ";");
            dropped.emplace_back(kEarlierNamesIndex);
        }
        // Runs after the tables are made, so that the grants can cover them too.
        for (const std::string& role : options.registrarsRoles) {
            // True when the role cannot use the schema yet, directly or through another role.
            const bool usage =
                !db->scalar("SELECT has_schema_privilege(?, ?, 'USAGE')", {Variant(role), Variant(access.schema)})
                     .toBool();
            db->executeScript(pg::grantStatements(role, access.schema, usage, tracking));
        }
        // Reached only when all of the steps above went through. The report below therefore speaks
        // of changes that are already kept.
        t.commit();
    }

    std::sort(made.begin(), made.end());
    std::sort(added.begin(), added.end());
    // One phrase for each kind of change, joined with semicolons below: "the table a was made; the
    // columns b.x and b.y were added".
    std::vector<std::string> done;
    if (!made.empty())
        done.push_back(std::string(made.size() == 1 ? "the table " : "the tables ") + listed(made) +
                       (made.size() == 1 ? " was" : " were") + " made");
    if (!added.empty())
        done.push_back(std::string(added.size() == 1 ? "the column " : "the columns ") + listed(added) +
                       (added.size() == 1 ? " was" : " were") + " added");
    if (!indexed.empty())
        done.push_back(std::string(indexed.size() == 1 ? "the index " : "the indexes ") + listed(indexed) +
                       (indexed.size() == 1 ? " was" : " were") + " made");
    if (!dropped.empty())
        done.push_back("the index " + listed(dropped) + " was removed");
    std::string report = "The tracking database " + access.database + " on the database server ";
    // Grants do not count as a change here, so a run that only gave rights reports that nothing
    // was made and names the roles in the lines that follow.
    if (done.empty())
        report += "has every table and column this version of Quarnel needs; nothing was made.";
    else {
        report += "is upgraded for this version of Quarnel: ";
        for (size_t i = 0; i < done.size(); ++i)
            report += (i == 0 ? "" : "; ") + done[i];
        report += ".";
    }
    for (const std::string& role : options.registrarsRoles)
        report += "\nThe role " + role + " has the rights Quarnel needs on the tracking tables.";
    // Asked after the commit, so the roles just given their rights are judged by what they hold
    // now.
    if (const std::vector<std::string> others = rolesShortOfRights(*db, access.schema); !others.empty())
        report += "\nNote: " + std::string(others.size() == 1 ? "the role " : "the roles ") + listed(others) +
                  (others.size() == 1 ? " has" : " have") + " rights on the tracking tables but not all those "
                  "Quarnel needs, so a workstation that logs in as " + (others.size() == 1 ? "it" : "one of them") +
                  " is refused at start: run the upgrade again with --registrars-role for " +
                  (others.size() == 1 ? "it" : "each") + ".";
    db->close();
    return report;
}

} // namespace quarnel::setup
