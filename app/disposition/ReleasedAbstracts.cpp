/*
 * Decides whether a command must wait for a release that was cut short, and words the reason. The
 * check first lets the bundle engine finish that release, then counts what its work list still has
 * in the store; an empty string lets the command go on. Otherwise the count, the noted flag and
 * any failure caught on the way go into the text, along with the release's standing where it can
 * be read.
 */
#include "ReleasedAbstracts.h"

#include "DispositionRun.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "QuarnEngine.h"
#include "SessionObjects.h"
#include "SessionStores.h"

namespace quarnel::disposition {

std::string releasedAbstractsWaitBecause(shell::SessionStores& stores, shell::InProcessState& inProcess,
                                         shell::SessionObjects& objects, NoteWork work)
{
    // Release itself is never held up here, as it is what finishes the work list.
    if (work == NoteWork::Release || !stores.gInProcessDB)
        return {};
    const std::string& user = inProcess.gUserId;
    std::string cause;
    int64_t left = 0;
    bool noted = false;
    try {
        inprocess::InProcessTables store(*stores.gInProcessDB);
        if (store.workListCount(user) == 0)
            return {};
        // Read before the engine tries and again after it, since finishing may change the list.
        noted = store.workListReleased(user);
        if (objects.gBundleEngine) {
            try {
                objects.gBundleEngine->FinishReleasedAbstracts();
            } catch (const std::exception& e) {
                // Caught here so that the count below is still made: a failed finish holds the
                // command up only if abstracts remain, and then its cause is shown.
                cause = failureCause(e);
            }
            noted = store.workListReleased(user);
        }
        left = store.workListInStore(user);
    } catch (const std::exception& e) {
        // The store cannot say what is left: nothing may act on it.
        cause = failureCause(e);
        left = -1;
    }
    // With 3 left and the release not noted, Resume goes on but other work waits; once noted,
    // Resume waits too. A count of -1 makes both wait.
    if (left == 0 || (work == NoteWork::Resume && !noted && left > 0))
        return {};
    return releaseWaitsText(objects, work, left, noted, cause);
}

std::string releaseWaitsText(shell::SessionObjects& objects, NoteWork work, int64_t left, bool noted,
                             const std::string& cause)
{
    std::string text = workRefusedWords(work);
    // Asked for only when abstracts are known to be left; without a standing the text falls back
    // on the count, as in "1 abstract it took up is still in the in-process store."
    const std::optional<ReleaseStanding> standing = left > 0 ? unfinishedRelease(objects) : std::nullopt;
    if (left < 0)
        text += " Quarnel could not read what the last release left in the in-process store (" + cause + ").";
    else
        text += " The last release did not finish: " +
                (standing ? releaseStandingText(*standing)
                          : std::to_string(left) + (left == 1 ? " abstract it took up is" : " abstracts it took up are") +
                                " still in the in-process store.") +
                " Nothing but the release may take " + (left == 1 ? "it" : "them") +
                (cause.empty() ? std::string(".") : " (Quarnel could not take them out: " + cause + ").");
    text += work == NoteWork::Resume
                ? "\rOnce the cause is mended, choose Resume In-Process again or start Quarnel again: either takes "
                  "the released abstracts out of the in-process store first."
                : "\rOnce the cause is mended, press Release (choose Resume In-Process first) or start Quarnel "
                  "again: either finishes the release.";
    return text;
}

std::optional<ReleaseStanding> unfinishedRelease(shell::SessionObjects& objects)
{
    if (!objects.gBundleEngine)
        return std::nullopt;
    try {
        return objects.gBundleEngine->LastReleaseStanding();
    } catch (const std::exception&) {
        // A standing that cannot be read must not replace the message being built, so it counts as
        // none.
        return std::nullopt;
    }
}

} // namespace quarnel::disposition
