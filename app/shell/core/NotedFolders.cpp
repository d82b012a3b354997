/*
 * Keeps one process-wide map from a notes folder to the folders its notes may name; setter and
 * getter take the same mutex and pass copies, so no caller holds a reference into the map.
 */
#include "NotedFolders.h"

#include <map>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace quarnel::shell {

namespace {

// One entry per in-process folder logged into in this process (tests log
// several users in).
std::mutex gNotedMutex;
std::map<std::string, NotedFolders>& notedFolders()
{
    static std::map<std::string, NotedFolders> folders;
    return folders;
}

// Drops a trailing separator, so "/a/b/" and "/a/./b" both give "/a/b"; it works on the text
// alone, and links are not resolved.
std::string keyOf(const fs::path& folder)
{
    fs::path p = folder.lexically_normal();
    if (!p.has_filename() && p.has_parent_path())
        p = p.parent_path();
    return p.string();
}

} // namespace

void setNotedFolders(const fs::path& notesFolder, const NotedFolders& folders)
{
    const std::lock_guard<std::mutex> lock(gNotedMutex);
    notedFolders()[keyOf(notesFolder)] = folders;
}

std::optional<NotedFolders> notedFoldersOf(const fs::path& notesFolder)
{
    const std::lock_guard<std::mutex> lock(gNotedMutex);
    const auto found = notedFolders().find(keyOf(notesFolder));
    if (found == notedFolders().end())
        return std::nullopt;
    return found->second;
}

} // namespace quarnel::shell
