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
// the string says; its picture still follows the string. A command the
// string allows but that may not run now (`whyNotNow`: the answer its gate
// gives) is refused as the string refuses it: its menu entry greyed, its
// button answering with that refusal.
struct MnuStatusPlan {
    bool mnuNewBundle = false, mnuResumeInProcess = false, mnuRelease = false, mnuHeldAbs = false,
         mnuDirectories = false, mnuOptions = false;
    ButtonState cmdNewBund, cmdResumeInPro, cmdRelease, cmdOpenHeldAbs, cmdEditsConfig;
    // The gate's refusal of a command the string allows (new bundle, resume,
    // held abstracts).
    std::optional<std::string> newBundleNotNow, resumeNotNow, heldNotNow;
};

MnuStatusPlan PlanMnuStatus(const std::string& permissions, const std::function<bool(ShellCommand)>& provided,
                            const std::function<std::optional<std::string>(ShellCommand)>& whyNotNow = {});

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
