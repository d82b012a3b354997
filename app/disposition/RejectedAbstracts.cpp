#include "RejectedAbstracts.h"

#include "AtomicWrite.h"
#include "DamagedNotes.h"
#include "ErrorReporter.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "NAACCRLayout.h"
#include "OpenFolder.h"
#include "ReferenceNumber.h"
#include "ReportedCall.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "SharedFile.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "QuarnEngine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

constexpr const char* kRejectEvent = "Reject Abstract";

void writeRejectNote(const fs::path& folder, const RejectNote& n)
{
    writeNote(folder, NoteKind::RejectedAbstract,
              {std::to_string(n.absRefId) + " " + std::to_string(n.length) + " " +
               (n.from == RejectedFrom::Store ? "store" : "set-aside") + " " + std::to_string(n.eventsBefore)});
}

} // namespace

NoteRead<RejectNote> readRejectNote(const fs::path& folder)
{
    // The previous version wrote the one line without a line end, and read
    // as well the abstract and the file's length alone, as a version before
    // it wrote them: the abstract then came from the store, and its events
    // are unknown, so that none is logged for it.
    const auto parse = [](const NoteLines& lines, const auto& damaged) -> NoteRead<RejectNote> {
        const bool previous = lines.format == NoteFormat::Whole;
        std::vector<std::string_view> fields;
        if (lines.size() == 1 && lines.unended == previous) {
            const std::string_view line = lines[0];
            for (size_t from = 0; from <= line.size();) {
                const size_t cut = std::min(line.find(' ', from), line.size());
                fields.push_back(line.substr(from, cut - from));
                from = cut + 1;
            }
        }
        RejectNote n;
        if (previous && fields.size() == 2) {
            const std::optional<int32_t> id = noteNumber(fields[0]);
            const std::optional<uint64_t> length = noteLength(fields[1]);
            if (id && length)
                return RejectNote{*id, *length, RejectedFrom::Store, -1};
        }
        const std::optional<int32_t> id = fields.size() == 4 ? noteNumber(fields[0]) : std::nullopt;
        const std::optional<uint64_t> length = fields.size() == 4 ? noteLength(fields[1]) : std::nullopt;
        const std::optional<int32_t> events = fields.size() == 4 ? noteNumber(fields[3]) : std::nullopt;
        if (!id || !length || !events || *events < 0 || (fields[2] != "store" && fields[2] != "set-aside"))
            return damaged(
                "It is not one line of an abstract, the file's length, where the abstract comes from and its events");
        n.absRefId = *id;
        n.length = *length;
        n.from = fields[2] == "store" ? RejectedFrom::Store : RejectedFrom::SetAside;
        n.eventsBefore = *events;
        return n;
    };
    return parseNoteLines<RejectNote>(folder, NoteKind::RejectedAbstract, parse);
}

namespace {

constexpr const char* kRejectedAbstractsFile = "RejAbs.BUN";

} // namespace

fs::path RejectedAbstracts::rejectedAbstractsFile() const
{
    return fs::path(folders_.gRejectedAbsDir) / kRejectedAbstractsFile;
}

template <typename Use>
auto RejectedAbstracts::inItsFolder(const Use& use) const
{
    const OpenFolder folder = openWorkingFolder(folders_.gAppPath, folders_.gRejectedAbsDir,
                                                workingfolders::kRejectedAbstracts);
    try {
        return use(folder.through(kRejectedAbstractsFile));
    } catch (...) {
        folder.rethrowNamed();
    }
}

void RejectedAbstracts::AppendRejectedAbstract(const std::string& record)
{
    const fs::path file = rejectedAbstractsFile();
    // Only a plain file of the installation's users and group: never
    // through a link, never into another account's file.
    const int fd = inItsFolder([&](const fs::path& through) { return openSharedFileForAppend(through, folders_.gAppPath); });
    // Exclusive for the one record, as the file is shared by every user.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), file.string() + " is in use");
    }
    // Whole or not at all: a write that fails part-way (a full disk) is cut
    // back to where the file ended, while the lock keeps other writers out.
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    const auto fail = [&](int e) {
        if (sized && ::ftruncate(fd, before.st_size) != 0) {
            // The error that stopped the write is the one to tell.
        }
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "cannot write " + file.string());
    };
    if (!sized)
        fail(errno);
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0)
            fail(errno);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    ::close(fd);
}

