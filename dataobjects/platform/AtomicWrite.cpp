#include "AtomicWrite.h"

#include <algorithm>
#include "Accounts.h"
#include "OpenFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

constexpr int kNameAttempts = 100;
constexpr size_t kSuffixLength = 10;

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A name not yet taken beside the target: ".<name>.tmp-<random>".
std::filesystem::path temporaryName(const std::filesystem::path& target, std::mt19937_64& rng)
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(kSuffixLength, '0');
    for (char& c : suffix)
        c = kDigits[rng() % (sizeof kDigits - 1)];
    return folderOf(target) / ("." + target.filename().string() + ".tmp-" + suffix);
}

// Flushes the folder's entries, so that the rename survives a crash.
// Filesystems that cannot flush a folder answer EINVAL: nothing to do there.
int syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Locks a temporary file just made (flock, so that a writer that dies lets
// it go) and checks that its name still leads to it. A file system without
// locks keeps its temporary files unlocked, and then no start removes them.
// `name` is looked up in the folder open as `folderFd` (AT_FDCWD: as a path).
bool holdTemporary(int fd, int folderFd, const std::string& name)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK && errno != EINTR;
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool isTemporaryName(const std::string& name)
{
    const size_t mark = name.rfind(".tmp-");
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2 ||
        name.size() - mark - 5 != kSuffixLength)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark + 5), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

std::mutex installationMutex;
std::filesystem::path installationFolder;

std::optional<gid_t> installationGroup()
{
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> lock(installationMutex);
        folder = installationFolder;
    }
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_gid;
}

// Gives the file open as `fd`, made to be written at `target` (renamed over
// it, or made new there), its mode and group. `replaced` is the file it
// replaces (none: a new name). A replaced file of the user's own lends its
// read and write bits (never other accounts' bits, execute or set-id bits).
// While no installation is named, any other file gets those the umask left
// of rw-rw----. Once one is, a file in a folder of the installation's group
// gets that group, rw-rw---- whatever the user's umask (the installation's
// other users read and replace it) or the group bits of the group's file it
// replaces; a file anywhere else is the user's alone: the group the folder
// hands it (the user's main group, which other accounts may share) gets
// nothing.
void fitWrittenFile(int fd, const std::filesystem::path& target, const struct stat* replaced)
{
    const auto failed = [&](const std::string& step, int error) {
        throw std::system_error(error, std::generic_category(), "cannot write " + target.string() + ": " + step);
    };
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        failed("reading the new file's mode", errno);
    const bool own = replaced && replaced->st_uid == ::geteuid();
    mode_t mode = (own ? replaced->st_mode : made.st_mode) & 0660;
    if (const std::optional<gid_t> group = installationGroup()) {
        struct stat folder {};
        if (::stat(folderOf(target).c_str(), &folder) == 0 && folder.st_gid == *group) {
            if (made.st_gid != *group && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0)
                failed("it cannot be given to the installation's group " + groupName(*group) +
                           ", so the installation's other users could not read it. Give its folder to that group "
                           "with the set-group-id bit (chgrp " + groupName(*group) + " and chmod g+s on the "
                           "folder), then try again",
                       errno);
            if (!own)
                mode = 0660;
            if (replaced && replaced->st_gid == *group)
                mode = (mode & 0600) | (replaced->st_mode & 0060);
        } else {
            mode &= 0600;
        }
    }
    if (mode != (made.st_mode & 07777) && ::fchmod(fd, mode) != 0)
        failed("setting permissions", errno);
}

} // namespace

void keepInstallationGroupOf(const std::filesystem::path& made, const std::filesystem::path& target)
{
    const int fd = ::open(made.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + target.string() + ": opening " +
                                                                    made.string());
    struct stat existing {};
    const bool replacing = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    try {
        fitWrittenFile(fd, target, replacing ? &existing : nullptr);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void keepInstallationGroupOfWrittenFiles(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(installationMutex);
    installationFolder = folder;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target))
{
    // The mode of the file replaced is lent only by a file of the user's
    // own: another account's file in a folder both can write (or a link,
    // whose target is not what is replaced) would otherwise hand its mode,
    // readable by every account, to the user's data (fitWrittenFile).
    struct stat existing {};
    const bool replacing = ::lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    std::mt19937_64 rng(std::random_device{}());
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        temporary_ = temporaryName(target_, rng);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileCreationMode());
        if (fd_ < 0 && errno != EEXIST)
            break;
        // Held while it is written: a start that tidies the folder removes
        // only temporary files no writer holds. One removed before the lock
        // was taken (it looked abandoned for that instant) is given up for
        // another name.
        if (fd_ >= 0 && !holdTemporary(fd_, AT_FDCWD, temporary_.string())) {
            ::close(fd_);
            fd_ = -1;
            errno = EEXIST;
        }
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        fail("creating a temporary file", error);
    }
    try {
        fitWrittenFile(fd_, target_, replacing ? &existing : nullptr);
    } catch (...) {
        abandon();
        throw;
    }
}

