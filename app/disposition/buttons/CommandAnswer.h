#pragma once

// The commands of the windows that work on the registrar's abstracts, and
// the one answer to whether each may run now (WhatMayRun gives it; the
// disposition tab, the main window's menus and tool bar, and the gate before
// every command go by it). A header of its own, so that the main window,
// below the dispositions, names the answer it is given.

#include "DispositionButtons.h"

#include <optional>
#include <string>
#include <utility>

namespace quarnel::disposition {

enum class Command {
    Hold,             // the disposition tab: the abstract on screen
    MarkForRelease,
    Reject,
    HoldAll,          // every abstract, from the abstract on screen
    MarkAll,
    RejectAll,
    UnHold,           // the set-aside and the marks taken back
    UnReject,
    Unmark,
    Release,          // the Release button
    Abort,            // Abort Bundle
    TakeIn,           // the main window: Open New Bundle
    Pull,             // Select Held Abstracts
    Resume,           // Resume In-Process
};

// The commands that act on the abstract on screen itself.
constexpr bool actsOnTheAbstractOnScreen(Command c)
{
    return c == Command::Hold || c == Command::MarkForRelease || c == Command::Reject;
}

// The commands that start from the abstract on screen: those on it, and
// those on every abstract that the tab offers beside it (the editor shows
// them only while an abstract is shown).
constexpr bool startsFromTheAbstractOnScreen(Command c)
{
    return actsOnTheAbstractOnScreen(c) || c == Command::HoldAll || c == Command::MarkAll ||
           c == Command::RejectAll;
}

// The command of a button of the tab; none for the user list's Ok and
// Cancel, which belong to the Hold or Hold All that opened it.
constexpr std::optional<Command> commandOf(DispositionButton button)
{
    switch (button) {
    case DispositionButton::Hold: return Command::Hold;
    case DispositionButton::MarkForRelease: return Command::MarkForRelease;
    case DispositionButton::Reject: return Command::Reject;
    case DispositionButton::HoldAll: return Command::HoldAll;
    case DispositionButton::MarkAll: return Command::MarkAll;
    case DispositionButton::RejectAll: return Command::RejectAll;
    case DispositionButton::UnHold: return Command::UnHold;
    case DispositionButton::UnReject: return Command::UnReject;
    case DispositionButton::Unmark: return Command::Unmark;
    case DispositionButton::Release: return Command::Release;
    case DispositionButton::Abort: return Command::Abort;
    case DispositionButton::UsersOk:
    case DispositionButton::UsersCancel: return std::nullopt;
    }
    return std::nullopt;
}

// Whether the button's command starts from the abstract on screen.
constexpr bool startsFromTheAbstractOnScreen(DispositionButton button)
{
    const std::optional<Command> c = commandOf(button);
    return c && startsFromTheAbstractOnScreen(*c);
}

// Whether a command may run now; when not, what kind of refusal and the
// box that says so.
struct CommandAnswer {
    enum class Kind {
        Runs,
        DamagedNote,        // a note that cannot be read stops its work
        WorkLeft,           // a command that stopped part-way left work that cannot be finished now
        ReleaseWaits,       // abstracts a release took up are in the store: Release takes them
        NoAbstractShown,    // it starts from the abstract on screen, and none in process is shown
        NothingSetAside,    // Un-hold, Un-reject: no abstract of that kind is set aside
        NothingMarked,      // Unmark: no abstract is marked for release
        NothingToRelease,   // no abstract in process or set aside, no release or end of a bundle due
        TakeInUnfinished,   // release, abort: the take-in's note stands
        EditsNotRun,        // release: the first edit run over the bundle taken in has not run
        NoBundleToAbort,    // abort: no abstract of a bundle taken in is at work (nothing, or held mode)
        EndUnderWay,        // abort: the bundle's release has finished, its end is under way
        AbstractsLeft,      // abort: abstracts of the bundle are held, rejected or released
        CannotTell,         // abort: the tracking database cannot say what has left the store
        // The main window's commands, as the permissions have them:
        AbstractsInProcess, // Open New Bundle, Select Held Abstracts: the in-process store holds abstracts
        NothingInProcess,   // Resume In-Process: no abstract in process, and nothing it finishes
        AbstractOpen,       // Resume In-Process: an abstract is open in the editor
        BundleNotEnded,     // Open New Bundle, Select Held Abstracts: abstracts of the bundle in work are
                            // set aside and wait for its release
    };
    Kind kind = Kind::Runs;
    std::string why;                // what the box of the refused command says
    std::string title = "Quarnel";  // the box's title

    bool runs() const { return kind == Kind::Runs; }
    // Whether the windows offer it: it runs, or whether it may run can be
    // told only when it is chosen (the stores it is decided by cannot be
    // read now): the gate asks again then, and says why when it still
    // cannot tell. Greyed, it would stay greyed after the cause is mended.
    bool offered() const { return kind == Kind::Runs || kind == Kind::CannotTell; }
    // The main window's own refusals (the in-process store, the editor): a
    // box with the information icon, its text the window's own.
    bool byThePermissions() const
    {
        return kind == Kind::AbstractsInProcess || kind == Kind::NothingInProcess || kind == Kind::AbstractOpen;
    }
    static CommandAnswer refused(Kind kind, std::string why, std::string title = "Quarnel")
    {
        return {kind, std::move(why), std::move(title)};
    }
};

// The main window's refusals as its tool-bar buttons word them: text, title.
struct WindowRefusal {
    const char* text;
    const char* title;
};
inline constexpr WindowRefusal kNewBundleRefused{
    "Please process the the abstracts in the inprocess database before importing a new bundle", "Bundle Import"};
inline constexpr WindowRefusal kResumeRefused{"There is no abstract in the Inprocess database to be processed.",
                                              "Open Inprocess Abstract"};
inline constexpr WindowRefusal kHeldRefused{"There is no held abstract in the database.", "Held Abstract"};

} // namespace quarnel::disposition
