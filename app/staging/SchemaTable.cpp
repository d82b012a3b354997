/*
 * Reads a whole schema table out of the staging library and works out column patterns and row
 * heights. LoadSchemaTable gets the schema number and row count first, then the name and column
 * pattern, and only then the cells, notes and footnotes, because the pattern tells which column
 * holds the descriptions. Its text calls go through textCall, which owns the buffer. An unknown
 * table or a bad pattern throws before any cell is read.
 */
#include "SchemaTable.h"

#include "ComError.h"
#include "ShellText.h"
#include "StagingLibrary.h"
#include "VbHelpers.h"
#include "modCollabStaging.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarnel::staging {

namespace {

constexpr int32_t kTypeMismatch = 13;

// Calls `fill` with a zeroed buffer of `capacity` and returns its result
// and the text before the first NUL.
template <typename Fill>
std::string textCall(int32_t capacity, int32_t& result, Fill fill)
{
    // One byte more than the capacity told to the library, so a text that fills the capacity still
    // has a NUL behind it.
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '\0');
    result = fill(buffer.data(), capacity);
    return StripNulls(std::string(buffer.data(), static_cast<size_t>(capacity)));
}

// For calls whose result code does not matter to the caller.
template <typename Fill>
std::string textCall(int32_t capacity, Fill fill)
{
    int32_t ignored = 0;
    return textCall(capacity, ignored, fill);
}

bool wholeNumber(const std::string& s, int32_t& out)
{
    const std::string t = vb::Trim(s);
    // Only digits pass, so a sign is refused. Four digits at most keep std::stoi in range and the
    // sum of three pattern numbers at or below 29997.
    if (t.empty() || t.size() > 4 || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    out = std::stoi(t);
    return true;
}

} // namespace

bool ParseColumnPattern(const std::string& pattern, int32_t& a, int32_t& b, int32_t& c)
{
    const size_t first = pattern.find('-');
    // A missing first dash is passed on as npos, since npos + 1 wraps to 0 and would search from
    // the start again.
    const size_t second = first == std::string::npos ? first : pattern.find('-', first + 1);
    if (second == std::string::npos || pattern.find('-', second + 1) != std::string::npos)
        return false;
    // The last test makes sure column a + 1 exists: 1-1-0 gives two columns with the description
    // second, while 2-0-0 is refused. On false, a, b and c may already be partly set.
    return wholeNumber(pattern.substr(0, first), a) && wholeNumber(pattern.substr(first + 1, second - first - 1), b) &&
           wholeNumber(pattern.substr(second + 1), c) && b + c >= 1;
}

int32_t SchemaRowHeightTwips(int32_t lineCount, int32_t lineHeightTwips)
{
    // The product is formed as a double so it cannot overflow: 3 lines of 240 twips give 792, and
    // 200 such lines give 52800, which is cut to 32767.
    const double twips = std::round(static_cast<double>(lineCount) * lineHeightTwips * 1.1);
    return static_cast<int32_t>(std::clamp(twips, 0.0, static_cast<double>(kMaxRowHeightTwips)));
}

SchemaTableContent LoadSchemaTable(const std::string& site, const std::string& histology, int16_t table,
                                   const std::string& fieldDescription)
{
    const CStageApi& api = cstage();
    const int32_t schema = api.CStage_VB_get_schema_number(site.c_str(), histology.c_str());
    const int32_t rows = api.CStage_VB_get_number_of_rows(schema, table);
    const std::string where = "schema " + std::to_string(schema) + ", table " + std::to_string(table);
    // Zero rows is not an error; the table then has headers but no cells.
    if (rows < 0)
        throw ComError(kTypeMismatch, "modCollabStaging.ShowSchemaTable",
                       "The staging library has no rows for " + where + ".");

    SchemaTableContent t;
    t.fieldDescription = fieldDescription;
    t.schemaName = vb::Trim(textCall(kSchemaNameBuffer, [&](char* b, int32_t n) {
        return api.CStage_VB_get_schema_name(schema, b, n);
    }));
    const std::string pattern = textCall(kPatternBuffer, [&](char* b, int32_t n) {
        return api.CStage_VB_get_table_pattern(schema, table, b, n);
    });
    int32_t a = 0, b = 0, c = 0;
    if (!ParseColumnPattern(pattern, a, b, c))
        throw ComError(kTypeMismatch, "modCollabStaging.ShowSchemaTable",
                       "The staging library gave the column pattern \"" + pattern + "\" for " + where + ".");
    const int32_t columns = a + b + c;
    // The number of columns before the description is also its index from 0; the cell loop counts
    // from 1 and so tests for a + 1.
    t.descriptionColumn = a;
    for (int32_t j = 0; j < columns; ++j)
        t.headers.emplace_back(j == a ? "DESCRIPTION" : "CODE");

    t.cells.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns)));
    for (int32_t i = 1; i <= rows; ++i) {
        for (int32_t j = 1; j <= columns; ++j) {
            int32_t result = 0;
            std::string text;
            if (j == a + 1) {
                text = textCall(kDescriptionBuffer, result, [&](char* buf, int32_t n) {
                    return api.CStage_VB_get_description_string(schema, table, i, buf, n);
                });
                text = vb::Trim(CrLfLines(vb::Trim(text)));
            } else {
                // With the pattern 1-1-1 the description sits in grid column 2, so grid columns 1
                // and 3 ask for code columns 1 and 2.
                const int32_t codeColumn = j == 1 ? 1 : j - 1;
                text = textCall(kCodeBuffer, result, [&](char* buf, int32_t n) {
                    return api.CStage_VB_get_code_string(schema, table, i, codeColumn, buf, n);
                });
            }
            if (result == 0)
                t.cells[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = text;
        }
    }

    const int32_t notes = api.CStage_VB_get_number_of_notes(schema, table);
    // Notes and footnotes are numbered from 1; a count of zero or less leaves the list empty.
    for (int32_t k = 1; k <= notes; ++k)
        t.notes.push_back(textCall(kNoteBuffer, [&](char* buf, int32_t n) {
            return api.CStage_VB_get_table_note(schema, table, k, buf, n);
        }));
    const int32_t footnotes = api.CStage_VB_get_number_of_footnotes(schema, table);
    for (int32_t k = 1; k <= footnotes; ++k)
        t.footnotes.push_back(textCall(kNoteBuffer, [&](char* buf, int32_t n) {
            return api.CStage_VB_get_table_footnote(schema, table, k, buf, n);
        }));
    return t;
}

} // namespace quarnel::staging
