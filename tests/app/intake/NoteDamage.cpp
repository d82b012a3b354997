/*
 * Builds the notes that tests set in front of the program's note readers, spoils them, and tells
 * what is left afterwards. A whole note is made with the program's own writers, cut or replaced
 * according to a list of damages, and planted in a folder; alternatively the notes standing in a
 * folder are rewritten in an earlier form. The rewriting reads a note with the current readers
 * before overwriting it, so it needs notes that are still whole. Two text reports, one of what
 * stands at a path and one of the stores and folders, let a test compare the state before and
 * after. Little is held in memory between calls: the state is in the note folder, and in a second
 * folder holding what links lead to.
 */
#include "NoteDamage.h"

#include "AppSession.h"
#include "BundleAbort.h"
#include "DispositionRun.h"
#include "EndOfBundle.h"
#include "HeldAbstracts.h"
#include "HeldStore.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "RejectedAbstracts.h"
#include "SqlStatement.h"
#include "TempDir.h"
#include "clsUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quarnel::intake::test {

// Makes the folders and the accepted copy under `dir`. The raw and the converted file are only
// named in the facts, not created, so a test that needs them must write them.
NoteFacts notedFactsIn(const fs::path& dir)
{
    const fs::path accepted = dir / "accepted", raw = dir / "raw";
    fs::create_directories(accepted);
    fs::create_directories(raw);
    NoteFacts facts{7, {1001, 1002, 1003}, raw / "B.DAT", raw / "temp.Ab12Cd" / "B.DAT", accepted / "A0000007.BUN", dir};
    quarnel::test::writeFile(facts.accepted, "the accepted copy");
    return facts;
}

// Gets the text by letting a note be written into a temporary folder of its own and reading the
// file back, so `f.installation` itself gains no note. The paths and numbers inside come from `f`,
// and the text can therefore be planted in that installation.
std::string wholeNote(NoteKind kind, const NoteFacts& f)
{
    quarnel::test::TempDir dir;
    std::vector<std::string> ids;
    for (int32_t id : f.ids)
        ids.push_back(std::to_string(id));
    switch (kind) {
    case NoteKind::Intake: {
        IntakeNote n;
        n.stage = IntakeStage::Filed;
        n.rawPath = f.raw.string();
        n.convertedPath = f.converted.string();
        n.bundleId = f.bundleId;
        n.receivedDate = "01152020";
        writeIntakeNote(dir.path(), n, f.installation);
        break;
    }
    case NoteKind::Processing: noteProcessingDue(dir.path()); break;
    case NoteKind::Dispositions: {
        std::vector<std::string> lines = {"81234567890123"};
        // The keys count up from 100 and are not the abstracts' numbers. The second entry has a
        // null disposition, written \N: with three ids the lines are 100 InProcess, 101 \N and 102
        // InProcess, each pair parted by a tab.
        for (size_t i = 0; i < ids.size(); ++i)
            lines.push_back(std::to_string(100 + i) + "\t" + (i == 1 ? std::string("\\N") : "InProcess"));
        writeNote(dir.path(), kind, lines);
        break;
    }
    case NoteKind::Moves: {
        std::vector<std::string> lines = {"hold OTH", "token 3f9c2a7e01b4d6c8"};
        lines.insert(lines.end(), ids.begin(), ids.end());
        writeNote(dir.path(), kind, lines);
        break;
    }
    // The fields are the abstract's number, the length, where it was rejected from and the events
    // before, in the order rejectNoteOf writes them. An empty `f.ids` throws here.
    case NoteKind::RejectedAbstract: writeNote(dir.path(), kind, {ids.at(0) + " 0 store 0"}); break;
    case NoteKind::WholeDisposition: writeNote(dir.path(), kind, {"RejectAll"}); break;
    case NoteKind::BundleEnding: {
        BundleEnding e;
        e.bundleId = f.bundleId;
        e.scope = std::set<int32_t>(f.ids.begin(), f.ids.end());
        writeBundleEnding(dir.path(), e);
        break;
    }
    case NoteKind::Abort:
        writeNote(dir.path(), kind, {std::to_string(f.bundleId), f.accepted.string(), f.raw.string()}, f.installation);
        break;
    }
    return quarnel::test::readFile(notePath(dir.path(), kind));
}

std::string formName(EarlierForm form)
{
    return form == EarlierForm::PreviousVersion ? "the previous version's" : "closed without a mark";
}

