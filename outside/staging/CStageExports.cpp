// The exports of the staging library. No C++ exception leaves an export:
// anything unexpected answers -1.

#include "CStage.h"

#include "SchemaData.h"
#include "StagingCalculator.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace cstage;

constexpr std::string_view kVersion = "2.1.0";
constexpr int32_t kFailed = -1;

// Writes `text` and its NUL into the caller's buffer, cut to its capacity.
bool writeText(std::string_view text, char* buffer, int32_t capacity)
{
    if (buffer == nullptr || capacity < 1)
        return false;
    // One byte is reserved for the NUL. With a capacity of 5, "2.1.0" is cut to "2.1.", and the
    // call still counts as written: callers are not told of a cut.
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
    if (n > 0)   // an empty text may have no data at all
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

// The result of a text call: `code` when the text could be written, else -1.
int32_t answer(std::string_view text, char* buffer, int32_t capacity, int32_t code)
{
    return writeText(text, buffer, capacity) ? code : kFailed;
}

// A failed text call: the empty text (when there is room for it) and -1.
int32_t refuse(char* buffer, int32_t capacity)
{
    // The outcome of the write is ignored because the answer is -1 either way.
    writeText({}, buffer, capacity);
    return kFailed;
}

const SchemaTable* tableOf(int32_t schema, int32_t table)
{
    const Schema* s = schemaByNumber(schema);
    return s != nullptr ? s->table(table) : nullptr;
}

const TableRow* rowOf(int32_t schema, int32_t table, int32_t row)
{
    const SchemaTable* t = tableOf(schema, table);
    // Rows are numbered from 1, so 0 is refused and the index below is one less.
    if (t == nullptr || row < 1 || row > static_cast<int32_t>(t->rows.size()))
        return nullptr;
    return &t->rows[static_cast<size_t>(row - 1)];
}

// Note or footnote `number` (from 1) of a table into the caller's buffer;
// -1 and the empty text when there is none.
int32_t answerLine(std::vector<std::string_view> SchemaTable::*lines, int32_t schema, int32_t table, int32_t number,
                   char* buffer, int32_t capacity)
{
    // lines is a pointer to member that selects the notes or the footnotes, so both exports share
    // this bounds check.
    const SchemaTable* t = tableOf(schema, table);
    if (t == nullptr || number < 1 || number > static_cast<int32_t>((t->*lines).size()))
        return refuse(buffer, capacity);
    return answer((t->*lines)[static_cast<size_t>(number - 1)], buffer, capacity, 0);
}

int32_t countLines(std::vector<std::string_view> SchemaTable::*lines, int32_t schema, int32_t table)
{
    const SchemaTable* t = tableOf(schema, table);
    // A table without lines answers 0, which differs from the -1 for a table that does not exist.
    return t != nullptr ? static_cast<int32_t>((t->*lines).size()) : kFailed;
}

// Runs body and passes its answer through. When body throws, the caller's buffer stays as body
// left it.
template <typename F>
int32_t guarded(F&& body)
{
    try {
        return body();
    } catch (...) {
        return kFailed;
    }
}

} // namespace

CSTAGE_API int32_t CStage_VB_get_version(char* buffer, int32_t capacity)
{
    return answer(kVersion, buffer, capacity, 0);
}

CSTAGE_API int32_t CStage_VB_calculate(char* stagingRecord)
{
    if (stagingRecord == nullptr)
        return kFailed;
    // The record pointer goes to stageRecord as it is, and that function's answer becomes the
    // export's answer.
    return guarded([&] { return stageRecord(stagingRecord); });
}

CSTAGE_API int32_t CStage_VB_get_schema_number(const char* site, const char* histology)
{
    // Only a null pointer gives -1 here. A site or histology that is not recognised still gets a
    // number, that of the catch-all schema.
    if (site == nullptr || histology == nullptr)
        return kFailed;
    return guarded([&] { return schemaNumberFor(site, histology); });
}

CSTAGE_API int32_t CStage_VB_get_schema_name(int32_t schema, char* buffer, int32_t capacity)
{
    const Schema* s = schemaByNumber(schema);
    return s != nullptr ? answer(s->name, buffer, capacity, 0) : refuse(buffer, capacity);
}

CSTAGE_API int32_t CStage_VB_get_number_of_rows(int32_t schema, int32_t table)
{
    const SchemaTable* t = tableOf(schema, table);
    return t != nullptr ? static_cast<int32_t>(t->rows.size()) : kFailed;
}

CSTAGE_API int32_t CStage_VB_get_table_pattern(int32_t schema, int32_t table, char* buffer, int32_t capacity)
{
    const SchemaTable* t = tableOf(schema, table);
    if (t == nullptr)
        return refuse(buffer, capacity);
    // Building the text may allocate, hence the guard. With three further columns it is "1-1-3".
    // The temporary string lives until answer() has copied it.
    return guarded([&] { return answer("1-1-" + std::to_string(t->moreColumns), buffer, capacity, 0); });
}

CSTAGE_API int32_t CStage_VB_get_code_string(int32_t schema, int32_t table, int32_t row, int32_t column,
                                             char* buffer, int32_t capacity)
{
    const SchemaTable* t = tableOf(schema, table);
    const TableRow* r = rowOf(schema, table, row);
    // A row implies its table, so t is not null once r has passed the test; the order of the
    // conditions matters.
    if (r == nullptr || column < 1 || column > 1 + t->moreColumns)
        return refuse(buffer, capacity);
    // Column 1 is the code and column 2 the first further value, more[0]. This relies on each row
    // holding as many further values as moreColumns says.
    const std::string_view text = column == 1 ? r->code : r->more[static_cast<size_t>(column - 2)];
    // 1 tells a cell that exists but has no value from a failure. The 1977 column of code 30 in
    // Brain's CS Extension is such a cell.
    if (text.empty()) {
        writeText({}, buffer, capacity);
        return 1;
    }
    return answer(text, buffer, capacity, 0);
}

CSTAGE_API int32_t CStage_VB_get_description_string(int32_t schema, int32_t table, int32_t row, char* buffer,
                                                    int32_t capacity)
{
    const TableRow* r = rowOf(schema, table, row);
    if (r == nullptr)
        return refuse(buffer, capacity);
    return answer(r->description, buffer, capacity, 0);
}

CSTAGE_API int32_t CStage_VB_get_number_of_notes(int32_t schema, int32_t table)
{
    // The member pointer is the only difference from the footnote exports below.
    return countLines(&SchemaTable::notes, schema, table);
}

CSTAGE_API int32_t CStage_VB_get_table_note(int32_t schema, int32_t table, int32_t note, char* buffer,
                                            int32_t capacity)
{
    return answerLine(&SchemaTable::notes, schema, table, note, buffer, capacity);
}

CSTAGE_API int32_t CStage_VB_get_number_of_footnotes(int32_t schema, int32_t table)
{
    return countLines(&SchemaTable::footnotes, schema, table);
}

CSTAGE_API int32_t CStage_VB_get_table_footnote(int32_t schema, int32_t table, int32_t footnote, char* buffer,
                                                int32_t capacity)
{
    return answerLine(&SchemaTable::footnotes, schema, table, footnote, buffer, capacity);
}
