/*
 * Opens a folder by walking down from a top folder one descriptor at a time, and words the refusal
 * when a part is not a folder. Each step starts from the descriptor just opened, so a rename
 * higher up cannot turn the walk aside.
 */
#include "FolderWithoutLinks.h"

#include "Accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

[[noreturn]] void refuse(int error, const fs::path& part)
{
    // With kFolderFlags and O_NOFOLLOW, a link or a plain file makes the open fail with one of
    // these two.
    if (error == ELOOP || error == ENOTDIR)
        throw FolderPartRefused(part.string() + " is " + whatStandsAt(part) + ", not a folder.");
    throw std::system_error(error, std::generic_category(), "cannot open the folder " + part.string());
}

} // namespace

std::string whatStandsAt(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    const std::string whose = " of the account " + accountName(st.st_uid);
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        return "a symbolic link" + (ec ? std::string() : " (to " + target.string() + ")") + whose;
    }
    if (S_ISDIR(st.st_mode))
        return "a folder" + whose;
    if (S_ISREG(st.st_mode))
        return "a plain file" + whose;
    if (S_ISFIFO(st.st_mode))
        return "a named pipe" + whose;
    return "something other than a file or folder" + whose;
}

int openFolderWithoutLinks(const fs::path& top, const fs::path& folder)
{
    // Worked out on the names alone: from /opt/q, the folder /opt/q/a/../b gives "b", while /opt/x
    // gives "../x" and is opened as named. The top folder itself gives ".", which the loop skips.
    const fs::path inside = folder.lexically_normal().lexically_relative(top.lexically_normal());
    if (inside.empty() || *inside.begin() == "..") {
        const int fd = ::open(folder.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0)
            refuse(errno, folder);
        return fd;
    }
    int fd = ::open(top.c_str(), kFolderFlags);
    if (fd < 0)
        refuse(errno, top);
    fs::path reached = top;
    for (const fs::path& part : inside) {
        if (part == "." || part.empty())
            continue;
        reached /= part;
        const int next = ::openat(fd, part.c_str(), kFolderFlags | O_NOFOLLOW);
        // Kept before close, which may change errno, because refuse chooses its exception by it.
        const int error = errno;
        ::close(fd);
        if (next < 0)
            refuse(error, reached);
        fd = next;
    }
    return fd;
}

} // namespace quarnel
