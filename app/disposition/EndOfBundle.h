#pragma once

// Where an abstract can be, and what makes each move between two places
// survive a stop (the process killed, the power cut, the disk full, the
// server gone). Each move writes its target before it empties its source,
// and the note beside the registrar's in-process database (or the journal
// in a store) tells the next start what to finish (RecoverAtStart):
//
//     raw bundle file
//        |  take-in: converted, registered, filed, transferred   Intake.pending,
//        v                                                       tblTransferJournal
//     in process (the registrar's store, tblProcessHeld)  <-----------------+
//        |   |   \                                                          |
//        |   |    \-- Hold / Reject: set aside              (one transaction
//        |   |         (tblProcessHeldTemp, "H"/"R")          of the store, with
//        |   |            |                                   Dispositions.pending
//        |   |            +-- Un-hold / Un-reject ----------- for the edits db)
//        |   |            |
//        |   |            v   the release:
//        |   |         held store (tracking, for a user) <-- "H"   Release.pending
//        |   |         RejAbs.BUN  <-------------------------- "R"   RejAbs.pending
//        |   |
//        |   +-- Hold All: held store, a batch at a time     Moves.pending,
//        |   |                                               AllDisposed.pending
//        |   +-- Reject All: RejAbs.BUN, one at a time       RejAbs.pending,
//        |   |                                               AllDisposed.pending
//        |   +-- release: a release file (P<bundle>.BUN)     Release.pending,
//        |                                                   tblReleaseJournal, Temp
//        +-- Abort Bundle: the file back in the raw folder,  Abort.pending
//            every row of the bundle gone
//
//     held store --- Select Held Abstracts ---> in process   Moves.pending
//
// The stored failures of an abstract (ImportEditResult) follow it while it
// is at work, and leave with the accumulation at its registrar's end of a
// bundle (tblAccumulateJournal), once, under its own bundle.

#include "DispositionCommands.h"
#include "NoteFile.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

class DispositionHost;
class ModSystem;
struct ReleaseOutcome;

// How far the end of a bundle got, kept in "Release.pending" beside the
// in-process database from the moment a release begins until nothing of it
// is left to do, so that a process stopped anywhere in between (a message
// box on screen included) leaves the next start enough to finish it.
enum class EndStage {
    Release,      // the release is under way; `scope` holds the abstracts that
                  // were in process when it began (the only ones it may take)
    Released,     // the stores are done; the summary (the figures below) has
                  // not been acknowledged
    Reports,      // the edit reports are to be offered; the offer ends with the
                  // accumulation of the edit results
    Accumulate,   // the edit results are to be accumulated, with no offer
};

struct BundleEnding {
    EndStage stage = EndStage::Release;
    ReleaseRequest request = ReleaseRequest::Release;
    int32_t bundleId = 0;
    bool heldMode = false;
    int32_t released = 0;
    int32_t remaining = 0;
    std::string names;
    std::optional<std::set<int32_t>> scope;
};

std::filesystem::path bundleEndingPath(const std::filesystem::path& inProcessFolder);
void writeBundleEnding(const std::filesystem::path& inProcessFolder, const BundleEnding& ending);
// The note as written, every field in its place; damaged otherwise.
NoteRead<BundleEnding> readBundleEnding(const std::filesystem::path& inProcessFolder);

// The end of the bundle in work: the one place that decides what a release
// does and what follows it. Every release of the program comes here (the
// Release button, Reject All, Hold All, the editor finding no abstract
// left, Yes at exit) and so does the start's completion of an end cut
// short. It releases (BundleRelease), shows the summary, then offers the edit
// reports or accumulates the edit results, each at most once and only once
// no abstract is left in process or set aside: the reports cover the whole
// bundle, and the accumulation after them takes the registrar's own stored
// failures of the abstracts that have left it (those of abstracts still at
// work, and other registrars', stay).
//
// A release is refused while a take-in is unfinished or its first edit run
// has not run: its abstracts have not been through the edits, and an
// abstract without a stored count would count as releasable.
class EndOfBundle {
public:
    EndOfBundle(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                shell::SessionObjects& objects, ModSystem& mod, DispositionHost& host);

