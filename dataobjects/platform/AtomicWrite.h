#pragma once

#include <filesystem>
#include <functional>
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

// The same for content too large to hold at once: `produce` hands the bytes
// over a chunk at a time through the writer it is given. An exception from
// `produce` removes the temporary file, leaves the target as it was and
// reaches the caller.
using ChunkWriter = std::function<void(std::string_view)>;
QUARNEL_PLATFORM_API void writeFileAtomically(const std::filesystem::path& path,
                                              const std::function<void(const ChunkWriter&)>& produce);

} // namespace quarnel
