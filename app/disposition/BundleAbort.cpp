#include "BundleAbort.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "DispositionCommands.h"
#include "HeldAbstracts.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "NAACCRLayout.h"
#include "RejectedAbstracts.h"
#include "ReportedCall.h"
#include "SqlStatement.h"
#include "StoredFailures.h"

#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

constexpr const char* kAbortNote = "Abort.pending";

} // namespace

void BundleAbort::AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress,
                              const std::optional<PutBack>& putBack)
{
    const auto show = [&](const std::string& t) {
        if (progress)
            progress(t);
    };
    shell::ReportedCall("DbModule", "AbortBundle", "Error while aborting bundle.", [&] {
        // Noted first: a stop anywhere is finished at the next start, the
        // file put back included.
        const fs::path note = run_.noteFolder() / kAbortNote;
        std::string noteText = std::to_string(bundleId) + "\n";
        if (putBack)
            noteText += putBack->accepted.string() + "\n" + putBack->target.string() + "\n";
        writeFileAtomically(note, noteText);
        intakeCheckpoint("abort-noted");
        // Only the bundle in process can be aborted (never abstracts pulled
        // back from the held store), so a Hold All or Reject All, or a batch
        // or an abstract on its way out of the store, was of this bundle:
        // what the abort removes has nothing more to finish.
        run_.forgetWholeDisposition();
        held_.forgetPendingHold();
        rejected_.forgetPendingFromStore();
        // The accepted copy stays until the end, so the put-back can be made
        // again whole (it replaces its target whole, never in part).
        if (putBack && fs::exists(putBack->accepted)) {
            editor::putBackBundle(putBack->accepted, putBack->target,
                                  s_.gNAACCRLayout ? s_.gNAACCRLayout->RecordLength(vexRecordTypeA) : 0);
            intakeCheckpoint("abort-put-back");
            show("Copied the bundle to the original file.");
        }
        show("Cleaning up the tables.");
        Connection& track = *s_.gTrackDB;
        Connection& in = *s_.gInProcessDB;
        Connection& edits = *s_.gEditDB;
        const std::vector<int32_t> abstracts =
            idList(track, "SELECT DISTINCT AbsRefID FROM Abstract_Registration WHERE BundleId = ?",
                   {Variant(bundleId)});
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
            inOneTransaction(in, [&] { forget.forget(std::span(abstracts).subspan(from, to - from)); });
            inOneTransaction(edits, [&] {
                failures.dropOf(std::vector<int32_t>(abstracts.begin() + static_cast<std::ptrdiff_t>(from),
                                                     abstracts.begin() + static_cast<std::ptrdiff_t>(to)));
            });
            for (size_t i = from; i < to; ++i)
                show("Cleaned up tables for AbsRefId = " + std::to_string(abstracts[i]));
        }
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
        fs::remove(note, ec);
        host_.SetMnuStatus();
        host_.ClearMainForm();
    });
}

bool BundleAbort::CompletePendingAbort()
{
    const std::string text = pendingNoteText(run_.noteFolder() / kAbortNote);
    if (text.empty())
        return false;
    std::istringstream lines(text);
    std::string id, accepted, target;
    std::getline(lines, id);
    int32_t bundleId = 0;
    try {
        bundleId = std::stoi(id);
    } catch (const std::exception&) {
        return false;
    }
    std::optional<PutBack> putBack;
    if (std::getline(lines, accepted) && std::getline(lines, target) && !accepted.empty() && !target.empty())
        putBack = PutBack{accepted, target};
    AbortBundle(bundleId, {}, putBack);
    return true;
}

} // namespace quarnel::intake
