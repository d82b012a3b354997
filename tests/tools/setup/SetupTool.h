#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

// Runs a shell command line and returns its exit status and what it wrote
// to standard output and standard error.
std::pair<int, std::string> runShell(const std::string& command);

// Runs the built quarnel-setup with `args` (shell words) and returns its
// exit status and what it wrote to standard output and standard error.
std::pair<int, std::string> runSetupTool(const std::string& args);

// Runs `command` word for word as the administrator's shell does: a PATH
// with the system's commands alone (no quarnel-setup: the README runs the
// one in its build folder by its path), and a sudo that runs the command as
// it is (the tests play the administrator); its exit status and what it
// wrote.
std::pair<int, std::string> runAdministrators(const std::string& command);

// The commands the upgrade step's text `said` gives under a folder it found
// at `found` (its line begins with the folder's path), as they stand.
std::vector<std::string> commandsUnder(const std::string& said, const std::filesystem::path& found);

} // namespace quarnel::test
