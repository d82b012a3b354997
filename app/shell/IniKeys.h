#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarnel {

// One value of Quarnel.ini as the program reads it: into a 255-character
// buffer, with "Not Available" standing for a missing section or key (and
// for a key literally set to that text).
std::optional<std::string> readIniKey(const std::filesystem::path& ini, const std::string& section,
                                      const std::string& key);

} // namespace quarnel
