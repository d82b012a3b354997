#pragma once

#include "PlatformApi.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quarnel {

class OpenFolder;

// An exclusive lock on a file (flock), held while the object lives. The
// system lets it go when the process ends in any way, killed included, so a
// lock is never left behind by a copy that died; it is seen by every process
// on the machine (and on a network file system that passes locks on, by the
// other machines). The file is made when missing (mode 0600) and never
// removed: a removed lock file would let two holders lock two files.
class QUARNEL_PLATFORM_API FileLock {
public:
    // The lock on the file `name` in `folder`, reached through the open
    // folder; null when another holder has it. The file holds nothing: one
    // that is not this account's own plain file with no other name (another
    // account's, a second name of a file, a link, a pipe) is replaced by one
    // that is, once no holder has it, and the lock is taken on that. The lock
    // is held on the file the name leads to when it is taken (a holder that
    // replaced the file meanwhile is waited for by the next try). A file that
    // cannot be made, opened or replaced raises std::system_error naming it.
    static std::unique_ptr<FileLock> tryTakeIn(const OpenFolder& folder, const std::string& name);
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
