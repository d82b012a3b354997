#pragma once

#include "ShellServices.h"

#include <functional>
#include <optional>
#include <string>

namespace quarnel::shell {

// A tool-bar button's state: enabled, its Tag ("1" allowed, "0" refused) and
// its picture file (in the bitmaps folder).
struct ButtonState {
    bool enabled = true;
    std::string tag = "1";
    std::string picture;
};

// What SetMnuStatus applies to the main window for one permission string.
// A command that no part of the program provides yet stays disabled whatever
// the string says; its picture still follows the string. A command whose
// module answers whether it may run now (`mayRun`: new bundle, resume, held
// abstracts) goes by that answer alone, the answer its gate gives: refused,
// its menu entry is greyed and its button answers with the refusal.
struct MnuStatusPlan {
    bool mnuNewBundle = false, mnuResumeInProcess = false, mnuRelease = false, mnuHeldAbs = false,
         mnuDirectories = false, mnuOptions = false;
    ButtonState cmdNewBund, cmdResumeInPro, cmdRelease, cmdOpenHeldAbs, cmdEditsConfig;
    // The answers the plan went by (new bundle, resume, held abstracts).
    std::optional<disposition::CommandAnswer> newBundleAnswer, resumeAnswer, heldAnswer;
};

using MayRun = std::function<std::optional<disposition::CommandAnswer>(ShellCommand)>;
MnuStatusPlan PlanMnuStatus(const std::string& permissions, const std::function<bool(ShellCommand)>& provided,
                            const MayRun& mayRun = {});

// A refused tool-bar or menu command's message: text, title (information
// icon, OK button).
struct Refusal {
    std::string text;
    std::string title;
};
extern const Refusal kRefuseNewBundleButton;
extern const Refusal kRefuseNewBundleMenu;
extern const Refusal kRefuseResume;
extern const Refusal kRefuseHeld;
extern const Refusal kRefuseEditsConfig;

// The caption after a start of editing from the main window.
std::string editingCaption(bool heldMode, bool resumed);

} // namespace quarnel::shell
