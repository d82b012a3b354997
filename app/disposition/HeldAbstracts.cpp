#include "HeldAbstracts.h"

#include "AtomicWrite.h"
#include "DamagedNotes.h"
#include "EditResultsAccumulation.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "Registrations.h"
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"
#include "UniqueToken.h"
#include "clsUser.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

// Abstracts moved per batch: one note and one transaction of each database.
constexpr size_t kBatch = 500;

bool contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The box of a release that held abstracts set aside for users no longer
// there for the registrar who released them.
std::string heldForTheReleaserText(const std::vector<std::pair<int32_t, std::string>>& forNoOne,
                                   const std::string& releasing)
{
    const bool one = forNoOne.size() == 1;
    std::string text;
    if (one) {
        text = "The abstract " + std::to_string(forNoOne[0].first) + " was set aside to be held for " +
               forNoOne[0].second + ", who is no longer a user: it is held for you (" + releasing + ") instead.";
    } else {
        text = std::to_string(forNoOne.size()) + " abstracts were set aside to be held for users no longer there:";
        for (size_t i = 0; i < forNoOne.size(); ++i)
            text += (i == 0 ? " " : ", ") + std::to_string(forNoOne[i].first) + " (for " + forNoOne[i].second + ")";
        text += ". They are held for you (" + releasing + ") instead.";
    }
    const std::string them = one ? "it" : "them";
    return text + "\r\r" + "To pass " + them + " on, pull " + them + " back with File > Select Held Abstracts, and hold " +
           them + " for a colleague or release " + them + ".";
}

void writeMoveNote(const fs::path& folder, const HeldMove& move)
{
    using Way = HeldMove::Way;
    std::vector<std::string> lines = {move.way == Way::Hold   ? "hold " + move.heldFor
                                      : move.way == Way::Pull ? std::string("pull")
                                                              : std::string("release-held"),
                                      "token " + move.token};
    for (size_t i = 0; i < move.ids.size(); ++i)
        lines.push_back(std::to_string(move.ids[i]) + (i < move.holds.size() ? " " + move.holds[i] : std::string()));
    if (move.claimed) {
        lines.emplace_back("claimed");
        for (int32_t id : *move.claimed)
            lines.push_back(std::to_string(id));
    }
    writeNote(folder, NoteKind::Moves, lines);
}

} // namespace

NoteRead<HeldMove> readMoveNote(const fs::path& folder)
{
    using Way = HeldMove::Way;
    // The previous version, and the earlier builds since the closing line
    // came, wrote no token: a hold or a pull and its abstracts alone.
    const auto parse = [](const NoteLines& lines, const auto& damaged) -> NoteRead<HeldMove> {
        if (lines.unended)
            return damaged(kCutWithinItsLastLine);
        HeldMove m;
        if (!lines.empty() && lines[0].rfind("hold ", 0) == 0 && lines[0].size() > 5)
            m.heldFor = lines[0].substr(5);
        else if (!lines.empty() && lines[0] == "pull")
            m.way = Way::Pull;
        else if (!lines.empty() && lines[0] == "release-held")
            m.way = Way::ReleaseHeld;
        else
            return damaged("Its line 1 says neither for whom the abstracts are held, nor that they are pulled back "
                           "or released as held");
        size_t from = 1;
        if (lines.size() > 1 && lines[1].rfind("token ", 0) == 0 && lines.format != NoteFormat::Whole) {
            if (lines[1].size() <= 6)
                return damaged("Its line 2 does not give the move's token");
            m.token = lines[1].substr(6);
            from = 2;
        } else if (lines.format == NoteFormat::Marked || m.way == Way::ReleaseHeld) {
            return damaged("Its line 2 does not give the move's token");
        }
        // A pull's abstracts carry the marks of the holds it copied, all of
        // them or (noted before the marks were) none.
        const bool tokened = !m.token.empty();
        const bool marked =
            tokened && m.way == Way::Pull && lines.size() > from && lines[from].find(' ') != std::string::npos;
        std::vector<int32_t>* into = &m.ids;
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i] == "claimed" && tokened && m.way == Way::Pull && !m.claimed) {
                m.claimed.emplace();
                into = &*m.claimed;
                continue;
            }
            std::string_view entry = lines[i];
            if (marked && !m.claimed) {
                const size_t cut = entry.find(' ');
                const std::string_view mark = cut == std::string_view::npos ? std::string_view() : entry.substr(cut + 1);
                if (mark.size() != 16 || mark.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                    return damaged("Its line " + std::to_string(i + 1) +
                                   " does not give the mark of the hold the pull copied");
                m.holds.emplace_back(mark);
                entry = entry.substr(0, cut);
            }
            const std::optional<int32_t> id = noteNumber(entry);
            if (!id)
                return damaged("Its line " + std::to_string(i + 1) + " is not an abstract's reference number");
            into->push_back(*id);
        }
        if (m.ids.empty())
            return damaged("It names no abstract");
        return m;
    };
    return parseNoteLines<HeldMove>(folder, NoteKind::Moves, parse);
}

