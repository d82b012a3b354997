/*
 * Builds the title and text of an error box from the module, procedure and messages, and shows it
 * either as a fatal report or as a plain box.
 */
#include "ShellErrors.h"

#include "MessageBox.h"

namespace quarnel {

std::string shellErrorTitle(const std::string& module)
{
    return "Error Message from Module" + module;
}

std::string shellErrorText(const std::string& module, const std::string& procedure, const std::string& message,
                           const std::string& systemMessage)
{
    // A lone carriage return, not a newline, separates the four parts.
    return "Application Error Message: (" + message + ")\r" + "Module: (" + module + ")\r" + "Function: (" +
           procedure + ")\r" + "System Error Message: " + systemMessage;
}

void ReportShellError(const std::string& module, const std::string& procedure, const std::string& message, bool fatal,
                      const std::string& systemMessage)
{
    const std::string text = shellErrorText(module, procedure, message, systemMessage);
    // fatalReport does not come back: it ends the program or throws, so the box below is for
    // errors that are not fatal.
    if (fatal)
        fatalReport(text, shellErrorTitle(module), MsgIcon::None);
    showMessageBox(text, shellErrorTitle(module), MsgButtons::OK, MsgIcon::None);
}

} // namespace quarnel
