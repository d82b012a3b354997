#pragma once

// Metafiles of these tests are kept as descriptions in the writer's own
// format (data/), with their logic as source where it is readable, and are
// written afresh into a temporary folder for each test.

#include <filesystem>
#include <string>

namespace ketrel::test {

// The fixture file data/<name> of this folder.
std::filesystem::path describedFixture(const std::string& name);

// Writes the metafile that data/<description> describes into `folder` and
// answers its path. Logic given as source is compiled by the edit-language
// compiler.
std::string writeDescribedMetafile(const std::string& description, const std::filesystem::path& folder);

} // namespace ketrel::test
