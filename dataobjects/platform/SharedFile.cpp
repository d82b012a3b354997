#include "SharedFile.h"

#include "Accounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace quarnel {

namespace {

constexpr const char* kMoveAway = "Have it moved away, then try again.";

[[noreturn]] void refuse(int fd, const std::filesystem::path& file, const std::string& what,
                         const std::string& fix = kMoveAway)
{
    if (fd >= 0)
        ::close(fd);
    throw SharedFileRefused(file.string() + " " + what + " Nothing was written to it or read from it. " + fix);
}

// The administrator's fix for a shared file of the wrong owner or group: the
// file, with what it holds, stays where it is and is given to the account
// running the program (one of the installation's group) and the group.
std::string giveToTheGroup(const std::filesystem::path& file, gid_t group, bool groupBits)
{
    const std::string quoted = "'" + file.string() + "'";
    return "Have the administrator give it, where it is, to an account of the installation's group: sudo chown " +
           accountName(::geteuid()) + ":" + groupName(group) + " " + quoted +
           (groupBits ? " && sudo chmod g+rw " + quoted : std::string()) + "; then try again.";
}

// Whether the account `uid` may pass every folder on the way to `file`'s
// folder (by the folders' modes; a folder with an access list is taken to
// let it in, as its list may).
bool folderPathOpenTo(const std::filesystem::path& file, uid_t uid)
{
    if (uid == 0)
        return true;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), ec);
    if (ec)
        return true;
    std::filesystem::path at;
    for (const std::filesystem::path& part : folder) {
        at /= part;
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0)
            return true;
        if (::getxattr(at.c_str(), "system.posix_acl_access", nullptr, 0) > 0)
            continue;
        const mode_t search = st.st_uid == uid ? S_IXUSR : accountInGroup(uid, st.st_gid) ? S_IXGRP : S_IXOTH;
        if ((st.st_mode & search) == 0)
            return false;
    }
    return true;
}

enum class Use {
    Append,   // made when missing
    Cut,      // written, never made
    Read,     // read; -1 when missing
};

