#pragma once

#include "ErrorReporter.h"
#include "MessageBox.h"

#include <string>
#include <utility>

namespace quarnel::shell {

// Runs a handler or a procedure under its error trap, so that no exception
// reaches the window system's event loop: a failure is reported through the
// error reporter with the fatal flag, under the caller's module, procedure
// and message, and ends the program (under a test's ScriptedMessageBox the
// FatalReport is thrown). A fatal report already under way passes through
// untouched. Returns what the handler returns.
template <class Handler>
auto ReportedCall(const std::string& module, const std::string& procedure, const std::string& message,
                  Handler&& handler) -> decltype(handler())
{
    try {
        return std::forward<Handler>(handler)();
    } catch (const FatalReport&) {
        throw;
    } catch (...) {
        ReportFatalError(module, procedure, message);
    }
}

// The same, for a procedure that puts its window right before the report
// (the busy pointer back, for one): `beforeReport` runs first on a failure.
template <class Handler, class Cleanup>
auto ReportedCall(const std::string& module, const std::string& procedure, const std::string& message,
                  Handler&& handler, Cleanup&& beforeReport) -> decltype(handler())
{
    try {
        return std::forward<Handler>(handler)();
    } catch (const FatalReport&) {
        throw;
    } catch (...) {
        std::forward<Cleanup>(beforeReport)();
        ReportFatalError(module, procedure, message);
    }
}

} // namespace quarnel::shell
