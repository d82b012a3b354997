#pragma once

#include "PlatformApi.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

// Folders of an installation held open. Every account of the installation's
// group may rename and replace entries in its folders (they are
// group-writable, without the sticky bit), so a path looked at once may lead
// elsewhere the next time it is used: a folder is reached once, with no link
// followed at any part of its path below the installation folder, and what is
// in it is then reached through the open folder (openat, unlinkat, ...; or,
// for a call that takes a path, the path through() gives).
namespace quarnel {

// Why a folder was not opened. what() names the folder, link or file on its
// way that stopped it (part()), says what that is and whose (a link: where
// it leads), or why it could not be opened. code(): ELOOP a link below the
// installation folder, ENOTDIR something on the way that is not a folder,
// else the open's own error (ENOENT, EACCES, ...).
class QUARNEL_PLATFORM_API FolderRefused : public std::system_error {
public:
    FolderRefused(int cause, std::filesystem::path part, std::string text)
        : std::system_error(cause, std::generic_category()), part_(std::move(part)), text_(std::move(text))
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }
    const std::filesystem::path& part() const { return part_; }

private:
    std::filesystem::path part_;
    std::string text_;
};

// A folder open for reading (O_DIRECTORY, close-on-exec). Owns its
// descriptor; moves, never copies.
class QUARNEL_PLATFORM_API OpenFolder {
public:
    // Takes `fd`, a folder open for reading, named `path` in messages.
    OpenFolder(int fd, std::filesystem::path path);
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    int fd() const { return fd_; }
    // The folder as it was named, for messages and for what is recorded.
    const std::filesystem::path& path() const { return path_; }
    // The folder's owner, group and mode when it was opened.
    const struct stat& status() const { return status_; }

    // The names the folder holds now, "." and ".." left out, in the order
    // the file system gives them. Throws std::system_error naming the folder.
    std::vector<std::string> names() const;

    // A path to `name` in this folder that leads through the open folder,
    // whatever its named path leads to by now ("/proc/self/fd/<fd>/name";
    // the folder itself without a name), for calls that take a path. Good
    // while this object lives; only the last part of it is looked up by name.
    std::filesystem::path through(const std::string& name = {}) const;
    // `text` (a library's message about a path through()) with the folder's
    // own name in place of the path through it.
    std::string named(std::string text) const;
    // In a handler: throws the exception being handled again, of its kind
    // (a std::system_error keeps its code, a refusal its class), its
    // message named() (others as they are).
    [[noreturn]] void rethrowNamed() const;

private:
    int fd_ = -1;
    std::filesystem::path path_;
    struct stat status_ {};
};

// While it lives, every box (showMessageBox, fatalReport) names `folder` by
// its own name wherever its text gives a path through it (OpenFolder::named):
// for a folder held open for a whole session, whose paths through it reach
// the texts of many libraries (a database's, the notes'). The folder must
// outlive it.
class QUARNEL_PLATFORM_API NamedInBoxes {
public:
    explicit NamedInBoxes(const OpenFolder& folder);
    ~NamedInBoxes();
    NamedInBoxes(const NamedInBoxes&) = delete;
    NamedInBoxes& operator=(const NamedInBoxes&) = delete;
};

// `text` with the folders of every NamedInBoxes alive named by their own names.
QUARNEL_PLATFORM_API std::string namedInBoxes(std::string text);

// Opens `folder`. When it lies in `installation` (is that folder or below
// it, once "." and ".." are resolved), each part of its path below
// `installation` is opened without following a link and must be a folder;
// `installation` itself is taken as its path leads. A folder that lies
// outside is opened as its path leads, links followed: the caller judges what
// it then is by status(). Throws FolderRefused.
QUARNEL_PLATFORM_API OpenFolder openFolder(const std::filesystem::path& installation,
                                           const std::filesystem::path& folder);

// Whether `folder` lies in `installation`, as openFolder decides it.
QUARNEL_PLATFORM_API bool liesIn(const std::filesystem::path& installation, const std::filesystem::path& folder);

// A folder every account of an installation's group works in (the raw
// folder, the accepted, archive and rejected bundle folders, the release,
// rejected-abstracts and reports folders), as a refusal names it.
struct WorkingFolderKind {
    std::string_view name;             // "accepted bundle folder"
    std::string_view outsideBecause;   // why one outside the installation must be the group's
    std::string_view nothingDone;      // "Nothing in it was read."
};

namespace workingfolders {
inline constexpr WorkingFolderKind kRaw{"raw bundle folder",
                                        "what is taken in from it is filed where every account of the group reads it",
                                        "Nothing in it was read."};
inline constexpr std::string_view kFiled = "what is filed there is read by every account of the group";
inline constexpr std::string_view kNothingDone = "Nothing in it was read, written or removed.";
inline constexpr WorkingFolderKind kAccepted{"accepted bundle folder", kFiled, kNothingDone};
inline constexpr WorkingFolderKind kArchive{"bundle archive folder", kFiled, kNothingDone};
inline constexpr WorkingFolderKind kRejected{"rejected bundle folder", kFiled, kNothingDone};
inline constexpr WorkingFolderKind kReleased{
    "release folder", "the release files there are the registry's, read by every account of the group", kNothingDone};
inline constexpr WorkingFolderKind kRejectedAbstracts{
    "rejected abstracts folder", "the rejected abstracts file there is shared by every account of the group",
    kNothingDone};
inline constexpr WorkingFolderKind kReports{"reports folder", "the edit reports there are read by every account of the group",
                                            kNothingDone};
inline constexpr WorkingFolderKind kDatabases{
    "database folder", "the databases there are the installation's, written by every account of the group",
    kNothingDone};
} // namespace workingfolders

