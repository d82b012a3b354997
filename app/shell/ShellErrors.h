#pragma once

#include <string>

// The program's error box: module, procedure and message, and the run-time
// error that led to it. With `fatal` the program ends after the box (under a
// test's ScriptedMessageBox a FatalReport is thrown instead).
namespace quarnel {

void ReportShellError(const std::string& module, const std::string& procedure, const std::string& message,
                      bool fatal, const std::string& systemMessage = {});

// The box's title and four lines.
std::string shellErrorTitle(const std::string& module);
std::string shellErrorText(const std::string& module, const std::string& procedure, const std::string& message,
                           const std::string& systemMessage);

} // namespace quarnel
