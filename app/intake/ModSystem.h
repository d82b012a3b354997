#pragma once

#include "Variant.h"

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::intake {

// What the disposition procedures ask of the editor and the main window.
class DispositionHost {
public:
    virtual ~DispositionHost() = default;
    // RecordErringAbstracts, then RecordAllAbstracts.
    virtual void rebuildLists() = 0;
    // Entries of the editor's error list (the abstract on screen).
    virtual int32_t errorListCount() = 0;
    virtual void ClearMainForm() = 0;
    virtual void SetMnuStatus() = 0;
    // The next erring (else next) abstract shown and re-run, the user list
    // hidden and the counters filled; the store's end offers the reports.
    virtual void showNextAbstract() = 0;
    // CheckForReportGen and AccumulateEditResults (edit runs).
    virtual void CheckForReportGen() = 0;
    virtual void AccumulateEditResults() = 0;
    virtual void setBusy(bool busy) = 0;
};

// A host that does nothing: the procedures' database work alone.
class NoDispositionHost : public DispositionHost {
public:
    void rebuildLists() override {}
    int32_t errorListCount() override { return 0; }
    void ClearMainForm() override {}
    void SetMnuStatus() override {}
    void showNextAbstract() override {}
    void CheckForReportGen() override {}
    void AccumulateEditResults() override {}
    void setBusy(bool) override {}
};

// One row of the held store as the pull window lists it.
struct HeldRow {
    int32_t absRefId = 0;
    std::string abstract;
    std::string heldBy;
    std::string dateHeld;
    bool heldByNull = false, dateHeldNull = false;
};

// What the release's work on the stores did: whether the engine finished
// (else its box said why), the numbers released and left in process, and the
// release files written.
struct ReleaseOutcome {
    bool finished = false;
    int32_t released = 0;
    int32_t remaining = 0;
    std::string names;
};

// What becomes of the in-process abstracts: set aside (held or rejected)
// until the release, held for another user in the shared held store, pulled
// back, marked for release, rejected into RejAbs.BUN, released, or the
// bundle aborted; and the program's own processing events.
//
// A move between two tables of one database is one transaction. A move
// between databases writes the target first (a row already there counts as
// written) and deletes the source afterwards, so a move cut short is
// completed by running it again, with no abstract lost or doubled. An
// append to RejAbs.BUN is noted first (the file's length before it) in
// "RejAbs.pending" beside the in-process database, so that a re-run after a
// cut cuts the file back before appending again.
//
// A disposition (setting aside, holding, marking, unmarking, rejecting)
// that fails, on a full disk or a database that refuses a write, keeps the
// program running: the stores are left as they were (the disposition of all
// abstracts, which works one abstract at a time, as far as it came, each
// abstract in one place), a box says what did not happen, why and what to
// do, and the member returns false. Other failures are reported fatal
// through the error reporter under the procedure's own name.
class ModSystem {
public:
    ModSystem(shell::AppSession& s, DispositionHost& host);

    // Set-aside (holding for a user, or rejecting) of the abstract on screen.
    bool TempHoldAbstract(const std::string& status, const std::string& heldFor);
    bool UnHoldAllAbstracts(const std::string& status);

    // The held store.
    bool HoldAllAbstracts(const std::string& heldFor);
    std::vector<HeldRow> heldRowsFor(const std::string& userId);
    // Moves the abstracts from the held store into the in-process store;
    // returns the ids moved (an id another workstation pulled meanwhile is
    // left out).
    std::vector<int32_t> MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& ids);

    // Release marks, rejection of all, the final release.
    bool ReleaseAbstract();
    bool ReleaseAllAbstract();
    bool UndoReleaseAllAbstract();
    bool RejectAllAbstracts();
    void AppendRejectedAbstract(const std::string& record);
    // The release's work on the stores: the set-aside table emptied into
    // the held store and RejAbs.BUN, then the engine's release of the
    // releasable abstracts (of `scope` only, when given). What follows a
    // release (summary, reports, accumulation) is EndOfBundle's.
    ReleaseOutcome ReleaseBundle(const std::optional<std::set<int32_t>>& scope = std::nullopt);
    // True while the store or its set-aside table holds an abstract.
    bool AbstractsLeftInProcess();

    // Abort and events.
    // Removes what the intake of bundle `bundleId` left in the three
    // databases, then its filed copies (the accepted copy and the zip
    // archive; the file put back in the raw folder stays). Noted first
    // ("Abort.pending"), so that a stop part-way is finished at the next
    // start (CompletePendingAbort); every step can run again.
    void AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress = {});
    // Finishes an abort a stopped process left; true when one was noted.
    bool CompletePendingAbort();
    // Puts the edit results' dispositions back in step with the store after
    // a process stopped between the two commits of a disposition; true when
    // one was noted.
    bool CompletePendingDispositions();
    void TrackEvent(int32_t absRefId, int16_t eventCode);

    std::filesystem::path rejectedAbstractsFile() const;

private:
    // The Disposition of ImportEditResult rows (by row id) before a change.
    using SavedDispositions = std::vector<std::pair<Variant, Variant>>;
    SavedDispositions dispositionsOf(const std::vector<int32_t>& abstracts);
    SavedDispositions dispositionsWhere(const std::string& where, const std::vector<Variant>& params);
    // A disposition's change of the in-process store and of the edits
    // database's dispositions, both or neither (`saved` puts the latter back).
    void forgetDispositionNote();
    void inStoreAndEdits(const SavedDispositions& saved, const std::function<void()>& store,
                         const std::function<void()>& edits);
    // Runs a disposition; a failure is told (`what` did not succeed, with
    // the state `afterFailure` describes) and gives false.
    bool disposition(const std::string& what, const std::function<void()>& work,
                     const std::function<std::string()>& afterFailure = {});
    void leaveWhatIsLeftOnScreen();
    std::filesystem::path noteFolder() const;
    void logEngineEvent(int32_t absRefId, const std::string& description);
    void setDisposition(int32_t absRefId, const std::string& disposition);
    void appendRejectedOnce(int32_t absRefId, const std::string& record,
                            const std::function<void()>& afterAppend);

    shell::AppSession& s_;
    DispositionHost& host_;
};

// Today as "mm/dd/yyyy" (the platform clock).
std::string todaySlashed();

} // namespace quarnel::intake
