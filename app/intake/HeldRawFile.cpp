/*
 * Moves a raw file into the private "received" folder of one take-in, and later either gives it
 * back to the raw folder or removes it. holdRawFile renames first and checks afterwards that it
 * got the file that was opened; if not, it hands the file back through putBackHeldFile. That
 * function picks a free name and retries when the name is taken meanwhile, and putBackAndSay wraps
 * it to turn the result into text for a box. Folders are reached through open descriptors, and the
 * state lives in the folder names on disk rather than in memory.
 */
#include "HeldRawFile.h"

#include "AsciiCase.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

// Any failure to open gives none, not just a missing folder. errno is left as openat set it, and
// holdRawFile reports it, so nothing that may change errno belongs between the failure and the
// return.
std::optional<OpenFolder> heldFolderOf(const OpenFolder& work, const char* which)
{
    // Opening relative to the descriptor keeps to the folder already open, even if its path now
    // leads elsewhere. O_NOFOLLOW refuses a symbolic link under the name, and O_DIRECTORY refuses
    // anything that is not a folder.
    const int fd = ::openat(work.fd(), which, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return OpenFolder(fd, work.path() / which);
}

fs::path heldPath(const OpenFolder& work, const std::string& name) { return work.path() / kReceivedFolder / name; }

namespace {

// Moves `name` of the raw folder into the take-in's own "received", made
// new by this account and closed to others: nothing stands there, so where
// the file system cannot rename without replacing (RENAME_NOREPLACE refused:
// NFS), a plain rename replaces nothing either. Of two take-ins, one alone
// moves the file; the other finds it gone (ENOENT). 0 once moved, else the
// rename's error.
int moveIntoReceived(const OpenFolder& raw, const std::string& name, const OpenFolder& received)
{
    if (::renameat2(raw.fd(), name.c_str(), received.fd(), name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the flag or the call is unsupported and the fallback
    // applies. Others, such as ENOENT or EEXIST, are real answers and go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    // A plain rename would silently replace an entry of that name, so one that is present is
    // reported as EEXIST, as renameat2 would have done.
    if (::fstatat(received.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(raw.fd(), name.c_str(), received.fd(), name.c_str()) == 0 ? 0 : errno;
}

} // namespace

HoldRefused::HoldRefused(int error, const fs::path& file, const fs::path& received)
    : std::system_error(error, std::generic_category(), "cannot move " + file.string() + " into " + received.string()),
      file_(file), received_(received)
{
}

HoldOutcome holdRawFile(const OpenFolder& raw, const std::string& name, const struct stat& opened,
                        const OpenFolder& work)
{
    // A "received" folder that already exists is accepted and used as it is.
    if (::mkdirat(work.fd(), kReceivedFolder, 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot make " + (work.path() / kReceivedFolder).string());
    const std::optional<OpenFolder> received = heldFolderOf(work);
    if (!received)
        throw std::system_error(errno, std::generic_category(), "cannot open " + (work.path() / kReceivedFolder).string());
    if (const int error = moveIntoReceived(raw, name, *received); error != 0) {
        // Nothing moved: the folder "received" goes again, so that the
        // take-in's folder can go once empty.
        ::unlinkat(work.fd(), kReceivedFolder, AT_REMOVEDIR);
        if (error == ENOENT)
            return HoldOutcome::Gone;
        throw HoldRefused(error, raw.path() / name, work.path() / kReceivedFolder);
    }
    // A rename keeps device and inode, so equal numbers show that the moved file is the one that
    // was opened and checked. The test has to follow the move: checked before, the name could
    // still change hands in between.
    struct stat moved {};
    if (::fstatat(received->fd(), name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && moved.st_dev == opened.st_dev &&
        moved.st_ino == opened.st_ino)
        return HoldOutcome::Held;
    // Not the file checked: whoever put it there keeps it in the raw folder.
    putBackHeldFile(work, raw, name);
    return HoldOutcome::Replaced;
}

std::string besideName(const OpenFolder& folder, const std::string& name)
{
    const std::vector<std::string> names = folder.names();
    // Splits at the first dot, so the number goes before the whole extension: "A.tar.gz" becomes
    // "A-2.tar.gz", and "RS" without a dot becomes "RS-2".
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot), rest = dot == std::string::npos ? "" : name.substr(dot);
    // Counts up from 2 until a name is free. The folder was listed once above, so another process
    // can take the name before it is used; putBackHeldFile handles that by trying again.
    for (int n = 2;; ++n) {
        const std::string candidate = stem + "-" + std::to_string(n) + rest;
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& entry) { return ascii::equalsNoCase(entry, candidate); }))
            return candidate;
    }
}

std::string putBackHeldFile(const OpenFolder& work, const OpenFolder& raw, const std::string& name, bool beside)
{
    const std::optional<OpenFolder> received = heldFolderOf(work);
    struct stat st {};
    if (!received || ::fstatat(received->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    // Another file under the name keeps it: the held one goes beside. A
    // name taken between the look and the rename is looked for again.
    for (int tries = 0; tries < 100; ++tries) {
        // Worked out afresh on each try, so that a name lost to another file on the last try is
        // seen as taken.
        const std::string target = beside ? besideName(raw, name) : numberedFreeName(raw, name);
        const int error = renameWithoutReplacing(*received, name, raw, target);
        if (error == 0) {
            ::unlinkat(work.fd(), kReceivedFolder, AT_REMOVEDIR);
            return target;
        }
        // Only a name already taken is worth another try; any other error ends the attempt with
        // the file still held.
        if (error != EEXIST)
            throw std::system_error(error, std::generic_category(),
                                    "cannot put " + heldPath(work, name).string() + " back into " + raw.path().string());
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free name in " + raw.path().string() + " for " + name);
}

HeldRemoval removeHeldFile(const OpenFolder& work, const std::string& name)
{
    HeldRemoval removal;
    const std::optional<OpenFolder> received = heldFolderOf(work);
    if (!received)
        return removal;
    // A file that is already gone counts as removed, so repeating the removal does no harm.
    if (::unlinkat(received->fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
        // Saved before the rename below, which may overwrite errno.
        removal.error = errno;
        // Registered, it must never go back into the raw folder.
        if (::renameat(work.fd(), kReceivedFolder, work.fd(), kRegisteredFolder) != 0)
            removal.marking = errno;
        return removal;
    }
    ::unlinkat(work.fd(), kReceivedFolder, AT_REMOVEDIR);
    return removal;
}

// The file goes beside its name only when sameAs is given and asked is false. For "RS.DAT" with
// sameAs naming a bundle, it comes back as "RS-2.DAT", or the next free number, even if "RS.DAT"
// is free.
PutBack putBackAndSay(const OpenFolder& work, const OpenFolder& raw, const std::string& name, const std::string& sameAs,
                      bool asked)
{
    try {
        const std::string back = putBackHeldFile(work, raw, name, !sameAs.empty() && !asked);
        if (back.empty() || back == name)
            return {};
        const std::string placed = (raw.path() / back).string();
        if (!sameAs.empty() && !asked)
            return {name + " holds the same abstracts as " + sameAs + ": it was taken in before, so it was not given "
                           "back to the raw folder as a file still to be taken in. It is in the raw folder beside its "
                           "name, as " + placed + ". Taken in again, its abstracts would be registered, edited and "
                           "released twice: have it removed.",
                    false};
        // Reached when the file was to go back under its own name but that name was taken. sameAs
        // can still be set here, if the registrar was asked, and then the warning about the same
        // abstracts is added.
        return {name + " is back in the raw folder as " + placed + ": another file has come under its name, " +
                    (raw.path() / name).string() + ", since it was chosen, and stays as it is." +
                    (sameAs.empty() ? std::string()
                                    : " " + back + " holds the same abstracts as " + sameAs +
                                          ": taken in again, its abstracts would be registered, edited and released "
                                          "twice."),
                false};
    } catch (const std::exception& e) {
        // The exception ends here, so callers learn of the failure through `failed` and the text
        // rather than by a throw.
        return {name + " could not be put back into the raw folder " + raw.path().string() + " (" +
                    work.named(e.what()) + "). It is in " + heldPath(work, name).parent_path().string() +
                    ", out of the raw folder, and the next start of Quarnel puts it back.",
                true};
    }
}

} // namespace quarnel::intake
