#include "WhatMayRun.h"

#include "OpenFolder.h"

#include "DispositionRun.h"
#include "EndOfBundle.h"
#include "HeldAbstracts.h"
#include "HeldStore.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "IntakeJournal.h"
#include "Registrations.h"
#include "NAACCRLayout.h"
#include "QuarnEngine.h"
#include "RejectedAbstracts.h"
#include "ReleaseFile.h"
#include "ReleasedAbstracts.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace quarnel::disposition {

using Kind = CommandAnswer::Kind;

NoteWork workOf(Command command)
{
    switch (command) {
    case Command::Hold:
    case Command::MarkForRelease:
    case Command::Reject:
    case Command::MarkAll:
    case Command::UnHold:
    case Command::UnReject:
    case Command::Unmark:
        return NoteWork::Dispose;
    case Command::HoldAll:
    case Command::RejectAll:
        return NoteWork::DisposeAll;
    case Command::Release: return NoteWork::Release;
    case Command::Abort: return NoteWork::Abort;
    case Command::TakeIn: return NoteWork::TakeIn;
    case Command::Pull: return NoteWork::Pull;
    case Command::Resume: return NoteWork::Resume;
    }
    return NoteWork::Abort;
}

WhatMayRun::WhatMayRun(shell::SessionStores& stores, shell::InProcessState& inProcess,
                       shell::SessionObjects& objects, bool abstractShown)
    : stores_(stores), state_(inProcess), objects_(objects), folder_(inProcessFolder(stores)),
      abstractShown_(abstractShown)
{
    // An abort done but for its note stops nothing: the gate ends the note
    // before the command (BundleAbort::endFinishedAbort).
    damaged_ = damagedNotes(folder_, notesInstallation(objects), stores.gTrackDB.get());
    endDue_ = readBundleEnding(folder_).whole() || readWholeDispositionNote(folder_).whole();
    takeInDue_ = readIntakeNote(folder_, notesInstallation(objects)).whole() || processingDue(folder_);
    if (!stores.gInProcessDB)
        return;
    // Full-size counts: a bundle may hold more abstracts than 16 bits count.
    inprocess::InProcessTables store(*stores.gInProcessDB);
    inProcess_ = store.count();
    held_ = store.setAsideCount(inprocess::SetAsideStatus::Held);
    rejected_ = store.setAsideCount(inprocess::SetAsideStatus::Rejected);
    releaseWaiting_ = store.workListInStore(inProcess.gUserId);
    releaseNoted_ = releaseWaiting_ > 0 && store.workListReleased(inProcess.gUserId);
    shown_ = {inProcess_, held_, rejected_};
    const int32_t shown = shownAbsRefIdOrZero(inProcess.gCurrentRecord);
    leaving_ = countAsFinished(store);
    shownInProcess_ = shown != 0 && store.contains(shown) && !leaving_.count(shown);
}

// Marked: of the abstracts in process (a mark an abstract kept when it left
// the store is no longer shown). Read only when asked for (the tab's count
// and Unmark): every abstract in process is read for it.
const WhatMayRun::Marks& WhatMayRun::marks() const
{
    if (marks_)
        return *marks_;
    Marks m;
    if (stores_.gInProcessDB && stores_.gEditDB) {
        inprocess::InProcessTables store(*stores_.gInProcessDB);
        inprocess::StoredFailures failures(*stores_.gEditDB, state_.gUserId);
        const std::vector<int32_t> ids = store.ids();
        m.read = m.found = failures.markedAbstracts(std::set<int32_t>(ids.begin(), ids.end()));
        // Those leaving the store take their marks with them.
        if (!leaving_.empty())
            for (int32_t id : failures.markedIds())
                if (leaving_.count(id) && store.contains(id))
                    --m.found;
    }
    marks_ = m;
    return *marks_;
}

