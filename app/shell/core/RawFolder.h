#pragma once

#include "OpenFolder.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

// The raw bundle folder, where the installation's registrars and its
// reporting sources put the bundles to take in. Every account of the
// installation's group may write there, and may rename what the installation
// folder holds: the folder is opened once per listing or take-in and checked,
// and its files are listed, read, moved and removed through the open folder
// only, so that nothing outside it (a registrar's private files a link or a
// `Raw` key leads to) is read, filed where the group reads it, or removed.
namespace quarnel::shell {

// Why the raw folder is not used: what() names it, says what it is and
// whose, and what to do. code(): ENOENT or ENOTDIR when there is no such
// folder (nothing to refuse: the window says "Path not found"), else the
// cause (ELOOP a link on its way, EACCES a folder that is not the group's).
class RawFolderRefused : public std::system_error {
public:
    RawFolderRefused(int cause, std::string text)
        : std::system_error(cause, std::generic_category()), text_(std::move(text))
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }
    bool missing() const { return code().value() == ENOENT || code().value() == ENOTDIR; }

private:
    std::string text_;
};

// Opens the raw folder `folder` of the installation whose program folder is
// `installation` and checks it. In the installation it is reached with no
// link followed at any part of its path below the installation folder, and
// it must be a folder of the installation's group (the group of
// `installation`). Outside the installation it must be a folder of that
// group that the group may read, write and search: what is taken in from it
// is filed where the whole group reads it, and the group drops bundles into
// it. Throws RawFolderRefused.
OpenFolder openRawFolder(const std::filesystem::path& installation, const std::filesystem::path& folder);

// The folder's own plain files by name, without regard to case (hidden files
// left out): a link (another account's, to a file of its choice), a pipe or a
// folder is none.
std::vector<std::string> plainFilesOf(const OpenFolder& folder);

// Copies the plain file `from` (a medium's; never a link's target) whole
// into `folder` as `name`, replacing what the name holds there: a link
// under the name is replaced, never written through, and the copy is the
// user's own file. Throws PlainFileRefused, or std::system_error naming
// the files (the copy by its path through the folder: OpenFolder::named).
void copyIntoFolder(const std::filesystem::path& from, const OpenFolder& folder, const std::string& name);

// A file of the raw folder opened for a take-in (openPlainFileForReading,
// second names only where the folder's group reads them) and held while it
// is taken in: it is moved or removed only while its name still leads to
// the file opened here.
class RawFile {
public:
    RawFile(const OpenFolder& folder, std::string name);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    const std::string& name() const { return name_; }
    std::filesystem::path path() const { return folder_.path() / name_; }
    bool stillNamed() const;
    // The file as it was opened and checked.
    const struct stat& status() const { return held_; }
    // Removes the name, when it still leads to the file: 0 when it is
    // removed, ENOENT when the name no longer leads to the file (nothing is
    // removed then), else the removal's error.
    int remove() const;
    // Moves it to `target` (a path of another folder), by a rename where
    // both are on one disk, else by a copy put in place whole, then the
    // name removed. Throws std::system_error when the name no longer leads
    // to it, or it cannot be moved (a copy whose original cannot be
    // removed is removed again: the file stays where it was, alone).
    void moveTo(const std::filesystem::path& target) const;

private:
    const OpenFolder& folder_;
    std::string name_;
    int fd_;
    struct stat held_ {};
};

} // namespace quarnel::shell
