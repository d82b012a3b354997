#pragma once

#include "PlatformApi.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Message boxes shown from the libraries. Libraries never call a window
// system: they call showMessageBox, and the host decides how to ask. The
// program installs a handler that shows a modal dialog; tests install a
// ScriptedMessageBox that records each box and answers from a script.
namespace quarnel {

// Button sets and icons, with the numbers the old message-box call used.
enum class MsgButtons : int32_t { OK = 0, OKCancel = 1, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class MsgIcon : int32_t { None = 0, Stop = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgResult : int32_t { OK = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

struct QUARNEL_PLATFORM_API MessageBoxRequest {
    std::string text;
    std::optional<std::string> title;   // none: the application title
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    bool fatal = false;                 // the program ends after this box
    // The button Enter presses, for a question whose safe answer is not
    // the first (a take-in of records registered already: No); none: the
    // window system's own.
    std::optional<MsgResult> defaultAnswer;
};

using MessageBoxHandler = std::function<MsgResult(const MessageBoxRequest&)>;

// Installs the host's handler; returns the previous one. An empty handler
// restores the default, which writes the box to standard error and answers
// OK, Cancel or No (the answer that gives up).
QUARNEL_PLATFORM_API MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h);

// Shows a box and returns the button pressed; returns only after the answer.
QUARNEL_PLATFORM_API MsgResult showMessageBox(const std::string& text, std::optional<std::string> title = std::nullopt,
                                              MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None);

// The same with `defaultAnswer` as the button Enter presses (and the answer
// of a ScriptedMessageBox given none in its script).
QUARNEL_PLATFORM_API MsgResult showMessageBox(const std::string& text, std::optional<std::string> title,
                                              MsgButtons buttons, MsgIcon icon, MsgResult defaultAnswer);

// The error box of the program and of the bundle engine alike: its title
// ("Error Message from Module" and the module) and its four lines, the last
// the system's description of the failure (describeCurrentException).
QUARNEL_PLATFORM_API std::string errorBoxTitle(const std::string& moduleName);
QUARNEL_PLATFORM_API std::string errorBoxText(const std::string& moduleName, const std::string& procName,
                                              const std::string& message, const std::string& systemMessage);

// The title of a box that passes none of its own.
QUARNEL_PLATFORM_API void setApplicationTitle(const std::string& title);
QUARNEL_PLATFORM_API std::string applicationTitle();

// Thrown instead of ending the program while a ScriptedMessageBox is installed.
class QUARNEL_PLATFORM_API FatalReport : public std::runtime_error {
public:
    explicit FatalReport(const MessageBoxRequest& box) : std::runtime_error(box.text), box_(box) {}
    const MessageBoxRequest& box() const { return box_; }

private:
    MessageBoxRequest box_;
};

// How a fatal report ends the program: the default exits with status 1.
using FatalHandler = std::function<void(const MessageBoxRequest&)>;
QUARNEL_PLATFORM_API FatalHandler setFatalHandler(FatalHandler h);

// Shows the box (stop icon unless given) and ends the program; under a
// ScriptedMessageBox it throws FatalReport after recording the box.
[[noreturn]] QUARNEL_PLATFORM_API void fatalReport(const std::string& text, std::optional<std::string> title = std::nullopt,
                                                   MsgIcon icon = MsgIcon::Stop);

// For tests: while alive it answers every box from the script (in order),
// then with the box's own default answer where it has one, else the default
// answer (OK, Yes for Yes/No, Cancel for Retry/Cancel and
// Yes/No/Cancel so that an unscripted retry loop or question ends), records
// every box, and turns a fatal report into FatalReport.
class QUARNEL_PLATFORM_API ScriptedMessageBox {
public:
    ScriptedMessageBox();
    ~ScriptedMessageBox();
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;

    void answer(MsgResult r) { script_.push_back(r); }
    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    std::deque<MsgResult> script_;
    std::vector<MessageBoxRequest> shown_;
    MessageBoxHandler previous_;
    FatalHandler previousFatal_;
};

} // namespace quarnel
