#include "BundleAbort.h"

#include "Accounts.h"
#include "AtomicWrite.h"
#include "DamagedNotes.h"
#include "DispositionCommands.h"
#include "EndOfBundle.h"
#include "HeldAbstracts.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "NAACCRLayout.h"
#include "Registrations.h"
#include "RejectedAbstracts.h"
#include "ComError.h"
#include "ErrorReporter.h"
#include "OpenFolder.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

bool plainFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

// The bundle's file is back at its target, or can be put back there.
bool fileAtHand(const AbortPutBack& putBack) { return plainFile(putBack.accepted) || plainFile(putBack.target); }

} // namespace

namespace {

// The note's lines as the abort writes them (as every version since the
// previous one wrote them); with `fileNeeded`, damaged unless its bundle's
// file is at hand. The bundle alone, as a version before the previous one
// noted an abort after putting its file back, names no file to check and
// is not taken for one.
NoteRead<AbortNote> readAbortLines(const fs::path& folder, const fs::path& installation, bool fileNeeded)
{
    const auto parse = [&installation, fileNeeded](const NoteLines& lines,
                                                    const auto& damaged) -> NoteRead<AbortNote> {
        if (lines.unended)
            return damaged(kCutWithinItsLastLine);
        const std::optional<int32_t> bundleId = lines.empty() ? std::nullopt : noteNumber(lines[0]);
        if (!bundleId || *bundleId <= 0)
            return damaged("Its line 1 is not a bundle id");
        if (lines.size() != 3 || lines[1].empty() || lines[2].empty())
            return damaged("It does not name the bundle's accepted copy and the place to put its file back");
        const NotedFile accepted =
            notedFile(installation, NotedRole::AcceptedCopy, lines[1], "the bundle's accepted copy");
        const NotedFile target =
            notedFile(installation, NotedRole::RawFile, lines[2], "the place to put the bundle's file back");
        if (!accepted.problem.empty())
            return damaged(accepted.problem);
        // A place in a folder that fails the raw folder's check now (another
        // group's, a link put there) is no place to put the file back, nor
        // to find it back: the start puts it back from the accepted copy in
        // a raw folder that passes (CompletePendingAbort).
        if (!target.problem.empty() && (target.folderRefused.empty() || !plainFile(accepted.path)))
            return damaged(target.problem);
        AbortNote note{*bundleId, {accepted.path, target.path}};
        if (fileNeeded && !fileAtHand(note.putBack))
            return damaged("It names " + note.putBack.target.string() + " as the place of the bundle's file and " +
                           note.putBack.accepted.string() + " as the copy to put it back from, but neither is there");
        return note;
    };
    return parseNoteLines<AbortNote>(folder, NoteKind::Abort, parse);
}

} // namespace

NoteRead<AbortNote> readAbortNote(const fs::path& folder, const fs::path& installation)
{
    return readAbortLines(folder, installation, true);
}

// How far an abort came before it stopped.
struct AbortReached {
    bool noted = false;       // its note in place: the next start finishes it
    bool resumed = false;     // noted by a stopped run, whose work it finishes
    bool fileBack = false;    // the bundle's file back in the raw folder
    std::optional<size_t> abstracts;   // the bundle's abstracts registered, once read
    size_t outOfStore = 0;    // ... of them out of the in-process store
    std::optional<size_t> inStore;     // the store's abstracts, when the registration could not be read
    bool unregistered = false;
};

