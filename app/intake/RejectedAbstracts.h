#pragma once

#include "DispositionRun.h"

namespace quarnel::intake {

// RejAbs.BUN, the shared file of rejected abstracts, and the rejection of
// every abstract in process into it. An append is noted first (the file's
// length before it) in "RejAbs.pending" beside the in-process database, so
// that a re-run after a cut cuts the file back before appending again.
class RejectedAbstracts : DispositionPart {
public:
    explicit RejectedAbstracts(DispositionRun& run) : DispositionPart(run) {}

    bool RejectAllAbstracts();
    void AppendRejectedAbstract(const std::string& record);
    // Appends one abstract's record unless a cut run already did, then runs
    // `afterAppend` (the abstract leaving its table).
    void appendRejectedOnce(int32_t absRefId, const std::string& record, const std::function<void()>& afterAppend);
    std::filesystem::path rejectedAbstractsFile() const;
};

} // namespace quarnel::intake
