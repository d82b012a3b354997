/*
 * Marks in-process abstracts for release, one or all of them, and takes the marks back. Each
 * command first asks run_.allows, then does its work inside run_.disposition, where
 * inStoreAndEdits pairs the change in the in-process store with the matching disposition in the
 * stored failures. The lists are rebuilt after the work has succeeded, so they show what the store
 * then holds. A refused or failed command returns false.
 */
#include "ReleaseMarks.h"

#include "DamagedNotes.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "QuarnEngine.h"
#include "ReleaseProgress.h"
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "StoredFailures.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quarnel::disposition {

bool ReleaseMarks::ReleaseAbstract()
{
    if (!run_.allows(Command::MarkForRelease))
        return false;
    // Read once before the work starts, so that the message, the store and the failures all name
    // the same abstract.
    const int32_t id = shownAbsRefIdOrZero(inProcess_.gCurrentRecord);
    const bool done = run_.disposition("ReleaseAbstract", "Marking the abstract " + std::to_string(id) + " for release", [&] {
        run_.inStoreAndEdits(
            run_.dispositionsOf({id}),
            [&] {
                // An abstract marked already keeps the count it had before.
                inprocess::InProcessTables(*stores_.gInProcessDB).markForRelease(id);
            },
            [&] { run_.setDisposition(id, inprocess::Disposition::Release); });
    });
    if (done)
        shell::ReportedCall("SystemModule", "ReleaseAbstract", "Error in marking the abstract for release",
                            [&] { host_.rebuildLists(); });
    return done;
}

bool ReleaseMarks::ReleaseAllAbstract()
{
    if (!run_.allows(Command::MarkAll))
        return false;
    host_.setBusy(true);
    // Both counts live outside the work, because the text for a failed run reads them after the
    // work has broken off.
    size_t marked = 0, total = 0;
    const bool done = run_.disposition(
        "ReleaseAllAbstract", "Marking every abstract for release",
        [&] {
            inprocess::InProcessTables store(*stores_.gInProcessDB);
            std::vector<int32_t> all = store.ids();
            // Sorted so that a slice's front and back are its lowest and highest number;
            // markRangeForRelease takes just those two, and an unsorted slice would reach into
            // other batches.
            std::sort(all.begin(), all.end());
            total = all.size();
            const ReleaseSteps steps(objects_.gBundleEngine ? objects_.gBundleEngine->releaseProgress() : nullptr);
            const auto batch = static_cast<size_t>(markEvery_);
            // With 9000 abstracts and a batch of 4000, from is 0, 4000 and 8000, and the slices
            // hold 4000, 4000 and 1000. With none in process the loop does not run.
            for (size_t from = 0; from < all.size(); from += batch) {
                steps.show("Marking the abstracts for release", static_cast<int64_t>(from),
                           static_cast<int64_t>(all.size()));
                const std::vector<int32_t> slice(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                 all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + batch)));
                // The slice is every abstract in process numbered from its
                // first to its last.
                run_.inStoreAndEdits(
                    run_.dispositionsOf(slice), [&] { store.markRangeForRelease(slice.front(), slice.back()); },
                    [&] { run_.failures().setDisposition(slice, inprocess::Disposition::Release); });
                // Moved on after the batch has gone through: if the second of those three batches
                // throws, the text says 4000 of the 9000.
                marked = from + slice.size();
            }
        },
        [&] {
            return marked == 0 ? std::string("The abstracts are as they were before.")
                               : std::to_string(marked) + " of the " + std::to_string(total) +
                                     " abstracts are marked for release, the others are as they were: Mark All "
                                     "marks them too.";
        });
    if (!done)
        return false;
    // The second callback clears busy too, since the first reaches its own setBusy(false) only
    // when both calls before it return.
    shell::ReportedCall("SystemModule", "ReleaseAllAbstract", "Error in marking the abstracts for release", [&] {
        host_.rebuildLists();
        host_.showNextAbstract();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

bool ReleaseMarks::UndoReleaseAllAbstract()
{
    if (!run_.allows(Command::Unmark))
        return false;
    const bool done = run_.disposition("UndoReleaseAllAbstract", "Taking the release marks back", [&] {
        // markedDispositions is an argument, so it is evaluated while the marks still stand,
        // before unmarkAll clears them.
        run_.inStoreAndEdits(
            run_.markedDispositions(), [&] { inprocess::InProcessTables(*stores_.gInProcessDB).unmarkAll(); },
            [&] { run_.failures().unmarkAll(); });
    });
    if (done)
        shell::ReportedCall("SystemModule", "UndoReleaseAllAbstract", "Error in taking the release marks back", [&] {
            host_.rebuildLists();
            host_.showNextAbstract();
        });
    return done;
}

} // namespace quarnel::disposition
