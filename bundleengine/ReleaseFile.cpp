/*
 * Names, locks, reads and extends the files that released records go into. Reading hands the bytes
 * on in chunks, through the shared-file check when an installation folder is given and through a
 * plain stream otherwise. The reading and appending functions do not take the folder lock
 * themselves: of two writers appending at once, each would copy the same old content and the later
 * rename would lose the other's records.
 */
#include "ReleaseFile.h"

#include "ReferenceNumber.h"
#include "SharedFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <algorithm>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <stdexcept>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace quarnel::release {

namespace fs = std::filesystem;

std::string bundleFileName(char letter, int32_t bundleId)
{
    if (bundleId < 0 || bundleId > 9999999)
        throw std::out_of_range("The bundle id " + std::to_string(bundleId) + " has more than seven digits.");
    // The letter, seven digits, ".BUN" and the terminator take 13 of the 16 bytes, which holds
    // only because of the range check above.
    char name[16];
    std::snprintf(name, sizeof name, "%c%07d.BUN", letter, static_cast<int>(bundleId));
    return name;
}

std::string releaseFileName(int32_t bundleId) { return bundleFileName('P', bundleId); }

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);   // releases the lock
}

int FolderLock::acquire(const fs::path& folder) { return hold(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

int FolderLock::acquire(const OpenFolder& folder)
{
    // Opening "." anew gives the lock a descriptor of its own, so closing it in the destructor
    // leaves the caller's folder open.
    return hold(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int FolderLock::hold(int fd)
{
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    return 0;
}

namespace {

// Hands the file's bytes from `from` on to `take`; false when there is no
// file. Without an installation folder the file is read as it is.
bool readRelease(const fs::path& file, uintmax_t from, const std::string& installation,
                 const std::function<void(std::string_view)>& take)
{
    if (!installation.empty())
        return readSharedFile(file, installation, from, take);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    in.seekg(static_cast<std::streamoff>(from));
    std::string buffer(1 << 20, '\0');
    // The last read usually comes up short and fails, yet still delivers bytes; gcount() keeps
    // that final piece from being dropped.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        take(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    if (in.bad())
        throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    return true;
}

} // namespace

uintmax_t lengthOf(const fs::path& file, const std::string& installation)
{
    if (!installation.empty())
        return sharedFileLength(file, installation);
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

std::set<int32_t> abstractsIn(const fs::path& file, int32_t recordLength, bool crlf, uintmax_t from,
                              const std::string& installation)
{
    std::set<int32_t> ids;
    std::string pending;   // the part of a record a chunk ended in
    const auto record = [&](std::string_view r) {
        if (const int32_t id = inprocess::referenceNumberOrZero(std::string(r)))
            ids.insert(id);
    };
    // At least 1, since a slot of 0 would never advance the loop below. Slots are counted from
    // `from`, which therefore has to lie on a record boundary.
    const auto slot = static_cast<size_t>(std::max(recordLength, 1));
    readRelease(file, from, installation, [&](std::string_view chunk) {
        pending.append(chunk);
        size_t at = 0;
        if (crlf) {
            for (size_t end; (end = pending.find('\n', at)) != std::string::npos; at = end + 1)
                record(std::string_view(pending).substr(at, end - at));
        } else {
            for (; at + slot <= pending.size(); at += slot)
                record(std::string_view(pending).substr(at, slot));
        }
        // Keeps only the unfinished record: with 10-byte slots, a 25-byte chunk yields two records
        // and leaves 5 bytes for the next chunk to complete.
        pending.erase(0, at);
    });
    // A last line without its line feed still counts as a record; without line ends, an incomplete
    // last slot is ignored.
    if (crlf && !pending.empty())
        record(pending);
    return ids;
}

void appendAllOrNothing(const fs::path& file, const std::function<void(const ChunkWriter&)>& produce,
                        const std::string& installation)
{
    writeFileAtomically(file, [&](const ChunkWriter& write) {
        readRelease(file, 0, installation, [&](std::string_view chunk) { write(chunk); });
        produce(write);
    });
}

} // namespace quarnel::release