int openShared(const std::filesystem::path& file, const std::filesystem::path& installationFolder, Use use)
{
    struct stat installation {};
    if (::stat(installationFolder.c_str(), &installation) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + installationFolder.string());
    const gid_t group = installation.st_gid;

    // Made new when nothing has the name; O_EXCL fails on a link as on any
    // other name that exists.
    int fd = use == Use::Append
                 ? ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                 : -1;
    const bool made = fd >= 0;
    if (!made) {
        if (use == Use::Append && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
        // O_NONBLOCK: a named pipe fails (or opens) at once instead of
        // holding the program.
        const int access = use == Use::Read ? O_RDONLY : O_WRONLY | O_APPEND;
        fd = ::open(file.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT && use == Use::Read)
                return -1;
            if (error == ELOOP)
                refuse(-1, file, "is a link, and the program follows no link to a shared file (another account "
                                 "may have made it, to lead the data into a file of its choice).",
                       "When it leads to the installation's file, have the administrator put that file itself in "
                       "its place; otherwise have the link removed. Then try again.");
            if (error == EISDIR || error == ENXIO)
                refuse(-1, file, "is not a plain file.");
            throw std::system_error(error, std::generic_category(), "cannot open " + file.string());
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot read " + file.string());
    }
    if (!S_ISREG(st.st_mode))
        refuse(fd, file, "is not a plain file.");
    if (made) {
        // Made the user's alone, in a folder that may not pass its group
        // on: the file becomes the installation's users' (who read and
        // append to it), their group's and rw-rw----, whatever the user's
        // umask.
        if ((st.st_gid != group && ::fchown(fd, static_cast<uid_t>(-1), group) != 0) || ::fchmod(fd, 0660) != 0) {
            const int error = errno;
            ::close(fd);
            struct stat now {};
            if (::lstat(file.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
                ::unlink(file.c_str());
            throw SharedFileRefused(file.string() + " could not be given to the installation's group " +
                                    groupName(group) + " (" + std::strerror(error) +
                                    "), so it is not made. Give its folder to that group (chgrp and chmod g+s), "
                                    "then try again.");
        }
    } else {
        const bool groupUses = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        if (st.st_gid != group)
            refuse(fd, file, "belongs to the group " + groupName(st.st_gid) + ", not to the installation's group " +
                                 groupName(group) + ": accounts of that group outside the installation may read "
                                 "what is written to it, or have written what it holds.",
                   giveToTheGroup(file, group, !groupUses));
        // A file of the installation's group made by an account that has
        // left the group since (a registrar who left) is the installation's
        // still, once its owner can no longer reach it: the group may read
        // and write it, and it has no other name and no folder on the way to
        // it lets that account in.
        if (st.st_uid != ::geteuid() && !accountInGroup(st.st_uid, group)) {
            std::string reach;
            if (!groupUses)
                reach = "the installation's group may not read and write it";
            else if (st.st_nlink != 1)
                reach = "it has another name as well (a hard link), through which that account may still reach it";
            else if (folderPathOpenTo(file, st.st_uid))
                reach = "the folders on the way to it let that account in, so it may still read what is written "
                        "to it or change what it holds";
            if (!reach.empty())
                refuse(fd, file, "belongs to the account " + accountName(st.st_uid) + ", which is not in the "
                                     "installation's group " + groupName(group) + ", and " + reach + ".",
                       giveToTheGroup(file, group, !groupUses));
        }
        // A second name (a hard link: snapshot backups on the same disk give
        // every file one) gives no account anything when the installation's
        // group may read and write the file anyway. Where it may not, the
        // other name may be an account's way to have the program write into,
        // cut or copy out a file that account could not reach itself.
        if (st.st_nlink != 1 && !groupUses)
            refuse(fd, file, "has another name as well (a hard link), and the installation's group may not read "
                             "and write it, so the other name may be another file's.",
                   "When it is the installation's file, have the administrator let the group read and write it, "
                   "where it is: sudo chmod g+rw '" + file.string() + "'; then try again.");
    }
    // Reads and writes wait for the disk as usual from here on.
    if (::fcntl(fd, F_SETFL, use == Use::Read ? 0 : O_APPEND) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot open " + file.string());
    }
    return fd;
}

} // namespace

int openSharedFileForAppend(const std::filesystem::path& file, const std::filesystem::path& installationFolder)
{
    return openShared(file, installationFolder, Use::Append);
}

int openSharedFileForReading(const std::filesystem::path& file, const std::filesystem::path& installationFolder)
{
    return openShared(file, installationFolder, Use::Read);
}

std::uintmax_t sharedFileLength(const std::filesystem::path& file, const std::filesystem::path& installationFolder)
{
    const int fd = openSharedFileForReading(file, installationFolder);
    if (fd < 0)
        return 0;
    struct stat st {};
    const int r = ::fstat(fd, &st);
    const int error = errno;
    ::close(fd);
    if (r != 0)
        throw std::system_error(error, std::generic_category(), "cannot read " + file.string());
    return static_cast<std::uintmax_t>(st.st_size);
}

bool readSharedFile(const std::filesystem::path& file, const std::filesystem::path& installationFolder,
                    std::uintmax_t from, const std::function<void(std::string_view)>& take)
{
    const int fd = openSharedFileForReading(file, installationFolder);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string buffer(1 << 20, '\0');
    for (off_t at = static_cast<off_t>(from);;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        if (n == 0)
            return true;
        take(std::string_view(buffer.data(), static_cast<size_t>(n)));
        at += n;
    }
}

void cutSharedFileBack(const std::filesystem::path& file, std::uintmax_t length,
                       const std::filesystem::path& installationFolder)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
        return;
    const int fd = openShared(file, installationFolder, Use::Cut);
    int error = 0;
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        error = errno;
    else if (static_cast<std::uintmax_t>(now.st_size) > length && ::ftruncate(fd, static_cast<off_t>(length)) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot cut back " + file.string());
}

} // namespace quarnel
