#pragma once

#include "BundleAbort.h"
#include "BundleRelease.h"
#include "DispositionRun.h"
#include "HeldAbstracts.h"
#include "ProcessingEvents.h"
#include "RejectedAbstracts.h"
#include "ReleaseMarks.h"
#include "SetAside.h"

namespace quarnel::shell {
struct InProcessState;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

// What becomes of the in-process abstracts, one part a registrar's action:
// set aside (held or rejected) until the release (SetAside), held for
// another user in the shared held store and pulled back (HeldAbstracts),
// marked for release (ReleaseMarks), rejected into RejAbs.BUN
// (RejectedAbstracts), released (BundleRelease), or the bundle aborted
// (BundleAbort); the program's own processing events (ProcessingEvents).
// Every disposition runs through the one DispositionRun.
//
// ModSystem makes the parts for a session and its host and keeps them
// together; a caller reaches a procedure through its part
// (mod.held().HoldAllAbstracts(...)).
class ModSystem {
public:
    ModSystem(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
              shell::SessionObjects& objects, DispositionHost& host);

    DispositionRun& dispositions() { return run_; }
    SetAside& setAside() { return setAside_; }
    HeldAbstracts& held() { return held_; }
    ReleaseMarks& marks() { return marks_; }
    RejectedAbstracts& rejected() { return rejected_; }
    BundleRelease& release() { return release_; }
    BundleAbort& abort() { return abort_; }
    ProcessingEvents& events() { return events_; }

    // What a command that stopped part-way while the program went on left
    // is finished before the next command, as the start finishes it after a
    // stop: the dispositions' note, a batch on its way between the held
    // store and the store, an abstract on its way into RejAbs.BUN, and
    // (before any work but a release) the abstracts of a release noted
    // released. The answer runs when nothing is left; else it says why
    // `work` waits, naming what is left, the cause and what finishes it.
    // `onTheAbstractOnScreen`: the command acts on the abstract on screen,
    // which a move finished now may have taken out of the store: it is then
    // refused, the next abstract shown.
    CommandAnswer finishLeftWork(NoteWork work, bool onTheAbstractOnScreen);

private:
    DispositionRun run_;
    SetAside setAside_;
    HeldAbstracts held_;
    ReleaseMarks marks_;
    RejectedAbstracts rejected_;
    BundleRelease release_;
    BundleAbort abort_;
    ProcessingEvents events_;
};

} // namespace quarnel::disposition