namespace {

// The previous version's writers, as they stood before the closing line
// came: the same fields, each note written whole, with no closing line.
constexpr const char* kIntakeStages[] = {"converted", "registered", "filed"};
// These tables are indexed by the enumerator's value, so their order must match the enum's. An
// enumerator put in the middle would shift the later names, and one added at the end would be read
// past the table.
constexpr const char* kEndStages[] = {"release", "released", "reports", "accumulate"};
constexpr const char* kRequests[] = {"Release", "StoreEmpty", "RejectAll", "HoldAll", "Exit"};

std::string intakeNoteOf(const IntakeNote& n)
{
    std::ostringstream out;
    out << "stage=" << kIntakeStages[static_cast<size_t>(n.stage)] << "\nraw=" << n.rawPath
        << "\nconverted=" << n.convertedPath << "\nlastBundleIdBefore=" << n.lastBundleIdBefore
        << "\nbundleId=" << n.bundleId << "\nreceived=" << n.receivedDate << "\ndoNotRelease=" << n.doNotRelease
        << "\n";
    return out.str();
}

// The token stands on the first line, then one line per saved row: key, tab, disposition. A null
// is written \N, which keeps it apart from an empty text.
std::string dispositionNoteOf(const DispositionNote& n)
{
    std::string note = n.token + "\n";
    for (const auto& [id, disposition] : n.saved)
        note += id.concatText() + "\t" + (disposition.isNull() ? std::string("\\N") : disposition.concatText()) + "\n";
    return note;
}

// Knows only two ways: whatever is not a hold comes out as "pull". The caller must keep
// ReleaseHeld away from it. The move's token is left out, as this form has no line for it.
std::string moveNoteOf(const HeldMove& m)
{
    std::string t = (m.way == HeldMove::Way::Hold ? "hold " + m.heldFor : std::string("pull")) + "\n";
    for (int32_t id : m.ids)
        t += std::to_string(id) + "\n";
    return t;
}

std::string rejectNoteOf(const RejectNote& n)
{
    return std::to_string(n.absRefId) + " " + std::to_string(n.length) + " " +
           (n.from == RejectedFrom::Store ? "store" : "set-aside") + " " + std::to_string(n.eventsBefore);
}

std::string bundleEndingOf(const BundleEnding& e)
{
    std::ostringstream out;
    out << "stage=" << kEndStages[static_cast<size_t>(e.stage)] << "\nrequest=" << kRequests[static_cast<size_t>(e.request)]
        << "\nbundleId=" << e.bundleId << "\nheldMode=" << (e.heldMode ? 1 : 0) << "\nreleased=" << e.released
        << "\nremaining=" << e.remaining << "\n";
    // No scope and an empty scope differ: the first gives no line, the second gives "scope=" with
    // nothing after it. Three ids give "scope=1001,1002,1003".
    if (e.scope) {
        std::string ids;
        for (int32_t id : *e.scope)
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        out << "scope=" << ids << "\n";
    }
    out << "names=" << e.names;
    return out.str();
}

// Unwraps a note that was read whole and throws for any other outcome, so a test stops here
// instead of rewriting a note from missing fields. It returns a copy because `read` is usually a
// temporary.
template <typename T>
T wholeNote(const NoteRead<T>& read, const fs::path& folder, NoteKind kind)
{
    if (!read.whole())
        throw std::runtime_error("the note " + notePath(folder, kind).string() + " is not this version's, read whole");
    return *read;
}

} // namespace

// Reads the note standing in `folder` and gives its text in the previous version's form, changing
// nothing on disk. No value means that form cannot express the note; a note that is not whole
// throws.
std::optional<std::string> previousVersionsNote(const fs::path& folder, NoteKind kind, const fs::path& installation)
{
    switch (kind) {
    case NoteKind::Intake: return intakeNoteOf(wholeNote(readIntakeNote(folder, installation), folder, kind));
    // The note is read only for the check that it is whole; the text is the same whatever was
    // read.
    case NoteKind::Processing: wholeNote(readProcessingNote(folder), folder, kind); return "due\n";
    case NoteKind::Dispositions: return dispositionNoteOf(wholeNote(readDispositionNote(folder), folder, kind));
    case NoteKind::Moves: {
        const HeldMove move = wholeNote(readMoveNote(folder), folder, kind);
        // moveNoteOf would write this way as "pull", which is a different move.
        if (move.way == HeldMove::Way::ReleaseHeld)
            return std::nullopt;
        return moveNoteOf(move);
    }
    case NoteKind::RejectedAbstract: return rejectNoteOf(wholeNote(readRejectNote(folder), folder, kind));
    case NoteKind::WholeDisposition: return wholeNote(readWholeDispositionNote(folder), folder, kind);
    case NoteKind::BundleEnding: return bundleEndingOf(wholeNote(readBundleEnding(folder), folder, kind));
    case NoteKind::Abort: {
        const AbortNote n = wholeNote(readAbortNote(folder, installation), folder, kind);
        return std::to_string(n.bundleId) + "\n" + n.putBack.accepted.string() + "\n" + n.putBack.target.string() + "\n";
    }
    }
    return std::nullopt;
}

