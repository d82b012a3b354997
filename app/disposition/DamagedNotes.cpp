/*
 * Finds the notes in a folder that cannot be acted on, decides which work each of them holds up,
 * and words the boxes that tell the registrar so. damageOf asks the strict reader of one kind,
 * damagedNotes gathers the answers, and damagedNoteStops is the table of kind against work that
 * both kinds of box rely on. The gate before a command (refusedForDamagedNotes, damagedNotesAllow)
 * keeps just the notes that stop that work; the start's box names every note it is given and lists
 * all that waits. No result is kept between calls: each gate reads the notes again, so a note
 * mended meanwhile no longer stops anything.
 */
#include "DamagedNotes.h"

#include "BundleAbort.h"
#include "DispositionRun.h"
#include "EndOfBundle.h"
#include "HeldAbstracts.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "RejectedAbstracts.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

// The start's box goes through this table, and its list of what waits follows this order. A work
// added to NoteWork but not here would be stopped by its gate and yet never be named in that box.
constexpr NoteWork kWorks[] = {NoteWork::TakeIn,  NoteWork::Pull,       NoteWork::Resume, NoteWork::Dispose,
                               NoteWork::DisposeAll, NoteWork::Release, NoteWork::Abort};

// Each reader returns a NoteRead of its own type; this drops the note's content and keeps the
// damage, so that the switch below has one type to return. It is told from the public damageOf by
// its single argument.
template <typename T>
std::optional<DamagedNote> damageOf(const NoteRead<T>& read)
{
    return read.damaged();
}

} // namespace

std::optional<DamagedNote> damageOf(const fs::path& folder, NoteKind kind, const fs::path& installation)
{
    // The take-in's and the abort's readers take `installation` as well, since those notes name
    // files. There is no default case, so a compiler that warns of unhandled enumerators points
    // here when a kind is added.
    switch (kind) {
    case NoteKind::Intake: return damageOf(readIntakeNote(folder, installation));
    case NoteKind::Processing: return damageOf(readProcessingNote(folder));
    case NoteKind::Dispositions: return damageOf(readDispositionNote(folder));
    case NoteKind::Moves: return damageOf(readMoveNote(folder));
    case NoteKind::RejectedAbstract: return damageOf(readRejectNote(folder));
    case NoteKind::WholeDisposition: return damageOf(readWholeDispositionNote(folder));
    case NoteKind::BundleEnding: return damageOf(readBundleEnding(folder));
    case NoteKind::Abort: return damageOf(readAbortNote(folder, installation));
    }
    return std::nullopt;
}

