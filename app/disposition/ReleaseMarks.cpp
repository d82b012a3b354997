#include "ReleaseMarks.h"

#include "AppSession.h"
#include "DamagedNotes.h"
#include "ErrorReporter.h"
#include "InProcessTables.h"
#include "ReportedCall.h"
#include "StoredFailures.h"

namespace quarnel::intake {

bool ReleaseMarks::ReleaseAbstract()
{
    if (!damagedNotesAllow(run_.noteFolder(), NoteWork::Dispose))
        return false;
    const int32_t id = shownAbsRefIdOrZero(s_.gCurrentRecord);
    const bool done = run_.disposition("ReleaseAbstract", "Marking the abstract " + std::to_string(id) + " for release", [&] {
        run_.inStoreAndEdits(
            run_.dispositionsOf({id}),
            [&] {
                // An abstract marked already keeps the count it had before.
                inprocess::InProcessTables(*s_.gInProcessDB).markForRelease(id);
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
    if (!damagedNotesAllow(run_.noteFolder(), NoteWork::Dispose))
        return false;
    host_.setBusy(true);
    const bool done = run_.disposition("ReleaseAllAbstract", "Marking every abstract for release", [&] {
        inprocess::InProcessTables store(*s_.gInProcessDB);
        const std::vector<int32_t> all = store.ids();
        run_.inStoreAndEdits(
            run_.dispositionsOf(all), [&] { store.markAllForRelease(); },
            [&] {
                for (int32_t id : all)
                    run_.setDisposition(id, inprocess::Disposition::Release);
            });
    });
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "ReleaseAllAbstract", "Error in marking the abstracts for release", [&] {
        host_.rebuildLists();
        host_.showNextAbstract();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

bool ReleaseMarks::UndoReleaseAllAbstract()
{
    if (!damagedNotesAllow(run_.noteFolder(), NoteWork::Dispose))
        return false;
    const bool done = run_.disposition("UndoReleaseAllAbstract", "Taking the release marks back", [&] {
        run_.inStoreAndEdits(
            run_.markedDispositions(), [&] { inprocess::InProcessTables(*s_.gInProcessDB).unmarkAll(); },
            [&] { run_.failures().unmarkAll(); });
    });
    if (done)
        shell::ReportedCall("SystemModule", "UndoReleaseAllAbstract", "Error in taking the release marks back", [&] {
            host_.rebuildLists();
            host_.showNextAbstract();
        });
    return done;
}

} // namespace quarnel::intake
