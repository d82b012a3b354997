#pragma once

// Conversion of a whole bundle file, record by record, into a new file of a
// later layout version.

#include <cstdint>

namespace morvet {

// Results of convert_file besides the count of records written.
enum FileConversionResult : int32_t {
    kInputNotOpened = 0,
    kInputEmpty = -1,
    kRecordTooShort = -2,      // record length 1000 or less, or shorter than its type and version call for
    kMixedRecordTypes = -3,    // a record's type differs from the first record's
    kSizeNotMultiple = -4,     // the size is no multiple of the record length, or a record lacks its line end
    kVersionNotConvertible = -5,  // the first record's version cannot be converted, or a record's differs
    kOutputNotWritten = -6,    // the output could not be created or written
};

// Target "6", "7", "8", "9" or "A". The input is read only as the plain
// file its name holds (no link followed, no pipe, no second name of a file
// its folder's group may not read), else kInputNotOpened. Every record must have the first
// record's type, version and line end, else the file fails as a whole. The output is written under a temporary
// name beside it and renamed over it only when every record is written, so a
// failed conversion never leaves a partial file under the output's name.
int32_t convert_file(const char* input_path, const char* output_path, char target);

// The record length of a file from its first bytes (at most 7000, in `head`):
// up to the first line end (a pair of line-end bytes counting as one), else by
// the record type and version; -2 when the size is no multiple of it. In
// keep-input-length mode the line-end kind is set from the line end found.
int32_t detect_record_length(const char* head, int32_t head_length, int64_t file_size);

// Blanks every character outside 32..126 among the first `length`, blanks
// positions length..output_length-1, and writes the current line end.
void clean_record(int32_t length, int32_t output_length);

} // namespace morvet
