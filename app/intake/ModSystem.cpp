/*
 * Carries out what the user decides about abstracts in process: setting aside, taking back,
 * holding, pulling, marking for release, rejecting, releasing and aborting. The work spans the
 * in-process store, the edits database, the shared track database and a file of rejected records,
 * and no single transaction covers them. So either the target is written before the source row is
 * deleted, or a small note file beside the in-process store tells the next start what to finish.
 * Most commands run inside disposition(), which turns a failure into a message and false. Rows set
 * aside in tblProcessHeldTemp wait there until ReleaseBundle moves them on or UnHoldAllAbstracts
 * takes them back.
 */
#include "ModSystem.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "Clock.h"
#include "ComError.h"
#include "DispositionCommands.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "InProcessStore.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

// These notes lie in noteFolder(). A note left by a stopped process is found again only by its
// name, so a changed name would leave the work it records unfinished.
constexpr const char* kRejectNote = "RejAbs.pending";
constexpr const char* kAbortNote = "Abort.pending";
constexpr const char* kDispositionNote = "Dispositions.pending";
// A table of the in-process store and not a file, because its row has to commit or roll back
// together with the store's own changes.
constexpr const char* kDispositionJournal = "tblDispositionJournal";

// Only a ComError becomes 0; other exceptions pass through. With 0, TempHoldAbstract's delete
// matches no row unless one carries that id, and the abstract is then refused as no longer in
// process.
int32_t absRefIdOrZero(const std::string& record)
{
    try {
        return shell::absRefIdOfRecord(record);
    } catch (const ComError&) {
        return 0;
    }
}

