/*
 * Helpers for look-up names that come from configuration: one resolves a table name against the
 * database and quotes it, the other takes a prompting text apart.
 */
#include "CodeTables.h"

#include "ComError.h"
#include "Connection.h"
#include "DbErrors.h"
#include "VbHelpers.h"

namespace quarnel::editor {

std::string quotedCodeTable(Connection& db, const std::string& name)
{
    const auto own = db.tableName(name);
    if (!own)
        throw ComError(dberr::CommandError, "CodeTables",
                       "The table \"" + name + "\" is not in the database " + db.dataSource() + ".");
    return quoteIdentifier(*own);
}

LookupPrompt parseLookupPrompt(const std::string& promptingText)
{
    LookupPrompt p;
    // Tested before the early return, so a text without parentheses can still ask for preloading;
    // its keyword then keeps the word "preload" too.
    p.preload = vb::InStr(1, promptingText, "preload", vb::TextCompare) > 0;
    const auto open = promptingText.find('(');
    const auto close = promptingText.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        p.keyword = promptingText;
        return p;
    }
    // "COUNTY(countytab,x) preload" gives keyword "COUNTY" and table "countytab".
    p.keyword = promptingText.substr(0, open);
    p.table = promptingText.substr(open + 1, close - open - 1);
    if (const auto comma = p.table.find(','); comma != std::string::npos)
        p.table.resize(comma);
    return p;
}

} // namespace quarnel::editor
