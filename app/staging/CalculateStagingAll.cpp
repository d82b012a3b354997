#include "CalculateStagingAll.h"

#include <algorithm>

namespace quarnel::staging {

namespace {

// Unloads the progress window on every way out of the run.
class ProgressShown {
public:
    explicit ProgressShown(StagingProgress& progress) : progress_(progress) { progress_.Show(); }
    ~ProgressShown() { progress_.Unload(); }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

private:
    StagingProgress& progress_;
};

} // namespace

void CalculateStagingAll(modCollabStaging& staging, InProcessAbstracts& store, StagingProgress& progress)
{
    const int32_t count = store.BeginWalk();
    if (count <= 0) {
        store.EndWalk();
        return;
    }
    ProgressShown shown(progress);
    try {
        std::string record;
        for (int32_t k = 1; store.NextAbstract(record); ++k) {
            progress.SetPercent(static_cast<double>(std::min(k, count)) * 100.0 / count);
            staging.CalculateStaging(record);
            staging.WriteDerivedToRecord(record, false);
            store.StoreAbstract(record);
        }
    } catch (...) {
        // Keep what was stored; the run's own error is the one to report.
        try {
            store.EndWalk();
        } catch (...) {
        }
        throw;
    }
    store.EndWalk();
}

} // namespace quarnel::staging
