#pragma once

#include "PlatformApi.h"

#include <filesystem>
#include <stdexcept>

// A folder of the installation reached from the installation folder one
// part at a time, never through a symbolic link. Where the installation's
// group may rename what a folder holds, a colleague of the group may have
// put a link (to a folder of the registrar's, or of the colleague's) in
// place of any part of the way.
namespace quarnel {

// A part of the way that is a link or no folder; what() names it and says
// what it is and whose.
class QUARNEL_PLATFORM_API FolderPartRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens `folder` (O_RDONLY | O_DIRECTORY | O_CLOEXEC) and returns the
// descriptor, which the caller closes. `top` (the installation folder) is
// opened as named; each part of `folder` below it is opened within the folder
// above it and only as a folder, never through a link. A `folder` that does
// not lie below `top` is opened as named, its last part never through a
// link. Throws FolderPartRefused for a part that is a link or no folder, and
// std::system_error (its code the open's error, ENOENT for a missing part)
// for one that cannot be opened.
QUARNEL_PLATFORM_API int openFolderWithoutLinks(const std::filesystem::path& top, const std::filesystem::path& folder);

// What stands at `path` that is not a folder, for a message: "a symbolic
// link (to T) of the account A", "a plain file of the account A", ...
QUARNEL_PLATFORM_API std::string whatStandsAt(const std::filesystem::path& path);

} // namespace quarnel
