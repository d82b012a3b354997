#pragma once

#include <filesystem>
#include <optional>

namespace quarnel::shell {

// The folders of the installation whose files the notes of a registrar's
// in-process folder may name, each for its role: a bundle's accepted copy
// lies in the user's accepted-bundle folder; a raw file, and the place an
// abort puts a bundle's file back, in the user's raw folder; a converted
// copy in a take-in folder of the raw folder. The login gives them for the
// user's in-process folder; a note that names a file elsewhere, or one in a
// folder none were given for, is read as damaged.
struct NotedFolders {
    std::filesystem::path accepted;
    std::filesystem::path raw;
};

void setNotedFolders(const std::filesystem::path& notesFolder, const NotedFolders& folders);
std::optional<NotedFolders> notedFoldersOf(const std::filesystem::path& notesFolder);

} // namespace quarnel::shell
