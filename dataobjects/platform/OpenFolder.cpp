/*
 * Opens folders as descriptors and does the later work relative to them, so that a path changed
 * meanwhile cannot lead that work to another folder. openFolder walks down from the installation
 * one name at a time and follows no link below it; openWorkingFolder adds the checks of the group
 * on the folder so opened. Files reached as /proc/self/fd/<n> would show that path in messages, so
 * OpenFolder and NamedInBoxes put the folder's own path back. The renaming helpers return 0 or an
 * errno value and avoid replacing a file the caller did not choose, while the opening functions
 * throw.
 */
#include "OpenFolder.h"

#include "ShellText.h"

#include "Accounts.h"
#include "AsciiCase.h"
#include "ComError.h"
#include "PlainFile.h"
#include "SharedFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The refusal of `name` in the folder open as `parentFd` (AT_FDCWD: a path
// as it stands), named `part`, whose open failed with `error`; `followed`:
// the open followed a link there.
[[noreturn]] void refuse(int parentFd, const char* name, const fs::path& part, int error,
                         const fs::path& installation, bool followed)
{
    // The open's error alone need not tell a link from a plain file, so the name is looked at
    // again to choose the message. The look must follow a link exactly when the open did, or it
    // would describe another object than the one that failed.
    struct stat st {};
    if (::fstatat(parentFd, name, &st, followed ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        throw FolderRefused(error, part, part.string() + " cannot be opened (" + std::strerror(error) + ").");
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        // readlinkat adds no terminating zero, so the returned count sets the length; a failure
        // gives an empty target.
        const ssize_t n = ::readlinkat(parentFd, name, target.data(), target.size());
        target.resize(n > 0 ? static_cast<size_t>(n) : 0);
        // ELOOP is given whatever the open reported, and openWorkingFolder relies on it to add its
        // advice about replacing the link.
        throw FolderRefused(ELOOP, part,
                            part.string() + " is a symbolic link to " + target +
                                ", and no link is followed inside the installation folder " + installation.string() +
                                ": an account of the installation's group may have put it there, to lead the program "
                                "to files of its choice. " + ownershipText(st));
    }
    if (!S_ISDIR(st.st_mode))
        throw FolderRefused(ENOTDIR, part, part.string() + " is " + kindOfFile(st.st_mode) + ", not a folder. " +
                                               ownershipText(st));
    throw FolderRefused(error, part,
                        part.string() + " cannot be opened (" + std::strerror(error) + "). " + ownershipText(st));
}

fs::path normalFolder(const fs::path& p)
{
    // Works on the text of the path alone: links are not resolved, and "raw/../in" becomes "in",
    // so that no ".." inside the path reaches the walk in openFolder.
    fs::path n = fs::absolute(p).lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (!n.has_filename() && n.has_relative_path())
        n = n.parent_path();
    return n;
}

// What of `folder`'s path lies below `installation`: "." for the installation
// itself, empty when it lies outside.
fs::path partBelow(const fs::path& installation, const fs::path& folder)
{
    // Compared name by name, not as a string: for the installation /srv/q, the folder /srv/q/raw
    // gives "raw", while /srv/qx gives "../qx" and so counts as outside.
    const fs::path below = normalFolder(folder).lexically_relative(normalFolder(installation));
    if (below.empty() || *below.begin() == "..")
        return {};
    return below;
}

// O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor out
// of programs started with exec.
constexpr int kReadFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A path by which functions that take only a path reach the open folder. It holds for this process
// alone, and only while the descriptor stays open.
std::string throughFolder(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// `text` with `own` in place of every path through the folder `self` leads
// to ("/proc/self/fd/<n>").
std::string replaceThrough(std::string text, const std::string& self, const std::string& own)
{
    // With self "/proc/self/fd/7" and own "/srv/raw", "cannot read /proc/self/fd/7/a.txt" becomes
    // "cannot read /srv/raw/a.txt".
    for (size_t at = text.find(self); at != std::string::npos; at = text.find(self, at)) {
        const size_t end = at + self.size();
        // "/proc/self/fd/1" is no part of "/proc/self/fd/12".
        if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            at = end;
            continue;
        }
        text.replace(at, self.size(), own);
        // The search goes on behind the inserted name, so an own name that itself contains `self`
        // cannot make the loop endless.
        at += own.size();
    }
    return text;
}

// The folders named in boxes, by the NamedInBoxes that holds each.
struct BoxNames {
    std::mutex mutex;
    // Keyed by holder and not by path, so that two holders of one folder each have an entry and
    // the end of one leaves the other's in place.
    std::map<const NamedInBoxes*, std::pair<std::string, std::string>> folders;   // through, own name
};
BoxNames& boxNames()
{
    static BoxNames names;
    return names;
}

} // namespace

