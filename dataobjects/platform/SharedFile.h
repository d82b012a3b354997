#pragma once

#include "PlatformApi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <stdexcept>

// A file that every user of an installation appends to, in a folder they all
// write (the rejected abstracts' file). Another account that can write the
// folder too may have put a link, a file of its own or anything else under
// the file's name: the file is used only when it is a plain file of the
// installation's accounts and group.
namespace quarnel {

// What is wrong with the name, and what to do about it.
class QUARNEL_PLATFORM_API SharedFileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens `file` for appending (O_APPEND), making it (mode 0660) when there is
// nothing of that name. The installation's group is the group of
// `installationFolder`. Refused, with SharedFileRefused, whose text names
// the cause and the administrator's fix (a file of the installation's is
// given to an account of the group where it is, never moved away):
// - a link (never followed), a folder or anything else that is not a plain
//   file;
// - a file whose group is not the installation's;
// - a file whose owner is neither this process's user nor an account of that
//   group (its main group or a member of it: a registrar who left the group
//   made it) and that owner may still reach: the group may not read and
//   write it, it has a second name, or every folder on the way to it lets
//   the owner in (one the owner cannot reach is the installation's, whoever
//   owns it);
// - a file with more than one name (a hard link) that the installation's
//   group may not both read and write (one it may is the group's file under
//   any name: a snapshot backup's second name is no reason to refuse it);
// - a file made here that cannot be given to the installation's group (it
//   is removed again).
// Other failures raise std::system_error naming the file. Never blocks on a
// named pipe. The caller owns the descriptor returned.
QUARNEL_PLATFORM_API int openSharedFileForAppend(const std::filesystem::path& file,
                                                 const std::filesystem::path& installationFolder);

// Opens `file` for reading under the same rules (for a file the
// installation's users share that is copied before it is replaced: its
// contents must be the installation's, not a link's target or another
// account's file). -1 when no file has the name.
QUARNEL_PLATFORM_API int openSharedFileForReading(const std::filesystem::path& file,
                                                  const std::filesystem::path& installationFolder);

// The length of `file` read under those rules; 0 when no file has the name.
QUARNEL_PLATFORM_API std::uintmax_t sharedFileLength(const std::filesystem::path& file,
                                                    const std::filesystem::path& installationFolder);

// Hands the bytes of `file` from `from` on to `take`, a megabyte at a time,
// read under those rules; false when no file has the name.
QUARNEL_PLATFORM_API bool readSharedFile(const std::filesystem::path& file,
                                         const std::filesystem::path& installationFolder, std::uintmax_t from,
                                         const std::function<void(std::string_view)>& take);

// Cuts `file` back to `length` bytes when it is longer (a record appended
// by a run that was cut off), under the same rules: nothing is cut through a
// link or in a file outside the installation's. Nothing when no file has the
// name.
QUARNEL_PLATFORM_API void cutSharedFileBack(const std::filesystem::path& file, std::uintmax_t length,
                                            const std::filesystem::path& installationFolder);

} // namespace quarnel
