#pragma once

#include <string>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

// A table named by the program's configuration (the control table, a
// prompting text's code table, a look-up window's table): the database's own spelling of
// it, quoted as an identifier, ready for a statement's FROM. A name that the
// database does not hold raises ComError dberr::CommandError naming it, so
// no configured text ever reaches a statement except as a known table.
std::string quotedCodeTable(Connection& db, const std::string& name);

// A field's prompting text taken apart: "KEYWORD(table,...) preload".
// The keyword is the text before the first "(" when the text holds both a
// "(" and a ")", else the whole text; the table is the text between the
// first "(" and the first ")", cut before a ",". A text whose ")" stands
// before its "(" has no table (the keyword is then the whole text).
struct LookupPrompt {
    std::string keyword;
    std::string table;
    bool preload = false;   // "preload" anywhere in the text, any case
};
LookupPrompt parseLookupPrompt(const std::string& promptingText);

// The keywords of prompting texts that name a look-up, upper case.
inline constexpr const char* kKeyHistology2 = "HISTOLOGY2";
inline constexpr const char* kKeyHistology3 = "HISTOLOGY3";
inline constexpr const char* kKeyPrimarySite = "PRIMARYSITE";
inline constexpr const char* kKeySpecialGeneric = "SPECIALGENERIC";
inline constexpr const char* kKeyDoctorQuery = "DOCTORQUERY";
inline constexpr const char* kKeyCollabLookup = "COLLABLOOKUP";
inline constexpr const char* kKeyCounty = "COUNTY";

} // namespace quarnel::editor
