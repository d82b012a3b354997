#include "ReleaseFile.h"

#include "BundleArchive.h"
#include "ReferenceNumber.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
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

int FolderLock::acquire(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    return 0;
}

std::set<int32_t> abstractsIn(const fs::path& file, int32_t recordLength, bool crlf, uintmax_t from)
{
    std::set<int32_t> ids;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return ids;
    in.seekg(static_cast<std::streamoff>(from));
    if (!in)
        return ids;
    std::string record;
    if (crlf) {
        while (std::getline(in, record))
            if (const int32_t id = inprocess::referenceNumberOrZero(record))
                ids.insert(id);
    } else {
        record.resize(static_cast<size_t>(recordLength));
        while (in.read(record.data(), recordLength))
            if (const int32_t id = inprocess::referenceNumberOrZero(record))
                ids.insert(id);
    }
    if (in.bad())
        throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    return ids;
}

void appendAllOrNothing(const fs::path& file, const std::function<void(const ChunkWriter&)>& produce)
{
    const bool existing = fs::exists(file);
    writeFileAtomically(file, [&](const ChunkWriter& write) {
        if (existing)
            archive::streamFile(file, write);
        produce(write);
    });
}

} // namespace quarnel::release