bool HeldAbstracts::HoldAllAbstracts(const std::string& heldFor)
{
    if (!run_.allows(Command::HoldAll))
        return false;
    host_.setBusy(true);
    size_t all = 0;
    const bool done = run_.disposition("HoldAllAbstracts", "Holding every abstract for " + heldFor, [&] {
        Connection& in = *stores_.gInProcessDB;
        Connection& track = *stores_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        inprocess::StoredFailures failures = run_.failures();
        const std::string user = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
        const std::string today = todaySlashed();
        // An abstract's events are written by the store it stands in, in
        // order: those still noted go first.
        run_.writeDueEvents();
        const std::vector<inprocess::AbstractCount> abstracts = store.countsByNumber();
        inprocess::AbstractReader readRecord(store);
        all = abstracts.size();
        run_.noteWholeDisposition("HoldAll");
        inprocess::HeldStore::keepJournal(track);
        for (size_t from = 0; from < abstracts.size(); from += kBatch) {
            std::vector<inprocess::HeldAbstract> batch;
            Move move{Move::Way::Hold, heldFor, uniqueToken(), {}, {}, {}};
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
            // Target first, with the move's journal; never for a user the
            // administrator has deleted (read with deletions kept out).
            inOneTransaction(track, [&] {
                heldStore.keepDeletionsOut();
                if (!heldStore.isUser(heldFor))
                    throw std::runtime_error("The abstracts cannot be held for " + heldFor + ": " + heldFor +
                                             " is no longer a user.");
                for (const inprocess::HeldAbstract& h : batch) {
                    heldStore.hold(h);
                    heldStore.noteMoved(move.token, h.absRefId);
                }
            });
            intakeCheckpoint("hold-all-held");
            finishHold(move);
        }
    }, [&] { return afterHoldAllFailed(all, heldFor); }, "Error in holding abstracts");
    // A command that did not succeed part-way keeps its note: should its
    // abstracts all have left the store after all (the next start finishing
    // the batch on its way), that start releases the bundle as the command
    // would have.
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "HoldAllAbstracts", "Error in holding abstracts", [&] {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

// Where the abstracts stand after a Hold All that did not succeed, and what
// Hold All again, Release or the next start does with them. With the stores
// as they were, the command leaves no note behind.
std::string HeldAbstracts::afterHoldAllFailed(size_t all, const std::string& heldFor)
{
    // A batch that failed part-way is finished from the side it reached, as
    // far as the stores allow.
    try {
        CompletePendingMoves();
    } catch (const std::exception&) {
    }
    std::optional<Move> waiting = readMoveNote(run_.noteFolder()).ifWhole();
    if (waiting && waiting->way != Move::Way::Hold)
        waiting.reset();
    const auto left = static_cast<size_t>(inprocess::InProcessTables(*stores_.gInProcessDB).count());
    const size_t held = all > left ? all - left : 0;
    run_.leaveWhatIsLeftOnScreen(held > 0, waiting.has_value());
    // With abstracts on their way the editor shows none, so Hold All waits
    // for Resume In-Process, which settles them first.
    const size_t onWay = waiting ? waiting->ids.size() : 0;
    const std::string onTheirWay = std::to_string(onWay) + " of them were on their way to the held store";
    const std::string next =
        !waiting ? "Hold All again holds those and releases the bundle; the next start leaves them in process."
        : left > onWay
            ? "Resume In-Process settles where those on their way are, and Hold All again then holds the others "
              "and releases the bundle; the next start settles them and leaves the others in process."
            : "Resume In-Process, or the next start, settles where they are, and releases the bundle once none is "
              "left in process.";
    if (held == 0) {
        if (!waiting)
            return run_.changedNothing();
        return "The abstracts are still in process, but " + onTheirWay + ".\r" + next;
    }
    if (left == 0)
        return "Every abstract is held for " + heldFor + ".\rRelease, or the next start, releases the bundle.";
    return "Holding stopped part-way: " + std::to_string(held) + " of the " + std::to_string(all) +
           " abstracts are held for " + heldFor + "; the other " + std::to_string(left) + " are still in process" +
           (waiting ? " (" + onTheirWay + ")" : std::string()) + ".\r" + next;
}

bool HeldAbstracts::forgetPendingHold()
{
    const std::optional<Move> move = readMoveNote(run_.noteFolder()).ifWhole();
    if (!move || move->way != Move::Way::Hold)
        return false;
    if (!move->token.empty())
        inprocess::HeldStore(*stores_.gTrackDB).forgetMoves(move->token);
    removeFileDurably(notePath(run_.noteFolder(), NoteKind::Moves));
    return true;
}

// What a noted hold wrote into the held store: the journal's abstracts of
// its token. None when its transaction did not commit, or when the move was
// finished but for its note. A hold an earlier version noted without a token
// kept no journal: what it wrote is what the held store holds of its
// abstracts, as that version finished it (one pulled back on another
// workstation since then stays in this store too).
std::vector<int32_t> HeldAbstracts::heldBy(const Move& move) { return heldByMove(*stores_.gTrackDB, move); }

std::vector<int32_t> heldByMove(Connection& trackDb, const HeldMove& move)
{
    inprocess::HeldStore heldStore(trackDb);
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
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    inOneTransaction(*stores_.gInProcessDB, [&] {
        for (int32_t id : held)
            store.remove(id);
    });
    intakeCheckpoint("hold-all-removed");
    inprocess::StoredFailures failures = run_.failures();
    inOneTransaction(*stores_.gEditDB, [&] {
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
        inprocess::HeldStore(*stores_.gTrackDB).forgetMoves(move.token);
    removeDoneNote(run_.noteFolder(), NoteKind::Moves, kDoneNoteTakenUpAgain);
}

// The claim of a pull, in one transaction of the tracking database: each
// abstract whose copy the store holds is taken out of the held store while
// its row is still the hold the pull copied, and those taken are noted in
// the journal under the move's token. An abstract no longer held was pulled
// back on another workstation meanwhile; one held again since is that later
// hold's (the same registrar pulled it elsewhere, then held it), and its row
// stays; so does one whose reservation another workstation's claim ended,
// even when a later hold wrote its row back as it was. Either way this
// store's copy goes again (finishPull). A pull noted without the marks of
// its holds claims nothing: its copies go, and the abstracts stay held, to
// be pulled back anew.
std::vector<int32_t> HeldAbstracts::claim(const Move& move)
{
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    std::vector<std::pair<int32_t, std::string>> copied;
    for (size_t i = 0; i < move.ids.size() && i < move.holds.size(); ++i)
        if (store.contains(move.ids[i]))
            copied.emplace_back(move.ids[i], move.holds[i]);
    inprocess::HeldStore heldStore(*stores_.gTrackDB);
    std::vector<int32_t> taken;
    inOneTransaction(*stores_.gTrackDB, [&] {
        taken.clear();
        for (const auto& [id, hold] : copied)
            if (heldStore.claim(id, hold, move.token)) {
                taken.push_back(id);
                heldStore.noteMoved(move.token, id);
            }
    });
    return taken;
}

// The claim of a pull an earlier version noted without a token, as that
// version finished it: every copy the store holds stays, and each of those
// abstracts still held leaves the held store (one no longer held was this
// pull's own claim before the stop, or another workstation's, whose copy
// stays there too). Nothing is noted: run again, it takes what is left.
std::vector<int32_t> HeldAbstracts::claimUntokened(const Move& move)
{
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    inprocess::HeldStore heldStore(*stores_.gTrackDB);
    std::vector<int32_t> copied;
    for (int32_t id : move.ids)
        if (store.contains(id))
            copied.push_back(id);
    inOneTransaction(*stores_.gTrackDB, [&] {
        for (int32_t id : copied)
            if (const std::optional<inprocess::HeldCopy> held = heldStore.read(id))
                heldStore.claim(id, held->hold);
    });
    return copied;
}

// What a pull's claim took, noted in the note before the journal goes.
void HeldAbstracts::noteClaimed(Move& move, std::vector<int32_t> claimed)
{
    move.claimed = std::move(claimed);
    writeMoveNote(run_.noteFolder(), move);
    intakeCheckpoint("pull-claimed");
    inprocess::HeldStore(*stores_.gTrackDB).forgetMoves(move.token);
}

// The second half of a pull whose claim is known: the copies of abstracts
// the claim did not take leave the store again (another workstation has
// them), the stored failures of those it took serve the registrar who pulled
// them (the report of the bundle each comes from goes on listing its
// original failures, under that bundle), and the note goes.
void HeldAbstracts::finishPull(const Move& move)
{
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    std::vector<int32_t> pulled, lost;
    for (int32_t id : move.ids)
        if (store.contains(id))
            (contains(*move.claimed, id) ? pulled : lost).push_back(id);
    if (!lost.empty())
        inOneTransaction(*stores_.gInProcessDB, [&] {
            for (int32_t id : lost)
                store.remove(id);
        });
    intakeCheckpoint("pull-lost-removed");
    const std::map<int32_t, int32_t> bundles =
        inprocess::Registrations(*stores_.gTrackDB).bundlesOf(std::set<int32_t>(pulled.begin(), pulled.end()));
    const inprocess::AccumulationsOf taken = inprocess::accumulationsOf(*stores_.gEditDB, *stores_.gTrackDB, pulled);
    inprocess::StoredFailures failures = run_.failures();
    inOneTransaction(*stores_.gEditDB, [&] {
        inprocess::backAtWork(*stores_.gEditDB, taken, pulled);
        failures.takeOver(pulled, bundles);
    });
    forget(move);
}

// The second half of a release's move of the abstracts set aside as held:
// those the move wrote into the held store leave the set-aside table; then
// the journal and the note go.
void HeldAbstracts::finishReleaseHeld(const Move& move)
{
    const std::vector<int32_t> held = heldBy(move);
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    inOneTransaction(*stores_.gInProcessDB, [&] {
        for (int32_t id : held)
            store.dropSetAside(id, inprocess::SetAsideStatus::Held);
    });
    forget(move);
}

bool HeldAbstracts::CompletePendingMoves()
{
    // A damaged note is left as it is: the start names it (DamagedNotes).
    std::optional<Move> move = readMoveNote(run_.noteFolder()).ifWhole();
    if (!move)
        return false;
    switch (move->way) {
    case Move::Way::Hold:
        finishHold(*move);
        break;
    case Move::Way::ReleaseHeld:
        finishReleaseHeld(*move);
        break;
    case Move::Way::Pull:
        if (move->token.empty()) {
            move->claimed = claimUntokened(*move);
        } else if (!move->claimed) {
            // The journal says what a committed claim took; without it the
            // claim did not commit (or took nothing), and is made now.
            const std::set<int32_t> journal = inprocess::HeldStore(*stores_.gTrackDB).movedUnder(move->token);
            std::vector<int32_t> taken;
            for (int32_t id : move->ids)
                if (journal.count(id))
                    taken.push_back(id);
            noteClaimed(*move, journal.empty() ? claim(*move) : taken);
        }
        finishPull(*move);
        if (!inprocess::InProcessTables(*stores_.gInProcessDB).isEmpty()) {
            shell::InProcessStore(stores_, inProcess_).SaveAbstractsStatus(true);
            inProcess_.gHeldMode = true;
        }
        break;
    }
    return true;
}

void HeldAbstracts::releaseHeldSetAside()
{
    Connection& track = *stores_.gTrackDB;
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    inprocess::HeldStore heldStore(track);
    std::vector<inprocess::SetAsideAbstract> rows;
    for (inprocess::SetAsideAbstract& r : store.setAsideInOrder())
        if (r.status == inprocess::SetAsideStatus::Held)
            rows.push_back(std::move(r));
    if (rows.empty())
        return;
    inprocess::HeldStore::keepJournal(track);
    const std::string releasing = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
    // The abstracts set aside for a user no longer in the users table (the
    // administrator deleted the user since), held for the registrar who
    // releases them instead, each with the user it was set aside for.
    std::vector<std::pair<int32_t, std::string>> forNoOne;
    for (size_t from = 0; from < rows.size(); from += kBatch) {
        Move move{Move::Way::ReleaseHeld, {}, uniqueToken(), {}, {}, {}};
        const size_t to = std::min(rows.size(), from + kBatch);
        for (size_t i = from; i < to; ++i)
            move.ids.push_back(rows[i].absRefId);
        writeMoveNote(run_.noteFolder(), move);
        // Held abstracts into the shared held store, with the move's journal,
        // then out of the set-aside table. Whom each is held for is read in
        // the transaction that holds it, with deletions kept out: none is
        // ever held for a user who does not exist.
        std::vector<std::pair<int32_t, std::string>> batchForNoOne;
        inOneTransaction(track, [&] {
            batchForNoOne.clear();
            heldStore.keepDeletionsOut();
            std::map<std::string, bool> users;
            const auto isUser = [&](const std::string& id) {
                auto known = users.find(id);
                if (known == users.end())
                    known = users.emplace(id, heldStore.isUser(id)).first;
                return known->second;
            };
            for (size_t i = from; i < to; ++i) {
                const inprocess::SetAsideAbstract& r = rows[i];
                std::string heldFor = r.heldFor.concatText();
                if (!isUser(heldFor)) {
                    if (!isUser(releasing))
                        throw std::runtime_error("The abstract " + std::to_string(r.absRefId) +
                                                 " is set aside to be held for " + heldFor + ", and neither " +
                                                 heldFor + " nor " + releasing + " is a user any longer.");
                    batchForNoOne.emplace_back(r.absRefId, heldFor);
                    heldFor = releasing;
                }
                heldStore.hold({r.absRefId, r.abstract, r.editsError, heldFor, r.heldBy, r.dateHeld});
                heldStore.noteMoved(move.token, r.absRefId);
            }
        });
        forNoOne.insert(forNoOne.end(), batchForNoOne.begin(), batchForNoOne.end());
        intakeCheckpoint("release-held-written");
        finishReleaseHeld(move);
    }
    if (!forNoOne.empty())
        showMessageBox(heldForTheReleaserText(forNoOne, releasing), std::string("Quarnel Release"), MsgButtons::OK,
                       MsgIcon::Exclamation);
}

std::vector<HeldRow> HeldAbstracts::heldRowsFor(const std::string& userId)
{
    return inprocess::HeldStore(*stores_.gTrackDB).heldFor(userId);
}

// Where the abstracts stand after a pull that stopped part-way: those in
// process, those on their way (in the store, the note standing), which the
// next start finishes, and those still held.
std::string HeldAbstracts::afterPullFailed(size_t wanted, const std::vector<int32_t>& moved)
{
    size_t onTheirWay = 0;
    try {
        if (const std::optional<Move> waiting = readMoveNote(run_.noteFolder()).ifWhole();
            waiting && waiting->way == Move::Way::Pull) {
            inprocess::InProcessTables store(*stores_.gInProcessDB);
            for (int32_t id : waiting->ids)
                if (!contains(moved, id) && store.contains(id))
                    ++onTheirWay;
        }
    } catch (const std::exception&) {
    }
    const size_t stillHeld = wanted > moved.size() + onTheirWay ? wanted - moved.size() - onTheirWay : 0;
    if (moved.empty() && onTheirWay == 0)
        return "No abstract was pulled back: the " + std::to_string(wanted) + " abstracts are still held for you.";
    return "Pulling back stopped part-way: " + std::to_string(moved.size()) + " of the " + std::to_string(wanted) +
           " abstracts are in process" +
           (onTheirWay > 0 ? ", and the next start finishes the pull of " + std::to_string(onTheirWay) +
                                 " more that were on their way"
                           : std::string()) +
           (stillHeld > 0 ? "; the other " + std::to_string(stillHeld) +
                                " are still held for you, to be pulled back once those in process are released"
                          : std::string()) +
           ".";
}

std::vector<int32_t> HeldAbstracts::MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& wanted)
{
    if (!run_.allows(Command::Pull))
        return {};
    host_.setBusy(true);
    std::vector<int32_t> moved;
    // A batch is under way from its note until it is finished; a failure
    // while none is leaves nothing for the next start to finish.
    bool underWay = false;
    try {
        Connection& in = *stores_.gInProcessDB;
        Connection& track = *stores_.gTrackDB;
        inprocess::InProcessTables store(in);
        inprocess::HeldStore heldStore(track);
        inprocess::HeldStore::keepJournal(track);
        for (size_t from = 0; from < wanted.size(); from += kBatch) {
            Move move{Move::Way::Pull, {}, inprocess::HeldStore::reservingToken(), {}, {}, {}};
            std::vector<std::pair<int32_t, inprocess::HeldCopy>> batch;
            const size_t to = std::min(wanted.size(), from + kBatch);
            // Reserved before they are read: a claim elsewhere from here on
            // ends the reservation, and this pull then claims none of them.
            inOneTransaction(track, [&] {
                heldStore.reserve(move.token, std::vector<int32_t>(wanted.begin() + static_cast<std::ptrdiff_t>(from),
                                                                   wanted.begin() + static_cast<std::ptrdiff_t>(to)));
            });
            for (size_t i = from; i < to; ++i) {
                const int32_t id = wanted[i];
                std::optional<inprocess::HeldCopy> held = heldStore.read(id);
                if (!held) {
                    // Another workstation pulled it meanwhile; a copy a cut
                    // run left in process stays there.
                    if (store.contains(id))
                        moved.push_back(id);
                    continue;
                }
                move.ids.push_back(id);
                move.holds.push_back(held->hold);
                batch.emplace_back(id, std::move(*held));
            }
            if (batch.empty()) {
                heldStore.forgetMoves(move.token);
                continue;
            }
            underWay = true;
            writeMoveNote(run_.noteFolder(), move);
            intakeCheckpoint("pull-noted");
            // The store says it holds pulled-back abstracts from the moment
            // the first of them is in it.
            inOneTransaction(in, [&] {
                for (const auto& [id, held] : batch)
                    store.takeIn(id, held.abstract, held.editsError);
                store.setStatus(inprocess::StatusField::Held, Variant(true));
            });
            inProcess_.gHeldMode = true;
            intakeCheckpoint("pull-copied");
            // The delete is the claim: an abstract the same registrar pulled
            // back on another workstation since it was read is that
            // workstation's, and this store's copy goes again.
            std::vector<int32_t> taken = claim(move);
            intakeCheckpoint("pull-claim-committed");
            noteClaimed(move, std::move(taken));
            finishPull(move);
            underWay = false;
            for (int32_t id : *move.claimed)
                moved.push_back(id);
        }
        host_.setBusy(false);
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        if (!underWay) {
            // Refused before a batch was noted (a server database that lacks
            // a table, a right refused): what was pulled back stays pulled
            // back, the rest stays held, and the program goes on.
            host_.setBusy(false);
            showFailureBox("MoveAbstractsFromHeldToInProc", "Error in pulling the held abstracts back", e,
                           afterPullFailed(wanted.size(), moved));
            return moved;
        }
        // The pull ends the program, which says how far it came: the next
        // start finishes the batch on its way.
        host_.setBusy(false);
        shell::ReportFatalError("SystemModule", "MoveAbstractsFromHeldToInProc",
                                "Error in pulling the held abstracts back",
                                failureCause(e) + "\r" + afterPullFailed(wanted.size(), moved) + "\r" +
                                    (serverConnectionGone(e)
                                         ? "Start Quarnel again once the database server can be reached."
                                         : "Start Quarnel again once the cause is mended (your system "
                                           "administrator can help)."));
    } catch (...) {
        host_.setBusy(false);
        shell::ReportFatalError("SystemModule", "MoveAbstractsFromHeldToInProc",
                                "Error in pulling the held abstracts back");
    }
    return moved;
}

} // namespace quarnel::disposition
