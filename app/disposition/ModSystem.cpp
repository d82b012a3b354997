#include "ModSystem.h"

#include "MessageBox.h"
#include "ReleasedAbstracts.h"

namespace quarnel::disposition {

ModSystem::ModSystem(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                     shell::SessionObjects& objects, DispositionHost& host)
    : run_(stores, inProcess, objects, host), setAside_(run_), held_(run_), marks_(run_), rejected_(run_, folders),
      release_(run_, rejected_, held_), abort_(run_, held_, rejected_, folders), events_(stores, objects)
{
    run_.setLeftWork([this](NoteWork work) { return finishLeftWork(work); });
}

std::string ModSystem::finishLeftWork(NoteWork work)
{
    std::string cause;
    const auto finish = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const FatalReport&) {
            throw;
        } catch (const std::exception& e) {
            if (cause.empty())
                cause = failureCause(e);
        }
    };
    finish([&] { run_.CompletePendingDispositions(); });
    finish([&] { held_.CompletePendingMoves(); });
    finish([&] { rejected_.CompletePendingReject(); });
    const std::filesystem::path folder = run_.noteFolder();
    std::string left;
    if (readDispositionNote(folder).whole())
        left = "the edit results of a disposition that did not finish are not yet back in step with the in-process "
               "store";
    else if (readMoveNote(folder).whole())
        left = "a batch of abstracts is still on its way between the held store and the in-process store";
    else if (readRejectNote(folder).whole())
        left = "an abstract is still on its way into RejAbs.BUN";
    if (left.empty())
        return releasedAbstractsWaitBecause(run_.stores(), run_.inProcess(), run_.objects(), work);
    return workRefusedWords(work) + " A command that stopped part-way left work unfinished: " + left +
           ", and Quarnel could not finish it now" + (cause.empty() ? std::string() : " (" + cause + ")") +
           ".\rOnce the cause is mended, try again or start Quarnel again: either finishes it first, each abstract "
           "in one place.";
}

} // namespace quarnel::disposition
