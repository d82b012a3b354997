/*
 * Finds the text printed beside a stored code. The lookups go through firstText, which keeps two
 * outcomes apart: no row at all, and a row whose label is Null. The public functions build their
 * wording on that difference, so a missing row gives a not-found text or nothing, while a Null
 * label still gives empty parentheses.
 */
#include "CodeLabels.h"

#include "Connection.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <optional>

namespace quarnel::editor {

namespace {

const char* const kHistologyNotFound = "(ICD-O-2 Matrix Term--no exact lable available)";

// The first column of the first row, Null read as "", or nothing without a row.
std::optional<std::string> firstText(Connection& db, const std::string& sql, const std::vector<Variant>& params)
{
    SqlStatement st(db, sql, params);
    if (!st.step())
        return std::nullopt;
    // Just one row is read, and the statements have no ORDER BY, so when several rows match the
    // database decides which one supplies the text.
    return st.column(0).concatText();
}

std::string histologyLabel(Connection& db, const char* table, const std::string& histology,
                           const std::string& behaviour)
{
    // A table name cannot be bound as a parameter, so it is joined into the statement; the callers
    // pass fixed names, and the codes stay bound.
    const auto label = firstText(db,
                                 std::string("SELECT label FROM ") + table +
                                     " WHERE value = ? AND strHistologyBehaviour = ?"
                                     " AND preferred = -1",
                                 {histology, behaviour});
    return label ? "(" + *label + ")" : kHistologyNotFound;
}

} // namespace

std::string PrimarySiteLabel(Connection& codeValues, const std::string& site)
{
    // Trimming serves this test alone; the query below compares the site as it was given.
    if (vb::Trim(site).empty())
        return {};
    const auto label = firstText(codeValues,
                                 "SELECT label FROM VexSites WHERE value = ? AND preferred = -1", {site});
    return label ? " (" + *label + ")" : std::string();
}

std::string HistologyICDO2Label(Connection& codeValues, const std::string& histology, const std::string& behaviour)
{
    return histologyLabel(codeValues, "Histology2", histology, behaviour);
}

std::string HistologyICDO3Label(Connection& codeValues, const std::string& histology, const std::string& behaviour)
{
    return histologyLabel(codeValues, "Histology3", histology, behaviour);
}

std::string CountyLabel(Connection& codeValues, const std::string& county, const std::string& state)
{
    if (vb::Trim(state).empty())
        return " (State not specified)";
    // State and number are matched together, so the same county number under another state is not
    // picked up.
    const auto name = firstText(
        codeValues, "SELECT countyname FROM countytab WHERE countystate = ? AND countynum = ?",
        {state, county});
    return name ? " (" + *name + ")" : " (County code not found)";
}

std::string BirthPlaceLabel(Connection& codeValues, const std::string& place)
{
    const auto label = firstText(
        codeValues, "SELECT label FROM Place_Birthtab WHERE value = ? AND preferred = -1", {place});
    return label ? "(" + *label + ")" : "(Code not found)";
}

} // namespace quarnel::editor
