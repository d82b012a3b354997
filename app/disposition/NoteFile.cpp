#include "NoteFile.h"

#include "AtomicWrite.h"
#include "DamagedNotes.h"
#include "MessageBox.h"
#include "OpenFolder.h"
#include "ShellText.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

// The last line of every note since the previous version: a note cut
// anywhere lacks it.
constexpr std::string_view kClosingLine = "end\n";

// What the mark of every format begins with ("Quarnel note, format ").
constexpr std::string_view kMarkName = kNoteFormatMark.substr(0, kNoteFormatMark.rfind(' ') + 1);

// Whether `text` ends with the closing line, alone or after a line end.
bool closed(std::string_view text)
{
    const size_t body = text.size() - std::min(text.size(), kClosingLine.size());
    return text.substr(body) == kClosingLine && (body == 0 || text[body - 1] == '\n');
}

std::string accountName(uid_t uid)
{
    const passwd* p = ::getpwuid(uid);
    return p ? std::string(p->pw_name) : std::to_string(uid);
}

template <typename N>
std::optional<N> wholeNumber(std::string_view text)
{
    N value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

bool fileName(const fs::path& name) { return !name.empty() && name != "." && name != ".."; }

// "temp." and the six characters mkdtemp chose (a take-in's own folder), or
// "temp" (the folder the previous versions shared).
bool takeInFolderName(const std::string& name)
{
    return name == "temp" || (name.size() == 11 && name.starts_with("temp."));
}

// Whether the note `name` of `folder` was given a name of its own
// (giveNameOfItsOwn); a folder that cannot be opened gives it none.
bool givenNameOfItsOwn(const fs::path& folder, const std::string& name)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    return giveNameOfItsOwn(OpenFolder(fd, folder), name) > 0;
}

} // namespace

NotedFile notedFile(const fs::path& installation, NotedRole role, const std::string& named, std::string_view what)
{
    const bool converted = role == NotedRole::ConvertedCopy;
    const WorkingFolderKind& kind = role == NotedRole::AcceptedCopy ? workingfolders::kAccepted : workingfolders::kRaw;
    const auto notTaken = [&](const std::string& why) {
        return NotedFile{{}, "It names " + named + " as " + std::string(what) + ", " + why, {}};
    };
    const fs::path path = fs::path(named).lexically_normal();
    const fs::path name = path.filename();
    const fs::path takeIn = converted ? path.parent_path().filename() : fs::path();
    const fs::path folder = converted ? path.parent_path().parent_path() : path.parent_path();
    if (!path.is_absolute() || !fileName(name) || (converted && !takeInFolderName(takeIn.string())))
        return notTaken(converted ? "which is not in a take-in folder (temp.XXXXXX) of a raw bundle folder"
                                  : "which is not in " + std::string(kind.name.front() == 'a' ? "an " : "a ") +
                                        std::string(kind.name));
    if (installation.empty())
        return notTaken("and no installation is known whose folders it may be in");
    const fs::path file = converted ? folder / takeIn / name : folder / name;
    try {
        openWorkingFolder(installation, folder, kind);
    } catch (const WorkingFolderRefused& e) {
        // A folder gone since holds nothing to read or remove.
        if (e.code().value() != ENOENT)
            return {file, notTaken("in a folder the program does not work in: " + std::string(e.what())).problem,
                    e.what()};
    }
    return {file, {}, {}};
}

std::string noteFileName(NoteKind kind)
{
    switch (kind) {
    case NoteKind::Intake: return "Intake.pending";
    case NoteKind::Processing: return "Intake.processing";
    case NoteKind::Dispositions: return "Dispositions.pending";
    case NoteKind::Moves: return "Moves.pending";
    case NoteKind::RejectedAbstract: return "RejAbs.pending";
    case NoteKind::WholeDisposition: return "AllDisposed.pending";
    case NoteKind::BundleEnding: return "Release.pending";
    case NoteKind::Abort: return "Abort.pending";
    }
    return {};
}

fs::path notePath(const fs::path& folder, NoteKind kind) { return folder / noteFileName(kind); }

DamagedNote damagedNote(const fs::path& folder, NoteKind kind, std::string problem)
{
    return DamagedNote{kind, notePath(folder, kind), std::move(problem)};
}

