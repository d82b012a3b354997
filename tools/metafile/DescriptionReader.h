#pragma once

// Reads the plain-text metafile description (see README.md) into a builder.
// Errors name the file and line.

#include "MetafileBuilder.h"

#include <filesystem>
#include <string>

namespace quarnel::metafile {

// `source` names the text in error messages; files named inside the text
// (layout imports) are found relative to `baseFolder`.
void readDescription(const std::string& text, const std::string& source, const std::filesystem::path& baseFolder,
                     MetafileBuilder& builder);

MetafileBuilder readDescriptionFile(const std::filesystem::path& path);

} // namespace quarnel::metafile
