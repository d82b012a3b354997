#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quarnel {

std::unique_ptr<FileLock> FileLock::tryTake(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open the lock file " + file.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            return nullptr;
        throw std::system_error(e, std::generic_category(), "cannot lock " + file.string());
    }
    return std::unique_ptr<FileLock>(new FileLock(file, fd));
}

FileLock::~FileLock() { ::close(fd_); }

} // namespace quarnel
