#pragma once

#include "PlatformApi.h"

#include <filesystem>

// Folders for the per-user files a run keeps beside the installation: the
// single-instance lock and the print file. Another account must neither be
// able to read them nor to take their names first, so they never use a
// shared name in the temporary folder.
namespace quarnel {

// Makes `folder` (its parent must exist) or takes the existing one, and
// returns it once it is a real folder (not a symbolic link) owned by this
// process's user with mode 0700; a folder of the user's own with a wider mode
// is narrowed. Anything else raises std::runtime_error naming the folder.
QUARNEL_PLATFORM_API std::filesystem::path ensurePrivateFolder(const std::filesystem::path& folder);

// The user's private folder for run files: "quarnel" in the session's
// runtime folder ($XDG_RUNTIME_DIR) when there is one, else ".quarnel-run" in
// the user's home folder; checked by ensurePrivateFolder.
QUARNEL_PLATFORM_API std::filesystem::path privateRunFolder();

} // namespace quarnel
