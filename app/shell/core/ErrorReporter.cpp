/*
 * Turns failures into the program's error boxes, either returning to the caller or ending in
 * fatalReport. The shorter forms add the description of the exception being handled, so they
 * belong inside a catch block.
 */
#include "ErrorReporter.h"

#include "ComError.h"
#include "MessageBox.h"

namespace quarnel::shell {

std::string describeFailure(const std::exception& e, int32_t& number)
{
    // Tested first because only a ComError carries a number.
    if (const auto* c = dynamic_cast<const ComError*>(&e)) {
        number = c->number();
        return c->description();
    }
    number = 0;
    return e.what();
}

void ReportError(const std::string& moduleName, const std::string& procName, const std::string& message, bool fatal)
{
    // The fatal form does not return, so the box below is shown for non-fatal errors only.
    if (fatal)
        ReportFatalError(moduleName, procName, message);
    showMessageBox(errorBoxText(moduleName, procName, message, describeCurrentException()), errorBoxTitle(moduleName),
                   MsgButtons::OK, MsgIcon::None);
}

void ReportFatalError(const std::string& moduleName, const std::string& procName, const std::string& message)
{
    ReportFatalError(moduleName, procName, message, describeCurrentException());
}

void ReportFatalError(const std::string& moduleName, const std::string& procName, const std::string& message,
                      const std::string& systemMessage)
{
    fatalReport(errorBoxText(moduleName, procName, message, systemMessage), errorBoxTitle(moduleName), MsgIcon::None);
}

} // namespace quarnel::shell
