#pragma once

#include "AtomicWrite.h"
#include "OpenFolder.h"
#include "QuarnObjectsApi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

// The release files: "P", the seven-digit bundle id and ".BUN", the released
// records one after another, each followed by CR LF when the engine's line-end
// setting is on.
namespace quarnel::release {

// "P0000042.BUN" for bundle 42; a bundle id outside 0 to 9,999,999 cannot be
// written with seven digits and raises std::out_of_range.
QUARNOBJECTS_API std::string releaseFileName(int32_t bundleId);
// The same seven digits behind another letter ("A0000042.BUN", "Z0000042.BUN").
std::string bundleFileName(char letter, int32_t bundleId);

// Holds the release-file folder for one writer at a time (another release,
// on this or another workstation, waits for it). acquire() returns 0 when the
// folder is held, else the system's error number (EWOULDBLOCK while another
// writer holds it, ENOENT for a missing folder).
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int acquire(const std::filesystem::path& folder);
    // The same for a folder held open (opened anew through it).
    int acquire(const OpenFolder& folder);

private:
    int hold(int fd);
    int fd_ = -1;
};

// The release files lie in a folder the installation's users share: one
// already there is read only when it is a plain file of the installation's
// accounts and group (`installation`, its folder; SharedFile.h: one a
// registrar who left the group made is the installation's while that
// registrar cannot reach it), never through a link or from another
// account's file. An empty `installation` reads the file as it is.

// The length of a release file; 0 when there is none.
uintmax_t lengthOf(const std::filesystem::path& file, const std::string& installation);

// The reference numbers (columns 5955 to 5964) of the records in a release
// file after its first `from` bytes; empty when there is no file.
QUARNOBJECTS_API std::set<int32_t> abstractsIn(const std::filesystem::path& file, int32_t recordLength, bool crlf,
                                               uintmax_t from = 0,
                              const std::string& installation = {});

// Appends to a release file all or nothing: the new file (the old content,
// then what `produce` writes) is written beside it and renamed over it, so a
// failure or a crash leaves the file as it was.
void appendAllOrNothing(const std::filesystem::path& file, const std::function<void(const ChunkWriter&)>& produce,
                        const std::string& installation = {});

} // namespace quarnel::release
