#include "BundleAbort.h"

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
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"

#include <stdexcept>
#include <system_error>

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
        if (!accepted.problem.empty() || !target.problem.empty())
            return damaged(accepted.problem.empty() ? target.problem : accepted.problem);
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

void BundleAbort::AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress,
                              const PutBack& putBack)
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
        const std::string why =
            target.problem.empty()
                ? "its accepted copy " + putBack.accepted.string() + " cannot be read from there. (" +
                      accepted.problem + ".)"
                : "its file goes back into a raw bundle folder only, and " + putBack.target.string() +
                      " is not in one. (" + target.problem +
                      ".)\r\nChoose Abort Bundle again and save the file in the raw folder.";
        showMessageBox("The bundle was not aborted, and nothing was changed: " + why, std::string("Quarnel"),
                       MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    takeApart(bundleId, progress, {accepted.path, target.path});
}

void BundleAbort::takeApart(int32_t bundleId, const std::function<void(const std::string&)>& progress,
                            const PutBack& putBack)
{
    const auto show = [&](const std::string& t) {
        if (progress)
            progress(t);
    };
    shell::ReportedCall("DbModule", "AbortBundle", "Error while aborting bundle.", [&] {
        // Nothing of a bundle is taken apart while no file of it is at hand.
        if (!fileAtHand(putBack))
            throw std::runtime_error("The bundle " + std::to_string(bundleId) + " is not aborted: neither " +
                                     putBack.target.string() + " nor " + putBack.accepted.string() +
                                     " is there, so no file of it would be left.");
        // Noted first: a stop anywhere is finished at the next start, the
        // file put back included.
        const fs::path folder = run_.noteFolder();
        writeNote(folder, NoteKind::Abort,
                  {std::to_string(bundleId), putBack.accepted.string(), putBack.target.string()}, run_.noteInstallation());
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
        // again whole (it replaces its target whole, never in part).
        if (plainFile(putBack.accepted)) {
            putBackBundle(run_.noteInstallation(), putBack.accepted, putBack.target,
                                  objects_.gNAACCRLayout ? objects_.gNAACCRLayout->RecordLength(vexRecordTypeA) : 0);
            intakeCheckpoint("abort-put-back");
            show("Copied the bundle to the original file.");
        }
        show("Cleaning up the tables.");
        Connection& track = *stores_.gTrackDB;
        Connection& in = *stores_.gInProcessDB;
        Connection& edits = *stores_.gEditDB;
        inprocess::Registrations registrations(track);
        const std::vector<int32_t> abstracts = registrations.abstractsOf(bundleId);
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
        show("Cleaned the Abstract_Registration table. ");
        show("Cleaned the Bundle_Registration table. ");
        removeFiledCopies(folders_, objects_, bundleId);
        std::error_code ec;
        fs::remove(notePath(folder, NoteKind::Abort), ec);
        host_.SetMnuStatus();
        host_.ClearMainForm();
    });
}

bool BundleAbort::endFinishedAbort()
{
    const NoteRead<AbortNote> note = readAbortLines(run_.noteFolder(), run_.noteInstallation(), false);
    if (!note.whole() || fileAtHand(note->putBack))
        return false;
    try {
        // The registration goes after every store's rows, and the accepted
        // copy only after the registration: a bundle no longer registered
        // has left the stores, whoever has taken its file in since.
        inprocess::Registrations registrations(*stores_.gTrackDB);
        inprocess::InProcessTables store(*stores_.gInProcessDB);
        if (registrations.bundleRows(note->bundleId) > 0 || !registrations.abstractsOf(note->bundleId).empty() ||
            !store.isEmpty() || store.setAsideCount() > 0)
            return false;
        removeFiledCopies(folders_, objects_, note->bundleId);
        removeFileDurably(notePath(run_.noteFolder(), NoteKind::Abort));
        return true;
    } catch (const std::exception&) {
        // The stores out of reach: the note stands, named as damaged, until a
        // start can tell.
        return false;
    }
}

bool BundleAbort::CompletePendingAbort()
{
    // A damaged note is left as it is: the start names it (DamagedNotes).
    const NoteRead<AbortNote> note = readAbortNote(run_.noteFolder(), run_.noteInstallation());
    if (!note.whole())
        return false;
    // Begun, the abort is finished whatever has happened since.
    if (run_.allowsWork(NoteWork::Abort))
        takeApart(note->bundleId, {}, note->putBack);
    return true;
}

} // namespace quarnel::disposition
