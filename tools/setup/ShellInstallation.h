#pragma once

#include "Installation.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The parts of an installation the program's shell starts on: Quarnel.ini
// with every key, the working folders, the tracking database with the demo
// user and the administrator password, the toolbar pictures and the help
// document. (Each user's in-process store is the program's to make, at the
// user's first login.)
namespace quarnel::setup {

// The folders of an installation, relative to it, with the key naming each.
struct WorkingFolder {
    std::string_view key;
    std::filesystem::path folder;
};
const std::vector<WorkingFolder>& workingFolders();

inline const std::filesystem::path kBitmapsFolder = "Bitmaps";
inline const std::filesystem::path kHelpFile = "Help/Quarnel.html";

// The toolbar pictures the main window loads, enabled and refused looks.
const std::vector<std::string>& toolbarPictureNames();

// Writes a file that must not exist yet, making its folder as needed.
void writeNewFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode = 0644);

// Refuses passwords outside 4 to 64 characters and a user id that is not
// three characters, before anything is written.
void checkPasswords(const InstallOptions& options);

void writeQuarnelIni(const InstallPaths& paths);
void writeTrackingDatabase(const InstallPaths& paths);
// For an installation whose tracking database is on a server: refuses a
// connection string that is not a PostgreSQL one, carries a password or
// cannot be kept in Quarnel.ini, and, for one that joins the server, a
// server it cannot reach or that holds no tracking database (before
// anything is written).
void checkTrackingServer(const InstallOptions& options);
// Writes the schema, seed and users into the server database (nothing for
// an installation with its own tracking file, or one that joins the server).
void writeServerTrackingDatabase(const InstallPaths& paths);
void makeWorkingFolders(const InstallPaths& paths);
void writeToolbarPictures(const InstallPaths& paths);
void writeHelpDocument(const InstallPaths& paths);
void writePasswordsFile(const InstallPaths& paths);

// A 24-bit Windows bitmap of `size` x `size` pixels for a toolbar picture
// (exposed for tests).
std::string toolbarPicture(const std::string& name, int size = 24);

} // namespace quarnel::setup
