#pragma once

// Look-ups in the metafile's embedded tables, named by one target text: the
// embedded file's directory name, a second dot, then an index tag (or, for a
// table scanned row by row, a column name): "_RE_ERMS.DBF.NUM".

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// The metafile position of the data bytes (after the deletion flag) of the
// record the index finds for the key under the target's tag. -1 when the
// target has no tag or nothing is found; 0 when the table or its index is
// missing.
int64_t KZi_IndexedRowPosition(std::string_view key, std::string_view target, int32_t mode);

// Finds the row for a key and gives it in `row` (the record without its
// deletion flag, trailing blanks cut); `row` is left alone when nothing is
// found. Answers 1 found, 0 not found.
//   - A DBF table with an index image and a tag in the target is searched
//     through the index in `mode` (IndexSearch.h).
//   - Otherwise a DBF table is scanned: each row's compared text is the
//     text from column `start` up to the separator character when `length`
//     is negative (the separator's code is -length), else the named column
//     when the target names one of the table's columns, else `length` bytes
//     from column `start` (the rest of the row when length is 0).
//   - A text (ASC) table is scanned line by line; the separator defaults to a
//     blank, and with start 1 and no length leading blanks are skipped first.
// The first row whose compared text, trailing blanks cut, equals the key
// (trailing blanks cut) wins.
int32_t KZi_TableLookup(std::string_view key, std::string_view target, int32_t start, int32_t length,
                        std::string& row, int32_t mode);
// KZi_TableLookup when the row itself is not wanted.
int32_t KZi_TableHasRow(std::string_view key, std::string_view target, int32_t start, int32_t length, int32_t mode);

} // namespace ketrel