// The gate finishes first what a stopped command left that has reached its
// target: a batch of a Hold All (or of a release's held abstracts) the held
// store has, the abstracts of a release noted released. They leave the
// store (their marks with them), so the counts the answers go by are those
// after that; the abstracts leaving.
std::set<int32_t> WhatMayRun::countAsFinished(inprocess::InProcessTables& store)
{
    std::set<int32_t> leaving;
    if (stores_.gTrackDB)
        if (const NoteRead<HeldMove> move = readMoveNote(folder_);
            move.whole() && (move->way == HeldMove::Way::Hold || move->way == HeldMove::Way::ReleaseHeld)) {
            // A held store out of reach (its server stopped, the very cause
            // that cut the move) cannot say what the batch reached: the
            // counts are those read, and the gate, which settles the batch
            // before any command, asks again when one is chosen (and says
            // so when it still cannot).
            try {
                for (int32_t id : heldByMove(*stores_.gTrackDB, *move))
                    leaving.insert(id);
            } catch (const FatalReport&) {
                throw;
            } catch (const std::exception&) {
                leaving.clear();
            }
        }
    if (releaseNoted_)
        for (int32_t id : store.workListIds(state_.gUserId))
            leaving.insert(id);
    if (leaving.empty())
        return leaving;
    const auto count = [&](const std::vector<int32_t>& ids) {
        return static_cast<int32_t>(std::count_if(ids.begin(), ids.end(), [&](int32_t id) { return leaving.count(id) > 0; }));
    };
    inProcess_ -= count(store.ids());
    held_ -= count(store.setAsideIds(inprocess::SetAsideStatus::Held));
    rejected_ -= count(store.setAsideIds(inprocess::SetAsideStatus::Rejected));
    return leaving;
}

CommandAnswer WhatMayRun::answer(Command command) const
{
    const NoteWork work = workOf(command);
    {
        std::vector<DamagedNote> stopping = damaged_;
        std::erase_if(stopping, [&](const DamagedNote& d) { return !damagedNoteStops(d.kind, work); });
        if (!stopping.empty())
            return CommandAnswer::refused(Kind::DamagedNote, refusedForDamagedNotes(folder_, work, notesInstallation(objects_),
                                                                                    stores_.gTrackDB.get()));
    }
    // Abstracts a release took up before its moment are the release's alone
    // (Resume opens them, and Release takes them); after its moment the gate
    // takes them out of the store first.
    if (releaseWaiting_ > 0 && !releaseNoted_ && command != Command::Release && command != Command::Resume)
        return CommandAnswer::refused(Kind::ReleaseWaits,
                                      releaseWaitsText(objects_, work, releaseWaiting_, false, std::string()));
    if (startsFromTheAbstractOnScreen(command)) {
        const char* why = inProcess_ == 0       ? " No abstract is in process."
                          : !abstractShown_     ? " No abstract is shown: choose Resume In-Process first."
                          : actsOnTheAbstractOnScreen(command) && !shownInProcess_
                              ? " The abstract on screen is no longer in process: go to another abstract, and "
                                "choose the command again for it."
                              : nullptr;
        if (why)
            return CommandAnswer::refused(Kind::NoAbstractShown, workRefusedWords(work) + why);
    }
    switch (command) {
    case Command::UnHold:
        if (held_ == 0)
            return CommandAnswer::refused(Kind::NothingSetAside, "No abstract of this bundle is held.");
        break;
    case Command::UnReject:
        if (rejected_ == 0)
            return CommandAnswer::refused(Kind::NothingSetAside, "No abstract of this bundle is rejected.");
        break;
    case Command::Unmark:
        if (marks().found == 0)
            return CommandAnswer::refused(Kind::NothingMarked, "No abstract is marked for release.");
        break;
    case Command::Release: {
        if (const std::string blocked = releaseBlockedBecause(stores_, objects_); !blocked.empty())
            return CommandAnswer::refused(
                readIntakeNote(folder_, notesInstallation(objects_)).absent() ? Kind::EditsNotRun : Kind::TakeInUnfinished, blocked,
                "Quarnel Release");
        // A release or an end of a bundle under way, or the release a Hold
        // All or Reject All left due, is finished by Release even with
        // nothing in process.
        const bool due = !readBundleEnding(folder_).absent() || !readWholeDispositionNote(folder_).absent();
        if (inProcess_ == 0 && held_ + rejected_ == 0 && !due)
            return CommandAnswer::refused(Kind::NothingToRelease,
                                          "No abstract is in process or set aside, so there is nothing to release.");
        break;
    }
    case Command::Abort:
        return abortAnswer();
    case Command::TakeIn:
    case Command::Pull:
        return newWorkAnswer(command);
    case Command::Resume:
        // Resume opens the abstracts in process while none is open; with
        // none left it finishes what waits (the take-in, its first edit
        // run, the end of the bundle under way).
        if (abstractShown_)
            return CommandAnswer::refused(Kind::AbstractOpen, kResumeRefused.text, kResumeRefused.title);
        if (inProcess_ == 0 && !endDue_ && !takeInDue_)
            return CommandAnswer::refused(Kind::NothingInProcess, kResumeRefused.text, kResumeRefused.title);
        break;
    default:
        break;
    }
    return {};
}

