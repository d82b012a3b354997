#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::shell {

// One file of the archive folder and the zip archive it goes into.
struct ArchiveEntry {
    std::filesystem::path file;   // <folder>/<name>.dat
    std::string zipBase;          // the file's base after its first "~" (the whole base without one)
};

// The ".dat" files of the archive folder, in name order, each with its zip
// archive's base name. The base of a file is its name up to the first ".".
std::vector<ArchiveEntry> archiveEntries(const std::filesystem::path& archiveFolder);

// The archive command: every ".dat" file of <appPath>/Archive is added to the
// zip archive <zip base>.zip beside it (an existing archive keeps its other
// members). No script is written and no program is started. With no file,
// says so ("Archive Information"); a file that cannot be archived is reported
// and the others are still archived. Returns the number archived.
int ArchiveBundles(const std::string& appPath);

} // namespace quarnel::shell
