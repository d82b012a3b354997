/*
 * Passes message boxes to a replaceable handler and hands back its answer, writing to standard
 * error when none is installed. The showing functions build a MessageBoxRequest, have namedInBoxes
 * put folders' own names into its text, and go through show(), which takes the handler from one
 * process-wide state. A fatal report goes the same way and then throws or ends the program.
 * ScriptedMessageBox swaps both handlers for as long as it lives. The state has no lock, so
 * handlers and title belong to the start of the program, before other threads show boxes.
 */
#include "MessageBox.h"

#include "OpenFolder.h"
#include "VbHelpers.h"

#include <cstdio>
#include <cstdlib>

namespace quarnel {

namespace {

struct MessageBoxState {
    MessageBoxHandler handler;
    FatalHandler fatal;
    std::string title = "Quarnel";
};

MessageBoxState& state()
{
    // Made at the first call, so that a handler set during static initialisation elsewhere finds
    // it ready.
    static MessageBoxState s;
    return s;
}

// Without a window system the box goes to standard error, and the answer is
// the one that gives up.
MsgResult consoleAnswer(const MessageBoxRequest& box)
{
    std::fprintf(stderr, "[%s] %s\n", box.title ? box.title->c_str() : applicationTitle().c_str(), box.text.c_str());
    switch (box.buttons) {
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::OK;
    }
}

MsgResult show(const MessageBoxRequest& box)
{
    auto& h = state().handler;
    return h ? h(box) : consoleAnswer(box);
}

} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h)
{
    MessageBoxHandler old = std::move(state().handler);
    state().handler = std::move(h);
    return old;
}

FatalHandler setFatalHandler(FatalHandler h)
{
    FatalHandler old = std::move(state().fatal);
    state().fatal = std::move(h);
    return old;
}

std::string errorBoxTitle(const std::string& moduleName) { return "Error Message from Module" + moduleName; }

std::string errorBoxText(const std::string& moduleName, const std::string& procName, const std::string& message,
                         const std::string& systemMessage)
{
    return "Application Error Message: (" + message + ")\r" + "Module: (" + moduleName + ")\r" + "Function: (" +
           procName + ")\r" + "System Error Message: " + systemMessage;
}

MsgResult showMessageBox(const std::string& text, std::optional<std::string> title, MsgButtons buttons, MsgIcon icon)
{
    return show(MessageBoxRequest{namedInBoxes(text), std::move(title), buttons, icon, false, std::nullopt});
}

MsgResult showMessageBox(const std::string& text, std::optional<std::string> title, MsgButtons buttons, MsgIcon icon,
                         MsgResult defaultAnswer)
{
    MessageBoxRequest box{namedInBoxes(text), std::move(title), buttons, icon, false, std::nullopt};
    box.defaultAnswer = defaultAnswer;
    return show(box);
}

void setApplicationTitle(const std::string& title) { state().title = title; }
std::string applicationTitle() { return state().title; }

void fatalReport(const std::string& text, std::optional<std::string> title, MsgIcon icon)
{
    MessageBoxRequest box{namedInBoxes(text), std::move(title), MsgButtons::OK, icon, true, std::nullopt};
    show(box);
    // A handler that throws leaves from here; one that returns, or none at all, ends in the exit
    // below, which keeps the promise of [[noreturn]].
    if (state().fatal)
        state().fatal(box);
    std::exit(1);
}

ScriptedMessageBox::ScriptedMessageBox()
{
    // The handler keeps this object's address, and each object puts back the handlers it found, so
    // nested ones must end in the reverse order of their making.
    previous_ = setMessageBoxHandler([this](const MessageBoxRequest& box) {
        shown_.push_back(box);
        if (!script_.empty()) {
            MsgResult r = script_.front();
            script_.pop_front();
            return r;
        }
        if (box.defaultAnswer)
            return *box.defaultAnswer;
        if (box.buttons == MsgButtons::RetryCancel || box.buttons == MsgButtons::YesNoCancel)
            return MsgResult::Cancel;
        return box.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
    });
    // fatalReport shows the box before it calls this, so the box is already in shown_ when the
    // exception leaves.
    previousFatal_ = setFatalHandler([](const MessageBoxRequest& box) { throw FatalReport(box); });
}

ScriptedMessageBox::~ScriptedMessageBox()
{
    setMessageBoxHandler(std::move(previous_));
    setFatalHandler(std::move(previousFatal_));
}

} // namespace quarnel
