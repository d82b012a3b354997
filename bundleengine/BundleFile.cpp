/*
 * Reads a bundle's fixed-width records through a buffered stream. The RecordReader constructor
 * fixes the slot size, seekRecord sets where the stream stands, and next takes one slot from there
 * and counts it. readSlot goes through all three steps for a single record. Files are opened by
 * openPlainFileForReading, and the reader owns the stream until it is destroyed.
 */
#include "BundleFile.h"

#include "PlainFile.h"

#include <cerrno>
#include <unistd.h>
#include <stdexcept>
#include <system_error>

namespace quarnel::bundlefile {

int32_t recordTypeNumber(const std::string& recordType)
{
    if (recordType == "A" || recordType == "U")
        return 1;
    if (recordType == "C")
        return 2;
    if (recordType == "I")
        return 3;
    return 0;
}

RecordReader::RecordReader(const std::filesystem::path& file, int32_t slot) : file_(file), slot_(slot)
{
    if (slot <= 0)
        throw std::runtime_error("The bundle " + file.string() + " has no record length for its record type.");
    // The file the name holds, never a link's target (PlainFile.h).
    const int fd = openPlainFileForReading(file);
    f_ = ::fdopen(fd, "rb");
    if (!f_) {
        // Saved first because close may overwrite errno. The descriptor is closed here since no
        // stream has taken it over.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot open " + file.string());
    }
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
}

RecordReader::~RecordReader()
{
    if (f_)
        std::fclose(f_);
}

void RecordReader::seekRecord(int32_t recordNumber)
{
    // With a slot of 100 bytes, record 3 starts at byte 200. The cast comes before the
    // multiplication, so a large offset is not computed in 32 bits.
    if (recordNumber < 1 || ::fseeko(f_, static_cast<off_t>(recordNumber - 1) * slot_, SEEK_SET) != 0)
        throw std::runtime_error("cannot move to record " + std::to_string(recordNumber) + " of " + file_.string());
    // One less than the target, because next adds one after a full read.
    recordNumber_ = recordNumber - 1;
}

bool RecordReader::next(std::string& record)
{
    record.resize(static_cast<size_t>(slot_));
    const size_t n = std::fread(record.data(), 1, record.size(), f_);
    if (n == record.size()) {
        ++recordNumber_;
        return true;
    }
    // Tested before the zero-byte case, so that a failed read is not reported as the end of the
    // file.
    if (std::ferror(f_))
        throw std::system_error(errno, std::generic_category(), "cannot read " + file_.string());
    if (n == 0)
        return false;
    throw std::runtime_error("Record " + std::to_string(recordNumber_ + 1) + " of " + file_.string() + " is cut short (" +
                             std::to_string(n) + " of " + std::to_string(slot_) + " bytes).");
}

std::string readSlot(const std::filesystem::path& file, int32_t recordNumber, int32_t slot)
{
    RecordReader reader(file, slot);
    reader.seekRecord(recordNumber);
    std::string record;
    // Seeking past the end succeeds, so a record number that is too high shows up only here.
    if (!reader.next(record))
        throw std::runtime_error("The bundle " + file.string() + " has no record " + std::to_string(recordNumber) + ".");
    return record;
}

} // namespace quarnel::bundlefile