// The file is read only as the installation's own (never through a link or
// from another account's file); none is read as empty.
std::string RejectedAbstracts::readRejected(uintmax_t from) const
{
    std::string text;
    try {
        inItsFolder([&](const fs::path& through) {
            return readSharedFile(through, folders_.gAppPath, from, [&](std::string_view chunk) { text.append(chunk); });
        });
    } catch (const WorkingFolderRefused& e) {
        if (!e.missing())
            throw;   // no folder holds no file
    }
    return text;
}

uintmax_t RejectedAbstracts::rejectedLength() const
{
    try {
        return inItsFolder([&](const fs::path& through) { return sharedFileLength(through, folders_.gAppPath); });
    } catch (const WorkingFolderRefused& e) {
        if (!e.missing())
            throw;
        return 0;
    }
}

bool RejectedAbstracts::appendedAfter(uintmax_t length, const std::string& record) const
{
    return !record.empty() && readRejected(length).find(record) != std::string::npos;
}

int32_t RejectedAbstracts::rejectEvents(int32_t absRefId)
{
    if (!objects_.gBundleEngine || !stores_.gTrackDB)
        return 0;
    return run_.loggedEvents(absRefId, kRejectEvent);
}

void RejectedAbstracts::rejectedFromStore(int32_t absRefId, int32_t eventsBefore)
{
    run_.setDisposition(absRefId, inprocess::Disposition::Rejected);
    if (eventsBefore < 0 || rejectEvents(absRefId) != eventsBefore)
        return;
    // The engine tells its own failures in its box and goes on: an event it
    // could not log keeps the note, for the next start to log it.
    run_.logEngineEvent(absRefId, kRejectEvent);
    if (rejectEvents(absRefId) == eventsBefore)
        throw std::runtime_error("The reject event of the abstract " + std::to_string(absRefId) +
                                 " could not be logged.");
}

void RejectedAbstracts::appendRejectedOnce(int32_t absRefId, const std::string& record, From from,
                                           const std::function<void(int32_t eventsBefore)>& afterAppend)
{
    const fs::path folder = run_.noteFolder();
    std::optional<Note> note = readRejectNote(folder).ifWhole();
    if (note && note->absRefId != absRefId) {
        // The rejection of another abstract that a cut run left on its way
        // is finished first: its note is never written over, so its
        // abstract leaves its table and gets its event all the same.
        CompletePendingReject();
        note.reset();
    }
    if (!note || !appendedAfter(note->length, record)) {
        note = Note{absRefId, rejectedLength(), from, from == From::Store ? rejectEvents(absRefId) : 0};
        writeRejectNote(folder, *note);
        AppendRejectedAbstract(record);
        intakeCheckpoint("release-rejected-appended");
    }
    afterAppend(note->eventsBefore);
    removeDoneNote(folder, NoteKind::RejectedAbstract, kDoneNoteTakenUpAgain);
}

bool RejectedAbstracts::appendedAfter(uintmax_t length, int32_t absRefId) const
{
    if (!objects_.gNAACCRLayout)
        return false;
    // The file holds whole records only, and the noted length was its end
    // once: the records after it are walked one by one. Each came from an
    // in-process store, whose abstracts all carry their reference number
    // and so are of type A's length, whatever their column 1 says now (the
    // record type is a field the registrar may change).
    const auto recordLength =
        static_cast<size_t>(std::max<int16_t>(0, objects_.gNAACCRLayout->RecordLength(vexRecordTypeA)));
    const std::string tail = readRejected(length);
    for (size_t at = 0; recordLength > 0 && at + recordLength <= tail.size(); at += recordLength)
        if (inprocess::referenceNumberOrZero(tail.substr(at, recordLength)) == absRefId)
            return true;
    return false;
}

