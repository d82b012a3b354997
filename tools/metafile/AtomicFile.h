#pragma once

#include <filesystem>
#include <string_view>

namespace quarnel::metafile {

// Writes `bytes` to a temporary file next to `path`, flushes it to disk and
// renames it over `path`. On any failure the temporary file is removed, the
// target is left as it was, and MetafileError names the path and the reason.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace quarnel::metafile