// Goes through the kinds of note and skips those not there. ClosedUnmarked only strips the mark
// from the front and leaves the rest, closing line included. PreviousVersion also brings the
// surroundings of the move and intake notes back to what that version left. `trackDb` may be null,
// and then no moves are forgotten.
void rewriteNotesAs(const fs::path& folder, EarlierForm form, Connection* trackDb, const fs::path& installation)
{
    for (NoteKind kind : kNoteKinds) {
        const fs::path path = notePath(folder, kind);
        if (!fs::exists(path))
            continue;
        if (form == EarlierForm::ClosedUnmarked) {
            std::string text = quarnel::test::readFile(path);
            if (text.starts_with(kNoteFormatMark))
                text.erase(0, kNoteFormatMark.size());
            quarnel::test::writeFile(path, text);
            continue;
        }
        // Must come before the rewriting below: the token is taken from the note, and the earlier
        // form no longer holds it.
        if (kind == NoteKind::Moves && trackDb)
            inprocess::HeldStore(*trackDb).forgetMoves(wholeNote(readMoveNote(folder), folder, kind).token);
        if (kind == NoteKind::Intake) {
            // The previous version's take-in left the raw file in the raw
            // folder under its name.
            const IntakeNote n = wholeNote(readIntakeNote(folder, installation), folder, kind);
            // A converted path raw/temp.Ab12Cd/B.DAT and a raw path raw/B.DAT give
            // raw/temp.Ab12Cd/received/B.DAT.
            const fs::path held = fs::path(n.convertedPath).parent_path() / "received" / fs::path(n.rawPath).filename();
            if (fs::exists(held)) {
                fs::rename(held, n.rawPath);
                // Removes the folder only if the move left it empty; otherwise this throws.
                fs::remove(held.parent_path());
            }
        }
        const std::optional<std::string> previous = previousVersionsNote(folder, kind, installation);
        if (previous)
            quarnel::test::writeFile(path, *previous);
        else
            fs::remove(path);
    }
}

std::string Damage::name() const
{
    switch (what) {
    case Cut: return "cut after " + std::to_string(cutAt) + " bytes";
    case Empty: return "empty";
    case Garbage: return "garbage";
    case Link: return "a symbolic link to a whole copy";
    case LinkToPipe: return "a symbolic link to a named pipe";
    case Pipe: return "a named pipe";
    case Directory: return "a directory";
    case OtherAccount: return "another account's whole copy";
    case SecondName: return "a whole copy with a second name";
    }
    return {};
}

// Lists the damages to try on `whole`: a cut at each line's start but the first, with `inLines`
// also one in the middle of each line, then the kinds that replace the file. Neither a cut at 0
// nor one at the full length is listed, the first being Empty and the second no damage. For
// "ab\ncd\n" with `inLines` the cuts are 1, 3 and 4.
std::vector<Damage> damagesOf(const std::string& whole, bool inLines)
{
    std::vector<Damage> out;
    for (size_t from = 0; from < whole.size();) {
        // A last line without a newline makes find return npos; the minimum then puts `end` at the
        // text's size.
        const size_t end = std::min(whole.find('\n', from), whole.size() - 1) + 1;
        if (from > 0)
            out.push_back({Damage::Cut, from});
        // A line of one byte has its middle at its own start, which would repeat the cut above.
        if (inLines && end - from > 1)
            out.push_back({Damage::Cut, from + (end - from) / 2});
        from = end;
    }
    for (Damage::What what : {Damage::Empty, Damage::Garbage, Damage::Link, Damage::LinkToPipe, Damage::Pipe,
                              Damage::Directory, Damage::SecondName})
        out.push_back({what});
    // Only an administrator's account can give a file to another account.
    if (::geteuid() == 0)
        out.push_back({Damage::OtherAccount});
    return out;
}