namespace {

// What the note of a kind is about, for the registrar.
std::string aboutNote(NoteKind kind)
{
    switch (kind) {
    case NoteKind::Intake: return "It notes the take-in of a bundle that was under way.";
    case NoteKind::Processing: return "It notes that the first edit run over a bundle taken in is still to run.";
    case NoteKind::Dispositions:
        return "It notes the dispositions of edit results as they were before a disposition, to be put back should "
               "the disposition not have been stored.";
    case NoteKind::Moves: return "It notes abstracts on their way between the held store and your in-process store.";
    case NoteKind::RejectedAbstract: return "It notes an abstract on its way into RejAbs.BUN.";
    case NoteKind::WholeDisposition: return "It notes a Hold All or Reject All whose release may still be due.";
    case NoteKind::BundleEnding:
        return "It notes the end of a bundle under way: its release, its summary, the report offer or the "
               "accumulation of its edit results.";
    case NoteKind::Abort: return "It notes the abort of a bundle, and the file to put back in the raw folder.";
    }
    return {};
}

// What to check before a note of the kind is removed, or what the next
// start then does by itself from what the stores show.
std::string whenRemoved(NoteKind kind)
{
    // These words promise what the next start does and what the stores must show, so a change to
    // how a kind of work is finished has to be followed here: an administrator acts on them by
    // hand.
    switch (kind) {
    case NoteKind::Intake:
        return "Before it is removed, check in the tracking database whether the bundle of the file it names was "
               "registered: if not, that file must be back in the raw folder and none of its abstracts in your "
               "in-process store; if so, every abstract registered for that bundle must be in your in-process store. "
               "A registration of that bundle with no abstract registered is removed by Quarnel once the note is "
               "gone and your in-process store is empty (at the next start, or before the next take-in); the file "
               "it names, still in the raw folder, is then to be taken in again.";
    case NoteKind::Processing:
        // The one kind whose advice is against removal: its text is fixed and names no bundle or
        // file, so it can be written again by hand. The format mark is quoted without its last
        // character, to stand within the quotation marks.
        return "Rather than remove it, put it back whole: its three lines are \"" +
               std::string(kNoteFormatMark.substr(0, kNoteFormatMark.size() - 1)) +
               "\", \"due\" and \"end\". Removed, it no longer has the edits run over the abstracts taken in, which "
               "would then count as having no failures.";
    case NoteKind::Dispositions:
        return "Before it is removed, check that the edit results of every abstract in your in-process store say "
               "what the store says of it (marked for release, held, rejected or in process).";
    case NoteKind::Moves:
        return "Before it is removed, check that each abstract it names (the numbers on its lines) is in the held "
               "store or in your in-process store, not in both and not in neither.";
    case NoteKind::RejectedAbstract:
        return "Before it is removed, check whether RejAbs.BUN holds the record of the abstract it names (the first "
               "number on its line): if it does, that abstract must have left your in-process store; if not, it must "
               "still be there.";
    case NoteKind::WholeDisposition:
        return "Once it is removed, Quarnel's next start ends the bundle if no abstract of it is left in process "
               "(its summary, the report offer and the accumulation of its edit results); abstracts still in process "
               "wait for Hold All or Reject All again.";
    case NoteKind::BundleEnding:
        return "Once it is removed, Quarnel's next start finishes what the stores show is due: the abstracts a "
               "release file holds leave your in-process store, and a bundle with no abstract left in process is "
               "ended (its summary, the report offer and the accumulation of its edit results).";
    // The words rest on the layout of the note, the bundle's number on its first line and the
    // target on its third; a change to that layout must be made here too.
    case NoteKind::Abort:
        return "Before it is removed, check that the bundle it names (the number on its first line) is either whole "
               "(registered, its abstracts in your in-process store) or gone (no longer registered, and its file "
               "back at the place its third line names).";
    }
    return {};
}

// The work as a list of what waits names it, and as the box of a command
// refused says it.
struct WorkWords {
    // A phrase without capital or full stop, to stand in the list after "these wait: ".
    const char* named;
    // A whole sentence with its full stop: refusedForDamagedNotes goes straight on after it with a
    // space and the next sentence.
    const char* refused;
};

WorkWords wordsFor(NoteWork work)
{
    switch (work) {
    case NoteWork::TakeIn: return {"taking in a bundle", "No bundle can be taken in now."};
    case NoteWork::Pull: return {"pulling held abstracts back", "No held abstract can be pulled back now."};
    case NoteWork::Resume:
        return {"opening the abstracts in process", "The abstracts in process cannot be opened now."};
    case NoteWork::Dispose:
        return {"holding, rejecting and marking abstracts", "No abstract can be held, rejected or marked now."};
    case NoteWork::DisposeAll: return {"Hold All and Reject All", "Hold All and Reject All cannot run now."};
    case NoteWork::Release: return {"releasing the bundle", "The bundle cannot be released now."};
    case NoteWork::Abort: return {"aborting the bundle", "The bundle cannot be aborted now."};
    }
    return {"", ""};
}

// Semicolons part the items because one of them ("holding, rejecting and marking abstracts") has a
// comma of its own. Two items "a" and "b" give "a; b"; an empty list gives "".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : "; ") + items[i];
    return text;
}

// The files, each with what could not be read, what it notes and what its
// removal asks for.
std::string namedFiles(const std::vector<DamagedNote>& damaged)
{
    // Each entry begins and ends with a line break, so two entries have an empty line between
    // them. The reader's problem text is expected without a full stop, which is added here.
    std::string text;
    for (const DamagedNote& d : damaged)
        text += "\r" + d.file.string() + "\r" + d.problem + ". " + aboutNote(d.kind) + " " + whenRemoved(d.kind) +
                "\r";
    return text;
}

// `count` is the number of notes named above the advice; it only chooses between "it" and "them".
// The brackets around the choice are needed, since + binds tighter than ?:.
std::string adviceFor(size_t count)
{
    return std::string("Ask your system administrator to mend ") +
           (count == 1 ? "it: to put the note" : "them: to put each note") +
           " back whole (from a backup), or to remove it as said above. Quarnel finishes the work at its next "
           "start.";
}

} // namespace

std::string workRefusedWords(NoteWork work) { return wordsFor(work).refused; }

