#include "HeldAbstracts.h"

#include "AppSession.h"
#include "DamagedNotes.h"
#include "ErrorReporter.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "Registrations.h"
#include "ReportedCall.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

// Abstracts moved per batch: one note and one transaction of each database.
constexpr size_t kBatch = 500;

void writeMoveNote(const fs::path& folder, const HeldMove& move)
{
    std::vector<std::string> lines = {move.hold ? "hold " + move.heldFor : std::string("pull")};
    for (int32_t id : move.ids)
        lines.push_back(std::to_string(id));
    writeNote(folder, NoteKind::Moves, lines);
}

} // namespace

NoteRead<HeldMove> readMoveNote(const fs::path& folder)
{
    const auto parse = [](const auto& lines, const auto& damaged) -> NoteRead<HeldMove> {
        HeldMove m;
        if (!lines.empty() && lines[0].rfind("hold ", 0) == 0 && lines[0].size() > 5)
            m.heldFor = lines[0].substr(5);
        else if (!lines.empty() && lines[0] == "pull")
            m.hold = false;
        else
            return damaged("Its line 1 says neither for whom the abstracts are held nor that they are pulled back");
        if (lines.size() < 2)
            return damaged("It names no abstract");
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::optional<int32_t> id = noteNumber(lines[i]);
            if (!id)
                return damaged("Its line " + std::to_string(i + 1) + " is not an abstract's reference number");
            m.ids.push_back(*id);
        }
        return m;
    };
    return parseNoteLines<HeldMove>(folder, NoteKind::Moves, parse);
}

