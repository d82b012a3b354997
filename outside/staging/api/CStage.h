#pragma once

// The staging algorithm library: the staging calculation on one staging
// record, and the schema tables behind it for the code look-up window.
//
// Plain C exports. Whole numbers are 32-bit signed values; texts are 8-bit,
// NUL-terminated. A function that returns text writes it into a buffer the
// caller owns, whose capacity (NUL included) the caller passes: it never
// writes more than that capacity, and a text that does not fit is cut. A
// null buffer or a capacity below 1 writes nothing and fails.

#include <cstdint>

#define CSTAGE_API extern "C" __attribute__((visibility("default")))

// The version text of the library (it starts with a number). Returns 0, or
// -1 when nothing could be written.
CSTAGE_API int32_t CStage_VB_get_version(char* buffer, int32_t capacity);

// Stages the staging record in place: reads its input fields and writes its
// output fields, return code and message (layout in CStageRecord.h). Returns
// the return code, -1 for a null record.
CSTAGE_API int32_t CStage_VB_calculate(char* stagingRecord);

// The schema that a primary site ("C509") and a histology ("8500") select;
// every site and histology select one, unknown ones the catch-all schema.
// -1 for a null text.
CSTAGE_API int32_t CStage_VB_get_schema_number(const char* site, const char* histology);

// 0 and the schema's name; -1 for an unknown schema.
CSTAGE_API int32_t CStage_VB_get_schema_name(int32_t schema, char* buffer, int32_t capacity);

// The number of rows of table `table` (1 to 13) of the schema; -1 for an
// unknown schema or table.
CSTAGE_API int32_t CStage_VB_get_number_of_rows(int32_t schema, int32_t table);

// 0 and the column pattern "a-b-c" of the table: a code columns, then b
// description columns, then c further code columns; -1 for an unknown table.
CSTAGE_API int32_t CStage_VB_get_table_pattern(int32_t schema, int32_t table, char* buffer, int32_t capacity);

// 0 and the text of code column `column` (1 = the row's code) of row `row`
// (from 1); 1 when that cell of the row is empty; -1 for an unknown schema,
// table, row or column. On any result but 0 the buffer holds the empty text.
CSTAGE_API int32_t CStage_VB_get_code_string(int32_t schema, int32_t table, int32_t row, int32_t column,
                                             char* buffer, int32_t capacity);

// 0 and the description of row `row`; -1 (empty text) for an unknown row.
CSTAGE_API int32_t CStage_VB_get_description_string(int32_t schema, int32_t table, int32_t row, char* buffer,
                                                    int32_t capacity);

// Notes printed above the table and footnotes below it, numbered from 1.
// The counts are -1 for an unknown table; a text call for an unknown note
// returns -1 and the empty text.
CSTAGE_API int32_t CStage_VB_get_number_of_notes(int32_t schema, int32_t table);
CSTAGE_API int32_t CStage_VB_get_table_note(int32_t schema, int32_t table, int32_t note, char* buffer,
                                            int32_t capacity);
CSTAGE_API int32_t CStage_VB_get_number_of_footnotes(int32_t schema, int32_t table);
CSTAGE_API int32_t CStage_VB_get_table_footnote(int32_t schema, int32_t table, int32_t footnote, char* buffer,
                                                int32_t capacity);
