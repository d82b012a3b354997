#pragma once

#include <string>

namespace quarnel::shell {

// The buttons of the editor's disposition tab, named after its controls
// (the control arrays cmdHeldAbs and cmdAllRecs by index).
enum class DispositionButton {
    cmdHeldAbs0,    // the abstract on screen: Hold
    cmdHeldAbs1,    // Mark for Release
    cmdHeldAbs2,    // Reject
    cmdAllRecs0,    // every abstract: Hold All
    cmdAllRecs1,    // Mark All
    cmdAllRecs2,    // Reject All
    Command3,       // Un-hold
    Command4,       // Un-reject
    Command5,       // Unmark
    Release,
    cmdAbort,
    CmdlstOk,       // the user list of a hold
    CmdlstCancel,
};
inline constexpr int kDispositionButtons = static_cast<int>(DispositionButton::CmdlstCancel) + 1;
// The commands that start from the abstract on screen (enabled only while
// one is shown).
inline constexpr DispositionButton kAbstractCommands[] = {
    DispositionButton::cmdHeldAbs0, DispositionButton::cmdHeldAbs1, DispositionButton::cmdHeldAbs2,
    DispositionButton::cmdAllRecs0, DispositionButton::cmdAllRecs1, DispositionButton::cmdAllRecs2};

// What SetDisTabStatus fills on the editor's disposition panel: the count
// boxes txtCount(0) held, (1) marked for release, (2) rejected, txtInpro, and
// the buttons Command3, Command4, Command5 and cmdAbort.
class DispositionPanel {
public:
    virtual ~DispositionPanel() = default;
    virtual void setTxtCount(int index, const std::string& text) = 0;
    virtual std::string txtCount(int index) const = 0;
    virtual void setTxtInpro(const std::string& text) = 0;
    virtual void setButtonEnabled(DispositionButton button, bool enabled) = 0;
};

} // namespace quarnel::shell
