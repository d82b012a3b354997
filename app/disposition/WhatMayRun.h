#pragma once

// The one place that answers, for each command of the windows that works on
// the registrar's abstracts, whether it may run now and, when not, why: the
// disposition tab's buttons and the main window's Open New Bundle, Select
// Held Abstracts and Resume In-Process, with every rule that decides them
// (the main window's permissions among them: a bundle is taken in, and held
// abstracts pulled back, only while no abstract is in process). The gate
// before each command (DispositionRun::allows) asks it once what a command
// that stopped part-way left is finished, and refuses with its box; the
// disposition tab (SetDisTabStatus) and the main window's menus and tool bar
// (through the services' mayRun) ask it for the state they show, on every
// path. So a command is offered exactly when it would run.
//
// What a stopped command left that the gate finishes first (a disposition's
// edit results out of step, a batch between the held store and the store, an
// abstract on its way into RejAbs.BUN, the abstracts of a release noted
// released; before a take-in or a pull, the end of the last bundle under
// way) does not refuse a command here: the gate finishes it, and says so in
// a box only when it cannot (a cause that lasts). What the gate cannot
// finish by itself refuses it here.

#include "CommandAnswer.h"
#include "DamagedNotes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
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

// The work of the notes (DamagedNotes.h) that the command does.
NoteWork workOf(Command command);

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
    int32_t marked() const { return marks().read; }

private:
    std::set<int32_t> countAsFinished(inprocess::InProcessTables& store);
    CommandAnswer abortAnswer() const;
    CommandAnswer newWorkAnswer(Command command) const;

    shell::SessionStores& stores_;
    shell::InProcessState& state_;
    shell::SessionObjects& objects_;
    std::filesystem::path folder_;
    bool abstractShown_ = false;
    struct Counts {
        int32_t inProcess = 0, held = 0, rejected = 0;
    };
    Counts shown_;   // as read
    // As the command will find them, once the gate has finished what has
    // reached its target.
    int32_t inProcess_ = 0, held_ = 0, rejected_ = 0;
    std::set<int32_t> leaving_;   // the abstracts that leave the store then
    // The abstracts marked for release, as read and as the command finds them.
    struct Marks {
        int32_t read = 0, found = 0;
    };
    const Marks& marks() const;
    mutable std::optional<Marks> marks_;
    int64_t releaseWaiting_ = 0;   // abstracts of a release's work list still in the store
    // The end of the bundle in work is due: a release or an end of a bundle
    // under way (its note), or the release a Hold All or Reject All left.
    bool endDue_ = false;
    // A take-in unfinished, or its first edit run not run (Resume finishes it).
    bool takeInDue_ = false;
    bool releaseNoted_ = false;    // ... after its moment
    bool shownInProcess_ = false;  // the abstract on screen is in process
    std::vector<DamagedNote> damaged_;
};

// The answer for one command, the facts read for it alone.
CommandAnswer whatMayRun(shell::SessionStores& stores, shell::InProcessState& inProcess,
                         shell::SessionObjects& objects, Command command, bool abstractShown);

} // namespace quarnel::disposition
