#pragma once

// Look-ups in the metafile's embedded tables, named by one target text: the
// embedded file's directory name, a second dot, then an index tag (or, for a
// table scanned row by row, a column name): "_RE_ERMS.DBF.NUM".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// What a look-up keeps of the table it names, to find it again at once
// while the metafile's directory lasts (filled by KZi_PassingTable::open,
// Metafile.h).
struct KZi_TableMemo {
    uint64_t epoch = 0;  // 0: nothing kept
    int32_t entry = -1;
    void* read = nullptr;
    char name[16] = {};  // the name it was found by
    std::size_t length = 0;
    // The table's last search through its index (tag and key, mode) and
    // its answer, while the searches kept since stay kept (0: none).
    uint64_t searches = 0;
    int32_t mode = 0;
    int32_t found = 0;
    std::size_t tagLength = 0;
    std::size_t keyLength = 0;
    char search[128] = {};
    // The table's scan last used (columns from scanStart for scanLength, or
    // the named column), while it stays kept (0: none).
    uint64_t scans = 0;
    const void* scanned = nullptr;
    int32_t scanStart = 0;
    int32_t scanLength = 0;
};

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
// KZi_TableLookup when the row itself is not wanted; `memo` (may be null)
// keeps where the table was found, for the next look-up of the same call.
int32_t KZi_TableHasRow(std::string_view key, std::string_view target, int32_t start, int32_t length, int32_t mode,
                        KZi_TableMemo* memo = nullptr);

} // namespace ketrel