// A note that does not exist reads as empty text, which is why the callers take an empty result to
// mean that nothing is pending.
std::string readNote(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Cuts the eight digits of the date apart: 03152024 gives 03, 15 and 2024, joined as 03/15/2024.
std::string todaySlashed()
{
    const std::string d = mmddyyyy(quarnel::clock().now());
    return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
}

ModSystem::ModSystem(shell::AppSession& s, DispositionHost& host) : s_(s), host_(host) {}

// ---------------------------------------------------------------- failed dispositions

ModSystem::SavedDispositions ModSystem::dispositionsWhere(const std::string& where, const std::vector<Variant>& params)
{
    SavedDispositions saved;
    // The condition becomes part of the SQL text itself, so it has to be fixed text from the code;
    // values belong in params.
    SqlStatement st(*s_.gEditDB, "SELECT ID, Disposition FROM ImportEditResult WHERE " + where, params);
    while (st.step())
        saved.emplace_back(st.column(0), st.column(1));
    return saved;
}

// Reads the dispositions row by row, keyed by the failure's own ID and not by abstract, because
// one abstract can have several stored failures with different dispositions. An abstract without
// failures adds nothing, and an empty list gives an empty result.
ModSystem::SavedDispositions ModSystem::dispositionsOf(const std::vector<int32_t>& abstracts)
{
    SavedDispositions saved;
    // Prepared once for the whole list. The 0 only fills the parameter until rebind puts in the
    // first real id, before any step.
    SqlStatement st(*s_.gEditDB, "SELECT ID, Disposition FROM ImportEditResult WHERE AbsRefID = ?", {Variant(0)});
    for (int32_t id : abstracts) {
        st.rebind({Variant(id)});
        while (st.step())
            saved.emplace_back(st.column(0), st.column(1));
    }
    return saved;
}

namespace {

// Puts every noted row back in one transaction, so a failure part-way restores none of them. Each
// row gets a fixed value, so running it again after a stop gives the same result.
void restoreDispositions(Connection& edits, const std::vector<std::pair<Variant, Variant>>& saved)
{
    inOneTransaction(edits, [&] {
        SqlStatement put(edits, "UPDATE ImportEditResult SET Disposition = ? WHERE ID = ?", {Variant(""), Variant(0)});
        for (const auto& [id, disposition] : saved) {
            // The pair holds the ID first, but the statement takes the disposition first, so the
            // two are swapped here.
            put.rebind({disposition, id});
            put.step();
        }
    });
}

// A store left as it was whose dispositions in the edits database could
// not be put back.
struct DispositionsNotPutBack : std::runtime_error {
    DispositionsNotPutBack(const std::string& reason, std::string state)
        : std::runtime_error(reason), state(std::move(state))
    {
    }
    // The sentence for the user that replaces the usual assurance that the abstracts are as they
    // were.
    std::string state;
};

// Keeps only the text of the failure; the number that describeFailure also hands back is not used
// here.
std::string describe(const std::exception& e)
{
    int32_t number = 0;
    return shell::describeFailure(e, number);
}

} // namespace

// Runs the work of one command and answers whether it succeeded. On false the user has already
// seen the message, so callers just return and skip their follow-up. The afterFailure function
// supplies the sentence about what is left, for commands that can stop part-way.
bool ModSystem::disposition(const std::string& what, const std::function<void()>& work,
                            const std::function<std::string()>& afterFailure)
{
    try {
        work();
        return true;
    } catch (const FatalReport&) {
        // This handler stands before the general one so that a FatalReport travels on to the
        // caller and does not end as a message and false.
        throw;
    } catch (const std::exception& e) {
        // Several callers set the busy pointer before they call and return at once on false, so it
        // is taken back here, before the message box waits for the user.
        host_.setBusy(false);
        const std::string reason = describe(e);
        // Holds for work done through inStoreAndEdits, which rolls back as a whole. Commands that
        // move abstracts one at a time pass afterFailure to replace it with a count.
        std::string state = "The abstracts are as they were before.";
        if (const auto* partly = dynamic_cast<const DispositionsNotPutBack*>(&e))
            state = partly->state;
        else if (afterFailure)
            try {
                // This may read the store and redraw the window, and so can fail in its turn. That
                // second failure goes into the text, so the first reason still reaches the user.
                state = afterFailure();
            } catch (const std::exception& f) {
                state = "What is left in process could not be read again (" + describe(f) + ").";
            }
        if (s_.gCurrentUser)
            s_.gCurrentUser->setStatus(what + " did not succeed.");
        showMessageBox(what + " did not succeed:\r\n" + reason + "\r\n\r\n" + state +
                           "\r\nMake room on the disk (or have the cause mended), then try again.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
}

// The store's part runs in one transaction of the in-process store; the
// edits database's part runs in a transaction of its own inside it, just
// before the store commits. A failure of either leaves both as they were:
// what was not committed is rolled back, and when the store refuses its
// commit after the edits database committed, the dispositions are put back.
//
// A process stopped between the two commits cannot put them back itself,
// so the dispositions as they were are noted first ("Dispositions.pending",
// with a token), and the store's transaction writes the token into
// tblDispositionJournal: at the next start the token in the store says the
// store committed (and the edits database before it); without it, the
// dispositions are put back from the note (CompletePendingDispositions).
void ModSystem::inStoreAndEdits(const SavedDispositions& saved, const std::function<void()>& store,
                                const std::function<void()>& edits)
{
    Connection& in = *s_.gInProcessDB;
    Connection& ed = *s_.gEditDB;
    // Tells the handler below whether the edits database has committed, which is the one case
    // where its rows must be put back by hand.
    bool editsDone = false;
    // Marks this one run. The same text goes into the note and the journal, and
    // CompletePendingDispositions compares the two.
    const std::string token = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    {
        // The first line is the token, then comes one line for each failure: 41, a tab and
        // Release, for example. A null disposition is written as \N so that it is not read back as
        // empty text.
        std::string note = token + "\n";
        for (const auto& [id, disposition] : saved)
            note += id.concatText() + "\t" + (disposition.isNull() ? std::string("\\N") : disposition.concatText()) +
                    "\n";
        // The note has to be complete on disk before the edits database can commit. Otherwise a
        // stop between the two commits would leave changed dispositions and no record of the old
        // ones.
        writeFileAtomically(noteFolder() / kDispositionNote, note);
    }
    // Made before the transaction opens, and kept afterwards; only its rows come and go.
    in.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kDispositionJournal + " (Token TEXT)");
    try {
        inOneTransaction(in, [&] {
            // The store's part runs first, so when it throws, as for an abstract no longer in
            // process, the edits database has not been touched.
            store();
            // Written in the same transaction as the store's changes, so the token is there only
            // if they were committed.
            in.execute(std::string("INSERT INTO ") + kDispositionJournal + " (Token) VALUES (?)", {Variant(token)});
            // The edits part commits here while the store's transaction is still open. The flag
            // keeps it from being applied a second time should this body be run again.
            if (!editsDone) {
                inOneTransaction(ed, edits);
                editsDone = true;
                intakeCheckpoint("disposition-edits-committed");
            }
        });
        forgetDispositionNote();
    } catch (const std::exception& e) {
        // If the edits part did not commit, its own transaction has rolled it back and there is
        // nothing to restore.
        if (editsDone)
            try {
                restoreDispositions(ed, saved);
            } catch (const std::exception& r) {
                // Leaves before the note is forgotten, so the old dispositions stay on disk and
                // CompletePendingDispositions can try again to put them back.
                throw DispositionsNotPutBack(describe(e), "The abstracts are as they were before, but their edit "
                                                          "results in the edits database could not be put back "
                                                          "as they were (" +
                                                              describe(r) + ").");
            }
        // A failure to clear the note is swallowed so that the bare throw below still passes on
        // the original failure, which is the one the user has to hear about.
        try {
            forgetDispositionNote();
        } catch (const std::exception&) {
        }
        throw;
    }
}

void ModSystem::forgetDispositionNote()
{
    inOneTransaction(*s_.gInProcessDB,
                     [&] { s_.gInProcessDB->execute(std::string("DELETE FROM ") + kDispositionJournal); });
    std::error_code ec;
    fs::remove(noteFolder() / kDispositionNote, ec);
}

// Settles a disposition that a stopped process left between its two commits. Answers false when
// there is no note, and true once the note has been dealt with, whether or not dispositions had to
// be put back.
bool ModSystem::CompletePendingDispositions()
{
    const std::string text = readNote(noteFolder() / kDispositionNote);
    if (text.empty())
        return false;
    std::istringstream lines(text);
    std::string token, line;
    std::getline(lines, token);
    Connection& in = *s_.gInProcessDB;
    // Without the journal table the process stopped before it began the store's transaction, so
    // that counts as not committed. Restoring then only writes values that are still in place.
    const bool storeCommitted =
        in.tableName(kDispositionJournal) &&
        in.scalar(std::string("SELECT COUNT(*) FROM ") + kDispositionJournal + " WHERE Token = ?", {Variant(token)})
                .toInt32() > 0;
    if (!storeCommitted) {
        SavedDispositions saved;
        while (std::getline(lines, line)) {
            const size_t tab = line.find('\t');
            // A line without a tab names no row and is passed over.
            if (tab == std::string::npos)
                continue;
            const std::string value = line.substr(tab + 1);
            // In a line of 41, a tab and Release, the tab is at position 2, so the first two
            // characters give ID 41 and the rest gives the value. The text \N turns back into
            // null.
            saved.emplace_back(Variant(std::stoi(line.substr(0, tab))),
                               value == "\\N" ? Variant::null() : Variant(value));
        }
        restoreDispositions(*s_.gEditDB, saved);
    }
    // forgetDispositionNote deletes from the journal table and would fail if the table had never
    // been made; in that case only the file is removed.
    if (in.tableName(kDispositionJournal))
        forgetDispositionNote();
    else {
        std::error_code ec;
        fs::remove(noteFolder() / kDispositionNote, ec);
    }
    return true;
}

// The folder of the in-process database itself, so the notes stay beside the store they describe
// and are found by whichever process opens that store next.
fs::path ModSystem::noteFolder() const { return fs::path(s_.gInProcessDB->dataSource()).parent_path(); }

fs::path ModSystem::rejectedAbstractsFile() const { return fs::path(s_.gRejectedAbsDir) / "RejAbs.BUN"; }

// Changes all stored failures of the abstract at once. An abstract without failures matches no
// row, which is not an error. No transaction is opened here, so inside inStoreAndEdits the change
// commits or rolls back with the rest of the edits part.
void ModSystem::setDisposition(int32_t absRefId, const std::string& disposition)
{
    s_.gEditDB->execute("UPDATE ImportEditResult SET Disposition = ? WHERE AbsRefID = ?",
                        {Variant(disposition), Variant(absRefId)});
}

// Without a bundle engine the event is dropped silently, so a disposition does not depend on one
// being loaded. The engine looks up the event code by the description, so that wording is more
// than display text.
void ModSystem::logEngineEvent(int32_t absRefId, const std::string& description)
{
    if (!s_.gBundleEngine)
        return;
    const int16_t code = s_.gBundleEngine->getTrackEventCode(description);
    s_.gBundleEngine->TrackEvent(absRefId, code, Variant(""));
}

// ---------------------------------------------------------------- set-aside

bool ModSystem::TempHoldAbstract(const std::string& status, const std::string& heldFor)
{
    const int32_t id = absRefIdOrZero(s_.gCurrentRecord);
    const bool done = disposition(status == "R" ? "Rejecting the abstract " + std::to_string(id)
                                                : "Holding the abstract " + std::to_string(id),
                                  [&] {
        // The count is cut to what 16 bits can hold, so 40000 errors are stored as 32767 and do
        // not wrap to a negative number.
        const auto errors = static_cast<int16_t>(std::min<int32_t>(host_.errorListCount(), INT16_MAX));
        const std::string user = s_.gCurrentUser ? s_.gCurrentUser->User() : std::string();
        inStoreAndEdits(dispositionsOf({id}),
                        [&] {
                            // The abstract on screen leaves the store, or nothing
                            // happens: it is never set aside twice.
                            if (s_.gInProcessDB->execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?",
                                                         {Variant(id)}) != 1)
                                throw std::runtime_error("The abstract " + std::to_string(id) +
                                                         " is no longer in process.");
                            // Only a hold names a user to hold for; a rejected abstract gets null
                            // there. The record is taken from the session's current record, not
                            // from the row just deleted.
                            s_.gInProcessDB->execute(
                                "INSERT INTO tblProcessHeldTemp (AbsRefID, Abstract, EditsError, Status, heldfor, "
                                "HeldBy, DateHeld) VALUES (?, ?, ?, ?, ?, ?, ?)",
                                {Variant(id), Variant(s_.gCurrentRecord), Variant(errors), Variant(status),
                                 status == "H" ? Variant(heldFor) : Variant::null(), Variant(user),
                                 Variant(todaySlashed())});
                        },
                        [&] { setDisposition(id, status); });
    });
    if (!done)
        return false;
    // This runs outside disposition() because the abstract has already moved. A failure here is
    // reported as its own error and must not tell the user that the abstracts are as they were.
    shell::ReportedCall("SystemModule", "TempHoldAbstract", "Error in setting the abstract aside", [&] {
        host_.rebuildLists();
        if (status == "R")
            logEngineEvent(id, "Reject Abstract");
        else if (status == "H")
            logEngineEvent(id, "Hold Abstract");
    });
    return true;
}

// Moves only the rows of the one status, so taking back the rejected abstracts leaves the held
// ones set aside, and the other way round.
bool ModSystem::UnHoldAllAbstracts(const std::string& status)
{
    const bool done = disposition(status == "R" ? "Taking the rejected abstracts back"
                                                : "Taking the held abstracts back",
                                  [&] {
        Connection& in = *s_.gInProcessDB;
        // The ids are read before the move, since afterwards no row of tblProcessHeldTemp says
        // which abstracts need their dispositions changed.
        const std::vector<int32_t> moved = idList(in, "SELECT AbsRefID FROM tblProcessHeldTemp WHERE Status = ?",
                                                  {Variant(status)});
        inStoreAndEdits(dispositionsOf(moved),
                        [&] {
                            // An abstract that is already in process keeps its row there; the
                            // delete that follows then removes just the set-aside copy.
                            in.execute("INSERT OR IGNORE INTO tblProcessHeld (AbsRefID, Abstract, EditsError) "
                                       "SELECT AbsRefID, Abstract, EditsError FROM tblProcessHeldTemp WHERE Status = ?",
                                       {Variant(status)});
                            in.execute("DELETE FROM tblProcessHeldTemp WHERE Status = ?", {Variant(status)});
                        },
                        [&] {
                            // All failures of the abstract become InProcess, whatever they were
                            // before it was set aside.
                            for (int32_t id : moved)
                                setDisposition(id, "InProcess");
                        });
    });
    if (done)
        shell::ReportedCall("SystemModule", "UnHoldAllAbstracts", "Error in taking the abstracts back",
                            [&] { host_.rebuildLists(); });
    return done;
}

// ---------------------------------------------------------------- held store

bool ModSystem::HoldAllAbstracts(const std::string& heldFor)
{
    host_.setBusy(true);
    // Declared outside the work because the failure text below reads them after the work has been
    // broken off.
    size_t held = 0, all = 0;
    // Each abstract moves on its own (held store first, then out of the
    // store), so a failure part-way leaves every abstract in one place:
    // those moved are held, the others still in process.
    const bool done = disposition("Holding every abstract for " + heldFor, [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        const std::string user = s_.gCurrentUser ? s_.gCurrentUser->User() : std::string();
        const std::string today = todaySlashed();
        // The whole list is read into memory before the first abstract moves, so the deletes do
        // not disturb the rows being walked.
        SqlStatement rows(in, "SELECT AbsRefID, Abstract, EditsError FROM tblProcessHeld ORDER BY AbsRefID");
        std::vector<std::tuple<int32_t, std::string, int32_t>> abstracts;
        while (rows.step())
            abstracts.emplace_back(rows.column(0).toInt32(), rows.column(1).concatText(), rows.column(2).toInt32());
        all = abstracts.size();
        for (const auto& [id, abstract, errors] : abstracts) {
            // Target first; a row already held (a cut run) counts as written.
            inOneTransaction(track, [&] {
                track.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, heldfor, HeldBy, "
                              "DateHeld) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (AbsRefID) DO NOTHING",
                              {Variant(id), Variant(abstract), Variant(errors), Variant(heldFor), Variant(user),
                               Variant(today)});
            });
            // Deleted only after the held store has committed. A stop in between leaves the
            // abstract in both places, and the next run's insert then does nothing while this
            // delete finishes the move.
            inOneTransaction(in,
                             [&] { in.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)}); });
            // Counted after both commits, so an abstract that was merely copied is not reported as
            // held.
            ++held;
        }
    }, [&] {
        // If none moved, the abstract on screen is still in process and the window can stay as it
        // is.
        if (held > 0)
            leaveWhatIsLeftOnScreen();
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

// After a disposition of all abstracts that stopped part-way: the lists are
// read again, and the editor shows an abstract still in process (or none).
void ModSystem::leaveWhatIsLeftOnScreen()
{
    host_.rebuildLists();
    // Set-aside abstracts in tblProcessHeldTemp do not count here, since they are not open for
    // editing.
    if (s_.gInProcessDB->scalar("SELECT COUNT(*) FROM tblProcessHeld").toInt32() > 0)
        host_.showNextAbstract();
    else
        host_.ClearMainForm();
    host_.SetMnuStatus();
}

std::vector<HeldRow> ModSystem::heldRowsFor(const std::string& userId)
{
    std::vector<HeldRow> out;
    SqlStatement st(*s_.gTrackDB,
                    "SELECT AbsRefID, Abstract, HeldBy, DateHeld FROM tblProcessHeld WHERE heldfor = ? ORDER BY AbsRefID",
                    {Variant(userId)});
    while (st.step()) {
        HeldRow r;
        r.absRefId = st.column(0).toInt32();
        r.abstract = st.column(1).concatText();
        const Variant by = st.column(2), date = st.column(3);
        // Null and empty text are treated alike, so callers can test the flag; heldBy and dateHeld
        // are filled either way.
        r.heldByNull = by.isNull() || by.concatText().empty();
        r.dateHeldNull = date.isNull() || date.concatText().empty();
        r.heldBy = by.concatText();
        r.dateHeld = date.concatText();
        out.push_back(std::move(r));
    }
    return out;
}

// Copies each abstract into the in-process store, then claims it by deleting the held row, and
// drops the copy if the claim fails. Returns the ids that ended up in process, which can be fewer
// than wanted. Of 5, 6 and 7, if 6 is gone from both stores and the claim on 7 deletes no row,
// only 5 comes back.
std::vector<int32_t> ModSystem::MoveAbstractsFromHeldToInProc(const std::vector<int32_t>& wanted)
{
    host_.setBusy(true);
    std::vector<int32_t> moved;
    shell::ReportedCall("SystemModule", "MoveAbstractsFromHeldToInProc", "Error in Recording the rejecting abstracts",
                        [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        for (int32_t id : wanted) {
            // Read and let go before anything is written: an open read would
            // keep other workstations' writes out of an SQLite file meanwhile.
            bool found = false;
            // Declared outside the inner block so that the values outlive the statement, which is
            // closed when that block ends.
            Variant abstract, errors;
            {
                SqlStatement held(track, "SELECT Abstract, EditsError FROM tblProcessHeld WHERE AbsRefID = ?",
                                  {Variant(id)});
                if ((found = held.step())) {
                    abstract = held.column(0);
                    errors = held.column(1);
                }
            }
            if (!found) {
                // Another workstation pulled it meanwhile; a copy a cut run
                // left in process stays there.
                if (in.scalar("SELECT COUNT(*) FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)}).toInt32() > 0)
                    moved.push_back(id);
                continue;
            }
            // Copied before the held row goes, so a stop between the two leaves the abstract in
            // both stores and not in neither. A copy from such a stop is kept, and the claim below
            // is still made.
            inOneTransaction(in, [&] {
                in.execute("INSERT OR IGNORE INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, ?)",
                           {Variant(id), abstract, errors});
            });
            intakeCheckpoint("pull-copied");
            // The delete is the claim: when the same user pulled it back on
            // another workstation since it was read, that workstation has it
            // and this store's copy goes again.
            int32_t claimed = 0;
            inOneTransaction(track, [&] {
                // The number of deleted rows decides who has the abstract: 1 means this store
                // keeps its copy, 0 means someone else took the held row first.
                claimed = track.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)});
            });
            if (claimed == 0) {
                inOneTransaction(in,
                                 [&] { in.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)}); });
                continue;
            }
            moved.push_back(id);
        }
        for (int32_t id : moved)
            setDisposition(id, "Inprocess");
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return moved;
}

