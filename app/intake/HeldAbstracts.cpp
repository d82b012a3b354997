#include "HeldAbstracts.h"

#include "AppSession.h"
#include "ErrorReporter.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "ReportedCall.h"

namespace fs = std::filesystem;

namespace quarnel::intake {

bool HeldAbstracts::HoldAllAbstracts(const std::string& heldFor)
{
    host_.setBusy(true);
    size_t held = 0, all = 0;
    // Each abstract moves on its own (held store first, then out of the
    // store), so a failure part-way leaves every abstract in one place:
    // those moved are held, the others still in process.
    const bool done = run_.disposition("Holding every abstract for " + heldFor, [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        const std::string user = s_.gCurrentUser ? s_.gCurrentUser->User() : std::string();
        const std::string today = todaySlashed();
        const std::vector<inprocess::AbstractCount> abstracts = store.countsByNumber();
        inprocess::AbstractReader readRecord(store);
        all = abstracts.size();
        for (const inprocess::AbstractCount& a : abstracts) {
            const std::optional<std::string> record = readRecord.read(a.absRefId);
            if (!record)
                continue;   // no longer in process: nothing to hold
            // Target first; a row already held (a cut run) counts as written.
            inOneTransaction(track, [&] {
                heldStore.hold({a.absRefId, *record, a.editsError, heldFor, user, today});
            });
            inOneTransaction(in, [&] { store.remove(a.absRefId); });
            ++held;
        }
    }, [&] {
        if (held > 0)
            run_.leaveWhatIsLeftOnScreen();
        return held == 0 ? std::string("The abstracts are as they were before.")
                         : std::to_string(held) + " of the " + std::to_string(all) + " abstracts are held for " +
                               heldFor + "; the others are still in process.";
    });
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "HoldAllAbstracts", "Error in holding abstracts", [&] {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

std::vector<HeldRow> HeldAbstracts::heldRowsFor(const std::string& userId)
{
    return inprocess::HeldStore(*s_.gTrackDB).heldFor(userId);
}

std::vector<int32_t> HeldAbstracts::MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& wanted)
{
    host_.setBusy(true);
    std::vector<int32_t> moved;
    shell::ReportedCall("SystemModule", "MoveAbstractsFromHeldToInProc", "Error in Recording the rejecting abstracts",
                        [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        for (int32_t id : wanted) {
            const std::optional<inprocess::HeldCopy> held = heldStore.read(id);
            if (!held) {
                // Another workstation pulled it meanwhile; a copy a cut run
                // left in process stays there.
                if (store.contains(id))
                    moved.push_back(id);
                continue;
            }
            inOneTransaction(in, [&] { store.takeIn(id, held->abstract, held->editsError); });
            intakeCheckpoint("pull-copied");
            // The delete is the claim: when the same user pulled it back on
            // another workstation since it was read, that workstation has it
            // and this store's copy goes again.
            bool claimed = false;
            inOneTransaction(track, [&] { claimed = heldStore.claim(id); });
            if (!claimed) {
                inOneTransaction(in, [&] { store.remove(id); });
                continue;
            }
            moved.push_back(id);
        }
        for (int32_t id : moved)
            run_.setDisposition(id, "Inprocess");
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return moved;
}

} // namespace quarnel::intake
