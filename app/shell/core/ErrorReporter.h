#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quarnel::shell {

// Module labels the shell's procedures pass.
inline constexpr const char* kAppModule = "AppModule";
inline constexpr const char* kSystemModule = "SystemModule";
inline constexpr const char* kDbModule = "DbModule";

// A failure's description and number (0 when it carries none), as the
// "Error occurred in ..." boxes quote them: a ComError's own, any other
// exception's what().
std::string describeFailure(const std::exception& e, int32_t& number);

// The central error reporter: one box with an OK button and no icon, titled
// "Error Message from Module" followed by the module name (errorBoxTitle and
// errorBoxText, MessageBox.h); its last line is the description of the
// exception being handled (describeCurrentException, ComError.h), when called
// from a handler. With `fatal` the program ends after the box (in tests, under a
// ScriptedMessageBox, FatalReport is thrown instead) and the call never
// returns; otherwise the caller continues.
void ReportError(const std::string& moduleName, const std::string& procName, const std::string& message, bool fatal);

// The fatal form, for callers that need the compiler to know it never returns.
[[noreturn]] void ReportFatalError(const std::string& moduleName, const std::string& procName,
                                   const std::string& message);
// The same with the box's last line given, for a failure that raised no
// exception (what is wrong and what to do).
[[noreturn]] void ReportFatalError(const std::string& moduleName, const std::string& procName,
                                   const std::string& message, const std::string& systemMessage);

} // namespace quarnel::shell
