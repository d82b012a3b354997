#pragma once

// Small builders for fixed-width records used by the conversion tests.

#include "MorvetState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace morvet::test {

// A record of `length` blanks with its type in column 1 and version in column 19.
inline std::string blank_record(char type, char version, size_t length = kRecordLengthOld)
{
    std::string r(length, ' ');
    r[0] = type;
    r[18] = version;
    return r;
}

// Writes `text` at column `column` (counted from 1).
inline void set_field(std::string& record, int column, const std::string& text)
{
    record.replace(static_cast<size_t>(column - 1), text.size(), text);
}

inline std::string field(const std::string& record, int first, int last)
{
    return record.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

inline std::string field(const char* record, int first, int last)
{
    return std::string(record + first - 1, static_cast<size_t>(last - first + 1));
}

// Puts a record into work_record.
inline void load_work_record(const std::string& record)
{
    std::memset(work_record, 0, sizeof work_record);
    std::memcpy(work_record, record.data(), record.size());
}

// Every test starts from the settings the library has at load.
class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { reset_state(); }
};

} // namespace morvet::test