namespace {

// Whether the abort of `bundleId` is done but for its note (abortNoteDone):
// the bundle is no longer registered, nor any abstract under it.
bool abortDoneFor(Connection& track, int32_t bundleId)
{
    inprocess::Registrations registrations(track);
    return registrations.bundleRows(bundleId) == 0 && registrations.abstractsOf(bundleId).empty();
}

// Removes the note of the abort of `bundleId`, done. One that cannot be
// removed is named at once: the gate before the next command, or the next
// start, ends it (BundleAbort::endFinishedAbort), and until then it stops
// nothing (abortNoteDone).
void removeDoneAbortNote(const fs::path& folder, int32_t bundleId)
{
    const fs::path note = notePath(folder, NoteKind::Abort);
    try {
        removeFileDurably(note);
    } catch (const std::system_error& e) {
        // Removed but for the flush of its folder, it is gone all the same
        // (a crash may bring it back, and the start then ends it again).
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(note, ec)) && !ec)
            return;
        showMessageBox("Bundle " + std::to_string(bundleId) + " was aborted, but the note of its abort, " +
                           note.string() + ", could not be removed (" + e.code().message() +
                           ").\rNothing of the abort is left to do: Quarnel removes the note before your next "
                           "command, or at its next start. Should this box come again, have the note removed.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
    }
}

// Where an abort that stopped leaves the bundle, and what finishes it. A
// first run that had not read the bundle's abstracts had removed none of
// them: the store's rows go only once it has.
std::string abortStoppedText(const AbortReached& r, const fs::path& target, bool serverGone)
{
    if (!r.noted)
        return "The bundle was not aborted: nothing was changed. Once the cause is mended, start Quarnel again and "
               "choose Abort Bundle again.";
    std::string done = "The abort is noted but stopped part-way: the bundle's file is " +
                       (r.fileBack ? "back in the raw folder as " + target.string()
                                   : std::string("not yet back in the raw folder"));
    if (r.unregistered)
        done += ", and the bundle has left every database; its filed copies are left.";
    else if (r.abstracts && (r.fileBack || r.outOfStore > 0))
        done += ", " + std::to_string(r.outOfStore) + " of its " + std::to_string(*r.abstracts) +
                " abstracts are out of the in-process store, and its registration in the tracking database is not "
                "yet removed.";
    else if (r.abstracts || !r.resumed)
        done += ", and its rows are all still in the databases.";
    else if (r.inStore)
        done += ", and " + std::to_string(*r.inStore) +
                " abstracts are still in the in-process store; the tracking database could not be read.";
    else
        done += "; what is left of it in the databases could not be read.";
    return done + "\rOnce " + (serverGone ? "the database server can be reached" : "the cause is mended") +
           ", start Quarnel again: the start finishes the abort.";
}

// Where a put-back goes, and, when that is not its target, what the
// registrar is told of it.
struct PutBackPlace {
    fs::path target;
    std::string moved;
};

