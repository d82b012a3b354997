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

} // namespace quarnel::disposition