NamedInBoxes::NamedInBoxes(const OpenFolder& folder)
{
    BoxNames& names = boxNames();
    const std::lock_guard<std::mutex> lock(names.mutex);
    // Only the number and the name are copied, not the descriptor. The holder should end before
    // the folder is closed, since the system gives the number out again and boxes would then name
    // the wrong folder.
    names.folders[this] = {throughFolder(folder.fd()), folder.path().string()};
}

NamedInBoxes::~NamedInBoxes()
{
    BoxNames& names = boxNames();
    const std::lock_guard<std::mutex> lock(names.mutex);
    names.folders.erase(this);
}

std::string namedInBoxes(std::string text)
{
    // Most texts name no such path, and they skip the lock.
    if (text.find("/proc/self/fd/") == std::string::npos)
        return text;
    BoxNames& names = boxNames();
    const std::lock_guard<std::mutex> lock(names.mutex);
    for (const auto& [holder, folder] : names.folders)
        text = replaceThrough(std::move(text), folder.first, folder.second);
    return text;
}

OpenFolder::OpenFolder(int fd, fs::path path) : fd_(fd), path_(std::move(path))
{
    // The status is read from the descriptor once, so status() describes the folder actually
    // opened, as it was at that moment.
    if (::fstat(fd_, &status_) != 0) {
        // No destructor runs for an object whose constructor throws, so the descriptor is closed
        // here; errno is saved first because close may change it.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw std::system_error(error, std::generic_category(), "cannot read " + path_.string());
    }
}

// The source is left with -1, which the destructor skips, so just one object closes the
// descriptor.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), status_(other.status_)
{
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    // Without this test, assigning an object to itself would close its own descriptor.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        status_ = other.status_;
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

fs::path OpenFolder::through(const std::string& name) const
{
    // An empty name stands for the folder itself. The name must be relative: joined with "/", an
    // absolute one would take the place of the folder's path.
    const fs::path self = throughFolder(fd_);
    return name.empty() ? self : self / name;
}

std::string OpenFolder::named(std::string text) const
{
    return replaceThrough(std::move(text), throughFolder(fd_), path_.string());
}

void OpenFolder::rethrowNamed() const
{
    // Call this only inside a catch block, for a bare throw with no exception in flight ends the
    // program. Handlers are tried from the top, so system_error must stand before runtime_error,
    // its base. A type without a branch of its own arrives as the listed base that catches it, and
    // one that matches none passes unchanged.
    try {
        throw;
    } catch (const WorkingFolderRefused&) {
        throw;
    } catch (const PlainFileRefused& e) {
        throw PlainFileRefused(e.code().value(), named(e.what()));
    } catch (const FolderRefused& e) {
        throw FolderRefused(e.code().value(), e.part(), named(e.what()));
    } catch (const std::system_error& e) {
        // what() is the text given, then ": " and the code's own message.
        std::string text = named(e.what());
        // The constructor used below appends the code's message again. "cannot read x: No such
        // file or directory" is therefore cut to "cannot read x" first, or the cause would appear
        // twice.
        const std::string tail = ": " + e.code().message();
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            text.resize(text.size() - tail.size());
        throw std::system_error(e.code(), text);
    } catch (const SharedFileRefused& e) {
        throw SharedFileRefused(named(e.what()));
    } catch (const ServerConnectionGone&) {
        throw;
    } catch (const ComError& e) {
        throw ComError(e.number(), e.source(), named(e.description()));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(named(e.what()));
    }
}

std::vector<std::string> OpenFolder::names() const
{
    // A descriptor of its own: the listing moves its offset.
    const int fd = ::openat(fd_, ".", kReadFolder);
    // Once fdopendir succeeds the descriptor belongs to the stream and closedir closes it; when it
    // fails, the descriptor is still ours to close.
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot list " + path_.string());
    }
    std::vector<std::string> found;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call, as the work in the loop may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            found.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot list " + path_.string());
    return found;
}

// The installation folder itself counts as inside, since partBelow gives "." for it. Only the
// paths are compared; nothing on disk is looked at.
bool liesIn(const fs::path& installation, const fs::path& folder) { return !partBelow(installation, folder).empty(); }

