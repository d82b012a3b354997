/*
 * Removes a bundle that was taken in from three databases and from the filed copies, in an order
 * that lets a stopped run be repeated. A note with the bundle's id is written first and removed
 * after the records and copies are gone. CompletePendingAbort reads that note and runs the same
 * removal again. Rows already deleted are simply not found the second time.
 */
#include "BundleAbort.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "DispositionCommands.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "ReportedCall.h"
#include "SqlStatement.h"

#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

constexpr const char* kAbortNote = "Abort.pending";

} // namespace

void BundleAbort::AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress)
{
    const auto show = [&](const std::string& t) {
        if (progress)
            progress(t);
    };
    shell::ReportedCall("DbModule", "AbortBundle", "Error while aborting bundle.", [&] {
        // Noted first: a stop part-way is finished at the next start.
        const fs::path note = run_.noteFolder() / kAbortNote;
        writeFileAtomically(note, std::to_string(bundleId) + "\n");
        intakeCheckpoint("abort-noted");
        show("Cleaning up the tables.");
        Connection& track = *s_.gTrackDB;
        Connection& in = *s_.gInProcessDB;
        Connection& edits = *s_.gEditDB;
        // The ids are read before any registration is deleted, since they lead to the rows in the
        // other two databases. On a repeat after the registration went, the list is empty, the
        // batches are skipped and the filed copies and the note are still dealt with.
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
        // Prepared once with 0 as a placeholder; the lambda below binds each real id before
        // stepping.
        SqlStatement dropResults(edits, "DELETE FROM ImportEditResult WHERE AbsRefID = ?", {Variant(0)});
        const auto each = [&](size_t from, size_t to, SqlStatement& st) {
            for (size_t i = from; i < to; ++i) {
                st.rebind({Variant(abstracts[i])});
                st.step();
            }
        };
        // With 2500 abstracts the batches are 0 to 999, 1000 to 1999 and 2000 to 2499; min() keeps
        // the last one inside the list.
        for (size_t from = 0; from < abstracts.size(); from += kBatch) {
            const size_t to = std::min(abstracts.size(), from + kBatch);
            for (size_t i = from; i < to; ++i)
                show("Cleaning up tables for AbsRefId = " + std::to_string(abstracts[i]));
            inOneTransaction(in, [&] { forget.forget(std::span(abstracts).subspan(from, to - from)); });
            inOneTransaction(edits, [&] { each(from, to, dropResults); });
            for (size_t i = from; i < to; ++i)
                show("Cleaned up tables for AbsRefId = " + std::to_string(abstracts[i]));
        }
        // The events go first, because their subquery finds them through Abstract_Registration.
        // One transaction keeps a cut run from deleting the registrations and leaving their events
        // behind.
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
        // A failed removal raises no error: the note then stays and the abort is run once more,
        // finding nothing left to delete.
        fs::remove(note, ec);
        host_.SetMnuStatus();
        host_.ClearMainForm();
    });
}

// False when there is no note text or it does not start with a number that fits an int. The line
// end after the id does no harm: "42" and a newline read as 42.
bool BundleAbort::CompletePendingAbort()
{
    const std::string text = pendingNoteText(run_.noteFolder() / kAbortNote);
    if (text.empty())
        return false;
    int32_t bundleId = 0;
    try {
        bundleId = std::stoi(text);
    } catch (const std::exception&) {
        return false;
    }
    AbortBundle(bundleId);
    return true;
}

} // namespace quarnel::intake
