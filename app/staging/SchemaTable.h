#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::staging {

// One Collaborative Staging schema table as the staging library gives it,
// read whole before the window shows any of it.
struct SchemaTableContent {
    std::string schemaName;         // trimmed
    std::string fieldDescription;   // of the editor field being looked up
    int32_t descriptionColumn = 0;  // grid column (from 0) of the descriptions
    std::vector<std::string> headers;                 // "CODE" or "DESCRIPTION" per column
    std::vector<std::vector<std::string>> cells;      // [row][column], data rows only
    std::vector<std::string> notes, footnotes;
};

// Text buffer capacities of the library calls.
inline constexpr int32_t kSchemaNameBuffer = 50;
inline constexpr int32_t kPatternBuffer = 20;
inline constexpr int32_t kCodeBuffer = 20;
inline constexpr int32_t kDescriptionBuffer = 5000;
inline constexpr int32_t kNoteBuffer = 1000;

// Reads table `table` of the schema that the site and histology select. A
// code or description call that does not answer 0 leaves its cell empty.
// Descriptions are trimmed, their line feeds made CR LF, and kept whole
// (cutting them at the buffer's capacity after the conversion would lose
// the end of a long description).
// A table the library does not know (a negative row count) or a column
// pattern that is not three whole numbers joined by "-" raises ComError 13
// naming the schema and table; nothing is shown then.
SchemaTableContent LoadSchemaTable(const std::string& site, const std::string& histology, int16_t table,
                                   const std::string& fieldDescription);

// The column pattern "a-b-c": false unless it is three whole numbers >= 0
// joined by "-" that leave a column a + 1 (from 1) for the descriptions.
bool ParseColumnPattern(const std::string& pattern, int32_t& a, int32_t& b, int32_t& c);

// A data row's height in twips: its wrapped line count times the line
// height times 1.1, rounded, computed in full-size arithmetic and kept at
// most at the grid's largest row height.
inline constexpr int32_t kMaxRowHeightTwips = 32767;
int32_t SchemaRowHeightTwips(int32_t lineCount, int32_t lineHeightTwips);

} // namespace quarnel::staging
