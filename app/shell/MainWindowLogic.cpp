/*
 * Decides what the main window may do and what it says when it may not. SetMnuStatus builds a plan
 * from the logged-in user's permission string and the services' answers and keeps it in plan_.
 * refusal reads only that kept plan, so a change of permissions shows there after the next
 * SetMnuStatus.
 */
#include "MainWindowLogic.h"

#include "AppSession.h"
#include "InProcessStore.h"
#include "MessageBox.h"
#include "clsUser.h"

namespace quarnel::shell {

bool MainWindowLogic::provided(ShellCommand c) const
{
    return s_.services && s_.services->provides(c);
}

std::optional<MnuStatusPlan> MainWindowLogic::SetMnuStatus()
{
    if (!s_.gCurrentUser)
        return std::nullopt;
    // Without services, provided is false for each command, so PlanMnuStatus never calls the
    // second function and the buttons tied to a command come out disabled.
    plan_ = PlanMnuStatus(
        s_.gCurrentUser->mnuStatus(), [this](ShellCommand c) { return provided(c); },
        [this](ShellCommand c) { return s_.services ? s_.services->mayRun(c) : std::nullopt; });
    return plan_;
}

std::optional<Refusal> MainWindowLogic::refusal(Guarded command) const
{
    // The window's own words where the permissions refuse the command, else
    // the answer's.
    const auto refusedBy = [](const ButtonState& b, const std::optional<disposition::CommandAnswer>& answer,
                              const Refusal& r) -> std::optional<Refusal> {
        if (b.tag != "0")
            return std::nullopt;
        // An answer that refuses for another reason than the permissions brings its own text and
        // title; with no answer, the string alone set the tag and the fixed words apply.
        if (answer && !answer->byThePermissions())
            return Refusal{answer->why, answer->title};
        return r;
    };
    switch (command) {
    case Guarded::NewBundleButton: return refusedBy(plan_.cmdNewBund, plan_.newBundleAnswer, kRefuseNewBundleButton);
    case Guarded::NewBundleMenu: return refusedBy(plan_.cmdNewBund, plan_.newBundleAnswer, kRefuseNewBundleMenu);
    case Guarded::ResumeInProcess: return refusedBy(plan_.cmdResumeInPro, plan_.resumeAnswer, kRefuseResume);
    case Guarded::HeldAbstracts: return refusedBy(plan_.cmdOpenHeldAbs, plan_.heldAnswer, kRefuseHeld);
    case Guarded::EditsConfiguration: return refusedBy(plan_.cmdEditsConfig, std::nullopt, kRefuseEditsConfig);
    }
    return std::nullopt;
}

bool MainWindowLogic::mayPrint(bool abstractOpen) const
{
    if (abstractOpen || printAll_)
        return true;
    showMessageBox("No current abstract", "Quarnel", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
}

void MainWindowLogic::printFinished(bool succeeded)
{
    if (!succeeded)
        printAll_ = false;
}

std::string MainWindowLogic::editingStarted(bool resumed)
{
    // The mode is stored in the session before the caption is chosen, because a held mode outranks
    // resumed there.
    s_.gHeldMode = InProcessStore(s_.stores(), s_.inProcess()).GetAbstractsStatus();
    if (s_.gCurrentUser)
        s_.gCurrentUser->setStatus("System set for visual editing.");
    return editingCaption(s_.gHeldMode, resumed);
}

} // namespace quarnel::shell
