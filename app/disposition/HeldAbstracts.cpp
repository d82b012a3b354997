#include "HeldAbstracts.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "EditResultsAccumulation.h"
#include "ErrorReporter.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "ReportedCall.h"
#include "StoredFailures.h"
#include "UniqueToken.h"
#include "clsUser.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

constexpr const char* kMoveNote = "Moves.pending";
// Abstracts moved per batch: one note and one transaction of each database.
constexpr size_t kBatch = 500;

bool contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

// A batch of abstracts on its way between the held store and the store.
//
// The note's text: the way ("hold <user>", "pull", or "release-held" for
// the abstracts a release takes from the set-aside table into the held
// store), the move's token in the held store's journal, the abstracts; a
// pull whose claim is known adds "claimed" and the abstracts it took.
// A note of an earlier version has no token.
struct HeldAbstracts::Move {
    enum class Way { Hold, Pull, ReleaseHeld };
    Way way = Way::Hold;
    std::string heldFor;       // hold: for whom
    std::string token;
    std::vector<int32_t> ids;
    std::optional<std::vector<int32_t>> claimed;   // pull: what the claim took, once known

    std::string text() const
    {
        std::string t = way == Way::Hold ? "hold " + heldFor : way == Way::Pull ? "pull" : "release-held";
        t += "\n";
        if (!token.empty())
            t += "token " + token + "\n";
        for (int32_t id : ids)
            t += std::to_string(id) + "\n";
        if (claimed) {
            t += "claimed\n";
            for (int32_t id : *claimed)
                t += std::to_string(id) + "\n";
        }
        return t;
    }
    static std::optional<Move> parse(const std::string& text)
    {
        std::istringstream lines(text);
        std::string first, line;
        if (!std::getline(lines, first))
            return std::nullopt;
        Move m;
        if (first.rfind("hold ", 0) == 0) {
            m.heldFor = first.substr(5);
        } else if (first == "pull") {
            m.way = Way::Pull;
        } else if (first == "release-held") {
            m.way = Way::ReleaseHeld;
        } else {
            return std::nullopt;
        }
        std::vector<int32_t>* into = &m.ids;
        try {
            while (std::getline(lines, line)) {
                if (line.empty())
                    continue;
                if (line.rfind("token ", 0) == 0 && m.token.empty() && m.ids.empty()) {
                    m.token = line.substr(6);
                } else if (line == "claimed" && m.way == Way::Pull && !m.claimed) {
                    m.claimed.emplace();
                    into = &*m.claimed;
                } else {
                    size_t used = 0;
                    const int id = std::stoi(line, &used);
                    if (used != line.size())
                        return std::nullopt;
                    into->push_back(id);
                }
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (m.way == Way::ReleaseHeld && m.token.empty())
            return std::nullopt;
        return m;
    }
};

bool HeldAbstracts::HoldAllAbstracts(const std::string& heldFor)
{
    host_.setBusy(true);
    size_t held = 0, all = 0;
    const fs::path note = run_.noteFolder() / kMoveNote;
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
        inprocess::HeldStore::keepJournal(track);
        for (size_t from = 0; from < abstracts.size(); from += kBatch) {
            std::vector<inprocess::HeldAbstract> batch;
            Move move{Move::Way::Hold, heldFor, uniqueToken(), {}, {}};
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
            writeFileAtomically(note, move.text());
            intakeCheckpoint("hold-all-noted");
            // Target first, with the move's journal.
            inOneTransaction(track, [&] {
                for (const inprocess::HeldAbstract& h : batch) {
                    heldStore.hold(h);
                    heldStore.noteMoved(move.token, h.absRefId);
                }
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

// What a noted hold wrote into the held store: the journal's abstracts of
// its token (a note of an earlier version: those the held store has now).
// None when its transaction did not commit, or when the move was finished
// but for its note.
std::vector<int32_t> HeldAbstracts::heldBy(const Move& move)
{
    inprocess::HeldStore heldStore(*s_.gTrackDB);
    std::vector<int32_t> held;
    if (move.token.empty()) {
        for (int32_t id : move.ids)
            if (heldStore.read(id))
                held.push_back(id);
        return held;
    }
    const std::set<int32_t> journal = heldStore.movedUnder(move.token);
    for (int32_t id : move.ids)
        if (journal.count(id))
            held.push_back(id);
    return held;
}

// The second half of a hold: the abstracts the hold wrote into the held
// store leave the store (even those the registrar they are held for has
// pulled back since, on whichever workstation), their stored failures held
// as a single hold leaves them; then the journal and the note go.
void HeldAbstracts::finishHold(const Move& move)
{
    const std::vector<int32_t> held = heldBy(move);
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
    forget(move);
}

// The held store's journal of the move, then its note: the note outlives the
// journal, so a start that finds the note without the journal finds the
// move's sides done already.
void HeldAbstracts::forget(const Move& move)
{
    if (!move.token.empty())
        inprocess::HeldStore(*s_.gTrackDB).forgetMoves(move.token);
    std::error_code ec;
    fs::remove(run_.noteFolder() / kMoveNote, ec);
}

// The claim of a pull, in one transaction of the tracking database: each
// abstract whose copy the store holds is taken out of the held store, and
// those taken are noted in the journal under the move's token. An abstract
// no longer held was pulled back on another workstation meanwhile.
std::vector<int32_t> HeldAbstracts::claim(const Move& move)
{
    inprocess::InProcessTables store(*s_.gInProcessDB);
    std::vector<int32_t> copied;
    for (int32_t id : move.ids)
        if (store.contains(id))
            copied.push_back(id);
    inprocess::HeldStore heldStore(*s_.gTrackDB);
    std::vector<int32_t> taken;
    inOneTransaction(*s_.gTrackDB, [&] {
        taken.clear();
        for (int32_t id : copied)
            if (heldStore.claim(id)) {
                taken.push_back(id);
                if (!move.token.empty())
                    heldStore.noteMoved(move.token, id);
            }
    });
    return taken;
}

// What a pull's claim took, noted in the note before the journal goes.
void HeldAbstracts::noteClaimed(Move& move, std::vector<int32_t> claimed)
{
    move.claimed = std::move(claimed);
    writeFileAtomically(run_.noteFolder() / kMoveNote, move.text());
    intakeCheckpoint("pull-claimed");
    inprocess::HeldStore(*s_.gTrackDB).forgetMoves(move.token);
}

// The second half of a pull whose claim is known: the copies of abstracts
// the claim did not take leave the store again (another workstation has
// them), the stored failures of those it took serve the registrar who pulled
// them, and the note goes.
void HeldAbstracts::finishPull(const Move& move)
{
    inprocess::InProcessTables store(*s_.gInProcessDB);
    std::vector<int32_t> pulled, lost;
    for (int32_t id : move.ids)
        if (store.contains(id))
            (contains(*move.claimed, id) ? pulled : lost).push_back(id);
    if (!lost.empty())
        inOneTransaction(*s_.gInProcessDB, [&] {
            for (int32_t id : lost)
                store.remove(id);
        });
    intakeCheckpoint("pull-lost-removed");
    const editruns::AccumulationsOf taken = editruns::accumulationsOf(*s_.gEditDB, *s_.gTrackDB, pulled);
    inprocess::StoredFailures failures = run_.failures();
    inOneTransaction(*s_.gEditDB, [&] {
        editruns::backAtWork(*s_.gEditDB, taken, pulled);
        failures.takeOver(pulled);
    });
    forget(move);
}

// A pull noted by an earlier version: the abstracts the store has stay, and
// leave the held store.
void HeldAbstracts::finishEarlierPull(const Move& move)
{
    Move known = move;
    known.claimed.emplace();
    inprocess::InProcessTables store(*s_.gInProcessDB);
    for (int32_t id : move.ids)
        if (store.contains(id))
            known.claimed->push_back(id);
    claim(move);
    finishPull(known);
}

// The second half of a release's move of the abstracts set aside as held:
// those the move wrote into the held store leave the set-aside table; then
// the journal and the note go.
void HeldAbstracts::finishReleaseHeld(const Move& move)
{
    const std::vector<int32_t> held = heldBy(move);
    inprocess::InProcessTables store(*s_.gInProcessDB);
    inOneTransaction(*s_.gInProcessDB, [&] {
        for (int32_t id : held)
            store.dropSetAside(id, inprocess::SetAsideStatus::Held);
    });
    forget(move);
}

bool HeldAbstracts::CompletePendingMoves()
{
    const std::string text = pendingNoteText(run_.noteFolder() / kMoveNote);
    if (text.empty())
        return false;
    std::optional<Move> move = Move::parse(text);
    if (!move) {
        std::error_code ec;
        fs::remove(run_.noteFolder() / kMoveNote, ec);
        return false;
    }
    switch (move->way) {
    case Move::Way::Hold:
        finishHold(*move);
        break;
    case Move::Way::ReleaseHeld:
        finishReleaseHeld(*move);
        break;
    case Move::Way::Pull:
        if (move->token.empty()) {
            finishEarlierPull(*move);
        } else {
            if (!move->claimed) {
                // The journal says what a committed claim took; without it
                // the claim did not commit (or took nothing), and is made now.
                const std::set<int32_t> journal = inprocess::HeldStore(*s_.gTrackDB).movedUnder(move->token);
                std::vector<int32_t> taken;
                for (int32_t id : move->ids)
                    if (journal.count(id))
                        taken.push_back(id);
                noteClaimed(*move, journal.empty() ? claim(*move) : taken);
            }
            finishPull(*move);
        }
        if (!inprocess::InProcessTables(*s_.gInProcessDB).isEmpty()) {
            shell::InProcessStore(s_).SaveAbstractsStatus(true);
            s_.gHeldMode = true;
        }
        break;
    }
    return true;
}

void HeldAbstracts::releaseHeldSetAside()
{
    Connection& track = *s_.gTrackDB;
    inprocess::InProcessTables store(*s_.gInProcessDB);
    inprocess::HeldStore heldStore(track);
    std::vector<inprocess::SetAsideAbstract> rows;
    for (inprocess::SetAsideAbstract& r : store.setAsideInOrder())
        if (r.status == inprocess::SetAsideStatus::Held)
            rows.push_back(std::move(r));
    if (rows.empty())
        return;
    inprocess::HeldStore::keepJournal(track);
    for (size_t from = 0; from < rows.size(); from += kBatch) {
        Move move{Move::Way::ReleaseHeld, {}, uniqueToken(), {}, {}};
        const size_t to = std::min(rows.size(), from + kBatch);
        for (size_t i = from; i < to; ++i)
            move.ids.push_back(rows[i].absRefId);
        writeFileAtomically(run_.noteFolder() / kMoveNote, move.text());
        // Held abstracts into the shared held store, with the move's journal,
        // then out of the set-aside table.
        inOneTransaction(track, [&] {
            for (size_t i = from; i < to; ++i) {
                const inprocess::SetAsideAbstract& r = rows[i];
                heldStore.hold({r.absRefId, r.abstract, r.editsError, r.heldFor.concatText(), r.heldBy, r.dateHeld});
                heldStore.noteMoved(move.token, r.absRefId);
            }
        });
        intakeCheckpoint("release-held-written");
        finishReleaseHeld(move);
    }
}

std::vector<HeldRow> HeldAbstracts::heldRowsFor(const std::string& userId)
{
    return inprocess::HeldStore(*s_.gTrackDB).heldFor(userId);
}

std::vector<int32_t> HeldAbstracts::MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& wanted)
{
    host_.setBusy(true);
    std::vector<int32_t> moved;
    shell::ReportedCall("SystemModule", "MoveAbstractsFromHeldToInProc", "Error in pulling the held abstracts back",
                        [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        inprocess::HeldStore::keepJournal(track);
        for (size_t from = 0; from < wanted.size(); from += kBatch) {
            Move move{Move::Way::Pull, {}, uniqueToken(), {}, {}};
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
            writeFileAtomically(run_.noteFolder() / kMoveNote, move.text());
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
            // The delete is the claim: an abstract the same registrar pulled
            // back on another workstation since it was read is that
            // workstation's, and this store's copy goes again.
            std::vector<int32_t> taken = claim(move);
            intakeCheckpoint("pull-claim-committed");
            noteClaimed(move, std::move(taken));
            finishPull(move);
            for (int32_t id : *move.claimed)
                moved.push_back(id);
        }
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return moved;
}

} // namespace quarnel::intake
