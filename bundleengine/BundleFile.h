#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Reading the records of a bundle file: fixed-width records one after
// another, each in a slot of the record length plus 2 when the records end
// with a line end.
namespace quarnel::bundlefile {

// The record type's number in the record layout: A (and U) 1, C 2, I 3;
// 0 for any other type.
int32_t recordTypeNumber(const std::string& recordType);

// Reads a bundle file slot by slot, front to back, holding one record at a
// time. Every failure (missing file, a read error, a last record cut short)
// raises std::system_error or std::runtime_error naming the file and the
// record.
class RecordReader {
public:
    RecordReader(const std::filesystem::path& file, int32_t slot);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Moves to record `recordNumber` (1-based).
    void seekRecord(int32_t recordNumber);
    // Reads the next whole slot into `record`; false at the end of the file.
    bool next(std::string& record);
    int32_t recordNumber() const { return recordNumber_; }   // of the slot read last

private:
    std::filesystem::path file_;
    int32_t slot_;
    std::FILE* f_ = nullptr;
    int32_t recordNumber_ = 0;
};

// One slot of the file (record numbers from 1).
std::string readSlot(const std::filesystem::path& file, int32_t recordNumber, int32_t slot);

} // namespace quarnel::bundlefile