// ---------------------------------------------------------------- release marks

bool ModSystem::ReleaseAbstract()
{
    const int32_t id = absRefIdOrZero(s_.gCurrentRecord);
    const bool done = disposition("Marking the abstract " + std::to_string(id) + " for release", [&] {
        inStoreAndEdits(
            dispositionsOf({id}),
            [&] {
                // An abstract marked already keeps the count it had before.
                s_.gInProcessDB->execute("UPDATE tblProcessHeld SET PrevEditsError = EditsError, EditsError = 0 "
                                         "WHERE AbsRefID = ? AND EditsError <> 0",
                                         {Variant(id)});
            },
            [&] { setDisposition(id, "Release"); });
    });
    if (done)
        shell::ReportedCall("SystemModule", "ReleaseAbstract", "Error in marking the abstract for release",
                            [&] { host_.rebuildLists(); });
    return done;
}

bool ModSystem::ReleaseAllAbstract()
{
    host_.setBusy(true);
    const bool done = disposition("Marking every abstract for release", [&] {
        const std::vector<int32_t> all = idList(*s_.gInProcessDB, "SELECT AbsRefID FROM tblProcessHeld");
        inStoreAndEdits(
            dispositionsOf(all),
            [&] {
                // With 7 errors, PrevEditsError becomes 7 and EditsError 0. Marking again skips
                // the row because EditsError is already 0; without that condition the 7 would be
                // overwritten and could not be brought back.
                s_.gInProcessDB->execute(
                    "UPDATE tblProcessHeld SET PrevEditsError = EditsError, EditsError = 0 WHERE EditsError <> 0");
            },
            [&] {
                for (int32_t id : all)
                    setDisposition(id, "Release");
            });
    });
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "ReleaseAllAbstract", "Error in marking the abstracts for release", [&] {
        host_.rebuildLists();
        host_.showNextAbstract();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

bool ModSystem::UndoReleaseAllAbstract()
{
    const bool done = disposition("Taking the release marks back", [&] {
        // The condition that picks the rows to note is the one the update below uses, so exactly
        // the rows about to change can be put back.
        inStoreAndEdits(
            dispositionsWhere("Disposition = 'Release'", {}),
            [&] {
                // A row marked with 7 errors gets its 7 back and its PrevEditsError cleared. An
                // abstract that had no errors when marked has 0 in both and needs no change.
                s_.gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = PrevEditsError, PrevEditsError = 0 "
                                         "WHERE PrevEditsError <> 0");
            },
            [&] {
                s_.gEditDB->execute(
                    "UPDATE ImportEditResult SET Disposition = 'InProcess' WHERE Disposition = 'Release'");
            });
    });
    if (done)
        shell::ReportedCall("SystemModule", "UndoReleaseAllAbstract", "Error in taking the release marks back", [&] {
            host_.rebuildLists();
            host_.showNextAbstract();
        });
    return done;
}

// ---------------------------------------------------------------- rejection

void ModSystem::AppendRejectedAbstract(const std::string& record)
{
    const fs::path file = rejectedAbstractsFile();
    // With O_APPEND each write goes to the current end of the file, whatever other users have
    // added since it was opened. The file is made if it is missing, with access for owner and
    // group.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    // Exclusive for the one record, as the file is shared by every user.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The error number is saved first because close may change it. The lock was asked for
        // without waiting, so a busy file ends in this error before anything is written.
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), file.string() + " is in use");
    }
    // A write may take fewer bytes than it was given, so the loop carries on from where it
    // stopped: of 5000 bytes with 4096 taken, the next call offers the remaining 904.
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "cannot write " + file.string());
        }
        done += static_cast<size_t>(n);
    }
    // The record has to reach the disk before the caller deletes the abstract from its store;
    // otherwise a power loss could take both. Closing the file also gives up the lock.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
}