std::set<int32_t> RejectedAbstracts::inTheFile(const std::set<int32_t>& absRefIds) const
{
    std::set<int32_t> found;
    const auto recordLength =
        static_cast<size_t>(std::max<int16_t>(0, objects_.gNAACCRLayout->RecordLength(vexRecordTypeA)));
    if (absRefIds.empty() || recordLength == 0)
        return found;
    std::string part;   // a record cut between two chunks
    try {
        inItsFolder([&](const fs::path& through) {
            return readSharedFile(through, folders_.gAppPath, 0, [&](std::string_view chunk) {
                part.append(chunk);
                size_t at = 0;
                for (; at + recordLength <= part.size(); at += recordLength)
                    if (const int32_t id = inprocess::referenceNumberOrZero(part.substr(at, recordLength));
                        absRefIds.count(id))
                        found.insert(id);
                part.erase(0, at);
            });
        });
    } catch (const WorkingFolderRefused& e) {
        if (!e.missing())
            throw;   // no folder holds no file
    }
    return found;
}

// Only what the stores confirm is finished: an abstract still in the store
// leaves it when the file holds its record after the noted length; one out
// of the store is rejected (its disposition, its event) only when the file
// holds a record of it after that length. A note naming an abstract the
// stores know nothing of changes nothing.
bool RejectedAbstracts::CompletePendingReject()
{
    const fs::path folder = run_.noteFolder();
    // A damaged note is left as it is: the start names it (DamagedNotes).
    const NoteRead<Note> note = readRejectNote(folder);
    if (!note.whole())
        return false;
    Connection& in = *stores_.gInProcessDB;
    inprocess::InProcessTables store(in);
    if (note->from == From::Store) {
        const std::optional<std::string> record = inprocess::AbstractReader(store).read(note->absRefId);
        if (record && appendedAfter(note->length, *record))
            inOneTransaction(in, [&] { store.remove(note->absRefId); });
        // Out of the store, now or before the stop, with its record in the file.
        if (!store.contains(note->absRefId) && appendedAfter(note->length, note->absRefId))
            rejectedFromStore(note->absRefId, note->eventsBefore);
    } else {
        for (const inprocess::SetAsideAbstract& r : store.setAsideInOrder())
            if (r.absRefId == note->absRefId && r.status == inprocess::SetAsideStatus::Rejected &&
                appendedAfter(note->length, r.abstract))
                inOneTransaction(in, [&] { store.dropSetAside(r.absRefId, inprocess::SetAsideStatus::Rejected); });
    }
    removeDoneNote(folder, NoteKind::RejectedAbstract, kDoneNoteTakenUpAgain);
    return true;
}

std::optional<int32_t> RejectedAbstracts::appendedStillInItsTable()
{
    const std::optional<Note> note = readRejectNote(run_.noteFolder()).ifWhole();
    if (!note)
        return std::nullopt;
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    if (note->from == From::Store) {
        const std::optional<std::string> record = inprocess::AbstractReader(store).read(note->absRefId);
        if (record && appendedAfter(note->length, *record))
            return note->absRefId;
        return std::nullopt;
    }
    for (const inprocess::SetAsideAbstract& r : store.setAsideInOrder())
        if (r.absRefId == note->absRefId && r.status == inprocess::SetAsideStatus::Rejected &&
            appendedAfter(note->length, r.abstract))
            return note->absRefId;
    return std::nullopt;
}

bool RejectedAbstracts::forgetPendingFromStore()
{
    const std::optional<Note> note = readRejectNote(run_.noteFolder()).ifWhole();
    if (!note || note->from != From::Store)
        return false;
    removeFileDurably(notePath(run_.noteFolder(), NoteKind::RejectedAbstract));
    return true;
}

