#pragma once

// What the program does while a note of the crash safety stands damaged
// (NoteFile.h): the start names it in one box and finishes nothing it
// describes, and the work that could double, lose or take apart what the
// note was about waits until the file is mended. The registrar logs in and
// works where that is safe. The box says how to mend it: put the note back
// whole, or remove it, after checking what the box names for its kind, or
// (the end of a bundle, a Hold All's or Reject All's note) knowing that the
// next start then ends a bundle the stores show emptied
// (EndOfBundle::endTheStoresShowDue).
//
// What a damaged note stops, by its kind:
//  - a take-in's (Intake.pending, Intake.processing): everything on the
//    abstracts in process, their opening included. The store may hold part
//    of a bundle whose registration or first edit run is unfinished, as
//    while a readable take-in note waits for its tracking database.
//  - the dispositions' (Dispositions.pending): every disposition, since
//    each writes that note, and every move across stores (below). The
//    abstracts can be opened and corrected.
//  - any other (Moves, RejAbs, AllDisposed, Release, Abort): every move
//    across stores: a take-in (the note's bundle may be half taken apart,
//    its file back in the raw folder), a pull, Hold All and Reject All, a
//    release, an abort. The abstracts can be opened, corrected, held,
//    rejected and marked one at a time, which stays within the store.

#include "NoteFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::disposition {

enum class NoteWork {
    TakeIn,       // a bundle taken in, or a take-in completed
    Pull,         // held abstracts pulled back
    Resume,       // the abstracts in process opened
    Dispose,      // one abstract held, rejected or marked, the marks or set-aside taken back
    DisposeAll,   // Hold All, Reject All
    Release,      // a release, or the end of a bundle finished
    Abort,        // an abort, or one finished
};

// How the box of a command refused names the work ("No bundle can be taken
// in now.").
std::string workRefusedWords(NoteWork work);

// Whether a damaged note of `kind` stops `work`.
bool damagedNoteStops(NoteKind kind, NoteWork work);

// What the strict reader of `kind` finds wrong with the note of that kind
// standing in `folder`; none when there is no note or it is read whole.
// `installation`: the program folder whose working folders the notes may
// name files in (notedFile).
std::optional<DamagedNote> damageOf(const std::filesystem::path& folder, NoteKind kind,
                                    const std::filesystem::path& installation);

// Every note in `folder` that stands but cannot be acted on, in the order
// the start finishes them. Given the tracking database `track`, the note of
// an abort done but for its note (abortNoteDone: its file taken in again
// since, say) is not among them: it stops nothing, and the gate before the
// next command, or the next start, ends it (BundleAbort::endFinishedAbort).
std::vector<DamagedNote> damagedNotes(const std::filesystem::path& folder, const std::filesystem::path& installation,
                                      Connection* track = nullptr);

// Why `work` waits for the damaged notes in `folder` (`track` as above),
// naming them and what to do; "" when none stops it.
std::string refusedForDamagedNotes(const std::filesystem::path& folder, NoteWork work,
                                   const std::filesystem::path& installation, Connection* track = nullptr);
// The same, told in a box: true when the work may go on.
bool damagedNotesAllow(const std::filesystem::path& folder, NoteWork work, const std::filesystem::path& installation);

// The start's one box about `damaged`: the files, what could not be read,
// what waits and what to do.
std::string damagedNotesAtStartText(const std::vector<DamagedNote>& damaged);
void tellDamagedNotesAtStart(const std::vector<DamagedNote>& damaged);

} // namespace quarnel::disposition
