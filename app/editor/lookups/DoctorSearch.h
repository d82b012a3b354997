#pragma once

#include "Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

// The doctor search of frmDocSearch without the window: the query made from
// the ticked items, the rows as the list shows them, the status text and the
// id handed back to the editor.

struct DoctorCriteria {
    bool byName = false;
    std::string name;   // "LAST", "LAST,FIRST" or "LAST, FIRST", partial allowed
    bool byId = false;
    std::string id;     // the beginning of a doctor id
};

struct DoctorQuery {
    std::string sql;
    std::vector<Variant> params;   // every typed text, bound as "text%"
};

// The query for the ticked items; nothing when neither is ticked.
std::optional<DoctorQuery> buildDoctorQuery(const DoctorCriteria& criteria);

// One list row. A Null column reads as empty text inside a cell.
struct DoctorRow {
    std::string docId;       // zero-padded to 8 and cut to the last 8; "" when Null
    std::string name;        // "LAST, FIRST"
    std::string address;     // "ADDRESS1,ADDRESS2  CITY, ST ZIP"
    std::string specialty;
};

struct DoctorSearchResult {
    int32_t found = 0;               // every matching row
    std::vector<DoctorRow> rows;     // the first kMaxListed of them
    std::string status;              // "No doctors found.", "1 Doctor found.", "n doctors found."
};

inline constexpr int32_t kMaxListed = 1000;

// Runs the search on the code-values database. More than kMaxListed rows show
// the "Doctor Query System" box before the rows are listed. A failure of the
// query shows the "frmDBIO : Select Abstracts" box and answers nothing.
std::optional<DoctorSearchResult> runDoctorSearch(Connection& codeValues, const DoctorQuery& query);

// The status text for a count of doctors found.
std::string doctorSearchStatus(int32_t found);

// The value Select hands back: the row's doctor id cell, trimmed.
std::string selectedDoctorId(const DoctorRow& row);

} // namespace quarnel::editor