namespace {

// The notes whose work is done that this run could not remove, nor rewrite
// as finished: what each held then, passed over while it holds that; and
// the notes already named in a box this run.
struct NotesLeft {
    std::map<fs::path, NoteText> unmarked;
    std::set<fs::path> named;
};
NotesLeft& notesLeft()
{
    static NotesLeft left;
    return left;
}

bool sameNote(const NoteText& a, const NoteText& b)
{
    return a.format == b.format && static_cast<const std::string&>(a) == static_cast<const std::string&>(b);
}

// The note as it stands, a finished one (`finished`) as well.
NoteRead<NoteText> readStandingNote(const fs::path& folder, NoteKind kind, bool& finished);

} // namespace

NoteRead<NoteText> readNoteText(const fs::path& folder, NoteKind kind)
{
    bool finished = false;
    NoteRead<NoteText> read = readStandingNote(folder, kind, finished);
    if (finished)
        return {};
    if (read.whole()) {
        const auto left = notesLeft().unmarked.find(notePath(folder, kind));
        if (left != notesLeft().unmarked.end() && sameNote(left->second, *read))
            return {};
    }
    return read;
}

namespace {

NoteRead<NoteText> readStandingNote(const fs::path& folder, NoteKind kind, bool& finished)
{
    const fs::path path = notePath(folder, kind);
    const auto damaged = [&](std::string problem) {
        return NoteRead<NoteText>(damagedNote(folder, kind, std::move(problem)));
    };
    // Never through a link; O_NONBLOCK: a named pipe opens at once instead of
    // holding the start until something writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {};
        if (error == ELOOP)
            return damaged("It is a symbolic link, not the note itself");
        if (error == ENXIO)
            return damaged("It is not a plain file");
        return damaged(std::string("It could not be opened (") + std::strerror(error) + ")");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return damaged(std::string("It could not be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode))
        return damaged(S_ISFIFO(st.st_mode)  ? "It is a named pipe, not a plain file"
                       : S_ISDIR(st.st_mode) ? "It is a directory, not a plain file"
                                             : "It is not a plain file");
    if (st.st_uid != ::geteuid())
        return damaged("It belongs to the account " + accountName(st.st_uid) + ", not to yours");
    // Whoever may write the file under another name may have written it.
    // In a folder of the account's alone (the registrar's own) a second
    // name is, as a rule, a snapshot backup's (cp -al on the same disk while
    // the note stood), as the login takes it for the rest of the folder: the
    // note gets a name of its own there, the other name keeping its file,
    // and is read on from the file open, whose bytes the copy holds.
    if (st.st_nlink > 1) {
        std::string notGiven;
        try {
            if (givenNameOfItsOwn(folder, noteFileName(kind)))
                st.st_nlink = 1;
        } catch (const std::system_error& e) {
            notGiven = std::string(" (") + e.what() + ")";
        }
        if (st.st_nlink > 1)
            return damaged("It has a second name (a hard link; " + std::to_string(st.st_nlink) +
                           " names in all), so it may have been written under another name, by another account" +
                           notGiven);
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return damaged(std::string("It could not be read (") + std::strerror(errno) + ")");
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (text.empty())
        return damaged("It is empty");
    NoteText note;
    const std::string_view read = text;
    if (read.starts_with(kMarkName) || kNoteFormatMark.starts_with(read)) {
        // This version's, or a later one's: marked, then closed.
        const size_t markEnd = read.find('\n');
        if (markEnd == std::string_view::npos)
            return damaged("It was cut short within its first line");
        if (read.substr(0, markEnd + 1) != kNoteFormatMark)
            return damaged("Its first line (\"" + text.substr(0, markEnd) +
                           "\") names a format this version of Quarnel does not read: a later version wrote it");
        if (!closed(read.substr(markEnd + 1)))
            return damaged("It does not end with its closing line: it was cut short");
        note.assign(read.substr(markEnd + 1, read.size() - kClosingLine.size() - markEnd - 1));
        note.format = NoteFormat::Marked;
        if (note.starts_with(std::string(kFinishedLine) + "\n")) {
            finished = true;
            note.erase(0, kFinishedLine.size() + 1);
        }
    } else if (closed(read)) {
        note.assign(read.substr(0, read.size() - kClosingLine.size()));
        note.format = NoteFormat::Closed;
    } else {
        // The previous version's, written whole: read as it wrote it.
        note.assign(std::move(text));
        note.format = NoteFormat::Whole;
    }
    return note;
}

} // namespace

NoteRead<NoteLines> readNoteLines(const fs::path& folder, NoteKind kind)
{
    const NoteRead<NoteText> text = readNoteText(folder, kind);
    if (!text.whole())
        return text.notWhole<NoteLines>();
    NoteLines lines;
    lines.format = text->format;
    for (size_t from = 0; from < text->size();) {
        const size_t end = std::min(text->find('\n', from), text->size());
        lines.push_back(text->substr(from, end - from));
        from = end + 1;
    }
    lines.unended = !text->empty() && text->back() != '\n';
    return lines;
}

void writeNote(const fs::path& folder, NoteKind kind, const std::vector<std::string>& lines,
               const fs::path& installation)
{
    // As its kind's reader reads it: a note of an earlier version is whole
    // as a text, and damaged only by its lines.
    if (const std::optional<DamagedNote> standing = damageOf(folder, kind, installation))
        throw std::runtime_error(standing->file.string() + " cannot be read whole: " + standing->problem +
                                 ". It is kept as it is, and nothing that would replace it was done.");
    std::string text(kNoteFormatMark);
    for (const std::string& line : lines)
        text += line + "\n";
    text += kClosingLine;
    writeFileAtomically(notePath(folder, kind), text);
    notesLeft().unmarked.erase(notePath(folder, kind));
}

int unlinkNote(const fs::path& folder, NoteKind kind)
{
    return ::unlink(notePath(folder, kind).c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

std::string noteLeftText(const fs::path& folder, NoteKind kind, int error, const std::string& then)
{
    return "The note " + notePath(folder, kind).string() + " could not be removed (" + std::strerror(error) + "). " +
           then;
}

std::string doneNoteLeftText(const fs::path& folder, NoteKind kind, int error, const std::string& then)
{
    const std::string note = notePath(folder, kind).string();
    return noteLeftText(folder, kind, error, then) +
           ": Quarnel passes the note over from now on, and removes it at its next start.\rShould this box come "
           "again, have your system administrator remove it, as root:\r\n    " +
           shellCommand({"rm", note});
}

bool removeDoneNote(const fs::path& folder, NoteKind kind, const std::string& then)
{
    const fs::path path = notePath(folder, kind);
    int error = 0;
    try {
        removeFileDurably(path);
        notesLeft().unmarked.erase(path);
        return true;
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Gone, but its removal not flushed: a stop now may bring it back.
        notesLeft().unmarked.erase(path);
        return false;
    }
    // Rewritten to say its work is finished, its text kept after that line.
    bool finished = false;
    const NoteRead<NoteText> standing = readStandingNote(folder, kind, finished);
    if (standing.whole() && !finished) {
        std::string text = std::string(kNoteFormatMark) + std::string(kFinishedLine) + "\n" + *standing;
        if (!text.ends_with('\n'))
            text += '\n';
        try {
            writeFileAtomically(path, text + std::string(kClosingLine));
            finished = true;
            notesLeft().unmarked.erase(path);
        } catch (const std::exception&) {
            notesLeft().unmarked[path] = *standing;
        }
    }
    if (notesLeft().named.insert(path).second)
        showMessageBox(doneNoteLeftText(folder, kind, error, then), std::string("Quarnel"), MsgButtons::OK,
                       MsgIcon::Exclamation);
    return finished;
}

void removeFinishedNotes(const fs::path& folder)
{
    notesLeft() = {};
    for (const NoteKind kind : kNoteKinds) {
        bool finished = false;
        if (readStandingNote(folder, kind, finished).whole() && finished)
            removeDoneNote(folder, kind, kDoneNoteTakenUpAgain);
    }
}

std::optional<int32_t> noteNumber(std::string_view text) { return wholeNumber<int32_t>(text); }
std::optional<int64_t> noteRowId(std::string_view text) { return wholeNumber<int64_t>(text); }
std::optional<uint64_t> noteLength(std::string_view text) { return wholeNumber<uint64_t>(text); }

} // namespace quarnel::disposition
