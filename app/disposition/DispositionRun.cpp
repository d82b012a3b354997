#include "DispositionRun.h"

#include "AtomicWrite.h"
#include "Clock.h"
#include "ComError.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "HeldStore.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "ReferenceNumber.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "SharedFile.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "clsUser.h"
#include "QuarnEngine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

// The module the dispositions report under.
constexpr const char* kModule = "SystemModule";

} // namespace

std::string todaySlashed()
{
    const std::string d = mmddyyyy(quarnel::clock().now());
    return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
}

int32_t shownAbsRefIdOrZero(const std::string& record)
{
    try {
        return inprocess::referenceNumberOf(record);
    } catch (const ComError&) {
        return 0;
    }
}

inprocess::StoredFailures DispositionRun::failures()
{
    return inprocess::StoredFailures(*stores_.gEditDB, inProcess_.gUserId);
}

DispositionRun::SavedDispositions DispositionRun::markedDispositions() { return failures().markedDispositions(); }

DispositionRun::SavedDispositions DispositionRun::dispositionsOf(const std::vector<int32_t>& abstracts)
{
    return failures().dispositionsOf(abstracts);
}

namespace {

void restoreDispositions(Connection& edits, const DispositionRun::SavedDispositions& saved)
{
    inOneTransaction(edits, [&] { inprocess::StoredFailures(edits, std::string()).restore(saved); });
}

// The abstracts whose edit results the rows are ("abstract 7", "abstracts
// 7, 9 and 12", "abstracts 7, 9, 12 and 40 more"), for a box; "their
// abstracts" when the edits database cannot say.
std::string abstractsOfRows(Connection& edits, const DispositionRun::SavedDispositions& rows)
{
    std::set<int32_t> ids;
    try {
        SqlStatement st(edits, "SELECT AbsRefID FROM ImportEditResult WHERE ID = ?", {Variant(0)});
        for (const auto& [row, disposition] : rows) {
            st.rebind({row});
            if (st.step())
                ids.insert(st.column(0).toInt32());
        }
    } catch (const std::exception&) {
        return "their abstracts";
    }
    if (ids.empty())
        return "their abstracts";
    constexpr size_t kNamed = 3;
    std::string text = ids.size() == 1 ? "abstract " : "abstracts ";
    size_t n = 0;
    for (int32_t id : ids) {
        if (n == kNamed)
            break;
        const bool last = n + 1 == std::min(ids.size(), kNamed) && ids.size() <= kNamed;
        text += (n == 0 ? "" : last ? " and " : ", ") + std::to_string(id);
        ++n;
    }
    if (ids.size() > kNamed)
        text += " and " + std::to_string(ids.size() - kNamed) + " more";
    return text;
}

// A store left as it was whose dispositions in the edits database could
// not be put back.
struct DispositionsNotPutBack : std::runtime_error {
    DispositionsNotPutBack(const std::string& reason, std::string state)
        : std::runtime_error(reason), state(std::move(state))
    {
    }
    std::string state;
};

} // namespace

std::string failureCause(const std::exception& e)
{
    if (const auto* gone = dynamic_cast<const ServerConnectionGone*>(&e))
        return gone->cause();
    int32_t number = 0;
    return shell::describeFailure(e, number);
}

bool serverConnectionGone(const std::exception& e)
{
    if (dynamic_cast<const ServerConnectionGone*>(&e))
        return true;
    int32_t number = 0;
    const std::string description = shell::describeFailure(e, number);
    return description.find("connection to the database server was lost") != std::string::npos ||
           description.find("database server cannot be reached") != std::string::npos ||
           description.find("database server ended, and it could not be made again") != std::string::npos;
}

std::string adviceFor(const std::exception& e)
{
    // A shared file that was refused says itself what to do about it.
    if (dynamic_cast<const SharedFileRefused*>(&e))
        return {};
    const auto* sys = dynamic_cast<const std::system_error*>(&e);
    const auto* com = dynamic_cast<const ComError*>(&e);
    const std::string description = failureCause(e);
    const bool full = (sys && (sys->code().value() == ENOSPC || sys->code().value() == EDQUOT)) ||
                      description.find("disk is full") != std::string::npos ||
                      description.find("No space left") != std::string::npos;
    if (full)
        return "Make room on the disk, then try again.";
    if (com && com->number() == dberr::Locked)
        return "Another program or workstation is using the database: try again in a moment.";
    if (serverConnectionGone(e))
        return "Try again once the database server can be reached.";
    return "Have the cause mended (your system administrator can help), then try again.";
}

