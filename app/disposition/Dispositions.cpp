/*
 * Passes the disposition tab's commands on to the parts of ModSystem, and a release or an offer of
 * reports to EndOfBundle. The session's stores, state and both of these are held by reference, so
 * they must outlive this object. Only a release and an abort end by running the afterwards
 * callback.
 */
#include "Dispositions.h"

#include "EndOfBundle.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "ModSystem.h"
#include "SessionStores.h"

namespace quarnel::disposition {

Dispositions::Dispositions(shell::SessionStores& stores, shell::InProcessState& inProcess, ModSystem& mod,
                           EndOfBundle& end, std::function<void(const std::string&)> progress,
                           std::function<void()> afterwards)
    : stores_(stores), inProcess_(inProcess), mod_(mod), end_(end), progress_(std::move(progress)),
      afterwards_(std::move(afterwards))
{
}

bool Dispositions::IsInProcessEmpty() { return shell::InProcessStore(stores_, inProcess_).IsInProcessEmpty(); }

bool Dispositions::TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor)
{
    return mod_.setAside().TempHoldAbstract(status, heldFor);
}

bool Dispositions::ReleaseAbstract() { return mod_.marks().ReleaseAbstract(); }
void Dispositions::ReleaseAllAbstract() { mod_.marks().ReleaseAllAbstract(); }
void Dispositions::UndoReleaseAllAbstract() { mod_.marks().UndoReleaseAllAbstract(); }

bool Dispositions::UnHoldAllAbstracts(inprocess::SetAsideStatus status)
{
    return mod_.setAside().UnHoldAllAbstracts(status);
}

bool Dispositions::HoldAllAbstracts(const std::string& heldFor) { return mod_.held().HoldAllAbstracts(heldFor); }
bool Dispositions::RejectAllAbstracts() { return mod_.rejected().RejectAllAbstracts(); }

void Dispositions::ReleaseBundle(ReleaseRequest request)
{
    // A release refused or cut short returns false, which is dropped here, so the tab is brought
    // up to date then too; an exception skips that.
    end_.release(request);
    // Calling an empty std::function would throw, so the callback may be left out.
    if (afterwards_)
        afterwards_();
}

void Dispositions::AbortBundle(int32_t bundleId, const std::filesystem::path& accepted,
                               const std::filesystem::path& target, const std::optional<FileIdentity>& replacing)
{
    // Both members of PutBack are paths: swapped, they would still compile.
    mod_.abort().AbortBundle(bundleId, progress_, BundleAbort::PutBack{accepted, target}, replacing);
    if (afterwards_)
        afterwards_();
}

// Offers nothing in held mode or while abstracts are left in process.
void Dispositions::CheckForReportGen() { end_.offerReportsIfDone(); }
int32_t Dispositions::activeBundleId() { return shell::InProcessStore(stores_, inProcess_).GetActiveBundleID(); }
bool Dispositions::allowsAbort() { return mod_.dispositions().allows(Command::Abort); }

} // namespace quarnel::disposition
