/*
 * Runs a handler and turns a standard exception from it into a fatal report under the caller's
 * module and procedure names.
 */
#include "ReportedCall.h"

#include "ErrorReporter.h"
#include "MessageBox.h"

namespace quarnel::shell {

void ReportedCall(const std::string& module, const std::string& procedure, const std::string& message,
                  const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const FatalReport&) {
        // Reported already, so it passes on unchanged.
        throw;
    } catch (const std::exception&) {
        ReportFatalError(module, procedure, message);
    }
}

} // namespace quarnel::shell
