/*
 * Reads the rows of look-up windows, either a whole table or the matches of a word search. The
 * kind picks the column list in columnsOf, and rowFrom reads the same columns by position, so the
 * two must change together. Table names from a LookupSource pass through quotedCodeTable before
 * they enter a statement, and search words are bound as parameters. SearchLookupRows runs exactly
 * what buildSearchQuery returns.
 */
#include "LookupSearch.h"

#include "CodeTables.h"
#include "Connection.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

namespace quarnel::editor {

namespace {

// The columns a kind reads, in the order rowFrom expects them.
const char* columnsOf(LookupKind kind)
{
    switch (kind) {
    case LookupKind::PrimarySite:
        return "value, label, HelpID";
    case LookupKind::Histology:
        return "value, label, strHistologyBehaviour, HelpID";
    case LookupKind::Generic:
        break;
    }
    return "value, label";
}

LookupRow rowFrom(LookupKind kind, const SqlStatement& st)
{
    LookupRow r;
    r.code = st.column(0).concatText();
    r.label = st.column(1).concatText();
    if (kind == LookupKind::PrimarySite) {
        r.helpId = st.column(2).concatText();
    } else if (kind == LookupKind::Histology) {
        // The grid shows value and behaviour as one code: "8140" and "3" become "8140/3".
        r.code += "/" + st.column(2).concatText();
        r.helpId = st.column(3).concatText();
    }
    return r;
}

std::vector<LookupRow> readRows(Connection& db, LookupKind kind, const std::string& sql,
                                const std::vector<Variant>& params = {})
{
    std::vector<LookupRow> rows;
    SqlStatement st(db, sql, params);
    while (st.step())
        rows.push_back(rowFrom(kind, st));
    return rows;
}

bool isPlaceTable(const std::string& table)
{
    // This sees the name as configured, not the database's own spelling, so case must not matter.
    return vb::equalsNoCase(table, "Place_Birthtab") || vb::equalsNoCase(table, "Place_Deathtab");
}

} // namespace

std::vector<LookupRow> FillLookupRows(Connection& codeValues, const LookupSource& source)
{
    // quotedCodeTable raises ComError for a table the database does not hold, so such a name fails
    // before any statement is made.
    const std::string sql = std::string("SELECT ") + columnsOf(source.kind) + " FROM " +
                            quotedCodeTable(codeValues, source.table) + " ORDER BY label";
    return readRows(codeValues, source.kind, sql);
}

std::vector<LookupRow> FillPlaceLookupRows(Connection& control, int32_t itemNo)
{
    const char* table = itemNo == 1940 ? "Place_Deathtab" : "Place_Birthtab";
    return readRows(control, LookupKind::Generic, std::string("SELECT value, label FROM ") + table);
}

std::vector<std::string> splitSearchWords(const std::string& searchText)
{
    std::vector<std::string> words;
    std::string rest = vb::Trim(searchText);
    // Trimming the rest after each cut keeps it from starting with a blank, so no empty word
    // arises between words: "lung  upper" gives "lung" and "upper".
    for (auto blank = rest.find(' '); blank != std::string::npos; blank = rest.find(' ')) {
        words.push_back(rest.substr(0, blank));
        rest = vb::Trim(rest.substr(blank + 1));
    }
    words.push_back(rest);
    return words;
}

LookupQuery buildSearchQuery(Connection& codeValues, const LookupSource& source, const std::string& searchText)
{
    LookupQuery q;
    q.sql = std::string("SELECT ") + columnsOf(source.kind) + " FROM " + quotedCodeTable(codeValues, source.table) +
            " WHERE ";
    const auto words = splitSearchWords(searchText);
    // Each word adds one group with two placeholders and pushes its pattern twice, keeping
    // parameters in step with the question marks: two words give four parameters. splitSearchWords
    // returns at least one word, so WHERE is never left without a condition.
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            q.sql += " AND ";
        q.sql += "(label LIKE ? OR value LIKE ?)";
        const std::string pattern = "%" + words[i] + "%";
        q.params.push_back(pattern);
        q.params.push_back(pattern);
    }
    // The && is evaluated before the ?:, so ordering by value needs both a generic window and a
    // place table.
    q.sql += source.kind == LookupKind::Generic && isPlaceTable(source.table) ? " ORDER BY value" : " ORDER BY label";
    return q;
}

std::vector<LookupRow> SearchLookupRows(Connection& codeValues, const LookupSource& source,
                                        const std::string& searchText)
{
    const LookupQuery q = buildSearchQuery(codeValues, source, searchText);
    // The patterns are copied from strings into Variants, the type readRows passes on for binding.
    std::vector<Variant> params(q.params.begin(), q.params.end());
    return readRows(codeValues, source.kind, q.sql, params);
}

} // namespace quarnel::editor
