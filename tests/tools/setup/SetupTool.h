#pragma once

#include <string>
#include <utility>

namespace quarnel::test {

// Runs a shell command line and returns its exit status and what it wrote
// to standard output and standard error.
std::pair<int, std::string> runShell(const std::string& command);

// Runs the built quarnel-setup with `args` (shell words) and returns its
// exit status and what it wrote to standard output and standard error.
std::pair<int, std::string> runSetupTool(const std::string& args);

} // namespace quarnel::test
