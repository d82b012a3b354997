#pragma once

// The one place that answers, for each command of the windows that works on
// the registrar's abstracts, whether it may run now and, when not, why. The
// gate before each command (DispositionRun::allows) asks it once what a
// command that stopped part-way left is finished, and refuses with its text;
// the disposition tab (SetDisTabStatus) and the main window's menus
// (through the services' whyNotNow) ask it for the state they show, on
// every path. So a button is offered exactly when its command would run.
//
// What a stopped command left that the gate finishes first (a disposition's
// edit results out of step, a batch between the held store and the store, an
// abstract on its way into RejAbs.BUN, the abstracts of a release noted
// released) does not refuse a command here: the gate finishes it, and says
// so in a box only when it cannot (a cause that lasts). What the gate cannot
// finish by itself refuses it here.

#include "DamagedNotes.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quarnel::shell {
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::inprocess {
class InProcessTables;
}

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

// The work of the notes (DamagedNotes.h) that the command does.
NoteWork workOf(Command command);

// Whether a command may run now; when not, what kind of refusal and the
// text its box shows.
struct CommandAnswer {
    enum class Kind {
        Runs,
        DamagedNote,        // a note that cannot be read stops its work
        ReleaseWaits,       // abstracts a release took up are in the store, its moment not noted: Release takes them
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
    };
    Kind kind = Kind::Runs;
    std::string why;   // what the box of the refused command says

    bool runs() const { return kind == Kind::Runs; }
    // Whether the windows offer it: it runs, or whether it may run can be
    // told only when it is chosen (the stores it is decided by cannot be
    // read now): the gate asks again then, and says why when it still
    // cannot tell. Greyed, it would stay greyed after the cause is mended.
    bool offered() const { return kind == Kind::Runs || kind == Kind::CannotTell; }
    static CommandAnswer refused(Kind kind, std::string why) { return {kind, std::move(why)}; }
};

// What the answers are decided from, read once (the counts of the store and
// the notes standing); the abort's own facts, which ask the tracking
// database, only when the abort is asked about.
class WhatMayRun {
public:
    // `abstractShown`: the editor shows an abstract (a program without a
    // window: the abstract in work). A store that cannot be read throws.
    WhatMayRun(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::SessionObjects& objects,
               bool abstractShown);

    CommandAnswer answer(Command command) const;

    // The counts the tab shows, as read.
    int32_t inProcess() const { return shown_.inProcess; }
    int32_t held() const { return shown_.held; }
    int32_t rejected() const { return shown_.rejected; }
    int32_t marked() const { return shown_.marked; }

private:
    std::set<int32_t> countAsFinished(inprocess::InProcessTables& store);
    CommandAnswer abortAnswer() const;

    shell::SessionStores& stores_;
    shell::InProcessState& state_;
    shell::SessionObjects& objects_;
    std::filesystem::path folder_;
    bool abstractShown_ = false;
    struct Counts {
        int32_t inProcess = 0, held = 0, rejected = 0, marked = 0;
    };
    Counts shown_;   // as read
    // As the command will find them, once the gate has finished what has
    // reached its target.
    int32_t inProcess_ = 0, held_ = 0, rejected_ = 0, marked_ = 0;
    int64_t releaseWaiting_ = 0;   // abstracts of a release's work list still in the store
    bool releaseNoted_ = false;    // ... after its moment
    bool shownInProcess_ = false;  // the abstract on screen is in process
    std::vector<DamagedNote> damaged_;
};

// The answer for one command, the facts read for it alone.
CommandAnswer whatMayRun(shell::SessionStores& stores, shell::InProcessState& inProcess,
                         shell::SessionObjects& objects, Command command, bool abstractShown);

} // namespace quarnel::disposition
