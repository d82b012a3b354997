/*
 * Lists, moves and removes bundle files relative to an open folder's descriptor, so renaming the
 * folder meanwhile does not redirect the work. A caller opens the folder first, then lists it or
 * builds a RawFile on one name. RawFile keeps the file open with its status from opening, and
 * removal and moving both compare the name against that status before they act.
 */
#include "RawFolder.h"

#include "Accounts.h"
#include "AtomicWrite.h"
#include "PlainFile.h"
#include "VbHelpers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::shell {

namespace {

// The bytes of the file open as `fd` (named `from`) put in place whole at
// `to` (AtomicWrite.h).
void writeCopy(int fd, const fs::path& from, const fs::path& to)
{
    writeFileAtomically(to, [&](const ChunkWriter& write) {
        std::string buffer(1 << 20, '\0');
        // pread takes its own offset, so the copy begins at byte 0 wherever the descriptor stands;
        // a short read advances `at` by n, and only a read of 0 bytes ends the copy normally.
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::system_error(errno, std::generic_category(), "cannot read " + from.string());
            if (n == 0)
                return;
            write(std::string_view(buffer.data(), static_cast<size_t>(n)));
            at += n;
        }
    });
}

} // namespace

OpenFolder openRawFolder(const fs::path& installation, const fs::path& folder)
{
    try {
        return openWorkingFolder(installation, folder, workingfolders::kRaw);
    } catch (const WorkingFolderRefused& e) {
        throw RawFolderRefused(e.code().value(), e.missing() ? "Path not found: " + folder.string() : e.what());
    }
}

std::vector<std::string> plainFilesOf(const OpenFolder& folder)
{
    std::vector<std::string> files;
    for (const std::string& name : folder.names()) {
        struct stat st {};
        if (name[0] != '.' && ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            files.push_back(name);
    }
    // Names that differ only in case keep the order in which the folder gave them.
    std::stable_sort(files.begin(), files.end(),
                     [](const std::string& a, const std::string& b) { return vb::LCase(a) < vb::LCase(b); });
    return files;
}

void copyIntoFolder(const fs::path& from, const OpenFolder& folder, const std::string& name)
{
    const int fd = openPlainFileForReading(from);
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    writeCopy(fd, from, folder.through(name));
}

// The folder is held by reference and must outlive this object; name_ is declared before fd_, so
// it is already set when the open uses it.
RawFile::RawFile(const OpenFolder& folder, std::string name)
    : folder_(folder), name_(std::move(name)),
      fd_(openPlainFileForReading(folder, name_, SecondNames::OnlyWhereTheFolderGroupReads))
{
    ::fstat(fd_, &held_);
}

RawFile::~RawFile() { ::close(fd_); }

bool RawFile::stillNamed() const
{
    // Device and inode together identify the file, and the open descriptor keeps the inode from
    // being reused, so a new file under the old name does not match.
    struct stat named {};
    return ::fstatat(folder_.fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == held_.st_dev && named.st_ino == held_.st_ino;
}

int RawFile::remove() const
{
    if (!stillNamed())
        return ENOENT;
    return ::unlinkat(folder_.fd(), name_.c_str(), 0) == 0 ? 0 : errno;
}

void RawFile::moveTo(const fs::path& target) const
{
    if (!stillNamed())
        throw std::system_error(ENOENT, std::generic_category(),
                                path().string() + " was replaced by another file; it is left where it is");
    if (::renameat(folder_.fd(), name_.c_str(), AT_FDCWD, target.c_str()) == 0)
        return;
    if (errno != EXDEV)
        throw std::system_error(errno, std::generic_category(), "cannot move " + path().string());
    // Reads from the held descriptor, not the name, so the bytes are those of the file opened at
    // construction.
    writeCopy(fd_, path(), target);
    if (const int error = remove(); error != 0) {
        ::unlink(target.c_str());
        throw std::system_error(error, std::generic_category(), "cannot remove " + path().string());
    }
}

} // namespace quarnel::shell
