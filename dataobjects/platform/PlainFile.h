#pragma once

#include "OpenFolder.h"
#include "PlatformApi.h"

#include <filesystem>
#include <string>
#include <utility>
#include <system_error>

// Reading a file of a folder other accounts may write too (the raw-bundle
// folder): a name there may hold another account's symbolic link to a file
// of anyone's (the user's private files included), a named pipe, or a second
// name (a hard link) of a file. What is read is the plain file the folder
// itself holds under the name, or nothing: the name is opened without
// following a link and without waiting on a pipe, and what was opened is
// checked on its descriptor.
namespace quarnel {

// Why a name was not opened; what() names the file and says what it is
// (for a file that could not be opened, the system's reason and, where the
// file can be looked at, its owner, group and mode). code() is the cause:
// ELOOP a symbolic link, ENODEV not a plain file, EMLINK a second name
// refused, else the open's own error.
class QUARNEL_PLATFORM_API PlainFileRefused : public std::system_error {
public:
    PlainFileRefused(int cause, std::string text)
        : std::system_error(cause, std::generic_category()), text_(std::move(text))
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

enum class SecondNames {
    // Any plain file, whatever other names it has.
    Taken,
    // A file with more than one name is taken only when the group of its
    // folder may read it already: its group is the folder's and it has read
    // for the group. What is read from such a folder goes where that group
    // reads it (a bundle taken in is filed into the installation's folders),
    // and the other name may be another account's private file, linked
    // where the kernel does not forbid it.
    OnlyWhereTheFolderGroupReads,
};

// Opens `file` for reading as described above and returns the descriptor
// (O_CLOEXEC; reads wait for the disk as usual), which the caller closes.
// Throws PlainFileRefused for a link, anything that is not a plain file, a
// second name refused by `secondNames`, and a file that cannot be opened.
QUARNEL_PLATFORM_API int openPlainFileForReading(const std::filesystem::path& file,
                                                 SecondNames secondNames = SecondNames::Taken);

// The same for the file `name` (one part) of the open folder `folder`: the
// name is looked up there, and messages name it in the folder's own path.
QUARNEL_PLATFORM_API int openPlainFileForReading(const OpenFolder& folder, const std::string& name,
                                                 SecondNames secondNames = SecondNames::Taken);

// Reads from `fd` at its offset until `size` bytes are in or the file ends
// (an interrupted or short read goes on); returns how many were read.
// Throws std::system_error naming `file` when a read fails.
QUARNEL_PLATFORM_API size_t readUpTo(int fd, char* into, size_t size, const std::filesystem::path& file);

} // namespace quarnel