void AtomicFileWriter::shareWithFolderGroup()
{
    struct stat folder {}, made {};
    if (::stat(folderOf(target_).c_str(), &folder) != 0 || ::fstat(fd_, &made) != 0) {
        const int error = errno;
        abandon();
        fail("reading its folder's group", error);
    }
    // A folder a group works in together: its group may enter, list and
    // write it, other accounts may not write it (a raw folder). Anywhere
    // else (the user's home folder, whose group may be one every account
    // shares) the file is as the umask makes it.
    if ((folder.st_mode & S_IRWXG) != S_IRWXG || (folder.st_mode & S_IWOTH) != 0)
        return;
    if (made.st_gid != folder.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), folder.st_gid) != 0) {
        const int error = errno;
        abandon();
        fail("giving it to its folder's group " + groupName(folder.st_gid), error);
    }
    if (::fchmod(fd_, 0640) != 0) {
        const int error = errno;
        abandon();
        fail("setting permissions", error);
    }
}

mode_t newFileCreationMode() { return installationGroup() ? 0600 : 0660; }

void fitNewFileToItsFolder(int fd, const std::filesystem::path& target) { fitWrittenFile(fd, target, nullptr); }

AtomicFileWriter::~AtomicFileWriter()
{
    if (!committed_)
        abandon();
}

void AtomicFileWriter::abandon() noexcept
{
    // Removed while still held, and only while its name still leads to it:
    // a placement cut short (commitBy) may have left another file there.
    struct stat held {}, named {};
    if (!temporary_.empty() && fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(temporary_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(temporary_.c_str());
    temporary_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void AtomicFileWriter::fail(const std::string& step, int error)
{
    throw std::system_error(error, std::generic_category(), "cannot write " + target_.string() + ": " + step);
}

void AtomicFileWriter::write(std::string_view bytes)
{
    if (fd_ < 0)
        fail("writing after the file was closed", EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            abandon();
            fail("writing", error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<int64_t>(n);
    }
    // A large file's pages start on their way to the disk while the rest is
    // still being produced, so the sync at commit waits for the tail only.
    // Nothing depends on it: commit() syncs the whole file all the same.
    if (written_ - writebackFrom_ >= kWritebackStep) {
        ::sync_file_range(fd_, writebackFrom_, written_ - writebackFrom_, SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
    }
}

void AtomicFileWriter::commit()
{
    commitBy([this](const std::filesystem::path& temporary) {
        if (::rename(temporary.c_str(), target_.c_str()) != 0)
            fail("renaming into place", errno);
        return true;
    });
}

bool AtomicFileWriter::commitBy(const std::function<bool(const std::filesystem::path& temporary)>& place)
{
    if (fd_ < 0)
        fail("committing a file already closed", EBADF);
    if (!flushed_) {
        if (::fsync(fd_) != 0) {
            const int error = errno;
            abandon();
            fail("flushing", error);
        }
        flushed_ = true;
    }
    // Renamed while still held (closing lets the lock go), so that no start
    // tidying the folder takes the whole file for an abandoned one.
    bool placed = false;
    try {
        placed = place(temporary_);
    } catch (...) {
        abandon();
        throw;
    }
    if (!placed)
        return false;
    temporary_.clear();
    committed_ = true;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        fail("closing", errno);
    if (const int error = syncFolder(folderOf(target_)); error != 0)
        fail("flushing the folder", error);
    return true;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    AtomicFileWriter out(path);
    out.write(bytes);
    out.commit();
}

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(const ChunkWriter&)>& produce)
{
    AtomicFileWriter out(path);
    produce([&out](std::string_view bytes) { out.write(bytes); });
    out.commit();
}

std::vector<std::filesystem::path> removeAbandonedTemporaryFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::filesystem::path& path = e.path();
        if (!isTemporaryName(path.filename().string()))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        // Only this account's own, and only one no writer holds (the lock
        // taken here keeps a writer from taking it up meanwhile).
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0)
            removed.push_back(path);
        ::close(fd);
    }
    return removed;
}

void removeFileDurably(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return;
        throw std::system_error(errno, std::generic_category(), "cannot remove " + path.string());
    }
    if (const int error = syncFolder(folderOf(path)); error != 0)
        throw std::system_error(error, std::generic_category(), "cannot flush the folder of " + path.string());
}

