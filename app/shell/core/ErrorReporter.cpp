#include "ErrorReporter.h"

#include "ComError.h"
#include "MessageBox.h"

#include <exception>

namespace quarnel::shell {

std::string errorBoxTitle(const std::string& moduleName) { return "Error Message from Module" + moduleName; }

std::string errorBoxText(const std::string& moduleName, const std::string& procName, const std::string& message,
                         const std::string& systemMessage)
{
    return "Application Error Message: (" + message + ")\r" + "Module: (" + moduleName + ")\r" + "Function: (" +
           procName + ")\r" + "System Error Message: " + systemMessage;
}

std::string currentErrorDescription()
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return {};
    try {
        std::rethrow_exception(current);
    } catch (const ComError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string describeFailure(const std::exception& e, int32_t& number)
{
    if (const auto* c = dynamic_cast<const ComError*>(&e)) {
        number = c->number();
        return c->description();
    }
    number = 0;
    return e.what();
}

void ReportError(const std::string& moduleName, const std::string& procName, const std::string& message, bool fatal)
{
    if (fatal)
        ReportFatalError(moduleName, procName, message);
    showMessageBox(errorBoxText(moduleName, procName, message, currentErrorDescription()), errorBoxTitle(moduleName),
                   MsgButtons::OK, MsgIcon::None);
}

void ReportFatalError(const std::string& moduleName, const std::string& procName, const std::string& message)
{
    ReportFatalError(moduleName, procName, message, currentErrorDescription());
}

void ReportFatalError(const std::string& moduleName, const std::string& procName, const std::string& message,
                      const std::string& systemMessage)
{
    fatalReport(errorBoxText(moduleName, procName, message, systemMessage), errorBoxTitle(moduleName), MsgIcon::None);
}

} // namespace quarnel::shell
