/*
 * Builds the disposition parts around one shared DispositionRun and clears up what an interrupted
 * command left before another command runs. The constructor hands the run two callbacks, so the
 * run can reach finishLeftWork and the abort part without knowing ModSystem. finishLeftWork tries
 * every completion step, then reads the notes again: the notes still standing, not the steps'
 * results, decide whether work is left. The answer lets the command run, or refuses it because the
 * abstract on screen is gone, a release waits or a note still stands.
 */
#include "ModSystem.h"

#include "InProcessState.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "ReleasedAbstracts.h"
#include "SessionStores.h"

namespace quarnel::disposition {

// Members are built in the order the class declares them, so run_ must stay first there, and held_
// and rejected_ ahead of release_ and abort_, which take references to them.
ModSystem::ModSystem(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                     shell::SessionObjects& objects, DispositionHost& host)
    : run_(stores, inProcess, objects, host), setAside_(run_), held_(run_), marks_(run_), rejected_(run_, folders),
      release_(run_, rejected_, held_), abort_(run_, held_, rejected_, folders), events_(stores, objects)
{
    // Both callbacks capture this: the object must stay at its address as long as run_ may call
    // them.
    run_.setLeftWork([this](NoteWork work, bool onScreen) { return finishLeftWork(work, onScreen); });
    run_.setDoneWork([this] { abort_.endFinishedAbort(); });
}

CommandAnswer ModSystem::finishLeftWork(NoteWork work, bool onTheAbstractOnScreen)
{
    using Kind = CommandAnswer::Kind;
    std::string cause;
    // Each step is guarded on its own, so a failed move does not keep the reject step from being
    // tried.
    const auto finish = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const FatalReport&) {
            // Leaves the whole procedure: later steps are skipped and no answer is given.
            throw;
        } catch (const std::exception& e) {
            // The first failure is the one quoted; if moves and reject both fail, the moves' cause
            // is shown.
            if (cause.empty())
                cause = failureCause(e);
        }
    };
    // Read before the steps run, since a completed step may remove its note and the move could no
    // longer be noticed.
    const std::filesystem::path folder = run_.noteFolder();
    const bool moving = !readMoveNote(folder).absent() || !readRejectNote(folder).absent();
    finish([&] {
        if (run_.CompletePendingDispositions())
            run_.host().editResultsChanged();
    });
    finish([&] { held_.CompletePendingMoves(); });
    finish([&] { rejected_.CompletePendingReject(); });
    // Events of abstracts set aside that the tracking database refused.
    finish([&] { run_.writeDueEvents(); });
    std::string left;
    if (readDispositionNote(folder).whole())
        left = "the edit results of a disposition that did not finish are not yet back in step with the in-process "
               "store";
    else if (readMoveNote(folder).whole())
        left = "a batch of abstracts is still on its way between the held store and the in-process store";
    else if (readRejectNote(folder).whole())
        left = "an abstract is still on its way into RejAbs.BUN";
    // With abstract 12 on screen and 12 and 13 in process, a finished reject of 12 refuses the
    // command and shows another abstract.
    if (left.empty() && moving && onTheAbstractOnScreen) {
        // The move finished may have taken the abstract on screen out of
        // the store: the command meant for it is not given to another.
        const int32_t shown = shownAbsRefIdOrZero(run_.inProcess().gCurrentRecord);
        inprocess::InProcessTables store(*run_.stores().gInProcessDB);
        if (shown != 0 && !store.contains(shown)) {
            // Another abstract is shown in its place; with none left in
            // process the editor is cleared (the command given again then
            // does what it does on an empty store), never the bundle ended
            // for a command that was refused.
            const bool more = !store.isEmpty();
            run_.host().rebuildLists();
            if (more)
                run_.host().showNextAbstract();
            else
                run_.host().ClearMainForm();
            run_.host().SetMnuStatus();
            return CommandAnswer::refused(
                Kind::NoAbstractShown,
                workRefusedWords(work) + " A command that stopped part-way had left the abstract " +
                    std::to_string(shown) +
                    " on its way out of the in-process store; Quarnel has now finished that, so it is no longer "
                    "in process (it is in the held store or in RejAbs.BUN).\r" +
                    (more ? "The next abstract is shown: choose the command again for it if you want."
                          : "No abstract is left in process: choose the command again if you want."));
        }
    }
    if (left.empty()) {
        std::string waits = releasedAbstractsWaitBecause(run_.stores(), run_.inProcess(), run_.objects(), work);
        return waits.empty() ? CommandAnswer{} : CommandAnswer::refused(Kind::ReleaseWaits, std::move(waits));
    }
    // The cause is missing when a note still stands though no step threw.
    return CommandAnswer::refused(
        Kind::WorkLeft, workRefusedWords(work) + " A command that stopped part-way left work unfinished: " + left +
                            ", and Quarnel could not finish it now" +
                            (cause.empty() ? std::string() : " (" + cause + ")") +
                            ".\rOnce the cause is mended, try again or start Quarnel again: either finishes it "
                            "first, each abstract in one place.");
}

} // namespace quarnel::disposition