// Why a working folder is not used: what() begins "The <kind> <folder> is
// not used: ", says what stands in the way (what it is and whose) and what
// to do. code(): ENOENT or ENOTDIR when there is no such folder, ELOOP a
// link on its way, EACCES a folder that is not the group's, else the open's
// own error.
class QUARNEL_PLATFORM_API WorkingFolderRefused : public std::system_error {
public:
    WorkingFolderRefused(int cause, std::string text)
        : std::system_error(cause, std::generic_category()), text_(std::move(text))
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }
    bool missing() const { return code().value() == ENOENT || code().value() == ENOTDIR; }

private:
    std::string text_;
};

// Opens the working folder `folder` of the installation whose program folder
// is `installation` and checks it. In the installation it is reached with no
// link followed at any part of its path below the installation folder
// (openFolder), and it must be a folder of the installation's group (the
// group of `installation`). Outside the installation it must be a folder of
// that group that the group may read, write and search: what the program
// leaves there is the group's, and every account of the group works there.
// An empty `installation` (none named) opens the folder as its path leads,
// unchecked. Throws WorkingFolderRefused.
QUARNEL_PLATFORM_API OpenFolder openWorkingFolder(const std::filesystem::path& installation,
                                                  const std::filesystem::path& folder, const WorkingFolderKind& kind);

// A new folder in `parent`, this process's own: `prefix` and six random
// letters or digits, mode 0700, made and opened without following a link.
// Throws std::system_error naming it when it cannot be made.
QUARNEL_PLATFORM_API OpenFolder makeFolderIn(const OpenFolder& parent, const std::string& prefix);

// A take-in's own folder in a raw folder ("temp." or "temp1." and six
// characters, made by makeFolderIn) that holds, or may hold, a delivery a
// take-in took out of the raw folder into its folder "received": a file is
// there, or this account cannot look into the folder (another account's,
// closed to every other).
struct HeldDelivery {
    std::filesystem::path folder;
    uid_t owner = 0;
    std::vector<std::string> files;   // in "received"; none when it cannot be looked into
    int closed = 0;                   // why it cannot be looked into; 0 when it can
};
// Those in the folder `rawFolder` (none when it cannot be read), each of an
// account that `of` accepts.
QUARNEL_PLATFORM_API std::vector<HeldDelivery> heldDeliveriesIn(const std::filesystem::path& rawFolder,
                                                                const std::function<bool(uid_t)>& of);

// Why this process may not remove the entry `name` of `folder`, nor rename
// another file over it, as far as the folder's mode and the owners tell: ""
// when it may (or nothing stands under the name). A folder that does not
// let this account remove what it holds, or one with the sticky bit where
// the entry is another account's (neither this account's nor the folder's
// owner's): then only that account, the folder's owner or the administrator
// may. The sentences (ended by a full stop) name the file, the folder and
// their owners. A failing
// disk tells only at the removal itself: its result is checked all the same.
QUARNEL_PLATFORM_API std::string whyNotRemovable(const OpenFolder& folder, const std::string& name);

// `name`, or when an entry of `folder` has that name (in any case) the name
// with "-2", "-3", ... before its first "." ("RS-2.TXT"): a name for a file
// put beside one that came under its name. `taken`, when given, is set to
// the entry found under the name ("" when there is none).
QUARNEL_PLATFORM_API std::string numberedFreeName(const OpenFolder& folder, const std::string& name,
                                                  std::string* taken = nullptr);

// Renames the entry `from` of `fromFolder` to `to` of `toFolder` only while
// nothing stands under `to`: a rename that replaces nothing, so that of two
// processes moving one file (two registrars taking in one delivery), one
// alone moves it, and nothing that came under `to` meanwhile is lost.
// Returns 0 when renamed, EEXIST when `to` is taken (nothing moved), ENOENT
// when `from` is gone, else the rename's error. A file system that cannot
// rename so (RENAME_NOREPLACE refused) gets a new hard link under `to`, then
// the old name removed: only the process whose removal succeeds has moved
// it, the other's link goes again (ENOENT).
QUARNEL_PLATFORM_API int renameWithoutReplacing(const OpenFolder& fromFolder, const std::string& from,
                                                const OpenFolder& toFolder, const std::string& to);

// A file as the file system knows it, whatever name it stands under: its
// device and inode. A name looked at twice leads to the same file only when
// both give the same identity.
// A file as a user chose it: its device and inode, and when its inode last
// changed, so that a new file given the number of one removed meanwhile (a
// file system reuses them at once) is not taken for it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
    // The same file, whatever has changed of it since (a rename changes it).
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};
QUARNEL_PLATFORM_API FileIdentity identityOf(const struct stat& st);
// What stands under `name` in `folder` now (a link itself, never followed);
// none when nothing does.
QUARNEL_PLATFORM_API std::optional<FileIdentity> identityOf(const OpenFolder& folder, const std::string& name);

// Renames the entry `from` of `folder` to `to` of the same folder, replacing
// nothing but the file `replaced` (one a user chose to replace, looked at
// then): while `to` leads to that file it is replaced, while nothing stands
// under `to` nothing is (renameWithoutReplacing), and another file that has
// come under `to` since stays as it is. The two are exchanged in one step
// (RENAME_EXCHANGE), and what was exchanged is checked: when it was not
// `replaced` (another file came under the name in between), they are
// exchanged back. The file replaced is then removed from under `from`.
// Returns 0 when renamed, EEXIST when another file stands under `to`
// (nothing moved, nothing replaced), EOPNOTSUPP when `to` is `replaced` but
// the file system cannot exchange two names (nothing moved), ENOENT when
// `from` is gone, else the rename's error.
QUARNEL_PLATFORM_API int renameReplacingOnly(const OpenFolder& folder, const std::string& from, const std::string& to,
                                             const FileIdentity& replaced);

} // namespace quarnel