OpenFolder openFolder(const fs::path& installation, const fs::path& folder)
{
    const fs::path below = partBelow(installation, folder);
    if (below.empty()) {
        // Outside the installation the path is opened as it stands, links included;
        // openWorkingFolder makes up for that with stricter demands on such a folder.
        const int fd = ::open(folder.c_str(), kReadFolder);
        if (fd < 0)
            refuse(AT_FDCWD, folder.c_str(), folder, errno, installation, true);
        return OpenFolder(fd, folder);
    }
    const fs::path top = normalFolder(installation);
    // The installation's own path may contain links; the ban begins below it. For /srv/q and
    // /srv/q/raw/in, /srv/q and raw are opened only to pass through, and "in" is opened for
    // reading.
    int fd = ::open(top.c_str(), below == "." ? kReadFolder : O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        refuse(AT_FDCWD, top.c_str(), top, errno, installation, true);
    if (below == ".")
        return OpenFolder(fd, folder);
    fs::path at = top;
    for (auto part = below.begin(); part != below.end(); ++part) {
        at /= *part;
        const bool last = std::next(part) == below.end();
        // A folder on the way is only passed (O_PATH: searching it is enough).
        const int next = ::openat(fd, part->c_str(), (last ? kReadFolder : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW);
        struct stat st {};
        // The type is checked on the descriptor just opened, not by name, so the answer holds for
        // the very folder the walk goes on from.
        if (next < 0 || ::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
            const int error = next < 0 ? errno : ENOTDIR;
            if (next >= 0)
                ::close(next);
            // refuse() still needs the parent descriptor for its look and leaves by throwing, so a
            // guard closes it during unwinding.
            struct Closer {
                int fd;
                ~Closer() { ::close(fd); }
            } closer{fd};
            refuse(fd, part->c_str(), at, error, installation, false);
        }
        ::close(fd);
        fd = next;
    }
    return OpenFolder(fd, folder);
}

OpenFolder openWorkingFolder(const fs::path& installation, const fs::path& folder, const WorkingFolderKind& kind)
{
    const std::string refused = "The " + std::string(kind.name) + " " + folder.string() + " is not used: ";
    const std::string nothingDone = " " + std::string(kind.nothingDone);
    // Chosen by the first letter, so kind.name must not be empty.
    const std::string article = std::string("aeiou").find(kind.name.front()) == std::string::npos ? "a " : "an ";
    // Without an installation there is no group to compare with, so the folder only has to open.
    if (installation.empty()) {
        const int fd = ::open(folder.c_str(), kReadFolder);
        if (fd < 0)
            throw WorkingFolderRefused(errno, refused + folder.string() + " cannot be opened (" +
                                                  std::strerror(errno) + ")." + nothingDone);
        return OpenFolder(fd, folder);
    }
    struct stat inst {};
    if (::stat(installation.c_str(), &inst) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + installation.string());
    const gid_t group = inst.st_gid;
    const bool inside = liesIn(installation, folder);
    // An optional lets the folder outlive the try block, which turns a FolderRefused into the
    // message for this kind of folder.
    std::optional<OpenFolder> open;
    try {
        open.emplace(openFolder(installation, folder));
    } catch (const FolderRefused& e) {
        const int cause = e.code().value();
        throw WorkingFolderRefused(cause, refused + e.what() + nothingDone +
                                              (cause == ELOOP ? " Have the administrator put the folder itself in "
                                                                "place of the link."
                                                              : ""));
    }
    // The checks below use the status of the open descriptor, so the folder that passes them is
    // the one returned.
    const struct stat& st = open->status();
    // These three bits make 0070. Mode 0770 passes the test for outside folders, while 0750 leaves
    // only 0050 and is refused. Inside the installation just the group is compared.
    const mode_t groupUse = S_IRGRP | S_IWGRP | S_IXGRP;
    if (inside && st.st_gid != group)
        throw WorkingFolderRefused(EACCES, refused + "it is not a folder of the installation's group " +
                                               groupName(group) + ". " + ownershipText(st) + nothingDone +
                                               " Have the administrator give it to that group (chgrp " +
                                               groupName(group) + " " + shellWord(folder.string()) +
                                               "), or have the " + std::string(kind.name) +
                                               " set to a folder of that group.");
    if (!inside && (st.st_gid != group || (st.st_mode & groupUse) != groupUse))
        throw WorkingFolderRefused(EACCES, refused + "it lies outside the installation folder " +
                                               installation.string() + ", and " + article + std::string(kind.name) +
                                               " there must be a folder of the installation's group " +
                                               groupName(group) + " that the group may read and write: " +
                                               std::string(kind.outsideBecause) + ". " + ownershipText(st) +
                                               nothingDone + " Have the " + std::string(kind.name) +
                                               " set to a folder of that group.");
    return std::move(*open);
}

OpenFolder makeFolderIn(const OpenFolder& parent, const std::string& prefix)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // sizeof counts the terminating zero, so 63 - 1 leaves the 62 letters and digits to choose
        // from. heldDeliveriesIn depends on there being six.
        for (int i = 0; i < 6; ++i)
            name += kLetters[rng() % (sizeof kLetters - 1)];
        // mkdirat fails on an existing name instead of taking it over, so a collision simply leads
        // to another random name. Mode 0700 keeps other accounts out from the start.
        if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throw std::system_error(errno, std::generic_category(),
                                    "cannot make a folder in " + parent.path().string());
        }
        const fs::path made = parent.path() / name;
        const int fd = ::openat(parent.fd(), name.c_str(), kReadFolder | O_NOFOLLOW);
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "cannot open " + made.string());
        OpenFolder folder(fd, made);
        // Another account may have put something of its own under the
        // name in between; a folder of this account's is one it made.
        if (folder.status().st_uid != ::geteuid())
            throw std::system_error(EEXIST, std::generic_category(),
                                    made.string() + " was replaced by another account's folder as it was made");
        return folder;
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free name for a folder in " + parent.path().string());
}

