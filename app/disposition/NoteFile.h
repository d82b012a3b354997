#pragma once

// The notes of the crash safety (EndOfBundle.h draws them): small files
// beside the registrar's in-process database that say what a move across
// stores was doing, so that the next start finishes it.
//
// A note is acted on only when it is read whole: a plain file of this
// account with no other name (never a link, a pipe, another account's file
// or a second name of a file), every line as its kind writes it, and every
// file it names in a working folder of the installation for its role
// (notedFile).
// This version writes the mark of its format first and the closing line
// last, so that a note cut anywhere is told from a whole one. A note of an
// earlier version is read as that version wrote it, and its work finished:
// one closed but unmarked (the builds since the closing line came), or one
// with neither (the previous version, which wrote each note whole, through
// a temporary file renamed into place). A note that
// stands but cannot be read so is damaged: nothing it describes is done or
// undone, the start names it (DamagedNotes.h), and no command replaces it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::disposition {

enum class NoteKind {
    Intake,             // "Intake.pending": a take-in under way
    Processing,         // "Intake.processing": the first edit run of a take-in is due
    Dispositions,       // "Dispositions.pending": the dispositions before a disposition
    Moves,              // "Moves.pending": a batch between the held store and the store
    RejectedAbstract,   // "RejAbs.pending": an abstract on its way into RejAbs.BUN
    WholeDisposition,   // "AllDisposed.pending": a Hold All or Reject All before its release
    BundleEnding,       // "Release.pending": the end of a bundle
    Abort,              // "Abort.pending": the abort of a bundle
};

// Every kind, in the order the start finishes them.
inline constexpr NoteKind kNoteKinds[] = {NoteKind::Abort,          NoteKind::Dispositions,     NoteKind::Moves,
                                          NoteKind::RejectedAbstract, NoteKind::WholeDisposition, NoteKind::Intake,
                                          NoteKind::Processing,     NoteKind::BundleEnding};

// The first line of every note this version writes: the mark of its format.
inline constexpr std::string_view kNoteFormatMark = "Quarnel note, format 2\n";

// How a note was written, by its first and last lines.
enum class NoteFormat {
    Marked,   // this version's: the mark of its format first, the closing line last
    Closed,   // the closing line last, no mark: the builds since the closing line came
    Whole,    // neither: the previous version's, each note written whole
};

// A note's text as read (without its mark and closing line), and the
// format it was written in.
struct NoteText : std::string {
    NoteFormat format = NoteFormat::Marked;
};
// The line a note whose work is done but that could not be removed is
// rewritten to begin with (after the mark of its format), its text kept
// after it: every reader passes such a note over as gone (removeDoneNote).
inline constexpr std::string_view kFinishedLine = "finished";
// A note's lines as read, each without its line end. Only a note of the
// previous version may end without a line end (`unended`): some of its
// kinds were written so; for the others it means the note was cut short.
struct NoteLines : std::vector<std::string> {
    NoteFormat format = NoteFormat::Marked;
    bool unended = false;
};
// What a reader says of lines `unended` where its kind ends every line.
inline constexpr const char* kCutWithinItsLastLine = "Its last line has no line end: it was cut short";

std::string noteFileName(NoteKind kind);
std::filesystem::path notePath(const std::filesystem::path& folder, NoteKind kind);

// A note that stands but cannot be acted on, and why, in a sentence for the
// registrar's box ("It is a symbolic link, ...", "Its line 2 is not ...").
struct DamagedNote {
    NoteKind kind;
    std::filesystem::path file;
    std::string problem;
};

// What reading a note found: none, the note read whole, or a damaged one.
template <typename T>
class NoteRead {
public:
    NoteRead() = default;
    NoteRead(T note) : note_(std::move(note)) {}
    NoteRead(DamagedNote damaged) : damaged_(std::move(damaged)) {}

    bool absent() const { return !note_ && !damaged_; }
    bool whole() const { return note_.has_value(); }
    const T& operator*() const { return *note_; }
    const T* operator->() const { return &*note_; }
    const std::optional<DamagedNote>& damaged() const { return damaged_; }
    // The note when it was read whole; none when there is none or it is
    // damaged.
    const std::optional<T>& ifWhole() const { return note_; }
    // What a note not read whole gives a reader of another type: none, or
    // the same damage.
    template <typename U>
    NoteRead<U> notWhole() const
    {
        return damaged_ ? NoteRead<U>(*damaged_) : NoteRead<U>();
    }

private:
    std::optional<T> note_;
    std::optional<DamagedNote> damaged_;
};

// The lines of the note of `kind` in `folder` between its mark and its
// closing line (all of a note of the previous version), each without its
// line end.
NoteRead<NoteLines> readNoteLines(const std::filesystem::path& folder, NoteKind kind);
// The same as one text (each line followed by its line end, but the last
// `unended` one).
NoteRead<NoteText> readNoteText(const std::filesystem::path& folder, NoteKind kind);
// A note of `kind` in `folder` that a strict reader of its kind refused.
DamagedNote damagedNote(const std::filesystem::path& folder, NoteKind kind, std::string problem);

