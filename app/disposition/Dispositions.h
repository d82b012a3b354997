#pragma once

#include "DispositionCommands.h"

#include <functional>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionStores;
}

namespace quarnel::disposition {

class EndOfBundle;
class ModSystem;

// The routines the disposition tab's commands call, each on its part of
// ModSystem or on the end of a bundle. `progress` shows an abort's progress
// texts (the main window's status panel); `afterwards` brings the tab's
// counts up to date after a release or an abort.
class Dispositions : public DispositionRoutines {
public:
    Dispositions(shell::SessionStores& stores, shell::InProcessState& inProcess, ModSystem& mod, EndOfBundle& end,
                 std::function<void(const std::string&)> progress, std::function<void()> afterwards);

    bool IsInProcessEmpty() override;
    bool TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor) override;
    bool ReleaseAbstract() override;
    void ReleaseAllAbstract() override;
    void UndoReleaseAllAbstract() override;
    bool UnHoldAllAbstracts(inprocess::SetAsideStatus status) override;
    bool HoldAllAbstracts(const std::string& heldFor) override;
    bool RejectAllAbstracts() override;
    void ReleaseBundle(ReleaseRequest request) override;
    void AbortBundle(int32_t bundleId, const std::filesystem::path& accepted, const std::filesystem::path& target,
                     const std::optional<FileIdentity>& replacing) override;
    void CheckForReportGen() override;
    int32_t activeBundleId() override;
    bool allowsAbort() override;

private:
    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    ModSystem& mod_;
    EndOfBundle& end_;
    std::function<void(const std::string&)> progress_;
    std::function<void()> afterwards_;
};

} // namespace quarnel::disposition
