#pragma once

// Process-wide state of the conversion library: the settings that the exports
// change and every conversion reads, and the two record buffers in which all
// conversions work. Nothing is allocated; there is no locking, so only one
// conversion may run at a time (the program calls from its single thread).

#include <cstdint>

namespace morvet {

constexpr int kRecordBufferSize = 7000;
constexpr int kRecordLength10 = 6694;  // version 10 ("A") type A record, no line end
constexpr int kRecordLengthOld = 5966; // versions 6 to 9 type A record, no line end
constexpr int kMaxOutputLength10 = 6696;
constexpr int kMaxOutputLengthOld = 5968;

enum class OutputMode { KeepInputLength, Fixed };

// Where the four ICD-O flags of the 8 to 9 step and the version 9 fix-up go.
enum class IcdFlagTarget { RecordColumns, CallerBuffer, Nowhere };

struct Settings {
    OutputMode outputMode = OutputMode::KeepInputLength;
    int32_t outputRecordLength = 0; // characters per written record, line end included
    int32_t lineEndKind = 0;        // 0 none, 1 LF, 2 CR, 3 CR LF
    char finCodeSystem = '9';
    int32_t alternativeRules10 = 0;
    IcdFlagTarget icdFlagTarget = IcdFlagTarget::RecordColumns;
    char* icdFlagBuffer = nullptr;
    // The record length the version 9 to 10 step writes its line end against:
    // set by file conversion for the file at hand, by record conversion from
    // the fixed output length (0, so no line end, in keep-input-length mode).
    int32_t activeOutputLength = 0;
};

extern Settings settings;
// Column n of a record is character n-1.
extern char work_record[kRecordBufferSize];
extern char saved_record[kRecordBufferSize];

// Back to the values the library has at load (used by the tests).
void reset_state();

// Pointer to column `column` (counted from 1) of a record buffer.
inline char* col(char* record, int column) { return record + column - 1; }
inline const char* col(const char* record, int column) { return record + column - 1; }

// Writes the line end of `kind` at the end of a record of `length` characters.
// A kind outside 1..3 or a length too short for the line end writes nothing.
void write_line_end(char* record, int32_t length, int32_t kind);

// Where the ICD-O flags of the 8 to 9 step and the version 9 fix-up go now;
// null when they are to be dropped.
char* icd_flag_destination();

} // namespace morvet