// Appends one abstract's record unless a cut run already did: the note
// holds the id and the file's length before the append; while the note
// stands, a re-run for the same id cuts the file back to that length first.
void ModSystem::appendRejectedOnce(int32_t absRefId, const std::string& record, const std::function<void()>& afterAppend)
{
    const fs::path note = noteFolder() / kRejectNote;
    const fs::path file = rejectedAbstractsFile();
    std::error_code ec;
    if (fs::exists(note)) {
        // A note reads 12 900, for example: the abstract's id, a blank, then the file length in
        // bytes before the append. A note for a different id is not used and is overwritten below.
        const std::string text = readNote(note);
        const size_t blank = text.find(' ');
        if (blank != std::string::npos && std::stol(text.substr(0, blank)) == absRefId) {
            const auto length = static_cast<uintmax_t>(std::stoull(text.substr(blank + 1)));
            if (fs::exists(file) && fs::file_size(file) > length)
                fs::resize_file(file, length);
        }
    }
    const uintmax_t before = fs::exists(file) ? fs::file_size(file) : 0;
    // Has to be in place before the append, because afterwards the earlier length could no longer
    // be told from the file.
    writeFileAtomically(note, std::to_string(absRefId) + " " + std::to_string(before));
    AppendRejectedAbstract(record);
    intakeCheckpoint("release-rejected-appended");
    afterAppend();
    // The note goes last. If it were removed before afterAppend had taken the abstract out of its
    // store, a stop between the two would let the next run append the record a second time.
    fs::remove(note, ec);
}