// A bundle is taken in, and held abstracts are pulled back, only once the
// bundle in work has ended: no abstract of it is left in process, and none
// set aside waits for its release. The end of a bundle under way (its
// release cut short, its reports or accumulation not done, the release a
// Hold All or Reject All left) the gate finishes first, so that its reports
// are of that bundle alone; abstracts set aside with no release under way
// wait for the registrar's Release.
CommandAnswer WhatMayRun::newWorkAnswer(Command command) const
{
    const WindowRefusal refusal = command == Command::TakeIn ? kNewBundleRefused : kHeldRefused;
    if (inProcess_ > 0)
        return CommandAnswer::refused(Kind::AbstractsInProcess, refusal.text, refusal.title);
    const int32_t setAside = held_ + rejected_;
    if (setAside > 0 && !endDue_)
        return CommandAnswer::refused(
            Kind::BundleNotEnded,
            workRefusedWords(workOf(command)) + " " + std::to_string(setAside) +
                (setAside == 1 ? " abstract" : " abstracts") + " of the bundle in work " +
                (setAside == 1 ? "is" : "are") + " set aside (" + std::to_string(held_) + " held, " +
                std::to_string(rejected_) + " rejected) and " + (setAside == 1 ? "waits" : "wait") +
                " for the bundle's release, which ends the bundle with its edit reports.\rPress Release to "
                "release the bundle; " +
                (command == Command::TakeIn ? "a new bundle can be taken in once it has ended."
                                            : "held abstracts can be pulled back once it has ended."));
    return {};
}

namespace {

// Where the abstracts of a bundle that have left the store went.
struct Places {
    std::set<int32_t> held, rejected, released, otherwise;

