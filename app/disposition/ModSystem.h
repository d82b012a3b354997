#pragma once

#include "BundleAbort.h"
#include "BundleRelease.h"
#include "DispositionRun.h"
#include "HeldAbstracts.h"
#include "ProcessingEvents.h"
#include "RejectedAbstracts.h"
#include "ReleaseMarks.h"
#include "SetAside.h"

namespace quarnel::intake {

// What becomes of the in-process abstracts, one part a registrar's action:
// set aside (held or rejected) until the release (SetAside), held for
// another user in the shared held store and pulled back (HeldAbstracts),
// marked for release (ReleaseMarks), rejected into RejAbs.BUN
// (RejectedAbstracts), released (BundleRelease), or the bundle aborted
// (BundleAbort); the program's own processing events (ProcessingEvents).
// Every disposition runs through the one DispositionRun.
//
// ModSystem makes the parts for a session and its host and keeps them
// together; its members are the editor's disposition commands as the
// program's services reach them, each handed to its part.
class ModSystem {
public:
    ModSystem(shell::AppSession& s, DispositionHost& host);

    DispositionRun& dispositions() { return run_; }
    SetAside& setAside() { return setAside_; }
    HeldAbstracts& held() { return held_; }
    ReleaseMarks& marks() { return marks_; }
    RejectedAbstracts& rejected() { return rejected_; }
    BundleRelease& release() { return release_; }
    BundleAbort& abort() { return abort_; }
    ProcessingEvents& events() { return events_; }

    bool TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor)
    {
        return setAside_.TempHoldAbstract(status, heldFor);
    }
    bool UnHoldAllAbstracts(inprocess::SetAsideStatus status) { return setAside_.UnHoldAllAbstracts(status); }
    bool HoldAllAbstracts(const std::string& heldFor) { return held_.HoldAllAbstracts(heldFor); }
    std::vector<HeldRow> heldRowsFor(const std::string& userId) { return held_.heldRowsFor(userId); }
    std::vector<int32_t> MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& ids)
    {
        return held_.MoveAbstractsFromHeldToInProc(ids);
    }
    bool ReleaseAbstract() { return marks_.ReleaseAbstract(); }
    bool ReleaseAllAbstract() { return marks_.ReleaseAllAbstract(); }
    bool UndoReleaseAllAbstract() { return marks_.UndoReleaseAllAbstract(); }
    bool RejectAllAbstracts() { return rejected_.RejectAllAbstracts(); }
    void AppendRejectedAbstract(const std::string& record) { rejected_.AppendRejectedAbstract(record); }
    std::filesystem::path rejectedAbstractsFile() const { return rejected_.rejectedAbstractsFile(); }
    ReleaseOutcome ReleaseBundle(const std::optional<std::set<int32_t>>& scope = std::nullopt)
    {
        return release_.ReleaseBundle(scope);
    }
    bool AbstractsLeftInProcess() { return release_.AbstractsLeftInProcess(); }
    void AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress = {},
                     const std::optional<BundleAbort::PutBack>& putBack = std::nullopt)
    {
        abort_.AbortBundle(bundleId, progress, putBack);
    }
    bool CompletePendingAbort() { return abort_.CompletePendingAbort(); }
    bool CompletePendingDispositions() { return run_.CompletePendingDispositions(); }
    bool CompletePendingMoves() { return held_.CompletePendingMoves(); }
    bool CompletePendingReject() { return rejected_.CompletePendingReject(); }
    void TrackEvent(int32_t absRefId, int16_t eventCode) { events_.TrackEvent(absRefId, eventCode); }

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

} // namespace quarnel::intake
