#pragma once

#include "PlatformApi.h"

#include <filesystem>
#include <string>

// The installation tool as the administrator's commands in a message name
// it: the README builds the program and the tool in one build folder and
// runs the tool from there (build/tools/quarnel-setup), so the command a box
// gives is that file by its full path, never a name the shell would look
// for on its PATH.
namespace quarnel {

// The quarnel-setup of the build the running program belongs to: the first
// tools/quarnel-setup found from the running program's folder up to the
// build folder (the one that holds CMakeCache.txt), by its full path;
// "quarnel-setup" when there is none.
QUARNEL_PLATFORM_API std::string setupTool();

// The upgrade step of the installation `installation`, as the README's
// "Upgrading" runs it (with sudo).
QUARNEL_PLATFORM_API std::string upgradeInstallationCommand(const std::filesystem::path& installation);

// The same step asked to put `folder`, found on the disk, back in its place.
QUARNEL_PLATFORM_API std::string putBackCommand(const std::filesystem::path& installation,
                                                const std::filesystem::path& folder);

// The same step asked to record the administrator's word that the next
// login of the user `userId`, whose in-process database is lost, makes a new,
// empty one.
QUARNEL_PLATFORM_API std::string newStoreCommand(const std::filesystem::path& installation,
                                                 const std::string& userId);

} // namespace quarnel
