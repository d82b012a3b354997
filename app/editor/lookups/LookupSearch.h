#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

// What a look-up window lists: its kind decides the columns, its table the
// rows. Each window searches its own table, whatever field the editor has
// selected meanwhile.
enum class LookupKind {
    PrimarySite,   // frmPSites: VexSites, HelpID in column 0
    Histology,     // frmHistologyICDO2/3: Histology2 or Histology3, code "value/behaviour"
    Generic,       // frmGridLookup: any code table (its Tag), column 0 empty
};

struct LookupSource {
    LookupKind kind = LookupKind::Generic;
    std::string table;   // a code table of the code-values database (checked before use)
};

// One grid row: column 0 (help id, empty in generic windows), column 1 (the
// code), column 2 (the description; a Null label reads as "").
struct LookupRow {
    std::string helpId;
    std::string code;
    std::string label;
};

// The rows that fill a window from its table, ordered by description.
std::vector<LookupRow> FillLookupRows(Connection& codeValues, const LookupSource& source);

// The birthplace (item 250) or place-of-death (item 1940, any other item
// number reads the birthplace) rows of the control database, for the Tables
// button's window, in the order the database returns them.
std::vector<LookupRow> FillPlaceLookupRows(Connection& control, int32_t itemNo);

// The words of a search box: the text trimmed, split at blanks, runs of
// blanks counting as one; an empty box gives one empty word.
std::vector<std::string> splitSearchWords(const std::string& searchText);

// The word search of a window over its own table: the rows in which every
// word occurs in the description or in the code (each word bound as the
// parameter of a LIKE pattern "%word%"; an empty word matches every row with
// a description or a code). Sites and histologies and generic tables are
// ordered by description, the birth and death place tables by code. An empty
// answer means nothing matched; the caller keeps the grid as it was.
std::vector<LookupRow> SearchLookupRows(Connection& codeValues, const LookupSource& source,
                                        const std::string& searchText);

// The statement and its parameters, as SearchLookupRows runs it (for callers
// and tests that look at what reaches the database).
struct LookupQuery {
    std::string sql;
    std::vector<std::string> params;
};
LookupQuery buildSearchQuery(Connection& codeValues, const LookupSource& source, const std::string& searchText);

} // namespace quarnel::editor