// The raw folder `folder` opened and checked as any (openWorkingFolder), to
// put a bundle's file back in: one that does not let this account write in
// it is refused as well, by its name and whose it is.
OpenFolder openRawFolderToWrite(const fs::path& installation, const fs::path& folder)
{
    OpenFolder open = openWorkingFolder(installation, folder, workingfolders::kRaw);
    if (::faccessat(open.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throw WorkingFolderRefused(error, "The raw bundle folder " + folder.string() +
                                              " is not used: it does not let you write in it (" +
                                              std::strerror(error) + "). " + ownershipText(open.status()));
    }
    return open;
}

// Why the bundle's file cannot be written as `name` in `folder` (the
// put-back replaces what stands there whole, by a rename): a folder in its
// place, or what this account may not replace (whyNotRemovable). "" when
// it can.
std::string whyNotReplaced(const OpenFolder& folder, const std::string& name)
{
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return (folder.path() / name).string() + " is a folder of the account " + accountName(st.st_uid) + ".";
    return whyNotRemovable(folder, name);
}

// How a box about the put-back of bundle `bundleId` begins.
std::string putBackBegins(int32_t bundleId, bool resumed)
{
    return resumed ? "The abort of bundle " + std::to_string(bundleId) +
                         ", which a stopped run left, is being finished. "
                   : "Bundle " + std::to_string(bundleId) + " is being aborted. ";
}

// Why the put-back of a stopped run's abort does not go as `file`, where
// `standing` stands: the bundle's own file put back there would have been
// found (putBackStandsAt), so this is another, which no start replaces.
std::string notTheBundlesFile(const fs::path& file, const struct stat& standing)
{
    return file.string() + " is " + kindOfFile(standing.st_mode) + " of the account " +
           accountName(standing.st_uid) + ", not the bundle's file: a delivery, it may be, not yet taken in.";
}

// Why the put-back of the registrar's abort does not go as `file`, where
// `standing` has come since the registrar chose the name (`chosen`: the
// file the registrar chose to replace there).
std::string cameSinceChosen(const OpenFolder& folder, const fs::path& file, const struct stat& standing,
                            const std::optional<FileIdentity>& chosen)
{
    if (chosen && identityOf(standing) == *chosen)
        return file.string() + " is the file you chose to replace, but the file system of " +
               folder.path().string() +
               " cannot replace a file only while its name still leads to it, so it was not replaced.";
    return file.string() + " is now " + kindOfFile(standing.st_mode) + " of the account " +
           accountName(standing.st_uid) +
           ", which came under that name after you chose it: a delivery, it may be, not yet taken in.";
}

// The box of a put-back that went beside `target` as `placed`, because `why`.
std::string putBesideText(int32_t bundleId, bool resumed, const fs::path& target, const std::string& why,
                          const fs::path& placed)
{
    return putBackBegins(bundleId, resumed) + "Its file was to go back as " + target.string() + ", but " + why +
           "\r\rSo the file was put back beside it as " + placed.string() + "; " + target.filename().string() +
           " stays as it is.";
}

// The put-back goes to `target` while its folder passes the raw folder's
// check and this account may replace what stands under its name there;
// where it may not (another account's file in a folder with the sticky
// bit, or a folder), it goes under a free name beside it, and nothing there
// is replaced. A stopped run's abort (`resumed`) replaces nothing there at
// all: whatever stands under the name (the bundle's own file put back
// there is looked for first) makes it go beside. Once that folder is gone
// or refused, it goes to the first of `rawFolders` that passes, under the
// target's name or, when the name is taken there, a free one: nothing
// there is replaced, and nothing is written in a folder that fails the
// check. Throws the refusals when none can take it (at once, with no
// `rawFolders`).
PutBackPlace placeOfPutBack(const fs::path& installation, int32_t bundleId, const fs::path& target,
                            const std::vector<fs::path>& rawFolders, bool resumed)
{
    const std::string stopped = resumed ? putBackBegins(bundleId, resumed) : std::string();
    try {
        const OpenFolder open = openRawFolderToWrite(installation, target.parent_path());
        std::string why = whyNotReplaced(open, target.filename().string());
        struct stat standing {};
        if (why.empty() && resumed &&
            ::fstatat(open.fd(), target.filename().c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
            why = notTheBundlesFile(target, standing);
        if (why.empty())
            return {target, {}};
        std::string taken;
        const fs::path placed = target.parent_path() / numberedFreeName(open, target.filename().string(), &taken);
        return {placed, putBesideText(bundleId, resumed, target, why, placed)};
    } catch (const WorkingFolderRefused& refused) {
        if (rawFolders.empty())
            throw;
        std::string refusals = refused.what();
        for (const fs::path& raw : rawFolders)
            try {
                const OpenFolder open = openRawFolderToWrite(installation, raw);
                std::string taken;
                const fs::path placed = raw / numberedFreeName(open, target.filename().string(), &taken);
                return {placed, stopped + "Its file was to go back to " +
                                    target.string() + ", but that folder is not used now:\r" + refused.what() +
                                    "\r\rSo the file was put back in the raw folder " + raw.string() + " as " +
                                    placed.string() +
                                    (taken.empty() ? "" : ": " + (raw / taken).string() +
                                                              " is another file, which stays as it is") +
                                    "."};
            } catch (const WorkingFolderRefused& e) {
                refusals += "\r\rNor can it go back into the raw folder " + raw.string() + ": " + e.what();
            }
        throw WorkingFolderRefused(refused.code().value(), refusals);
    }
}

} // namespace

std::string putBackRefusal(const fs::path& installation, const fs::path& target)
{
    try {
        return whyNotReplaced(openWorkingFolder(installation, target.parent_path(), workingfolders::kRaw),
                              target.filename().string());
    } catch (const WorkingFolderRefused&) {
        return {};
    }
}

std::optional<ReplacedByPutBack> fileReplacedByPutBack(const fs::path& installation, const fs::path& target)
{
    try {
        const OpenFolder open = openWorkingFolder(installation, target.parent_path(), workingfolders::kRaw);
        const std::string name = target.filename().string();
        struct stat st {};
        if (::fstatat(open.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (st.st_uid == ::geteuid())
            return ReplacedByPutBack{identityOf(st), name + " already exists.\r\nDo you want to replace it?"};
        return ReplacedByPutBack{identityOf(st), target.string() + " is " + kindOfFile(st.st_mode) +
                                                     " of the account " + accountName(st.st_uid) +
                                                     ", and it has not been taken in: a delivery, it may be. "
                                                     "Replaced by the bundle's file, it is lost, and no copy of it "
                                                     "is kept.\r\nDo you want to replace it?"};
    } catch (const WorkingFolderRefused&) {
        return std::nullopt;
    }
}

void BundleAbort::AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress,
                              const PutBack& putBack, const std::optional<FileIdentity>& replacing)
{
    if (!run_.allows(Command::Abort))
        return;
    // Only where its note may name them, as the start reads it: the file
    // goes back into a raw bundle folder (the one chosen for this run, or
    // any other that passes the raw folder's check).
    const fs::path installation = run_.noteInstallation();
    const NotedFile accepted =
        notedFile(installation, NotedRole::AcceptedCopy, putBack.accepted.string(), "the bundle's accepted copy");
    const NotedFile target = notedFile(installation, NotedRole::RawFile, putBack.target.string(),
                                       "the place to put the bundle's file back");
    if (!accepted.problem.empty() || !target.problem.empty()) {
        // A problem that ends with a folder's refusal ends with its full stop.
        const auto closed = [](const std::string& problem) {
            return problem.ends_with('.') ? problem : problem + ".";
        };
        const std::string why =
            target.problem.empty()
                ? "its accepted copy " + putBack.accepted.string() + " cannot be read from there. (" +
                      closed(accepted.problem) + ")"
                : "its file goes back into a raw bundle folder only, and " + putBack.target.string() +
                      " is not in one. (" + closed(target.problem) +
                      ")\r\nChoose Abort Bundle again and save the file in the raw folder.";
        showMessageBox("The bundle was not aborted, and nothing was changed: " + why, std::string("Quarnel"),
                       MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // A folder that is gone (a chosen raw folder removed or renamed since
    // it was chosen), or a name this account may not write, takes no file
    // back: refused before anything is noted.
    try {
        const OpenFolder open = openRawFolderToWrite(installation, target.path.parent_path());
        if (const std::string why = whyNotReplaced(open, target.path.filename().string()); !why.empty()) {
            showMessageBox("The bundle was not aborted, and nothing was changed: its file cannot be saved as " +
                               putBack.target.string() + ". " + why +
                               "\r\nChoose Abort Bundle again and save the file under another name.",
                           std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
    } catch (const WorkingFolderRefused& e) {
        showMessageBox("The bundle was not aborted, and nothing was changed: its file cannot be put back at " +
                           putBack.target.string() + ". (" + e.what() +
                           ")\r\nChoose Abort Bundle again and save the file in a raw folder that is there and "
                           "that you may write in.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    takeApart(bundleId, progress, {accepted.path, target.path}, replacing, {}, false);
}

void BundleAbort::takeApart(int32_t bundleId, const std::function<void(const std::string&)>& progress,
                            const PutBack& putBack, const std::optional<FileIdentity>& replacing,
                            const std::vector<fs::path>& rawFolders, bool resumed)
{
    const auto show = [&](const std::string& t) {
        if (progress)
            progress(t);
    };
    AbortReached reached;
    reached.noted = reached.resumed = resumed;
    fs::path placed = putBack.target;
    try {
        // Nothing of a bundle is taken apart while no file of it is at hand.
        if (!fileAtHand(putBack))
            throw std::runtime_error("The bundle " + std::to_string(bundleId) + " is not aborted: neither " +
                                     putBack.target.string() + " nor " + putBack.accepted.string() +
                                     " is there, so no file of it would be left.");
        // Noted first: a stop anywhere is finished at the next start, the
        // file put back included.
        const fs::path folder = run_.noteFolder();
        writeNote(folder, NoteKind::Abort,
                  {std::to_string(bundleId), putBack.accepted.string(), putBack.target.string()},
                  run_.noteInstallation());
        reached.noted = true;
        intakeCheckpoint("abort-noted");
        // Only the bundle in process can be aborted (never abstracts pulled
        // back from the held store), so a Hold All or Reject All, or a batch
        // or an abstract on its way out of the store, was of this bundle:
        // what the abort removes has nothing more to finish.
        run_.forgetWholeDisposition();
        held_.forgetPendingHold();
        rejected_.forgetPendingFromStore();
        // A release of it that stopped before any abstract left the store
        // (the abort is refused once one has) has nothing left to do.
        if (const NoteRead<BundleEnding> ending = readBundleEnding(folder);
            ending.whole() && ending->stage == EndStage::Release)
            removeFileDurably(bundleEndingPath(folder));
        // The accepted copy stays until the end, so the put-back can be made
        // again whole (it replaces its target whole, never in part). A
        // stopped run's put-back that reached its place is the bundle's own
        // file there, byte for byte: it is not written again.
        const fs::path installation = run_.noteInstallation();
        const int32_t lengthA = objects_.gNAACCRLayout ? objects_.gNAACCRLayout->RecordLength(vexRecordTypeA) : 0;
        std::string moved;
        if (plainFile(putBack.accepted) &&
            !(resumed && putBackStandsAt(installation, putBack.accepted, putBack.target, lengthA))) {
            const PutBackPlace place = placeOfPutBack(installation, bundleId, putBack.target, rawFolders, resumed);
            // Noted anew before the file is written elsewhere: a stop from
            // here on puts it back at the same place, never at a second.
            const auto noteElsewhere = [&](const fs::path& elsewhere) {
                writeNote(folder, NoteKind::Abort,
                          {std::to_string(bundleId), putBack.accepted.string(), elsewhere.string()}, installation);
                placed = elsewhere;
                intakeCheckpoint("abort-noted-elsewhere");
            };
            if (place.target != putBack.target)
                noteElsewhere(place.target);
            moved = place.moved;
            // Should a file come under the name after all (the raw folder
            // is shared), it stays, and the file goes beside it.
            putBackBundle(installation, putBack.accepted, place.target, lengthA,
                          resumed || place.target != putBack.target ? std::nullopt : replacing,
                          [&](const OpenFolder& open, const std::string& taken, const struct stat& standing) {
                              std::string holder;
                              const std::string free = numberedFreeName(open, place.target.filename().string(), &holder);
                              const fs::path at = place.target.parent_path() / taken,
                                             beside = place.target.parent_path() / free;
                              noteElsewhere(beside);
                              moved = putBesideText(bundleId, resumed, at,
                                                    resumed ? notTheBundlesFile(at, standing)
                                                            : cameSinceChosen(open, at, standing, replacing),
                                                    beside);
                              return free;
                          });
        }
        if (plainFile(putBack.accepted)) {
            intakeCheckpoint("abort-put-back");
            if (!moved.empty())
                showMessageBox(moved, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
            show("Copied the bundle to the original file.");
        }
        reached.fileBack = true;
        show("Cleaning up the tables.");
        Connection& track = *stores_.gTrackDB;
        Connection& in = *stores_.gInProcessDB;
        Connection& edits = *stores_.gEditDB;
        inprocess::Registrations registrations(track);
        const std::vector<int32_t> abstracts = registrations.abstractsOf(bundleId);
        reached.abstracts = abstracts.size();
        // The user's own stores first, the shared registration last: a cut
        // run leaves the registration to find the abstracts again by. The
        // abstracts go a batch at a time, one transaction per database and
        // batch, so a large bundle costs about what its take-in cost.
        constexpr size_t kBatch = 1000;
        inprocess::InProcessTables store(in);
        inprocess::AbstractRemover forget(store);
        inprocess::StoredFailures failures = run_.failures();
        for (size_t from = 0; from < abstracts.size(); from += kBatch) {
            const size_t to = std::min(abstracts.size(), from + kBatch);
            for (size_t i = from; i < to; ++i)
                show("Cleaning up tables for AbsRefId = " + std::to_string(abstracts[i]));
            inOneTransaction(in, [&] {
                forget.forget(std::span(abstracts).subspan(from, to - from));
                store.forgetDueEventsOf(std::span(abstracts).subspan(from, to - from));
            });
            reached.outOfStore = to;
            inOneTransaction(edits, [&] {
                failures.dropOf(std::vector<int32_t>(abstracts.begin() + static_cast<std::ptrdiff_t>(from),
                                                     abstracts.begin() + static_cast<std::ptrdiff_t>(to)));
            });
            for (size_t i = from; i < to; ++i)
                show("Cleaned up tables for AbsRefId = " + std::to_string(abstracts[i]));
        }
        inOneTransaction(track, [&] {
            registrations.dropEventsOfAbstractsOf(bundleId);
            registrations.dropAbstractsOf(bundleId);
            registrations.dropBundle(bundleId);
        });
        reached.unregistered = true;
        show("Cleaned the Abstract_Registration table. ");
        show("Cleaned the Bundle_Registration table. ");
        // Shown before the note goes: a stop in between shows it again.
        if (const std::string left = removeFiledCopies(folders_, objects_, bundleId); !left.empty())
            showMessageBox(abortedCopiesLeftText(bundleId, left), std::string("Quarnel"), MsgButtons::OK,
                           MsgIcon::Exclamation);
        removeDoneAbortNote(folder, bundleId);
        host_.SetMnuStatus();
        host_.ClearMainForm();
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        stopped(bundleId, reached, putBack.accepted, placed, failureCause(e), serverConnectionGone(e));
    } catch (...) {
        stopped(bundleId, reached, putBack.accepted, placed, "Unknown error", false);
    }
}

void BundleAbort::stopped(int32_t bundleId, AbortReached& reached, const fs::path& accepted, fs::path placed,
                          const std::string& cause, bool serverGone)
{
    // A note whose writing failed after its rename (the flush of its
    // folder) stands all the same: the next start takes it up. The place it
    // names is where the file goes back.
    if (!reached.noted || (reached.resumed && !reached.fileBack))
        try {
            const NoteRead<AbortNote> note = readAbortLines(run_.noteFolder(), run_.noteInstallation(), false);
            if (note.whole() && note->bundleId == bundleId) {
                reached.noted = true;
                placed = note->putBack.target;
            }
        } catch (const std::exception&) {
        }
    // Finishing a stopped run's abort, this run knows only what it did
    // itself: the rest is read from what can still be read.
    if (reached.noted && reached.resumed && !reached.abstracts && !reached.unregistered)
        readWhereItStands(bundleId, reached, accepted, placed);
    // The program ends, its box saying how far the abort came: the next
    // start finishes one that was noted.
    shell::ReportFatalError("DbModule", "AbortBundle", "Error while aborting bundle.",
                            cause + "\r\r" + abortStoppedText(reached, placed, serverGone));
}

void BundleAbort::readWhereItStands(int32_t bundleId, AbortReached& reached, const fs::path& accepted,
                                    const fs::path& placed)
{
    // The bundle's own file at the place noted (its bytes tell, whoever
    // owns it) was put back by a stopped run; with the accepted copy gone,
    // the put-back was done before it went.
    try {
        reached.fileBack =
            reached.fileBack ||
            (plainFile(accepted)
                 ? putBackStandsAt(run_.noteInstallation(), accepted, placed,
                                   objects_.gNAACCRLayout ? objects_.gNAACCRLayout->RecordLength(vexRecordTypeA) : 0)
                 : plainFile(placed));
    } catch (const std::exception&) {
    }
    try {
        inprocess::Registrations registrations(*stores_.gTrackDB);
        if (registrations.bundleRows(bundleId) == 0) {
            reached.unregistered = true;
            return;
        }
        const std::vector<int32_t> abstracts = registrations.abstractsOf(bundleId);
        inprocess::InProcessTables store(*stores_.gInProcessDB);
        reached.outOfStore = static_cast<size_t>(
            std::count_if(abstracts.begin(), abstracts.end(), [&](int32_t id) { return !store.contains(id); }));
        reached.abstracts = abstracts.size();
    } catch (const std::exception&) {
        try {
            reached.inStore = static_cast<size_t>(inprocess::InProcessTables(*stores_.gInProcessDB).count());
        } catch (const std::exception&) {
        }
    }
}

bool BundleAbort::endFinishedAbort()
{
    const NoteRead<AbortNote> note = readAbortLines(run_.noteFolder(), run_.noteInstallation(), false);
    if (!note.whole() || !stores_.gTrackDB)
        return false;
    try {
        if (!abortDoneFor(*stores_.gTrackDB, note->bundleId))
            return false;
    } catch (const std::exception&) {
        // The tracking database out of reach: the note stands (named as
        // damaged without its file) until a start or a gate can tell.
        return false;
    }
    if (const std::string left = removeFiledCopies(folders_, objects_, note->bundleId); !left.empty())
        showMessageBox(abortedCopiesLeftText(note->bundleId, left), std::string("Quarnel"), MsgButtons::OK,
                       MsgIcon::Exclamation);
    removeDoneAbortNote(run_.noteFolder(), note->bundleId);
    return true;
}

bool BundleAbort::CompletePendingAbort()
{
    // A damaged note is left as it is: the start names it (DamagedNotes).
    const NoteRead<AbortNote> note = readAbortNote(run_.noteFolder(), run_.noteInstallation());
    if (!note.whole())
        return false;
    // Done but for its note: its file is not put back a second time (it
    // may have been taken in again since).
    if (endFinishedAbort())
        return true;
    // Begun, the abort is finished whatever has happened since; the file
    // goes back into the raw folder set at login (else the installation's)
    // should the folder of the run that chose its place be gone or refused.
    std::vector<fs::path> rawFolders;
    for (const std::string& raw :
         {objects_.gCurrentUser ? objects_.gCurrentUser->RawAbsDir() : std::string(), folders_.gRawAbstractsDir}) {
        const fs::path folder = fs::path(raw).lexically_normal();
        if (!raw.empty() && folder != note->putBack.target.parent_path() &&
            std::find(rawFolders.begin(), rawFolders.end(), folder) == rawFolders.end())
            rawFolders.push_back(folder);
    }
    if (run_.allowsWork(NoteWork::Abort))
        takeApart(note->bundleId, {}, note->putBack, std::nullopt, rawFolders, true);
    return true;
}

bool abortNoteDone(const fs::path& folder, const fs::path& installation, Connection& track)
{
    const NoteRead<AbortNote> note = readAbortLines(folder, installation, false);
    try {
        return note.whole() && abortDoneFor(track, note->bundleId);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quarnel::disposition