// Gathers what it can and raises no error for a folder it cannot open or list: an unreadable
// rawFolder gives an empty list. `of` decides by owner which take-in folders count.
std::vector<HeldDelivery> heldDeliveriesIn(const fs::path& rawFolder, const std::function<bool(uid_t)>& of)
{
    std::vector<HeldDelivery> found;
    const int rawFd = ::open(rawFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rawFd < 0)
        return found;
    const OpenFolder raw(rawFd, rawFolder);
    std::vector<std::string> names;
    try {
        names = raw.names();
    } catch (const std::system_error&) {
        return found;
    }
    for (const std::string& name : names) {
        // The lengths are the prefix and the six characters makeFolderIn adds: 5 + 6 = 11 for
        // "temp." and 6 + 6 = 12 for "temp1.".
        const bool takeIn = (name.size() == 11 && name.starts_with("temp.")) ||
                            (name.size() == 12 && name.starts_with("temp1."));
        struct stat st {};
        if (!takeIn || ::fstatat(raw.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            !of(st.st_uid))
            continue;
        HeldDelivery held{raw.path() / name, st.st_uid, {}, 0};
        // A missing "received" means nothing is held. Any other failure is kept in `closed`, so
        // that a delivery which cannot be looked into is still reported, while an empty one is
        // left out.
        const int fd = ::openat(raw.fd(), (name + "/received").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            try {
                held.files = OpenFolder(fd, held.folder / "received").names();
            } catch (const std::system_error& e) {
                held.closed = e.code().value();
            }
        } else if (errno != ENOENT)
            held.closed = errno;
        if (!held.files.empty() || held.closed != 0)
            found.push_back(std::move(held));
    }
    return found;
}

// Gives a name that was free when the folder was listed. Another process may take it before it is
// used, so the move onto it should go through renameWithoutReplacing. `taken` receives the
// standing name in its own spelling, or an empty string.
std::string numberedFreeName(const OpenFolder& folder, const std::string& name, std::string* taken)
{
    const std::vector<std::string> names = folder.names();
    const auto holder = [&](const std::string& candidate) {
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& n) { return ascii::equalsNoCase(n, candidate); });
        return found == names.end() ? std::string() : *found;
    };
    const std::string found = holder(name);
    if (taken)
        *taken = found;
    if (found.empty())
        return name;
    // The number goes before the first dot: "data.tar.gz" becomes "data-2.tar.gz", then
    // "data-3.tar.gz". Without a dot, substr takes the whole name, and "notes" becomes "notes-2".
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot), rest = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 2;; ++n)
        if (const std::string candidate = stem + "-" + std::to_string(n) + rest; holder(candidate).empty())
            return candidate;
}