// A kind's strict reader: the note's lines (or its text), with the format
// they were written in, handed to `parse`, which gives the note, or what is
// wrong with it through the `damaged` it is given (a function of the
// problem).
template <typename T, typename Parse>
NoteRead<T> parseNoteLines(const std::filesystem::path& folder, NoteKind kind, const Parse& parse)
{
    const NoteRead<NoteLines> read = readNoteLines(folder, kind);
    if (!read.whole())
        return read.template notWhole<T>();
    return parse(*read, [&](std::string problem) {
        return NoteRead<T>(damagedNote(folder, kind, std::move(problem)));
    });
}
template <typename T, typename Parse>
NoteRead<T> parseNoteText(const std::filesystem::path& folder, NoteKind kind, const Parse& parse)
{
    const NoteRead<NoteText> read = readNoteText(folder, kind);
    if (!read.whole())
        return read.template notWhole<T>();
    return parse(*read, [&](std::string problem) {
        return NoteRead<T>(damagedNote(folder, kind, std::move(problem)));
    });
}

// Writes the note whole (the mark of the format, `lines`, each ended by a
// line end, then the closing line) under a temporary name and renames it
// into place. A damaged note of that name is never replaced: that throws,
// naming it. `installation`: the program folder whose working folders the
// notes may name files in (notedFile), for the kinds that name files.
void writeNote(const std::filesystem::path& folder, NoteKind kind, const std::vector<std::string>& lines,
               const std::filesystem::path& installation = {});

// Removes the note of `kind` from `folder` (a note gone already is
// removed): 0 once it is gone, else the removal's error. A note that
// cannot be removed stands, and the next start or command takes it up
// again: its caller says so in a box (noteLeftText), never passes it over.
int unlinkNote(const std::filesystem::path& folder, NoteKind kind);

// The box of a note `kind` of `folder` that could not be removed
// (`error`): which file, why, and `then`, what becomes of the work it
// describes (finished, and taken up again by `then`'s command or start).
std::string noteLeftText(const std::filesystem::path& folder, NoteKind kind, int error, const std::string& then);

// Removes the note of `kind` from `folder` once nothing it notes is left to
// do, durably (its folder flushed). One that cannot be removed must not
// stop the commands that follow, nor be taken for work still to do: it is
// rewritten to say its work is finished (kFinishedLine), and every reader
// passes it over as gone; should that fail too, this run passes it over
// while it holds what it holds now, and the next start finds its work done
// from its text. One box names it, once a run (`then`: what was finished,
// as "Its work is done"), with the administrator's command that removes it;
// the next start removes it (removeFinishedNotes). True once the note is
// gone for good or says it is finished; false while it stands as it was
// written, or its removal could not be flushed (so whatever its work left
// for a start that finds it again, such as a disposition's token, stays).
bool removeDoneNote(const std::filesystem::path& folder, NoteKind kind, const std::string& then);
// What most boxes of a done note left standing say was finished.
inline constexpr const char* kDoneNoteTakenUpAgain = "Nothing it notes is left to do";
// The box of a done note that could not be removed (`error`).
std::string doneNoteLeftText(const std::filesystem::path& folder, NoteKind kind, int error, const std::string& then);
// At a start: the notes of `folder` that say their work is finished are
// removed; one that still cannot be removed is named in its box again. What
// the run before passed over is forgotten: a note it could not rewrite is
// read again, and its work found done.
void removeFinishedNotes(const std::filesystem::path& folder);

// The roles of the files a note names.
enum class NotedRole {
    AcceptedCopy,    // a bundle's accepted copy: in an accepted bundle folder
    RawFile,         // a raw file, or the place an abort puts a bundle's file back: in a raw bundle folder
    ConvertedCopy,   // a take-in's converted copy: in a take-in folder of a raw bundle folder
};
// The file that a note names (`named`) as `what`, in a folder that passes
// the check of the working folder of its role in the installation whose
// program folder is `installation` (openWorkingFolder: the raw folder's
// for a raw file and a converted copy's raw folder, the accepted folder's
// for an accepted copy): the folder's path and the file's name, so that
// nothing is done through another way to it. A note names the folder its
// work used, which need not be the one set now: the registrar may choose
// another raw folder for a run (the folder picker). A folder gone since is
// taken (nothing of it is read or removed then); one refused, or a name
// not of that form, is not: `problem` says why, for the reader to give as
// the note's damage, and `path` is empty, but for a name of that form
// whose folder alone is refused: `path` then names the file and
// `folderRefused` says why its folder is not used (WorkingFolderRefused),
// for a reader that can do its work elsewhere. An empty `installation`
// (none known) takes no file.
struct NotedFile {
    std::filesystem::path path;
    std::string problem;
    std::string folderRefused;
};
NotedFile notedFile(const std::filesystem::path& installation, NotedRole role, const std::string& named,
                    std::string_view what);

// A whole number written by a note, the whole text of it; none for anything
// else (a sign other than '-', blanks, other characters, out of range).
std::optional<int32_t> noteNumber(std::string_view text);
std::optional<int64_t> noteRowId(std::string_view text);
std::optional<uint64_t> noteLength(std::string_view text);

} // namespace quarnel::disposition
