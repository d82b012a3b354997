#include "MenuPermissions.h"

namespace quarnel::shell {

const Refusal kRefuseNewBundleButton{
    "Please process the the abstracts in the inprocess database before importing a new bundle", "Bundle Import"};
const Refusal kRefuseNewBundleMenu{
    "Please process the the abstracts in the inprocess database before imprting a new bundle", "Bundle Import"};
const Refusal kRefuseResume{"There is no abstract in the Inprocess database to be processed.",
                            "Open Inprocess Abstract"};
const Refusal kRefuseHeld{"There is no held abstract in the database.", "Held Abstract"};
const Refusal kRefuseEditsConfig{
    "KETREL configuration can not be changed until you are finished with all the inprocess abstracts.",
    " KETREL Configuration"};

MnuStatusPlan PlanMnuStatus(const std::string& s, const std::function<bool(ShellCommand)>& provided,
                            const std::function<std::optional<std::string>(ShellCommand)>& whyNotNow)
{
    MnuStatusPlan p;
    // Asked only where the string allows the command.
    const auto notNow = [&](size_t pos, ShellCommand c, std::optional<std::string>& refusal) {
        if (pos < s.size() && s[pos] != '0' && whyNotNow && provided(c))
            refusal = whyNotNow(c);
    };
    notNow(0, ShellCommand::NewBundle, p.newBundleNotNow);
    notNow(1, ShellCommand::ResumeInProcess, p.resumeNotNow);
    notNow(3, ShellCommand::HeldAbstracts, p.heldNotNow);
    const auto refusedNow = [&](size_t pos) {
        return (pos == 0 && p.newBundleNotNow) || (pos == 1 && p.resumeNotNow) || (pos == 3 && p.heldNotNow);
    };
    // Any character other than "0" counts as "1"; a short string refuses the rest.
    auto allowed = [&](size_t pos) { return pos < s.size() && s[pos] != '0' && !refusedNow(pos); };
    auto has = [&](std::optional<ShellCommand> c) { return !c || provided(*c); };
    auto button = [&](size_t pos, const char* on, const char* off, std::optional<ShellCommand> c,
                      bool disableWhenRefused) {
        ButtonState b;
        b.tag = allowed(pos) ? "1" : "0";
        b.picture = allowed(pos) ? on : off;
        b.enabled = has(c) && (!disableWhenRefused || allowed(pos));
        return b;
    };

    p.mnuNewBundle = allowed(0) && has(ShellCommand::NewBundle);
    p.cmdNewBund = button(0, "new.bmp", "new1.bmp", ShellCommand::NewBundle, true);
    p.mnuResumeInProcess = allowed(1) && has(ShellCommand::ResumeInProcess);
    p.cmdResumeInPro = button(1, "Open.bmp", "Open1.bmp", ShellCommand::ResumeInProcess, false);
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
