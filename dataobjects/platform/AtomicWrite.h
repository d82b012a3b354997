#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "PlatformApi.h"

namespace quarnel {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so a reader sees either the old file or the whole
// new one. The replacement keeps an existing file's permissions; a new file
// gets the usual ones. On failure the temporary file is removed, the target is
// left as it was, and a std::system_error names the path and the step.
QUARNEL_PLATFORM_API void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace quarnel
