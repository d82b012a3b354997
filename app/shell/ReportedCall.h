#pragma once

#include <functional>
#include <string>

namespace quarnel::shell {

// Runs a window's handler so that no exception reaches the window system's
// event loop: a failure is reported through the error reporter with the
// fatal flag, as the program's procedures report theirs, and ends the
// program (under a test's ScriptedMessageBox the FatalReport is thrown).
void ReportedCall(const std::string& module, const std::string& procedure, const std::string& message,
                  const std::function<void()>& handler);

} // namespace quarnel::shell
