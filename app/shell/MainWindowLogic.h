#pragma once

#include "MenuPermissions.h"

#include <optional>
#include <string>

namespace quarnel::shell {

struct AppSession;

// The main window's decisions, without the window: the permissions
// SetMnuStatus last applied (a refused tool-bar button stays clickable and
// answers with its refusal), the print-all choice kept between uses, and
// what follows a start of editing.
class MainWindowLogic {
public:
    explicit MainWindowLogic(AppSession& s) : s_(s) {}

    // Whether some part of the program provides the command.
    bool provided(ShellCommand c) const;

    // The logged-in user's permission string as menus and buttons apply it;
    // kept as the state later clicks are checked against. Nothing without a
    // logged-in user (the state stays as it was).
    std::optional<MnuStatusPlan> SetMnuStatus();
    const MnuStatusPlan& permissions() const { return plan_; }

    // The commands whose tool-bar button (and, for a new bundle, menu entry)
    // answer with a refusal instead of running when the permissions refuse
    // them; nothing when the command may run.
    enum class Guarded { NewBundleButton, NewBundleMenu, ResumeInProcess, HeldAbstracts, EditsConfiguration };
    std::optional<Refusal> refusal(Guarded command) const;

    // Printing: "Print &Current Abstract" and "Print &All Abstracts" choose;
    // the tool button prints by the last choice. mayPrint shows "No current
    // abstract" and answers false when there is nothing to print.
    void choosePrintAll(bool all) { printAll_ = all; }
    bool printAll() const { return printAll_; }
    bool mayPrint(bool abstractOpen) const;
    // The print window drops the print-all choice when its run fails.
    void printFinished(bool succeeded);

    // After a start of editing: the held mode is read from the in-process
    // store, the user's status set; the window's caption is returned.
    std::string editingStarted(bool resumed);

private:
    AppSession& s_;
    MnuStatusPlan plan_;   // every button allowed until the first SetMnuStatus
    bool printAll_ = false;
};

} // namespace quarnel::shell
