/*
 * Turns a permission string into the state of the main window's menus and tool-bar buttons, with
 * one character position, 0 to 5, for each entry. PlanMnuStatus first collects answers for three
 * of the commands, then settles each position by its answer or, without one, by its character.
 * Whether the program provides a command is checked apart from whether the user may run it.
 */
#include "MenuPermissions.h"

namespace quarnel::shell {

const Refusal kRefuseNewBundleButton{disposition::kNewBundleRefused.text, disposition::kNewBundleRefused.title};
const Refusal kRefuseNewBundleMenu{
    "Please process the the abstracts in the inprocess database before imprting a new bundle", "Bundle Import"};
const Refusal kRefuseResume{disposition::kResumeRefused.text, disposition::kResumeRefused.title};
const Refusal kRefuseHeld{disposition::kHeldRefused.text, disposition::kHeldRefused.title};
const Refusal kRefuseEditsConfig{
    "KETREL configuration can not be changed until you are finished with all the inprocess abstracts.",
    " KETREL Configuration"};

MnuStatusPlan PlanMnuStatus(const std::string& s, const std::function<bool(ShellCommand)>& provided,
                            const MayRun& mayRun)
{
    MnuStatusPlan p;
    const auto ask = [&](ShellCommand c, std::optional<disposition::CommandAnswer>& answer) {
        if (mayRun && provided(c))
            answer = mayRun(c);
    };
    // The answers must be in p before the first call of allowed, which would otherwise decide by
    // the string alone.
    ask(ShellCommand::NewBundle, p.newBundleAnswer);
    ask(ShellCommand::ResumeInProcess, p.resumeAnswer);
    ask(ShellCommand::HeldAbstracts, p.heldAnswer);
    const auto answerAt = [&](size_t pos) -> const std::optional<disposition::CommandAnswer>& {
        // Static because the lambda returns a reference, which must outlive the call.
        static const std::optional<disposition::CommandAnswer> none;
        return pos == 0 ? p.newBundleAnswer : pos == 1 ? p.resumeAnswer : pos == 3 ? p.heldAnswer : none;
    };
    // A command answered for goes by its answer; the others by the string,
    // where any character other than "0" counts as "1" and a short string
    // refuses the rest.
    auto allowed = [&](size_t pos) {
        if (const auto& answer = answerAt(pos))
            return answer->offered();
        // With s "10" and no answers, position 0 is allowed, position 1 is refused by its '0', and
        // positions 2 to 5 are refused because the string has ended.
        return pos < s.size() && s[pos] != '0';
    };
    auto has = [&](std::optional<ShellCommand> c) { return !c || provided(*c); };
    auto button = [&](size_t pos, const char* on, const char* off, std::optional<ShellCommand> c,
                      bool disableWhenRefused) {
        ButtonState b;
        b.tag = allowed(pos) ? "1" : "0";
        b.picture = allowed(pos) ? on : off;
        // A refused button that stays enabled can still be clicked and answer with its refusal.
        // For a provided command at '0' without an answer, New Bundle gets tag "0" and is
        // disabled, while Resume gets tag "0" and stays enabled.
        b.enabled = has(c) && (!disableWhenRefused || allowed(pos));
        return b;
    };

    p.mnuNewBundle = allowed(0) && has(ShellCommand::NewBundle);
    p.cmdNewBund = button(0, "new.bmp", "new1.bmp", ShellCommand::NewBundle, true);
    p.mnuResumeInProcess = allowed(1) && has(ShellCommand::ResumeInProcess);
    p.cmdResumeInPro = button(1, "Open.bmp", "Open1.bmp", ShellCommand::ResumeInProcess, false);
    // No command stands behind this entry, so its position alone decides; the button stays enabled
    // even when refused.
    p.mnuRelease = allowed(2);
    p.cmdRelease = button(2, "Group.bmp", "Group1.bmp", std::nullopt, false);
    p.mnuHeldAbs = allowed(3) && has(ShellCommand::HeldAbstracts);
    p.cmdOpenHeldAbs = button(3, "explorer.bmp", "explorer1.bmp", ShellCommand::HeldAbstracts, false);
    p.mnuDirectories = allowed(4);
    p.mnuOptions = allowed(5) && has(ShellCommand::EditsConfiguration);
    p.cmdEditsConfig = button(5, "editsconfig.bmp", "editsconfig1.bmp", ShellCommand::EditsConfiguration, false);
    return p;
}

std::string editingCaption(bool heldMode, bool resumed)
{
    if (heldMode)
        return "Quarnel Previously Held Abstract(s)";
    return resumed ? "Quarnel Resume In-Process from raw bundle" : "Quarnel In-Process from raw bundle";
}

} // namespace quarnel::shell