void showFailureBox(const std::string& procedure, const std::string& message, const std::exception& failure,
                    const std::string& state, const std::string& next)
{
    // The error reporter's box, without ending the program: what did not
    // happen, where, and why; then where the abstracts stand and one piece
    // of advice (what happens next, else what to do about the cause).
    const std::string advice = next.empty() ? adviceFor(failure) : next;
    showMessageBox(errorBoxText(kModule, procedure, message, failureCause(failure)) + "\r\r" + state +
                       (advice.empty() ? std::string() : "\r" + advice),
                   errorBoxTitle(kModule), MsgButtons::OK, MsgIcon::None);
}

bool DispositionRun::disposition(const std::string& procedure, const std::string& what,
                                 const std::function<void()>& work, const std::function<std::string()>& afterFailure,
                                 const std::string& message)
{
    try {
        work();
        return true;
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        host_.setBusy(false);
        std::string state = "The abstracts are as they were before.";
        if (const auto* partly = dynamic_cast<const DispositionsNotPutBack*>(&e))
            state = partly->state;
        else if (afterFailure)
            try {
                state = afterFailure();
            } catch (const std::exception& f) {
                state = "What is left in process could not be read again (" + failureCause(f) + ").";
            }
        if (objects_.gCurrentUser)
            objects_.gCurrentUser->setStatus(what + " did not succeed.");
        showFailureBox(procedure, message.empty() ? what + " did not succeed." : message, e, state);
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
void DispositionRun::inStoreAndEdits(const SavedDispositions& saved, const std::function<void()>& store,
                                const std::function<void()>& edits)
{
    Connection& in = *stores_.gInProcessDB;
    Connection& ed = *stores_.gEditDB;
    bool editsDone = false;
    const std::string token = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    {
        std::vector<std::string> note = {token};
        for (const auto& [id, disposition] : saved)
            note.push_back(id.concatText() + "\t" +
                           (disposition.isNull() ? std::string("\\N") : disposition.concatText()));
        writeNote(noteFolder(), NoteKind::Dispositions, note);
    }
    inprocess::InProcessTables journal(in);
    journal.ensureDispositionJournal();
    try {
        inOneTransaction(in, [&] {
            store();
            journal.noteDisposition(token);
            if (!editsDone) {
                inOneTransaction(ed, edits);
                editsDone = true;
                intakeCheckpoint("disposition-edits-committed");
            }
        });
    } catch (const std::exception& e) {
        if (editsDone)
            try {
                restoreDispositions(ed, saved);
            } catch (const std::exception& r) {
                throw DispositionsNotPutBack(failureCause(e), "The abstracts are as they were before, but the edit "
                                                              "results of " +
                                                              abstractsOfRows(ed, saved) +
                                                              " in the edits database could not be put back as "
                                                              "they were (" +
                                                              failureCause(r) +
                                                              "), so they disagree with the in-process store for "
                                                              "now: the next command, or the next start, puts them "
                                                              "back first.");
            }
        try {
            forgetDispositionNote();
        } catch (const std::exception&) {
        }
        throw;
    }
    // Committed, the disposition is done. A note or token that cannot be
    // forgotten now is forgotten by the next command or the next start,
    // whose token in the store says the store committed.
    try {
        forgetDispositionNote();
    } catch (const std::exception&) {
    }
}

// The note goes first: a token left without its note is never read, but a
// note left without its token would put back dispositions the store's
// committed change needs. A note that cannot be removed keeps its token
// until it says itself that it is finished (removeDoneNote).
void DispositionRun::forgetDispositionNote()
{
    if (!removeDoneNote(noteFolder(), NoteKind::Dispositions, kDoneNoteTakenUpAgain))
        return;
    inOneTransaction(*stores_.gInProcessDB,
                     [&] { inprocess::InProcessTables(*stores_.gInProcessDB).forgetDispositions(); });
}

NoteRead<DispositionNote> readDispositionNote(const fs::path& folder)
{
    // Every version since the previous one wrote the same lines.
    const auto parse = [](const NoteLines& lines, const auto& damaged) -> NoteRead<DispositionNote> {
        if (lines.unended)
            return damaged(kCutWithinItsLastLine);
        if (lines.empty() || lines[0].empty() || lines[0].find_first_not_of("0123456789") != std::string::npos)
            return damaged("Its line 1 is not the token of a disposition");
        DispositionNote note{lines[0], {}};
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const size_t tab = line.find('\t');
            const std::optional<int64_t> id =
                tab == std::string::npos ? std::nullopt : noteRowId(std::string_view(line).substr(0, tab));
            if (!id)
                return damaged("Its line " + std::to_string(i + 1) + " is not an edit result and its disposition");
            const std::string value = line.substr(tab + 1);
            const Variant row = *id >= INT32_MIN && *id <= INT32_MAX ? Variant(static_cast<int32_t>(*id))
                                                                    : Variant::fromInt64(*id);
            note.saved.emplace_back(row, value == "\\N" ? Variant::null() : Variant(value));
        }
        return note;
    };
    return parseNoteLines<DispositionNote>(folder, NoteKind::Dispositions, parse);
}

bool DispositionRun::CompletePendingDispositions()
{
    const NoteRead<DispositionNote> note = readDispositionNote(noteFolder());
    if (!note.whole())
        return false;
    inprocess::InProcessTables in(*stores_.gInProcessDB);
    const bool storeCommitted = in.hasDispositionJournal() && in.dispositionNoted(note->token);
    if (!storeCommitted)
        restoreDispositions(*stores_.gEditDB, note->saved);
    if (in.hasDispositionJournal())
        forgetDispositionNote();
    else
        removeDoneNote(noteFolder(), NoteKind::Dispositions, kDoneNoteTakenUpAgain);
    return true;
}

void DispositionRun::noteWholeDisposition(const std::string& command)
{
    writeNote(noteFolder(), NoteKind::WholeDisposition, {command});
}

NoteRead<std::string> readWholeDispositionNote(const fs::path& folder)
{
    // The previous version wrote the command alone, without a line end.
    return parseNoteLines<std::string>(folder, NoteKind::WholeDisposition, [](const NoteLines& lines, const auto& damaged) {
        if (lines.size() != 1 || (lines[0] != "HoldAll" && lines[0] != "RejectAll") ||
            lines.unended != (lines.format == NoteFormat::Whole))
            return damaged("It does not name Hold All or Reject All");
        return NoteRead<std::string>(lines[0]);
    });
}

std::string DispositionRun::pendingWholeDisposition() const
{
    const NoteRead<std::string> note = readWholeDispositionNote(noteFolder());
    return note.whole() ? *note : std::string();
}

// For good: a start that found it again would release the bundle. One that
// cannot be removed says it is finished (removeDoneNote).
void DispositionRun::forgetWholeDisposition()
{
    removeDoneNote(noteFolder(), NoteKind::WholeDisposition, kDoneNoteTakenUpAgain);
}

std::string DispositionRun::changedNothing()
{
    // A note that cannot be removed stays for the next start, which finds
    // the abstracts in process and drops it.
    try {
        forgetWholeDisposition();
    } catch (const std::exception&) {
    }
    return "The abstracts are as they were before.";
}

fs::path DispositionRun::noteFolder() const { return fs::path(stores_.gInProcessDB->dataSource()).parent_path(); }

fs::path DispositionRun::noteInstallation() const { return notesInstallation(objects_); }

fs::path notesInstallation(const shell::SessionObjects& objects)
{
    return objects.gBundleEngine ? fs::path(objects.gBundleEngine->InstallationFolder()) : fs::path();
}

void DispositionRun::setDisposition(int32_t absRefId, inprocess::Disposition disposition)
{
    failures().setDisposition(absRefId, disposition);
}

void DispositionRun::logEngineEvent(int32_t absRefId, const std::string& description)
{
    if (!objects_.gBundleEngine)
        return;
    const int16_t code = objects_.gBundleEngine->getTrackEventCode(description);
    objects_.gBundleEngine->TrackEvent(absRefId, code, Variant(""));
}

int32_t DispositionRun::loggedEvents(int32_t absRefId, const std::string& description)
{
    const int16_t code = objects_.gBundleEngine->getTrackEventCode(description);
    return stores_.gTrackDB
        ->scalar("SELECT COUNT(*) FROM Abstract_Processing_Event WHERE AbsRefID = ? AND process_event_code = ?",
                 {Variant(absRefId), Variant(code)})
        .toInt32();
}

std::optional<int32_t> DispositionRun::eventsSoFar(int32_t absRefId, const std::string& description)
{
    if (!objects_.gBundleEngine || !stores_.gTrackDB)
        return std::nullopt;
    return loggedEvents(absRefId, description) +
           inprocess::InProcessTables(*stores_.gInProcessDB).dueEventCount(absRefId, description);
}

void DispositionRun::writeDueEvents()
{
    if (!objects_.gBundleEngine || !stores_.gTrackDB || !stores_.gInProcessDB)
        return;
    Connection& in = *stores_.gInProcessDB;
    inprocess::InProcessTables store(in);
    const std::vector<inprocess::InProcessTables::DueEvent> dues = store.dueEvents();
    // The hold of an abstract says for whom, while it is still set aside so:
    // the tracking database knows what waits for a user in this store.
    std::map<int32_t, std::string> heldFor;
    if (std::any_of(dues.begin(), dues.end(), [](const auto& due) { return due.event == "Hold Abstract"; }))
        for (const inprocess::SetAsideAbstract& r : store.setAsideInOrder())
            if (r.status == inprocess::SetAsideStatus::Held)
                heldFor[r.absRefId] = r.heldFor.concatText();
    for (const inprocess::InProcessTables::DueEvent& due : dues) {
        const auto held = due.event == "Hold Abstract" ? heldFor.find(due.absRefId) : heldFor.end();
        // Past the count noted, the log holds it already (written before a
        // stop, or by a write whose answer was lost).
        if (loggedEvents(due.absRefId, due.event) <= due.eventsBefore)
            objects_.gBundleEngine->logEvent(due.absRefId, objects_.gBundleEngine->getTrackEventCode(due.event),
                                             Variant(held == heldFor.end() ? std::string()
                                                                           : inprocess::heldForComment(held->second)));
        intakeCheckpoint("due-event-written");
        inOneTransaction(in, [&] { store.forgetDueEvent(due.row); });
    }
}

// After a disposition of all abstracts that stopped part-way: the lists are
// read again, and the editor shows an abstract still in process (or none).
void DispositionRun::leaveWhatIsLeftOnScreen(bool someLeft, bool onTheirWay)
{
    if (onTheirWay) {
        // Abstracts on their way stand in two places until the next command
        // (or the next start) settles them: none of them is shown meanwhile.
        host_.ClearMainForm();
        host_.SetMnuStatus();
        return;
    }
    if (!someLeft)
        return;
    host_.rebuildLists();
    if (inprocess::InProcessTables(*stores_.gInProcessDB).count() > 0)
        host_.showNextAbstract();
    else
        host_.ClearMainForm();
    host_.SetMnuStatus();
}

namespace {

// What a stopped command left, finished before `work`: the answer runs when
// nothing is left (or it is finished now).
CommandAnswer leftWorkAnswer(const std::filesystem::path& folder, const std::filesystem::path& installation,
                             NoteWork work, bool onTheAbstractOnScreen,
                             const std::function<CommandAnswer(NoteWork, bool)>& leftWork)
{
    if (const std::string damaged = refusedForDamagedNotes(folder, work, installation); !damaged.empty())
        return CommandAnswer::refused(CommandAnswer::Kind::DamagedNote, damaged);
    return leftWork ? leftWork(work, onTheAbstractOnScreen) : CommandAnswer{};
}

// Shows a refusal in its box: the main window's own with the information
// icon, the others with the exclamation mark. False: the command waits.
bool ranOrTold(const CommandAnswer& answer)
{
    if (answer.runs())
        return true;
    showMessageBox(answer.why, answer.title, MsgButtons::OK,
                   answer.byThePermissions() ? MsgIcon::Information : MsgIcon::Exclamation);
    return false;
}

} // namespace

bool DispositionRun::allowsWork(NoteWork work)
{
    return ranOrTold(leftWorkAnswer(noteFolder(), noteInstallation(), work, false, leftWork_));
}

CommandAnswer DispositionRun::answerNow(Command command)
{
    if (doneWork_)
        doneWork_();
    const bool shown = host_.abstractOnScreen();
    const CommandAnswer left =
        leftWorkAnswer(noteFolder(), noteInstallation(), workOf(command), shown && actsOnTheAbstractOnScreen(command), leftWork_);
    if (!left.runs())
        return left;
    return whatMayRun(stores_, inProcess_, objects_, command, shown);
}

bool DispositionRun::allows(Command command) { return ranOrTold(answerNow(command)); }

} // namespace quarnel::disposition
