#include "FileLock.h"

#include "OpenFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace quarnel {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Whether the name `name` in the folder `folderFd` leads to the file open
// as `fd` (not through a link).
bool nameLeadsTo(int folderFd, const std::string& name, int fd)
{
    struct stat named {}, open {};
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A file of this account's own, one name, nothing else: the one a lock is
// taken on.
bool ownFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1; }

} // namespace

std::unique_ptr<FileLock> FileLock::tryTakeIn(const OpenFolder& folder, const std::string& name)
{
    const std::filesystem::path file = folder.path() / name;
    const auto failed = [&](const std::string& what) {
        return std::system_error(errno, std::generic_category(), what + file.string());
    };
    // Another copy may replace the file between the open and the lock: the
    // lock holds only while the name still leads to the file locked.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Descriptor standing;
        standing.fd = ::openat(folder.fd(), name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (standing.fd < 0 && errno == ENOENT) {
            standing.fd = ::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (standing.fd < 0 && errno == EEXIST)
                continue;
            if (standing.fd < 0)
                throw failed("cannot make the lock file ");
        } else if (standing.fd < 0 && errno != EACCES && errno != EPERM && errno != ELOOP) {
            throw failed("cannot open the lock file ");
        }
        struct stat st {};
        if (standing.fd >= 0) {
            // Whatever stands there, a copy that holds it runs.
            if (::flock(standing.fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    return nullptr;
                throw failed("cannot lock ");
            }
            if (::fstat(standing.fd, &st) != 0)
                throw failed("cannot read the lock file ");
            if (!nameLeadsTo(folder.fd(), name, standing.fd))
                continue;
            if (ownFile(st))
                return std::unique_ptr<FileLock>(new FileLock(file, standing.release()));
        }
        // Not a file of this account's own: another account's, a second
        // name of some file, a link or a pipe (each opened or not). It holds
        // nothing, and no copy holds it: it is moved out of the way and
        // removed, and the next try makes the file anew. Moving it first
        // lets one copy alone do so.
        if (standing.fd < 0 && ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            throw failed("a folder stands in the place of the lock file ");
        }
        std::random_device seed;
        const std::string away = "." + name + "." + std::to_string(seed()) + ".replaced";
        if (::renameat(folder.fd(), name.c_str(), folder.fd(), away.c_str()) != 0) {
            if (errno == ENOENT)
                continue;
            throw failed("cannot replace the lock file ");
        }
        if (::unlinkat(folder.fd(), away.c_str(), 0) != 0)
            throw failed("cannot remove what stood in the place of the lock file ");
    }
    errno = EAGAIN;
    throw failed("cannot take the lock ");
}

FileLock::~FileLock() { ::close(fd_); }

} // namespace quarnel