    bool empty() const { return held.empty() && rejected.empty() && released.empty() && otherwise.empty(); }
    std::string refusal() const
    {
        std::set<int32_t> all = held;
        for (const std::set<int32_t>* s : {&rejected, &released, &otherwise})
            for (int32_t id : *s)
                if (!held.count(id))
                    all.insert(id);
        std::string where;
        const auto add = [&](size_t n, const std::string& what) {
            if (n > 0)
                where += (where.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        };
        add(held.size(), "held for a user in the held store");
        add(rejected.size(), "rejected into RejAbs.BUN");
        add(released.size(), "released into the bundle's release file");
        add(otherwise.size(), "gone with no event that says where");
        return std::to_string(all.size()) +
               (all.size() == 1 ? " abstract of this bundle has" : " abstracts of this bundle have") +
               " already left the in-process store (" + where +
               "), so the bundle can no longer be aborted: an abort would put its whole file back in the raw folder "
               "while they stay where they went.\rPress Release (or Hold All or Reject All) to finish the bundle with "
               "the abstracts still in process.";
    }
};

// The abstracts the bundle's release file holds (none without a file).
std::set<int32_t> inReleaseFile(shell::SessionObjects& objects, int32_t bundleId)
{
    if (!objects.gBundleEngine || !objects.gNAACCRLayout || bundleId < 0 || bundleId > 9999999)
        return {};
    const QuarnEngine& engine = *objects.gBundleEngine;
    // Read through the release folder as the release opens it (OpenFolder.h).
    std::optional<OpenFolder> folder;
    try {
        folder.emplace(openWorkingFolder(engine.InstallationFolder(), engine.QuarnedAbsDir(), workingfolders::kReleased));
    } catch (const WorkingFolderRefused& e) {
        if (e.missing())
            return {};
        throw;
    }
    return release::abstractsIn(folder->through(release::releaseFileName(bundleId)),
                                objects.gNAACCRLayout->RecordLength(vexRecordTypeA), engine.crlf(), 0,
                                engine.InstallationFolder());
}

} // namespace

// An abort puts the bundle's whole file back in the raw folder and takes
// every row of it out of the stores. It is refused only while that would
// leave an abstract in two places: one that has really left the store
// (held for a user, rejected into RejAbs.BUN, released), counted where it
// went. An abstract the site's user-defined functions removed at the
// take-in went nowhere: the file put back holds it again.
CommandAnswer WhatMayRun::abortAnswer() const
{
    if (inProcess_ + held_ + rejected_ == 0)
        return CommandAnswer::refused(Kind::NoBundleToAbort,
                                      "No abstract of a bundle is at work, so there is no bundle to abort.");
    if (state_.gHeldMode)
        return CommandAnswer::refused(Kind::NoBundleToAbort,
                                      "The abstracts in process were pulled back from the held store, so there is "
                                      "no bundle to abort: only a bundle taken in can be aborted.");
    if (!readIntakeNote(folder_, notesInstallation(objects_)).absent())
        return CommandAnswer::refused(Kind::TakeInUnfinished, takeInNotFinishedText("it cannot be aborted yet",
                                                                                   "the bundle can then be aborted"));
    const NoteRead<BundleEnding> ending = readBundleEnding(folder_);
    if (ending.whole() && ending->stage != EndStage::Release)
        return CommandAnswer::refused(Kind::EndUnderWay,
                                      "The release of this bundle has finished and the end of the bundle is under "
                                      "way, so the bundle can no longer be aborted.\rPress Release (or start "
                                      "Quarnel again) to finish the end of the bundle.");
    if (!stores_.gInProcessDB || !stores_.gTrackDB)
        return {};
    try {
        const int32_t bundleId = shell::InProcessStore(stores_, state_).GetActiveBundleID();
        inprocess::InProcessTables store(*stores_.gInProcessDB);
        inprocess::Registrations registrations(*stores_.gTrackDB);
        // The take-in puts every abstract it registers into the store, which
        // outside held mode holds the bundle in process alone: while the
        // store holds as many as were registered, none has gone.
        const bool someGone = registrations.abstractCount(bundleId) > shown_.inProcess + shown_.held + shown_.rejected;
        std::set<int32_t> mine;
        if (someGone) {
            for (int32_t id : store.ids())
                mine.insert(id);
            for (const auto status : {inprocess::SetAsideStatus::Held, inprocess::SetAsideStatus::Rejected})
                for (int32_t id : store.setAsideIds(status))
                    mine.insert(id);
        }
        const std::vector<int32_t> registeredIds = someGone || ending.whole() || !readRejectNote(folder_).absent()
                                                       ? registrations.abstractsOf(bundleId)
                                                       : std::vector<int32_t>{};
        const std::set<int32_t> registered(registeredIds.begin(), registeredIds.end());
        Places left;
        // In the held store, whether or not a move left it in the store as
        // well (the move is finished before the abort).
        left.held = inprocess::HeldStore(*stores_.gTrackDB).heldOfBundle(bundleId);
        // On its way into RejAbs.BUN: the file may hold it already.
        if (const NoteRead<RejectNote> rejecting = readRejectNote(folder_);
            rejecting.whole() && registered.count(rejecting->absRefId))
            left.rejected.insert(rejecting->absRefId);
        // A release under way: what its file holds already. A file that
        // cannot be read now leaves the answer open only when nothing else
        // shows that abstracts have left.
        std::exception_ptr releaseFileUnread;
        if (ending.whole()) {
            try {
                for (int32_t id : inReleaseFile(objects_, bundleId))
                    if (registered.count(id))
                        left.released.insert(id);
            } catch (const std::exception&) {
                releaseFileUnread = std::current_exception();
            }
        }
        std::set<int32_t> gone;
        if (someGone)
            for (int32_t id : registered)
                if (!mine.count(id))
                    gone.insert(id);
        if (!gone.empty()) {
            const std::set<int32_t> removed = registrations.withEventCodes(bundleId, 3000, 3999);
            const std::set<int32_t> held = registrations.withEvent(bundleId, "Hold Abstract");
            const std::set<int32_t> rejected = registrations.withEvent(bundleId, "Reject Abstract");
            const std::set<int32_t> released = registrations.withEvent(bundleId, "Relase Abstract");
            for (int32_t id : gone) {
                if (left.held.count(id) || held.count(id))
                    left.held.insert(id);
                else if (rejected.count(id))
                    left.rejected.insert(id);
                else if (released.count(id))
                    left.released.insert(id);
                else if (!removed.count(id))
                    left.otherwise.insert(id);
            }
        }
        if (!left.empty())
            return CommandAnswer::refused(Kind::AbstractsLeft, left.refusal());
        if (releaseFileUnread)
            std::rethrow_exception(releaseFileUnread);
        return {};
    } catch (const std::exception& e) {
        return CommandAnswer::refused(Kind::CannotTell,
                                      "Quarnel cannot tell now whether abstracts of this bundle have left the "
                                      "in-process store (" +
                                          failureCause(e) +
                                          "), so the bundle cannot be aborted now.\rChoose Abort Bundle again once "
                                          "that is mended.");
    }
}

CommandAnswer whatMayRun(shell::SessionStores& stores, shell::InProcessState& inProcess,
                         shell::SessionObjects& objects, Command command, bool abstractShown)
{
    return WhatMayRun(stores, inProcess, objects, abstractShown).answer(command);
}

} // namespace quarnel::disposition
