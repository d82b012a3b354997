/*
 * Turns the ticked search items into one parameterised statement, runs it and shapes the matches
 * for a list. A query from buildDoctorQuery goes to runDoctorSearch, and the row picked from its
 * result goes to selectedDoctorId. A ComError raised while reading ends in a message box and an
 * empty answer, which a caller must tell apart from a result holding no rows.
 */
#include "DoctorSearch.h"

#include "ComError.h"
#include "Connection.h"
#include "MessageBox.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

namespace quarnel::editor {

namespace {

// The search name of a name with a comma: a blank put after the first comma
// when the user typed none.
std::string searchName(const std::string& typed)
{
    // Needs a comma in the text, which the caller has checked. The result must fit the "LAST,
    // FIRST" text built in the statement: "SMITH,J" becomes "SMITH, J", and "SMITH," becomes
    // "SMITH, ".
    const std::string trimmed = vb::Trim(typed);
    const auto comma = trimmed.find(',');
    if (comma + 1 < trimmed.size() && trimmed[comma + 1] == ' ')
        return trimmed;
    return vb::Trim(trimmed.substr(0, comma + 1)) + " " + vb::Trim(trimmed.substr(comma + 1));
}

std::string docIdCell(const Variant& v)
{
    if (v.isNull() || v.isEmpty())
        return {};
    std::string id = v.concatText();
    // "123" becomes "00000123"; the cut below turns "123456789" into "23456789".
    if (id.size() < 8)
        id.insert(0, 8 - id.size(), '0');
    return id.substr(id.size() - 8);
}

DoctorRow rowFrom(const SqlStatement& st)
{
    const auto col = [&](int i) { return st.column(i).concatText(); };
    DoctorRow r;
    r.docId = docIdCell(st.column(0));
    r.name = vb::Trim(col(1)) + ", " + vb::RTrim(col(2));
    r.address = vb::Trim(col(3)) + "," + vb::Trim(col(4)) + "  " + vb::Trim(col(5)) + ", " + vb::Trim(col(6)) + " " +
                vb::Trim(col(7));
    r.specialty = col(8);
    return r;
}

void showSelectError(const ComError& e)
{
    std::string text = "Error in Select Abstracts Routine\n";
    if (e.number() == 3021)
        text += " Error = : No Record Found\n Error = : " + std::to_string(e.number()) + "\nPlease Correct Your Entry";
    else
        text += " Error = : " + e.description() + "\n Error number : " + std::to_string(e.number()) + "\n";
    showMessageBox(text, std::string("frmDBIO : Select Abstracts"), MsgButtons::OKCancel);
}

} // namespace

std::optional<DoctorQuery> buildDoctorQuery(const DoctorCriteria& criteria)
{
    // Without this return the statement would end in a WHERE with no condition after it.
    if (!criteria.byName && !criteria.byId)
        return std::nullopt;
    DoctorQuery q;
    std::vector<std::string> conditions;
    if (criteria.byName) {
        if (criteria.name.find(',') == std::string::npos) {
            conditions.push_back("LASTNAME LIKE ?");
            q.params.push_back(vb::Trim(criteria.name) + "%");
        } else {
            // Joining a Null with || gives Null, which no LIKE matches, so ifnull keeps doctors
            // with a missing first or last name findable.
            conditions.push_back("(ifnull(LASTNAME, '') || ', ' || ifnull(FIRSTNAME, '')) LIKE ?");
            q.params.push_back(searchName(criteria.name) + "%");
        }
    }
    if (criteria.byId) {
        conditions.push_back("DOCID LIKE ?");
        // A ticked but blank id leaves the pattern "%", which matches any row whose DOCID is not
        // Null.
        q.params.push_back(vb::Trim(criteria.id) + "%");
    }
    q.sql = "SELECT DOCID, LASTNAME, FIRSTNAME, ADDRESS1, ADDRESS2, CITY, State, ZIPCODE, SPECIALTY FROM DOCTORQUERY"
            " WHERE ";
    for (size_t i = 0; i < conditions.size(); ++i)
        q.sql += (i ? " AND " : "") + conditions[i];
    q.sql += " ORDER BY LASTNAME, FIRSTNAME";
    return q;
}

std::string doctorSearchStatus(int32_t found)
{
    if (found == 0)
        return "No doctors found.";
    if (found == 1)
        return "1 Doctor found.";
    return std::to_string(found) + " doctors found.";
}

std::optional<DoctorSearchResult> runDoctorSearch(Connection& codeValues, const DoctorQuery& query)
{
    DoctorSearchResult result;
    try {
        SqlStatement st(codeValues, query.sql, query.params);
        // Reading goes on past kMaxListed so that found is the full count, while the stored rows
        // stop at the limit.
        while (st.step()) {
            ++result.found;
            if (result.found <= kMaxListed)
                result.rows.push_back(rowFrom(st));
        }
    } catch (const ComError& e) {
        showSelectError(e);
        // Rows gathered before the failure are dropped with the result, so no partial list is
        // returned.
        return std::nullopt;
    }
    result.status = doctorSearchStatus(result.found);
    if (result.found > kMaxListed)
        showMessageBox(std::to_string(result.found) + " doctors found!\n\nOnly first 1000 displayed.",
                       std::string("Doctor Query System"), MsgButtons::OK);
    return result;
}

std::string selectedDoctorId(const DoctorRow& row)
{
    return vb::Trim(row.docId);
}

} // namespace quarnel::editor