// Where the abstracts stand after a Reject All that did not succeed, and
// what Reject All again, Release or the next start does with them. With the
// stores as they were, the command leaves no note behind.
std::string RejectedAbstracts::afterRejectAllFailed(size_t all)
{
    // The rejection on its way is finished as far as the stores allow (a
    // server out of reach leaves its event to the next run or start).
    try {
        CompletePendingReject();
    } catch (const std::exception&) {
    }
    const std::optional<Note> waiting = readRejectNote(run_.noteFolder()).ifWhole();
    inprocess::InProcessTables store(*stores_.gInProcessDB);
    const auto left = static_cast<size_t>(store.count());
    const size_t rejected = all > left ? all - left : 0;
    // The one on its way may still be in the store: it is not one of the
    // others, which Reject All again rejects.
    const size_t others = left - (waiting && left > 0 && store.contains(waiting->absRefId) ? 1 : 0);
    run_.leaveWhatIsLeftOnScreen(rejected > 0, waiting.has_value());
    const std::string unfinished =
        waiting ? "the rejection of abstract " + std::to_string(waiting->absRefId) + " is not finished" : "";
    if (rejected == 0) {
        if (!waiting)
            return run_.changedNothing();
        return "The abstracts are as they were before, but " + unfinished +
               ": Resume In-Process, or the next start, finishes it; Reject All can then run again.";
    }
    if (left == 0)
        return "Every abstract is rejected" + (waiting ? ", but " + unfinished : std::string()) +
               ".\rRelease, or the next start, " + (waiting ? "finishes it and " : "") + "releases the bundle.";
    if (others == 0)
        return "Rejecting stopped part-way: " + std::to_string(rejected) + " of the " + std::to_string(all) +
               " abstracts are rejected, and " + unfinished +
               "; no other is in process.\rRelease, or the next start, finishes it and releases the bundle.";
    return "Rejecting stopped part-way: " + std::to_string(rejected) + " of the " + std::to_string(all) +
           " abstracts are rejected" + (waiting ? " (" + unfinished + ")" : std::string()) + "; the other " +
           std::to_string(others) + " are still in process.\r" +
           (waiting ? "Resume In-Process finishes that rejection, then Reject All again " : "Reject All again ") +
           "rejects the others and releases the bundle; the next start " +
           (waiting ? "finishes that rejection and " : "") + "leaves the others in process.";
}

bool RejectedAbstracts::RejectAllAbstracts()
{
    if (!run_.allows(Command::RejectAll))
        return false;
    host_.setBusy(true);
    size_t all = 0;
    // Each abstract is rejected on its own (appended to RejAbs.BUN once, then
    // out of the store, then its disposition and event), so a failure
    // part-way leaves every abstract in one place.
    const bool done = run_.disposition("RejectAllAbstracts", "Rejecting every abstract", [&] {
        Connection& in = *stores_.gInProcessDB;
        inprocess::InProcessTables store(in);
        // What an earlier run left on its way is finished first, and the
        // events still noted are written (an abstract's events in order).
        CompletePendingReject();
        run_.writeDueEvents();
        const std::vector<int32_t> ids = store.idsInStoredOrder();
        inprocess::AbstractReader readRecord(store);
        all = ids.size();
        run_.noteWholeDisposition("RejectAll");
        for (const int32_t id : ids) {
            const std::optional<std::string> record = readRecord.read(id);
            if (!record)
                continue;   // no longer in process: nothing to reject
            appendRejectedOnce(id, *record, From::Store, [&](int32_t eventsBefore) {
                inOneTransaction(in, [&] { store.remove(id); });
                intakeCheckpoint("reject-all-removed");
                rejectedFromStore(id, eventsBefore);
            });
        }
    }, [&] { return afterRejectAllFailed(all); }, "Error in Recording the rejecting abstracts");
    // A command that did not succeed part-way keeps its note: should its
    // abstracts all have left the store after all (the next start finishing
    // the one on its way), that start releases the bundle as the command
    // would have.
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "RejectAllAbstracts", "Error in Recording the rejecting abstracts", [&] {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

} // namespace quarnel::disposition