int renameWithoutReplacing(const OpenFolder& fromFolder, const std::string& from, const OpenFolder& toFolder,
                           const std::string& to)
{
    if (::renameat2(fromFolder.fd(), from.c_str(), toFolder.fd(), to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the file system or the kernel lacks the flag. Any other error, such as
    // EEXIST for a taken name, is the answer itself.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // No RENAME_NOREPLACE here: a link made new never replaces, and of two
    // processes that both linked the file, the removal of the old name
    // succeeds for one only.
    struct stat before {};
    if (::fstatat(fromFolder.fd(), from.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Hard links cannot be made to folders, so on this way only files can be moved.
    if (::linkat(fromFolder.fd(), from.c_str(), toFolder.fd(), to.c_str(), 0) != 0)
        return errno;
    struct stat named {};
    // Another file may have come under the old name since the first look. It must not be removed,
    // so the new link is taken back and ENOENT reported.
    const bool same = ::fstatat(fromFolder.fd(), from.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      named.st_dev == before.st_dev && named.st_ino == before.st_ino;
    if (same && ::unlinkat(fromFolder.fd(), from.c_str(), 0) == 0)
        return 0;
    const int error = same ? errno : ENOENT;
    ::unlinkat(toFolder.fd(), to.c_str(), 0);
    return error;
}

// The change time is included because an inode number can be given to a new file once the old one
// is gone, and because it also shows a file altered in place.
FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

std::optional<FileIdentity> identityOf(const OpenFolder& folder, const std::string& name)
{
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf(st);
}

int renameReplacingOnly(const OpenFolder& folder, const std::string& from, const std::string& to,
                        const FileIdentity& replaced)
{
    // A link under `to` is identified as itself, not by its target. With nothing there, the move
    // becomes one that must not replace.
    const std::optional<FileIdentity> standing = identityOf(folder, to);
    if (!standing)
        return renameWithoutReplacing(folder, from, folder, to);
    if (*standing != replaced)
        return EEXIST;
    // A plain rename would destroy whatever stands under `to` at that instant. The exchange loses
    // nothing, so the file displaced can be examined afterwards and put back if it is not the
    // chosen one.
    if (::renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        // There is no substitute built from links here, as a link cannot take over an existing
        // name; the caller learns that the operation is not supported.
        if (error == EINVAL || error == ENOSYS)
            return EOPNOTSUPP;
        // The file chosen gone from under `to` meanwhile: nothing is replaced.
        if (error == ENOENT && identityOf(folder, from))
            return renameWithoutReplacing(folder, from, folder, to);
        return error;
    }
    // `from` now names what stood under `to` at the exchange.
    const std::optional<FileIdentity> exchanged = identityOf(folder, from);
    // A rename may set a new change time, so the full comparison made before the exchange is not
    // repeated here.
    if (exchanged && exchanged->sameFile(replaced)) {
        // Left under `from` should its removal fail: it is the file the
        // user chose to give up, and nothing else is lost.
        ::unlinkat(folder.fd(), from.c_str(), 0);
        return 0;
    }
    // Another file came under the name between the look and the exchange:
    // it goes back under its name, untouched.
    if (::renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(), RENAME_EXCHANGE) != 0)
        return errno;
    return EEXIST;
}

// An empty result means that no reason was found, which includes the case where the entry or its
// folder could not be examined.
std::string whyNotRemovable(const OpenFolder& folder, const std::string& name)
{
    struct stat entry {}, here {};
    if (::fstatat(folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(folder.fd(), &here) != 0)
        return {};
    // Removing an entry takes write and search permission on the folder, not on the file.
    // AT_EACCESS asks for the effective account, the one the removal itself would be judged by.
    if (::faccessat(folder.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const std::string cause = std::strerror(errno);
        return "The folder " + folder.path().string() + " does not let you remove or replace what it holds (" +
               cause + "). " + ownershipText(here);
    }
    const uid_t self = ::geteuid();
    // The administrator may remove anything.
    if (!(here.st_mode & S_ISVTX) || self == 0 || entry.st_uid == self || here.st_uid == self)
        return {};
    return (folder.path() / name).string() + " is " + kindOfFile(entry.st_mode) + " of the account " + accountName(entry.st_uid) +
           ", and its folder " + folder.path().string() +
           " has the sticky bit: only that account, the folder's owner " + accountName(here.st_uid) +
           " or the administrator may remove or replace it.";
}

} // namespace quarnel
