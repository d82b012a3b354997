#pragma once

#include <cstddef>
#include <string>

namespace quarnel::staging {

// Room for the staging library's version text in every caller: larger than
// any buffer a caller used to pass (10, 12 or 15 characters).
constexpr size_t kStagingVersionBuffer = 64;

// The staging library's version text, up to its first NUL (a text that
// fills the whole buffer is taken whole). The one place the version is
// read: the start-up version check, the About window and every staging
// calculation call it, and each cuts or pads the text to its own field.
// Binds the library on first use (ComError 53 / 453 when it is missing).
std::string GetStagingVersion();

} // namespace quarnel::staging