    // Releases the bundle and does what follows the request. False when no
    // release was done: refused, or stopped before its stores were done (a
    // box said why), its abstracts still waiting.
    bool release(ReleaseRequest request);
    // No abstract is on screen and none was released (every abstract set
    // aside and taken back elsewhere): the reports are offered when none is
    // left in process, unless the store holds pulled-back held abstracts.
    void offerReportsIfDone();
    // Finishes what a stopped process left of an end of a bundle (its note):
    // the release under way (only of the abstracts it began with), its
    // summary, the report offer or the accumulation. True when a note was
    // found.
    bool completePending();
    // Before a new bundle is taken in or held abstracts are pulled back (the
    // gate lets them run only with no abstract left in process): the end of
    // the last bundle under way, finished as the end does it, from wherever
    // it stopped (a release cut short, its summary, a report that could not
    // be written, the tracking database out of reach), or the release a Hold
    // All or Reject All left due: the release completed, the reports written
    // and offered, then the edit results accumulated (each row under its own
    // abstract's bundle). False while it is still unfinished (its boxes said
    // why): the command then waits, since the reports are of the bundle in
    // work alone and of the abstracts that have left the store.
    bool finishLeftOver();
    // The report offer of the end in work has been answered (the reports
    // written, or declined): what is left of it is the accumulation, which
    // a later finish does without writing the reports again.
    void reportsOffered();
    // An end of a bundle that no note says is due but the stores show: no
    // abstract is left in process or set aside, yet stored failures of
    // abstracts no longer at work wait for the accumulation that ends every
    // end of a bundle (a release, Hold All or Reject All whose end never
    // ran, its note removed once it could not be read). It runs from its
    // summary, whose figures are what the release files hold of the abstracts
    // of the bundle (held mode: of those stored failures). True when it ran.
    bool endTheStoresShowDue();
    // With no abstract left in process (set-aside ones go with a release):
    // the release a Hold All or Reject All left due (its abstracts all gone
    // from the store), or the end of a bundle a note says is under way, is
    // done now, as the start would do it. True when one was.
    bool finishDueOnEmptyStore();
    ModSystem& modSystem() { return mod_; }

private:
    // False when the release did not finish (its box said so).
    bool run(BundleEnding ending);
    void countReleased(BundleEnding& ending, const ReleaseOutcome& outcome);
    void noteStage(const BundleEnding& ending);
    bool accumulate();
    void finishedWhenAccumulated();
    void tellReleaseFailed(const std::exception_ptr& failure);
    std::string releaseLeftText(int32_t inProcess);
    std::filesystem::path noteFolder() const;

    shell::SessionStores& stores_;
    shell::SessionFolders& folders_;
    shell::InProcessState& inProcess_;
    shell::SessionObjects& objects_;
    ModSystem& mod_;
    DispositionHost& host_;
};

// Why no release may run now: a take-in that is not finished, or whose
// processing after intake (the first edit run) has not run; "" when one may.
std::string releaseBlockedBecause(shell::SessionStores& stores, const shell::SessionObjects& objects);

// The refusal of a command while a take-in's note stands: "The take-in of
// the bundle is not finished ..., so " + `cannot`, and what finishes the
// take-in, after which `then`.
std::string takeInNotFinishedText(const std::string& cannot, const std::string& then);

// The take-in's own steps of the recovery at the start: completing or
// undoing a take-in a stopped process left (its note), removing the folders
// a stopped take-in left in the raw folder, dropping a bundle registration a
// take-in left with no abstract and no note, and the processing after
// intake of a take-in completed now (or whose processing was cut short).
struct TakeInRecovery {
    std::function<void()> completePending;
    std::function<void()> removeLeftFolders;
    std::function<void()> dropAbandonedRegistration;
    std::function<void()> processTakenIn;
};

// What a stopped process left, finished at the start in this order: its
// temporary files removed (removeLeftTemporaryFiles), an abort, the dispositions, a move between the held store and the store, a
// rejection into RejAbs.BUN, the release that follows a Hold All or Reject
// All, the take-in (completed or undone, its folders tidied, a completed one
// then processed), the abstracts the tracking database shows have left the
// store since taken out (StoreAgainstTracking.h), the end of a bundle, and
// an accumulation of edit results cut between its two databases, then an
// end of a bundle the stores show
// due with no note left to say so. A take-in that still cannot be completed
// (its tracking database out of reach) stops the sequence: the rest waits
// for the next start. Notes that cannot be read whole are named first, in
// one box, and never acted on; while one stands, nothing it stops is
// finished either (DamagedNotes.h).
void RecoverAtStart(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                    shell::SessionObjects& objects, EndOfBundle& end, const TakeInRecovery& takeIn);

} // namespace quarnel::disposition