bool ModSystem::RejectAllAbstracts()
{
    host_.setBusy(true);
    size_t rejected = 0, all = 0;
    // Each abstract is rejected on its own (appended to RejAbs.BUN once, then
    // out of the store), so a failure part-way leaves every abstract in one
    // place.
    const bool done = disposition("Rejecting every abstract", [&] {
        Connection& in = *s_.gInProcessDB;
        // Rows are collected and the statement closed before the first delete. Ordering by rowid
        // puts the records into the file in the order the store holds them.
        std::vector<std::pair<int32_t, std::string>> rows;
        {
            SqlStatement st(in, "SELECT AbsRefID, Abstract FROM tblProcessHeld ORDER BY rowid");
            while (st.step())
                rows.emplace_back(st.column(0).toInt32(), st.column(1).concatText());
        }
        all = rows.size();
        for (const auto& [id, record] : rows) {
            appendRejectedOnce(id, record, [&] {
                inOneTransaction(in,
                                 [&] { in.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)}); });
            });
            // Counted as soon as the record is in the file and the abstract is out of the store,
            // so a failure in the two steps below still reports it as rejected.
            ++rejected;
            setDisposition(id, "Rejected");
            logEngineEvent(id, "Reject Abstract");
        }
    }, [&] {
        if (rejected > 0)
            leaveWhatIsLeftOnScreen();
        return rejected == 0 ? std::string("The abstracts are as they were before.")
                             : std::to_string(rejected) + " of the " + std::to_string(all) +
                                   " abstracts are rejected; the others are still in process.";
    });
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "RejectAllAbstracts", "Error in Recording the rejecting abstracts", [&] {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

// ---------------------------------------------------------------- release

ReleaseOutcome ModSystem::ReleaseBundle(const std::optional<std::set<int32_t>>& scope)
{
    ReleaseOutcome outcome;
    host_.setBusy(true);
    shell::ReportedCall("SystemModule", "ReleaseBundle", "Error in releasing the bundle", [&] {
        Connection& in = *s_.gInProcessDB;
        Connection& track = *s_.gTrackDB;
        struct SetAside {
            int32_t id;
            std::string status, abstract, heldfor, heldBy, dateHeld;
            // Last in the struct though EditsError is the fourth column read: the rows are filled
            // in member order, so column 3 comes at the end of the list below.
            int32_t errors;
        };
        std::vector<SetAside> rows;
        {
            SqlStatement st(in, "SELECT AbsRefID, Status, Abstract, EditsError, heldfor, HeldBy, DateHeld "
                                "FROM tblProcessHeldTemp ORDER BY rowid");
            while (st.step())
                rows.push_back({st.column(0).toInt32(), vb::UCase(st.column(1).concatText()), st.column(2).concatText(),
                                st.column(4).concatText(), st.column(5).concatText(), st.column(6).concatText(),
                                st.column(3).toInt32()});
        }
        // Called only after the abstract is written to its destination. It matches the status as
        // well as the id, so it removes just the row that was handled.
        const auto dropSetAside = [&](int32_t id, const std::string& status) {
            inOneTransaction(in, [&] {
                in.execute("DELETE FROM tblProcessHeldTemp WHERE AbsRefID = ? AND Status = ?",
                           {Variant(id), Variant(status)});
            });
        };
        // Held abstracts into the shared held store (a row already there is the
        // one a cut run wrote), then out of the set-aside table.
        for (const SetAside& r : rows) {
            if (r.status != "H")
                continue;
            inOneTransaction(track, [&] {
                track.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, heldfor, HeldBy, DateHeld) "
                              "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (AbsRefID) DO NOTHING",
                              {Variant(r.id), Variant(r.abstract), Variant(r.errors), Variant(r.heldfor),
                               Variant(r.heldBy), Variant(r.dateHeld)});
            });
            intakeCheckpoint("release-held-written");
            dropSetAside(r.id, "H");
        }
        for (const SetAside& r : rows) {
            if (r.status == "R")
                appendRejectedOnce(r.id, r.abstract, [&] { dropSetAside(r.id, "R"); });
        }
        // Clears whatever rows the two loops above did not drop, so the table is empty before the
        // engine releases the abstracts still in process.
        inOneTransaction(in, [&] { in.execute("DELETE FROM tblProcessHeldTemp"); });

        intakeCheckpoint("release-set-aside-done");
        // With no engine there is nothing more to release: the run counts as finished, and the
        // outcome tells only how many abstracts are still in process.
        if (!s_.gBundleEngine) {
            outcome.finished = true;
            outcome.remaining = in.scalar("SELECT COUNT(*) FROM tblProcessHeld").toInt32();
            return;
        }
        s_.gBundleEngine->setReleaseScope(scope);
        outcome.finished = s_.gBundleEngine->Release(outcome.names, outcome.released, outcome.remaining);
        // The scope stays set in the engine until it is changed, so it is lifted here and on
        // failure as well; otherwise a later release would be confined to this one's abstracts.
        s_.gBundleEngine->setReleaseScope(std::nullopt);
    }, [&] {
        if (s_.gBundleEngine)
            s_.gBundleEngine->setReleaseScope(std::nullopt);
        host_.setBusy(false);
    });
    return outcome;
}

