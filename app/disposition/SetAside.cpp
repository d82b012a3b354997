/*
 * Sets the abstract on screen aside as held or rejected, and takes all abstracts of one status
 * back into process. Setting aside moves the abstract out of the store's table, notes its due
 * event with it and changes its disposition in the stored failures. The event itself is written
 * afterwards from that note, so a failure there leaves the abstract set aside and the event
 * waiting. Taking back reverses the move and sets the disposition to InProcess.
 */
#include "SetAside.h"

#include "DamagedNotes.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"
#include "clsUser.h"

namespace quarnel::disposition {

bool SetAside::TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor)
{
    // Holding and rejecting share this method but are separate commands to the gate, so the status
    // picks which one is asked for.
    if (!run_.allows(status == inprocess::SetAsideStatus::Rejected ? Command::Reject : Command::Hold))
        return false;
    const int32_t id = shownAbsRefIdOrZero(inProcess_.gCurrentRecord);
    const bool rejecting = status == inprocess::SetAsideStatus::Rejected;
    const std::string event = rejecting ? "Reject Abstract" : "Hold Abstract";
    const bool done = run_.disposition("TempHoldAbstract", rejecting ? "Rejecting the abstract " + std::to_string(id)
                                                                     : "Holding the abstract " + std::to_string(id),
                                  [&] {
        // The count is stored in 16 bits, so it is capped first: 40000 errors become 32767, where
        // a bare cast would give -25536.
        const auto errors = static_cast<int16_t>(std::min<int32_t>(host_.errorListCount(), INT16_MAX));
        const std::string user = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
        // Its event is noted with the set-aside, and written from the note.
        const std::optional<int32_t> eventsBefore =
            status == inprocess::SetAsideStatus::Other ? std::nullopt : run_.eventsSoFar(id, event);
        // The dispositions are gathered as an argument, before either callback has changed
        // anything.
        run_.inStoreAndEdits(run_.dispositionsOf({id}),
                        [&] {
                            // The abstract on screen leaves the store, or nothing
                            // happens: it is never set aside twice.
                            inprocess::InProcessTables store(*stores_.gInProcessDB);
                            // Removal comes before setAside, so a count other than 1 throws before
                            // a set-aside row or a due event is written.
                            if (store.remove(id) != 1)
                                throw std::runtime_error("The abstract " + std::to_string(id) +
                                                         " is no longer in process.");
                            // The row keeps gCurrentRecord as it stands, and whom it is held for
                            // only when the status is Held; a rejected abstract gets null there.
                            store.setAside({id, status, inProcess_.gCurrentRecord, errors,
                                            status == inprocess::SetAsideStatus::Held ? Variant(heldFor) : Variant::null(), user,
                                            todaySlashed()});
                            // Noted in the same callback as the set-aside row, with the number of
                            // such events counted beforehand. Noting it apart could leave an
                            // abstract set aside with no trace of the event it is owed.
                            if (eventsBefore)
                                store.noteDueEvent(id, event, *eventsBefore);
                        },
                        [&] {
                            run_.setDisposition(id, status == inprocess::SetAsideStatus::Held
                                                        ? inprocess::Disposition::Held
                                                        : inprocess::Disposition::SetAsideRejected);
                        });
    });
    if (!done)
        return false;
    // Reached once the set-aside has gone through and before its event is written, the point at
    // which the note alone stands for the event.
    intakeCheckpoint("set-aside-committed");
    shell::ReportedCall("SystemModule", "TempHoldAbstract", "Error in setting the abstract aside",
                        [&] { host_.rebuildLists(); });
    try {
        // Outside the disposition above, so that a failure to write the event does not undo the
        // set-aside.
        run_.writeDueEvents();
    } catch (const FatalReport&) {
        // Caught ahead of the general handler so that it passes to the caller and is not turned
        // into the box below.
        throw;
    } catch (const std::exception& e) {
        // The abstract is set aside all the same; its event waits in the
        // store. The box stands over the counts as they now are.
        host_.refreshCounts();
        showFailureBox("TempHoldAbstract",
                       "The event \"" + event + "\" of the abstract " + std::to_string(id) + " could not be written.", e,
                       "The abstract " + std::to_string(id) + " is " +
                           (rejecting ? "set aside to be rejected at the release"
                                      : "held for " + heldFor + ", set aside until the release") +
                           ". Its event is kept in the in-process store: the next command, or the next start, writes "
                           "it (a single time) as soon as the tracking database takes it; Hold All, Reject All and "
                           "Release wait until it is written.",
                       "Have the cause mended (your system administrator can help); nothing needs to be done again.");
    }
    // True even when the event could not be written: the result tells whether the abstract was set
    // aside.
    return true;
}

bool SetAside::UnHoldAllAbstracts(inprocess::SetAsideStatus status)
{
    if (!run_.allows(status == inprocess::SetAsideStatus::Rejected ? Command::UnReject : Command::UnHold))
        return false;
    const bool done = run_.disposition("UnHoldAllAbstracts", status == inprocess::SetAsideStatus::Rejected ? "Taking the rejected abstracts back"
                                                : "Taking the held abstracts back",
                                  [&] {
        inprocess::InProcessTables in(*stores_.gInProcessDB);
        // Read before takeBack, because afterwards the rows can no longer be found by this status,
        // and the edits step needs the same numbers. When none has the status, the list is empty
        // and no disposition is changed.
        const std::vector<int32_t> moved = in.setAsideIds(status);
        run_.inStoreAndEdits(run_.dispositionsOf(moved), [&] { in.takeBack(status); },
                        [&] {
                            for (int32_t id : moved)
                                run_.setDisposition(id, inprocess::Disposition::InProcess);
                        });
    });
    // The lists are rebuilt after success alone, since a failed run has nothing new to show.
    if (done)
        shell::ReportedCall("SystemModule", "UnHoldAllAbstracts", "Error in taking the abstracts back",
                            [&] { host_.rebuildLists(); });
    return done;
}

} // namespace quarnel::disposition
