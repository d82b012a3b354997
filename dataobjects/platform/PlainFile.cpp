/*
 * Opens files for reading only if they are plain files, and reads from them in full. Both forms of
 * openPlainFileForReading lead to openPlainFile, which opens first and then checks the open
 * descriptor, so a name exchanged meanwhile does not change which file was checked. Each failed
 * check goes through refuse, which closes the descriptor and throws, so callers get either a
 * usable descriptor, which they must close, or an exception.
 */
#include "PlainFile.h"

#include "Accounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarnel {

namespace {

// A negative fd means that nothing was opened. The cause comes in as an argument, so close cannot
// overwrite it.
[[noreturn]] void refuse(int fd, int cause, const std::filesystem::path& file, const std::string& what)
{
    if (fd >= 0)
        ::close(fd);
    throw PlainFileRefused(cause, file.string() + " " + what);
}

} // namespace

namespace {

// `name` in the folder open as `folderFd` (AT_FDCWD: a path as it stands),
// named `file` in messages.
int openPlainFile(int folderFd, const char* name, const std::filesystem::path& file, SecondNames secondNames)
{
    // O_NONBLOCK: a named pipe opens at once instead of holding the program
    // until something writes to it.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, because the fstatat below may change errno.
        const int error = errno;
        if (error == ELOOP)
            refuse(-1, ELOOP, file,
                   "is a symbolic link, and the program follows no link here (another account that can write its "
                   "folder may have made it, to have a file of its choice read): put the file itself in its place.");
        // Opening a socket file fails this way; it gets the same cause as the other kinds that are
        // not plain files.
        if (error == ENXIO)
            refuse(-1, ENODEV, file, "is not a plain file.");
        struct stat st {};
        const std::string whose =
            ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? " " + ownershipText(st) : std::string();
        refuse(-1, error, file, std::string("cannot be read (") + std::strerror(error) + ")." + whose);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        refuse(fd, error, file, std::string("cannot be read (") + std::strerror(error) + ").");
    }
    if (!S_ISREG(st.st_mode))
        refuse(fd, ENODEV, file, "is " + kindOfFile(st.st_mode) + ", not a plain file.");
    // A file with several names passes only if it has the folder's group and that group may read
    // it.
    if (secondNames == SecondNames::OnlyWhereTheFolderGroupReads && st.st_nlink > 1) {
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        struct stat held {};
        const int found = folderFd == AT_FDCWD ? ::stat(folder.c_str(), &held) : ::fstat(folderFd, &held);
        if (found != 0 || st.st_gid != held.st_gid || (st.st_mode & S_IRGRP) == 0)
            refuse(fd, EMLINK, file,
                   "has another name as well (a hard link), and the group " + groupName(held.st_gid) +
                       " of its folder may not read it: the other name may be another account's private file, so "
                       "it is not read. To have it read, put a copy of it (cp) in its place. " + ownershipText(st));
    }
    // Reads wait for the disk as usual from here on.
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        refuse(fd, error, file, std::string("cannot be read (") + std::strerror(error) + ").");
    }
    return fd;
}

} // namespace

int openPlainFileForReading(const std::filesystem::path& file, SecondNames secondNames)
{
    return openPlainFile(AT_FDCWD, file.c_str(), file, secondNames);
}

int openPlainFileForReading(const OpenFolder& folder, const std::string& name, SecondNames secondNames)
{
    return openPlainFile(folder.fd(), name.c_str(), folder.path() / name, secondNames);
}

// Repeats read until size bytes are there or the file ends, so a result below size means the end
// was reached: 6 bytes left and 10 asked for give 6. The descriptor stays open, also after an
// exception.
size_t readUpTo(int fd, char* into, size_t size, const std::filesystem::path& file)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size - done);
        // A signal interrupted the call before it read anything, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace quarnel