// Accumulating empties ImportEditResult whole, so it waits until no abstract
// is left in the store: the abstracts still in process (or set aside) need
// their stored failures for the erring list, the counters and the edit report.
bool ModSystem::AbstractsLeftInProcess()
{
    // Both tables have to be asked, because TempHoldAbstract moves a row from the first to the
    // second: a bundle with all its abstracts set aside would look empty by tblProcessHeld alone.
    Connection& in = *s_.gInProcessDB;
    return in.scalar("SELECT COUNT(*) FROM tblProcessHeld").toInt32() > 0 ||
           in.scalar("SELECT COUNT(*) FROM tblProcessHeldTemp").toInt32() > 0;
}

// ---------------------------------------------------------------- abort and events

void ModSystem::AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress)
{
    // The progress function is optional; CompletePendingAbort calls without one.
    const auto show = [&](const std::string& t) {
        if (progress)
            progress(t);
    };
    shell::ReportedCall("DbModule", "AbortBundle", "Error while aborting bundle.", [&] {
        // Noted first: a stop part-way is finished at the next start.
        const fs::path note = noteFolder() / kAbortNote;
        writeFileAtomically(note, std::to_string(bundleId) + "\n");
        intakeCheckpoint("abort-noted");
        show("Cleaning up the tables.");
        Connection& track = *s_.gTrackDB;
        Connection& in = *s_.gInProcessDB;
        Connection& edits = *s_.gEditDB;
        // The list comes from the registration, not from the user's stores. If an earlier run had
        // already deleted the registration it is empty, and the abort goes straight on to the
        // remaining steps.
        const std::vector<int32_t> abstracts =
            idList(track, "SELECT DISTINCT AbsRefID FROM Abstract_Registration WHERE BundleId = ?",
                   {Variant(bundleId)});
        // The user's own stores first, the shared registration last: a cut
        // run leaves the registration to find the abstracts again by. The
        // abstracts go a batch at a time, one transaction per database and
        // batch, so a large bundle costs about what its take-in cost.
        constexpr size_t kBatch = 1000;
        SqlStatement dropHeldTemp(in, "DELETE FROM tblProcessHeldTemp WHERE AbsRefID = ?", {Variant(0)});
        SqlStatement dropInProcess(in, "DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(0)});
        SqlStatement dropResults(edits, "DELETE FROM ImportEditResult WHERE AbsRefID = ?", {Variant(0)});
        // Runs one prepared delete for the abstracts from the first index up to, but not
        // including, the second. The caller opens the transaction.
        const auto each = [&](size_t from, size_t to, SqlStatement& st) {
            for (size_t i = from; i < to; ++i) {
                st.rebind({Variant(abstracts[i])});
                st.step();
            }
        };
        // With 2500 abstracts the batches are 0 to 999, 1000 to 1999 and 2000 to 2499; the min
        // keeps the last one inside the list.
        for (size_t from = 0; from < abstracts.size(); from += kBatch) {
            const size_t to = std::min(abstracts.size(), from + kBatch);
            for (size_t i = from; i < to; ++i)
                show("Cleaning up tables for AbsRefId = " + std::to_string(abstracts[i]));
            inOneTransaction(in, [&] {
                each(from, to, dropHeldTemp);
                each(from, to, dropInProcess);
            });
            // A stop between this transaction and the one before leaves some edit results behind.
            // The repeated run removes them, as deleting rows that are already gone does no harm.
            inOneTransaction(edits, [&] { each(from, to, dropResults); });
            for (size_t i = from; i < to; ++i)
                show("Cleaned up tables for AbsRefId = " + std::to_string(abstracts[i]));
        }
        // The events go first because they are found through Abstract_Registration; once those
        // rows were deleted, the subquery would match nothing and the events would stay.
        inOneTransaction(track, [&] {
            track.execute("DELETE FROM Abstract_Processing_Event WHERE AbsRefID IN "
                          "(SELECT AbsRefID FROM Abstract_Registration WHERE BundleId = ?)",
                          {Variant(bundleId)});
            track.execute("DELETE FROM Abstract_Registration WHERE BundleId = ?", {Variant(bundleId)});
            track.execute("DELETE FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)});
        });
        show("Cleaned the Abstract_Registration table. ");
        show("Cleaned the Bundle_Registration table. ");
        editor::removeFiledCopies(s_, bundleId);
        std::error_code ec;
        // Removed only when the databases and the filed copies are done, so a stop at any earlier
        // step makes the next start run the whole abort again.
        fs::remove(note, ec);
        host_.SetMnuStatus();
        host_.ClearMainForm();
    });
}

// Repeats an abort that was cut short, from its beginning. Answers false when there is no note or
// it does not begin with a number, and true after the abort has run.
bool ModSystem::CompletePendingAbort()
{
    const std::string text = readNote(noteFolder() / kAbortNote);
    if (text.empty())
        return false;
    int32_t bundleId = 0;
    try {
        // The note holds the bundle's id and a line end; stoi stops at the line end, so a note of
        // 17 gives 17.
        bundleId = std::stoi(text);
    } catch (const std::exception&) {
        return false;
    }
    AbortBundle(bundleId);
    return true;
}

// Writes the event straight into the track database, without the bundle engine that logEngineEvent
// needs, so the caller must already have the code. With no current user, the event is stored with
// an empty user name.
void ModSystem::TrackEvent(int32_t absRefId, int16_t eventCode)
{
    shell::ReportedCall("DbModule", "TrackEvent", "Error in Database reading while setting TrackEvent.", [&] {
        const std::string user = s_.gCurrentUser ? s_.gCurrentUser->User() : std::string();
        inOneTransaction(*s_.gTrackDB, [&] {
            s_.gTrackDB->execute(
                "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\") VALUES (?, ?, ?, ?)",
                {Variant(absRefId), Variant(eventCode), Variant(dbDateTime(quarnel::clock().now())), Variant(user)});
        });
    });
}

} // namespace quarnel::intake
