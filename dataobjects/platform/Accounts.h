#pragma once

#include "PlatformApi.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The computer's accounts and groups, as the rules for the installation's
// shared files and folders read them.
namespace quarnel {

// The name of a group or an account; its number when it has none.
QUARNEL_PLATFORM_API std::string groupName(gid_t gid);
QUARNEL_PLATFORM_API std::string accountName(uid_t uid);

// Whether the account `uid` is of the group `gid`: its main group, or a
// member of it.
QUARNEL_PLATFORM_API bool accountInGroup(uid_t uid, gid_t gid);

// What a file is, for such a message: "a plain file", "a folder", "a named
// pipe", "a symbolic link", "a socket", "a device".
QUARNEL_PLATFORM_API std::string kindOfFile(mode_t mode);

// Whose a file is, for a message about a file the user cannot read: "It
// belongs to the account A and the group G, mode 0640."
QUARNEL_PLATFORM_API std::string ownershipText(const struct stat& file);

// What stands at `path` (not through a link), for a message: "a symbolic
// link (to T) of the account A", "a plain file of the account A", ...;
// "nothing" when nothing does.
QUARNEL_PLATFORM_API std::string whatStandsAt(const char* path);

} // namespace quarnel