namespace {

// Copies what is left of `in` from its offset into `out` at its offset:
// 0, or the error of the call that failed.
int copyRest(int in, int out)
{
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
        }
    }
}

bool sameTimes(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

nlink_t giveNameOfItsOwn(const OpenFolder& folder, const std::string& name, mode_t* modeBefore)
{
    const std::filesystem::path file = folder.path() / name;
    const auto failed = [&](const std::string& step, int error) {
        return std::system_error(error, std::generic_category(),
                                 "cannot give " + file.string() + " a name of its own: " + step);
    };
    struct stat here {}, st {};
    if (::fstat(folder.fd(), &here) != 0)
        throw failed("reading its folder", errno);
    // Looked at before it is opened: a device or a pipe is never opened.
    if (here.st_uid != ::geteuid() || (here.st_mode & 0077) != 0 ||
        ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink < 2)
        return 0;
    struct Descriptor {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } in, out;
    in.fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (in.fd < 0 || ::fstat(in.fd, &opened) != 0)
        throw failed("opening it", errno);
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        throw failed("it was replaced as it was opened", EAGAIN);
    if (modeBefore)
        *modeBefore = opened.st_mode & 07777;
    // The file the other names keep is closed to every account but this
    // one before it is left: an earlier version left it open to the group,
    // and another account's name of it would read it, and change it, from
    // then on. (The change of mode changes the file's change time: it is
    // read again.)
    if ((opened.st_mode & 0077) != 0 &&
        (::fchmod(in.fd, opened.st_mode & 07700) != 0 || ::fstat(in.fd, &opened) != 0))
        throw failed("closing it to other accounts", errno);
    std::mt19937_64 rng(std::random_device{}());
    std::string temporary;
    for (int attempt = 0; attempt < kNameAttempts && out.fd < 0; ++attempt) {
        temporary = temporaryName(name, rng).filename().string();
        out.fd = ::openat(folder.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out.fd < 0 && errno != EEXIST)
            break;
        if (out.fd >= 0 && !holdTemporary(out.fd, folder.fd(), temporary)) {
            ::close(out.fd);
            out.fd = -1;
            errno = EEXIST;
        }
    }
    if (out.fd < 0)
        throw failed("making its copy", errno);
    const auto abandon = [&](const std::string& step, int error) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return failed(step, error);
    };
    // The account's alone whatever the umask left, and with the file's own
    // times, as a copy the administrator made with cp -p would keep them.
    const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
    if (::fchmod(out.fd, 0600) != 0)
        throw abandon("setting its copy's permissions", errno);
    if (const int error = copyRest(in.fd, out.fd); error != 0)
        throw abandon("copying it", error);
    struct stat after {}, copied {};
    if (::fstat(in.fd, &after) != 0 || ::fstat(out.fd, &copied) != 0)
        throw abandon("reading it after the copy", errno);
    if (after.st_size != opened.st_size || copied.st_size != opened.st_size ||
        !sameTimes(after.st_mtim, opened.st_mtim) || !sameTimes(after.st_ctim, opened.st_ctim))
        throw abandon("it changed while it was copied", EAGAIN);
    if (::futimens(out.fd, times) != 0)
        throw abandon("giving its copy the file's times", errno);
    if (::fsync(out.fd) != 0)
        throw abandon("flushing its copy", errno);
    struct stat named {};
    if (::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        throw abandon("it was replaced while it was copied", EAGAIN);
    // Renamed while still held, as a writer's commit does.
    if (::renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) != 0)
        throw abandon("renaming its copy into place", errno);
    if (::fsync(folder.fd()) != 0 && errno != EINVAL)
        throw failed("flushing its folder", errno);
    return opened.st_nlink;
}

} // namespace quarnel
