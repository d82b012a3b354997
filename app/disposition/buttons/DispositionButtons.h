#pragma once

namespace quarnel::disposition {

// The buttons of the editor's disposition tab. The tab keeps its controls'
// object names (cmdHeldAbs(0), Command3, ...); these are the commands'.
enum class DispositionButton {
    Hold,           // the abstract on screen
    MarkForRelease,
    Reject,
    HoldAll,        // every abstract
    MarkAll,
    RejectAll,
    UnHold,
    UnReject,
    Unmark,
    Release,
    Abort,
    UsersOk,        // the user list of a hold
    UsersCancel,
};
inline constexpr int kDispositionButtons = static_cast<int>(DispositionButton::UsersCancel) + 1;
// The commands that start from the abstract on screen (enabled only while
// one is shown).
inline constexpr DispositionButton kAbstractCommands[] = {
    DispositionButton::Hold,    DispositionButton::MarkForRelease, DispositionButton::Reject,
    DispositionButton::HoldAll, DispositionButton::MarkAll,        DispositionButton::RejectAll};

} // namespace quarnel::disposition
