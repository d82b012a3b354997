#pragma once

#include "PlatformApi.h"

#include <filesystem>
#include <memory>

namespace quarnel {

// An exclusive lock on a file (flock), held while the object lives. The
// system lets it go when the process ends in any way, killed included, so a
// lock is never left behind by a copy that died; it is seen by every process
// on the machine (and on a network file system that passes locks on, by the
// other machines). The file is made when missing (mode 0600) and never
// removed: a removed lock file would let two holders lock two files.
class QUARNEL_PLATFORM_API FileLock {
public:
    // The lock, or null when another holder has it. A file that cannot be
    // made or opened raises std::system_error naming it.
    static std::unique_ptr<FileLock> tryTake(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::filesystem::path& file() const { return file_; }

private:
    FileLock(std::filesystem::path file, int fd) : file_(std::move(file)), fd_(fd) {}
    std::filesystem::path file_;
    int fd_;
};

} // namespace quarnel