// Puts the damaged note in place of whatever stood there. `aside` holds the files that links lead
// to. It should be an absolute path, since a symbolic link's relative target is resolved from the
// link's folder, and on the same file system as `folder`, since a hard link cannot cross to
// another.
void plantNote(const fs::path& folder, NoteKind kind, const std::string& whole, const Damage& d, const fs::path& aside)
{
    const fs::path path = notePath(folder, kind);
    // Making a link or a pipe fails where the name is taken, so the previous damage has to go
    // first.
    removeNoteFile(folder, kind);
    switch (d.what) {
    case Damage::Cut: quarnel::test::writeFile(path, whole.substr(0, d.cutAt)); break;
    case Damage::Empty: quarnel::test::writeFile(path, ""); break;
    case Damage::Garbage: quarnel::test::writeFile(path, std::string("x7#\n\x01\xff zz", 9)); break;
    case Damage::Link: {
        // The kind's file name is part of the target's name, so that notes of several kinds can
        // share one `aside`.
        const fs::path target = aside / ("whole-" + noteFileName(kind));
        quarnel::test::writeFile(target, whole);
        fs::create_symlink(target, path);
        break;
    }
    case Damage::LinkToPipe:
    case Damage::Pipe: {
        const fs::path pipe = d.what == Damage::Pipe ? path : aside / ("pipe-" + noteFileName(kind));
        std::error_code ec;
        // A pipe left in `aside` by an earlier call would make mkfifo fail.
        fs::remove(pipe, ec);
        if (::mkfifo(pipe.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the pipe " + pipe.string());
        if (d.what == Damage::LinkToPipe)
            fs::create_symlink(pipe, path);
        break;
    }
    case Damage::Directory: fs::create_directory(path); break;
    case Damage::SecondName: {
        const fs::path other = aside / ("second-name-" + noteFileName(kind));
        std::error_code ec;
        // The old name is dropped so that the write makes a new file, not one still shared with a
        // note planted earlier elsewhere.
        fs::remove(other, ec);
        quarnel::test::writeFile(other, whole);
        fs::create_hard_link(other, path);
        break;
    }
    case Damage::OtherAccount:
        quarnel::test::writeFile(path, whole);
        // Needs the administrator's rights, which is why damagesOf lists this damage only for that
        // account.
        if (::chown(path.c_str(), 65534, 65534) != 0)   // nobody
            throw std::runtime_error("cannot give " + path.string() + " away");
        break;
    }
}

// remove_all also takes a directory planted as a note, and removes a symbolic link itself, not its
// target. A missing note is no error, and a failed removal is not reported.
void removeNoteFile(const fs::path& folder, NoteKind kind)
{
    std::error_code ec;
    fs::remove_all(notePath(folder, kind), ec);
}

// Uses lstat so that a link is told as a link and not as what it leads to. The content is read
// only once the path is known to be a regular file: opening a pipe to read would wait for a
// writer. Any failure of lstat counts as "nothing".
std::string standing(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "a link to " + fs::read_symlink(path).string();
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (!S_ISREG(st.st_mode))
        return "something else";
    return "a file of account " + std::to_string(st.st_uid) + " holding \"" + quarnel::test::readFile(path) + "\"";
}

namespace {

// A directory is iterated in no fixed order, so the names are sorted through a set to make
// listings comparable. Regular files carry their size, others a dash, as in "B.DAT 120; temp -; ".
// A folder that cannot be opened gives an empty text.
std::string folderListing(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        names.insert(it->path().filename().string() + " " +
                     (it->is_regular_file() ? std::to_string(it->file_size()) : std::string("-")));
    std::string text;
    for (const std::string& n : names)
        text += n + "; ";
    return text;
}

} // namespace

// Joins the stores' outcome, the count of each disposition, the marked rows and the listings of
// three folders into one text in a fixed order, so that two states can be compared as strings. The
// listings show names and sizes only: a file changed without changing its length goes unnoticed
// there.
std::string registrarsWorld(shell::AppSession& s)
{
    // The notes are not part of it: a test looks at each on its own.
    std::string text;
    std::istringstream outcome(storesOutcome(s));
    for (std::string line; std::getline(outcome, line);)
        if (line.rfind("intake note ", 0) != 0 && line.rfind("edits due ", 0) != 0 && line.rfind("end note ", 0) != 0)
            text += line + "\n";
    SqlStatement dispositions(*s.gEditDB, "SELECT Disposition, COUNT(*) FROM ImportEditResult GROUP BY Disposition "
                                          "ORDER BY Disposition");
    while (dispositions.step())
        text += "disposition " + dispositions.column(0).concatText() + " x" +
                std::to_string(dispositions.column(1).toInt32()) + "\n";
    text += "marked " +
            std::to_string(passingRows(*s.gInProcessDB)) +
            "\n";
    text += "raw: " + folderListing(s.gCurrentUser->RawAbsDir()) + "\n";
    text += "accepted: " + folderListing(s.gCurrentUser->AccBunDir()) + "\n";
    text += "archive: " + folderListing(s.gCurrentUser->ArchBunDir()) + "\n";
    return text;
}

} // namespace quarnel::intake::test