bool damagedNoteStops(NoteKind kind, NoteWork work)
{
    // A take-in's two kinds stop all seven works, the dispositions' note lets only Resume through,
    // and the other five let Resume and Dispose through. So whatever stops Resume stops Dispose
    // too, which the choice of words in damagedNotesAtStartText relies on.
    switch (kind) {
    case NoteKind::Intake:
    case NoteKind::Processing:
        return true;
    case NoteKind::Dispositions:
        return work != NoteWork::Resume;
    case NoteKind::Moves:
    case NoteKind::RejectedAbstract:
    case NoteKind::WholeDisposition:
    case NoteKind::BundleEnding:
    case NoteKind::Abort:
        return work != NoteWork::Resume && work != NoteWork::Dispose;
    }
    // Reached only by a value that is no enumerator: an unknown kind stops the work rather than
    // letting it run.
    return true;
}

std::vector<DamagedNote> damagedNotes(const fs::path& folder, const fs::path& installation, Connection* track)
{
    std::vector<DamagedNote> damaged;
    // The tracking database is asked last, and only for an abort's note already found damaged.
    // Without `track` such a note is kept in the list, as it is when abortNoteDone cannot tell.
    for (NoteKind kind : kNoteKinds)
        if (std::optional<DamagedNote> d = damageOf(folder, kind, installation))
            if (kind != NoteKind::Abort || !track || !abortNoteDone(folder, installation, *track))
                damaged.push_back(std::move(*d));
    return damaged;
}

std::string refusedForDamagedNotes(const fs::path& folder, NoteWork work, const fs::path& installation,
                                   Connection* track)
{
    std::vector<DamagedNote> stopping = damagedNotes(folder, installation, track);
    // Only the notes that stop this work are named. With a damaged Moves note alone, Dispose is
    // left with an empty list and goes on, while Release is refused with that note in its box.
    std::erase_if(stopping, [&](const DamagedNote& d) { return !damagedNoteStops(d.kind, work); });
    if (stopping.empty())
        return {};
    return std::string(wordsFor(work).refused) +
           " A stopped run left work that Quarnel cannot finish from its note, so it has done none of it:\r" +
           namedFiles(stopping) + "\r" + adviceFor(stopping.size());
}

bool damagedNotesAllow(const fs::path& folder, NoteWork work, const fs::path& installation)
{
    // No tracking database is handed on, so a damaged abort note counts here even when its abort
    // is done but for the note.
    const std::string refused = refusedForDamagedNotes(folder, work, installation);
    if (refused.empty())
        return true;
    showMessageBox(refused, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
    return false;
}

std::string damagedNotesAtStartText(const std::vector<DamagedNote>& damaged)
{
    // Expects at least one note, as tellDamagedNotesAtStart sees to; an empty list would give a
    // box that names no file and nothing that waits.
    const bool one = damaged.size() == 1;
    std::vector<std::string> waiting;
    bool resume = true, dispose = true;
    for (NoteWork work : kWorks) {
        // One note is enough to make a work wait, so several damaged notes together stop whatever
        // any one of them stops.
        const bool stopped = std::any_of(damaged.begin(), damaged.end(),
                                         [&](const DamagedNote& d) { return damagedNoteStops(d.kind, work); });
        if (stopped)
            waiting.push_back(wordsFor(work).named);
        if (work == NoteWork::Resume)
            resume = !stopped;
        if (work == NoteWork::Dispose)
            dispose = !stopped;
    }
    // Resume is tested first, as nothing can be done with abstracts that cannot be opened. A
    // take-in's note gives the first wording and a dispositions' note the second. A Release note
    // alone gives the third, with five works waiting: all but Resume and Dispose.
    const std::string can = !resume   ? "use the windows that do not work on abstracts"
                            : !dispose ? "open the abstracts in process and correct them"
                                       : "open the abstracts in process, correct them, and hold, reject or mark them "
                                         "one at a time";
    return std::string("A stopped run left work that Quarnel cannot finish from ") +
           (one ? "its note" : "their notes") + ", so none of it has been done or undone, and " +
           (one ? "the note is" : "the notes are") + " kept as " + (one ? "it is" : "they are") + ":\r" +
           namedFiles(damaged) + "\rUntil " +
           (one ? "it is" : "they are") + " mended, these wait: " + listed(waiting) + ". You can " + can + ".\r\r" +
           adviceFor(damaged.size());
}

void tellDamagedNotesAtStart(const std::vector<DamagedNote>& damaged)
{
    // With no damaged note the start shows no box at all.
    if (!damaged.empty())
        showMessageBox(damagedNotesAtStartText(damaged), std::string("Quarnel"), MsgButtons::OK,
                       MsgIcon::Exclamation);
}

} // namespace quarnel::disposition
