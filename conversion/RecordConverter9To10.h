#pragma once

// Rebuilds the version 9 record (5966 characters) in work_record as a version
// 10 record of 6694 characters. Most fields move to their new columns as they
// are; fields that version 10 codes differently are derived by the code,
// surgery and treatment rules; fields new in version 10 are left blank. The
// version 9 input is kept in saved_record while the record is rebuilt.

#include <cstddef>
#include <cstdint>

namespace morvet {

void convert_record_9_to_10(int32_t alternative_rules);

// The column map, for the tests: each row writes output columns first..last.
struct ColumnMapRow {
    enum Kind { Copy, Blank, Text, Rule } kind;
    int first;
    int last;
    int from; // Copy: first input column
    const char* text;
};
size_t column_map_size();
ColumnMapRow column_map_row(size_t index);

} // namespace morvet
