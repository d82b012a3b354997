#pragma once

#include <string>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

// Labels of stored codes for the printed abstract, read from the code tables
// of the code-values database. Codes are passed as given (not trimmed,
// padded or case-changed; the code columns compare without regard to case)
// and always bound as parameters. Only
// preferred rows give a label; a Null label gives the parentheses alone.
// Database failures are left to the caller.

// " (label)", or "" when the site is blank (no query) or has no preferred row.
std::string PrimarySiteLabel(Connection& codeValues, const std::string& site);
// "(label)", or "(ICD-O-2 Matrix Term--no exact lable available)".
std::string HistologyICDO2Label(Connection& codeValues, const std::string& histology, const std::string& behaviour);
// The same over the ICD-O-3 table, with the same not-found text.
std::string HistologyICDO3Label(Connection& codeValues, const std::string& histology, const std::string& behaviour);
// " (county name)", " (State not specified)" for a blank state (no query),
// or " (County code not found)".
std::string CountyLabel(Connection& codeValues, const std::string& county, const std::string& state);
// "(label)" from the birthplace table (used for the place of death too), or
// "(Code not found)".
std::string BirthPlaceLabel(Connection& codeValues, const std::string& place);

} // namespace quarnel::editor
