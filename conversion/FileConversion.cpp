#include "FileConversion.h"

#include "MorvetState.h"
#include "VersionSteps.h"

#include "AtomicWrite.h"
#include "PlainFile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace morvet {
namespace {

constexpr int32_t kHeadSize = kRecordBufferSize;

// Record lengths without line end, by record type and layout version.
int32_t fixed_record_length(char type, char version)
{
    const bool v10 = version == 'A';
    switch (type) {
    case 'C': return v10 ? 2644 : 1916;
    case 'I': return v10 ? 1946 : 1525;
    default: return v10 ? kRecordLength10 : kRecordLengthOld;
    }
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

int32_t line_end_length(int32_t kind) { return kind == 3 ? 2 : (kind == 1 || kind == 2) ? 1 : 0; }

// How many line-end bytes close a record of the detected length: the first
// line end found decided the length, so a record that has one ends with it.
int32_t input_line_end_length(const char* record, int32_t length)
{
    if (length >= 2 && is_line_end(record[length - 2]) && is_line_end(record[length - 1]))
        return 2;
    return length >= 1 && is_line_end(record[length - 1]) ? 1 : 0;
}

// What every record of a file must share with its first: the record type in
// column 1, the layout version in column 19 and a line end where the first
// record has one. A record that differs means a damaged or mixed file, and
// converting it from the first record's version would write wrong output.
struct RecordShape {
    char type;
    char version;
    int32_t length;
    int32_t lineEndLength;

    // 0 when the record agrees, else the result that reports the file.
    int32_t check(const char* record) const
    {
        if (record[0] != type)
            return kMixedRecordTypes;
        if (record[18] != version)
            return kVersionNotConvertible;
        for (int32_t i = length - lineEndLength; i < length; ++i)
            if (!is_line_end(record[i]))
                return kSizeNotMultiple;
        return 0;
    }
};

// Reads exactly `count` bytes at `offset`; false on an error or an early end.
bool read_at(int fd, char* buffer, int64_t count, int64_t offset)
{
    while (count > 0) {
        const ssize_t got = pread(fd, buffer, static_cast<size_t>(count), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        count -= got;
        offset += got;
    }
    return true;
}

class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }
    bool close()
    {
        if (fd_ < 0)
            return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

// Reads the input sequentially in large blocks and hands out whole records:
// where a record lies within the block, the block's own bytes, else a copy
// of its parts.
class RecordReader {
public:
    RecordReader(int fd, int32_t length)
        : fd_(fd), length_(length), buffer_(new char[kCapacity]), spill_(new char[static_cast<size_t>(length)])
    {
    }
    // The next record; null on an error or an early end. Valid until the
    // next call.
    const char* next()
    {
        if (end_ - begin_ >= static_cast<size_t>(length_)) {
            const char* record = buffer_.get() + begin_;
            begin_ += static_cast<size_t>(length_);
            return record;
        }
        int32_t copied = 0;
        while (copied < length_) {
            if (begin_ == end_ && !fill())
                return nullptr;
            const size_t take = std::min(end_ - begin_, static_cast<size_t>(length_ - copied));
            std::memcpy(spill_.get() + copied, buffer_.get() + begin_, take);
            begin_ += take;
            copied += static_cast<int32_t>(take);
        }
        return spill_.get();
    }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.get(), kCapacity);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            begin_ = 0;
            end_ = static_cast<size_t>(got);
            return true;
        }
    }

    static constexpr size_t kCapacity = 1 << 20;
    int fd_;
    int32_t length_;
    size_t begin_ = 0;
    size_t end_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> spill_;
};

// Buffers whole records so that the output is written in large blocks, under
// a temporary name in the output's folder until it is committed (the
// platform's atomic writer; a writer destroyed uncommitted removes it).
//
// A full block goes to a thread of its own, which writes it while the next
// block is converted: copying a block into the page cache costs the kernel
// about as long as converting it costs us, and the two overlap. Only that
// thread touches the file until finish(); a failed write is raised again on
// this side at the next hand-over or at finish().
class RecordWriter {
public:
    explicit RecordWriter(quarnel::AtomicFileWriter& out)
        : out_(out), filling_(new char[kCapacity]), spare_(new char[kCapacity]), thread_([this] { writeBlocks(); })
    {
    }
    ~RecordWriter()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void add(const char* record, size_t length)
    {
        if (used_ + length > kCapacity)
            handOver();
        if (length > kCapacity) {
            waitUntilIdle();
            out_.write(std::string_view(record, length));
            return;
        }
        std::memcpy(filling_.get() + used_, record, length);
        used_ += length;
    }

    // Writes what is left and waits until every block is in the file.
    void finish()
    {
        handOver();
        waitUntilIdle();
    }

private:
    // The filled block goes to the writing thread once it has written the
    // previous one; its buffer comes back for filling.
    void handOver()
    {
        if (used_ == 0)
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return pendingLength_ == 0; });
        raiseFailure();
        std::swap(filling_, spare_);
        pendingLength_ = used_;
        used_ = 0;
        lock.unlock();
        changed_.notify_all();
    }

    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return pendingLength_ == 0; });
        raiseFailure();
    }

    void raiseFailure()
    {
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    void writeBlocks()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pendingLength_ != 0 || stopping_; });
            if (pendingLength_ == 0)
                return;
            const std::string_view block(spare_.get(), pendingLength_);
            lock.unlock();
            std::exception_ptr failure;
            if (!failed_) {
                try {
                    out_.write(block);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) {
                failure_ = failure;
                failed_ = true;
            }
            pendingLength_ = 0;
            changed_.notify_all();
        }
    }

    static constexpr size_t kCapacity = 1 << 20;
    quarnel::AtomicFileWriter& out_;
    std::unique_ptr<char[]> filling_;
    std::unique_ptr<char[]> spare_;  // the block being written, while pendingLength_ > 0
    size_t used_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t pendingLength_ = 0;
    bool stopping_ = false;
    bool failed_ = false;  // a write failed: the file is abandoned, nothing more is written
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once everything it uses is made
};

} // namespace