bool HeldAbstracts::HoldAllAbstracts(const std::string& heldFor)
{
    if (!damagedNotesAllow(run_.noteFolder(), NoteWork::DisposeAll))
        return false;
    host_.setBusy(true);
    size_t held = 0, all = 0;
    const bool done = run_.disposition("HoldAllAbstracts", "Holding every abstract for " + heldFor, [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        inprocess::StoredFailures failures = run_.failures();
        const std::string user = s_.gCurrentUser ? s_.gCurrentUser->User() : std::string();
        const std::string today = todaySlashed();
        const std::vector<inprocess::AbstractCount> abstracts = store.countsByNumber();
        inprocess::AbstractReader readRecord(store);
        all = abstracts.size();
        run_.noteWholeDisposition("HoldAll");
        for (size_t from = 0; from < abstracts.size(); from += kBatch) {
            std::vector<inprocess::HeldAbstract> batch;
            Move move{true, heldFor, {}};
            for (size_t i = from; i < std::min(abstracts.size(), from + kBatch); ++i) {
                const inprocess::AbstractCount& a = abstracts[i];
                std::optional<std::string> record = readRecord.read(a.absRefId);
                if (!record)
                    continue;   // no longer in process: nothing to hold
                // A marked abstract (its count 0) goes with the failures it
                // still has, as a single hold takes it.
                const int32_t errors = a.editsError != 0 ? a.editsError : failures.unfixedOf(a.absRefId);
                batch.push_back({a.absRefId, std::move(*record), errors, heldFor, user, today});
                move.ids.push_back(a.absRefId);
            }
            if (batch.empty())
                continue;
            writeMoveNote(run_.noteFolder(), move);
            intakeCheckpoint("hold-all-noted");
            // Target first; a row already held (a cut run) counts as written.
            inOneTransaction(track, [&] {
                for (const inprocess::HeldAbstract& h : batch)
                    heldStore.hold(h);
            });
            intakeCheckpoint("hold-all-held");
            finishHold(move);
            held += batch.size();
        }
    }, [&] {
        // A batch that failed part-way is finished from the side it reached.
        CompletePendingMoves();
        held = all - static_cast<size_t>(inprocess::InProcessTables(*s_.gInProcessDB).count());
        if (held > 0)
            run_.leaveWhatIsLeftOnScreen();
        return held == 0 ? std::string("The abstracts are as they were before.")
                         : std::to_string(held) + " of the " + std::to_string(all) + " abstracts are held for " +
                               heldFor + "; the others are still in process.";
    });
    // A command that did not succeed keeps its note: should its abstracts
    // all have left the store after all (the next start finishing the one
    // on its way), that start releases the bundle as the command would have.
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "HoldAllAbstracts", "Error in holding abstracts", [&] {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

// The second half of a hold: the abstracts the held store has leave the
// store, their stored failures held as a single hold leaves them; then the
// note goes.
void HeldAbstracts::finishHold(const Move& move)
{
    inprocess::HeldStore heldStore(*s_.gTrackDB);
    std::vector<int32_t> held;
    for (int32_t id : move.ids)
        if (heldStore.read(id))
            held.push_back(id);
    inprocess::InProcessTables store(*s_.gInProcessDB);
    inOneTransaction(*s_.gInProcessDB, [&] {
        for (int32_t id : held)
            store.remove(id);
    });
    intakeCheckpoint("hold-all-removed");
    inprocess::StoredFailures failures = run_.failures();
    inOneTransaction(*s_.gEditDB, [&] {
        for (int32_t id : held)
            failures.setDisposition(id, inprocess::Disposition::Held);
    });
    std::error_code ec;
    fs::remove(notePath(run_.noteFolder(), NoteKind::Moves), ec);
}

// The second half of a pull: the abstracts the store has leave the held
// store (a row gone already was this pull's, or another workstation's, whose
// copy stays there), the store is marked as holding pulled-back abstracts,
// and their stored failures serve the registrar who pulled them; then the
// note goes.
void HeldAbstracts::finishPull(const Move& move)
{
    inprocess::InProcessTables store(*s_.gInProcessDB);
    std::vector<int32_t> pulled;
    for (int32_t id : move.ids)
        if (store.contains(id))
            pulled.push_back(id);
    inprocess::HeldStore heldStore(*s_.gTrackDB);
    inOneTransaction(*s_.gTrackDB, [&] {
        for (int32_t id : pulled)
            heldStore.claim(id);
    });
    intakeCheckpoint("pull-claimed");
    // The report of the bundle each comes from goes on listing its original
    // failures, under that bundle.
    const std::map<int32_t, int32_t> bundles =
        inprocess::registeredBundles(*s_.gTrackDB, std::set<int32_t>(pulled.begin(), pulled.end()));
    inprocess::StoredFailures failures = run_.failures();
    inOneTransaction(*s_.gEditDB, [&] { failures.takeOver(pulled, bundles); });
    std::error_code ec;
    fs::remove(notePath(run_.noteFolder(), NoteKind::Moves), ec);
}

bool HeldAbstracts::CompletePendingMoves()
{
    // A damaged note is left as it is: the start names it (DamagedNotes).
    const NoteRead<HeldMove> move = readMoveNote(run_.noteFolder());
    if (!move.whole())
        return false;
    if (move->hold) {
        finishHold(*move);
    } else {
        finishPull(*move);
        if (!inprocess::InProcessTables(*s_.gInProcessDB).isEmpty()) {
            shell::InProcessStore(s_).SaveAbstractsStatus(true);
            s_.gHeldMode = true;
        }
    }
    return true;
}

std::vector<HeldRow> HeldAbstracts::heldRowsFor(const std::string& userId)
{
    return inprocess::HeldStore(*s_.gTrackDB).heldFor(userId);
}

std::vector<int32_t> HeldAbstracts::MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& wanted)
{
    if (!damagedNotesAllow(run_.noteFolder(), NoteWork::Pull))
        return {};
    host_.setBusy(true);
    std::vector<int32_t> moved;
    shell::ReportedCall("SystemModule", "MoveAbstractsFromHeldToInProc", "Error in pulling the held abstracts back",
                        [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        for (size_t from = 0; from < wanted.size(); from += kBatch) {
            Move move{false, {}, {}};
            std::vector<std::pair<int32_t, inprocess::HeldCopy>> batch;
            for (size_t i = from; i < std::min(wanted.size(), from + kBatch); ++i) {
                const int32_t id = wanted[i];
                std::optional<inprocess::HeldCopy> held = heldStore.read(id);
                if (!held) {
                    // Another workstation pulled it meanwhile; a copy a cut
                    // run left in process stays there.
                    if (store.contains(id))
                        moved.push_back(id);
                    continue;
                }
                batch.emplace_back(id, std::move(*held));
                move.ids.push_back(id);
            }
            if (batch.empty())
                continue;
            writeMoveNote(run_.noteFolder(), move);
            intakeCheckpoint("pull-noted");
            // The store says it holds pulled-back abstracts from the moment
            // the first of them is in it.
            inOneTransaction(in, [&] {
                for (const auto& [id, held] : batch)
                    store.takeIn(id, held.abstract, held.editsError);
                store.setStatus(inprocess::StatusField::Held, Variant(true));
            });
            s_.gHeldMode = true;
            intakeCheckpoint("pull-copied");
            // The delete is the claim: when the same user pulled it back on
            // another workstation since it was read, that workstation has it
            // and this store's copy goes again.
            std::vector<int32_t> lost;
            inOneTransaction(track, [&] {
                lost.clear();
                for (const auto& [id, held] : batch)
                    if (!heldStore.claim(id))
                        lost.push_back(id);
            });
            if (!lost.empty())
                inOneTransaction(in, [&] {
                    for (int32_t id : lost)
                        store.remove(id);
                });
            finishPull(move);
            for (const auto& [id, held] : batch)
                if (std::find(lost.begin(), lost.end(), id) == lost.end())
                    moved.push_back(id);
        }
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return moved;
}

} // namespace quarnel::intake
