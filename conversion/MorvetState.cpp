/*
 * Holds the shared settings and record buffers, and picks the place for line ends and ICD-O flags
 * from them.
 */
#include "MorvetState.h"

#include <cstring>

namespace morvet {

Settings settings;
char work_record[kRecordBufferSize];
char saved_record[kRecordBufferSize];

void reset_state()
{
    settings = Settings{};
    std::memset(work_record, 0, sizeof work_record);
    std::memset(saved_record, 0, sizeof saved_record);
}

void write_line_end(char* record, int32_t length, int32_t kind)
{
    // The record's own length is not checked, only that the write stays inside the buffer.
    if (length > kRecordBufferSize)
        return;
    switch (kind) {
    case 1:
        if (length >= 1)
            record[length - 1] = '\n';
        break;
    case 2:
        if (length >= 1)
            record[length - 1] = '\r';
        break;
    case 3:
        // Length counts the line end: 6696 puts CR at index 6694 and LF at 6695, right behind a
        // 6694-character record.
        if (length >= 2) {
            record[length - 2] = '\r';
            record[length - 1] = '\n';
        }
        break;
    default:
        break;
    }
}

char* icd_flag_destination()
{
    switch (settings.icdFlagTarget) {
    case IcdFlagTarget::RecordColumns:
        return col(work_record, 1021);
    case IcdFlagTarget::CallerBuffer:
        return settings.icdFlagBuffer;
    case IcdFlagTarget::Nowhere:
        break;
    }
    return nullptr;
}

} // namespace morvet