int32_t detect_record_length(const char* head, int32_t head_length, int64_t file_size)
{
    int32_t length = 0;
    const char* found = nullptr;
    for (int32_t i = 0; i < head_length; ++i)
        if (is_line_end(head[i])) {
            found = head + i;
            break;
        }
    const bool keep = settings.outputMode == OutputMode::KeepInputLength;
    if (found == nullptr) {
        length = fixed_record_length(head[0], head_length > 18 ? head[18] : '\0');
        if (keep)
            settings.lineEndKind = 0;
    } else {
        const int32_t i = static_cast<int32_t>(found - head);
        // Any pair of line-end bytes is one two-character line end.
        if (i + 1 < head_length && is_line_end(head[i + 1])) {
            length = i + 2;
            if (keep)
                settings.lineEndKind = 3;
        } else {
            length = i + 1;
            if (keep)
                settings.lineEndKind = *found == '\r' ? 2 : 1;
        }
    }
    if (file_size % length != 0)
        return -2;
    return length;
}

namespace {

// A character outside 32..126 becomes a blank. One comparison, so that the
// loop over a record is vectorised.
inline unsigned char printable(unsigned char c) { return static_cast<unsigned char>(c - 32) > 94 ? ' ' : c; }

// clean_record of a record read elsewhere: copied into the work record and
// cleaned in one pass.
void clean_record_from(const char* from, int32_t length, int32_t output_length)
{
    const auto* in = reinterpret_cast<const unsigned char*>(from);
    auto* record = reinterpret_cast<unsigned char*>(work_record);
    for (int32_t i = 0; i < length; ++i)
        record[i] = printable(in[i]);
    if (output_length > length)
        std::memset(work_record + length, ' ', static_cast<size_t>(output_length - length));
    write_line_end(work_record, output_length, settings.lineEndKind);
}

} // namespace

void clean_record(int32_t length, int32_t output_length)
{
    clean_record_from(work_record, length, output_length);
}

int32_t convert_file(const char* input_path, const char* output_path, char target)
{
    // The file the name itself holds: never a link's target, a pipe, or a
    // second name of a file its folder's group may not read (PlainFile.h).
    FileHandle input;
    try {
        input.reset(quarnel::openPlainFileForReading(input_path, quarnel::SecondNames::OnlyWhereTheFolderGroupReads));
    } catch (const quarnel::PlainFileRefused&) {
        return kInputNotOpened;
    }
    struct stat info {};
    if (fstat(input.get(), &info) != 0)
        return kInputNotOpened;
    const int64_t size = info.st_size;
    if (size <= 0)
        return kInputEmpty;

    const int32_t headLength = static_cast<int32_t>(size < kHeadSize ? size : kHeadSize);
    if (!read_at(input.get(), work_record, headLength, 0))
        return kInputNotOpened;

    const int32_t length = detect_record_length(work_record, headLength, size);
    if (length == -2)
        return kSizeNotMultiple;
    if (size > length) {
        char secondType = 0;
        if (!read_at(input.get(), &secondType, 1, length))
            return kInputNotOpened;
        if (secondType != work_record[0])
            return kMixedRecordTypes;
    }
    const RecordShape shape{work_record[0], work_record[18], length, input_line_end_length(work_record, length)};
    // A record shorter than its type and version call for was cut: the
    // smallest real record (type I) is over 1500 characters long, and a
    // shorter one padded to the output length would pass as a whole record.
    if (length <= 1000 || length - shape.lineEndLength < fixed_record_length(shape.type, shape.version))
        return kRecordTooShort;

    const char version = shape.version;
    const int from = version_rank(version);
    if (from < 0 || version_rank(target) < 0 || from > version_rank(target))
        return kVersionNotConvertible;

    int32_t outputLength = length;
    if (settings.outputMode == OutputMode::Fixed && settings.outputRecordLength > 0) {
        outputLength = settings.outputRecordLength;
    } else if (settings.outputMode == OutputMode::KeepInputLength && target == 'A' && version != 'A') {
        // The version 10 record is longer than the input's: keeping the input
        // length would cut it, so the whole record and the input's line end
        // are written.
        outputLength = kRecordLength10 + line_end_length(settings.lineEndKind);
    }
    settings.activeOutputLength = outputLength;

    if (::lseek(input.get(), 0, SEEK_SET) != 0)
        return kInputNotOpened;
    try {
        quarnel::AtomicFileWriter output(output_path);
        RecordWriter writer(output);
        RecordReader reader(input.get(), length);
        int32_t count = 0;
        for (int64_t offset = 0; offset < size; offset += length) {
            // The file may have shrunk since its size was taken.
            const char* record = reader.next();
            if (record == nullptr)
                return kSizeNotMultiple;
            if (const int32_t disagreement = shape.check(record))
                return disagreement;
            clean_record_from(record, length, outputLength);
            if (convert_record_to(version, target) < 0)
                return kVersionNotConvertible;
            writer.add(work_record, static_cast<size_t>(outputLength));
            ++count;
        }
        writer.finish();
        output.commit();
        return count;
    } catch (const std::system_error&) {
        return kOutputNotWritten;
    }
}

} // namespace morvet
