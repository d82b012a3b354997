#pragma once

#include "DispositionRun.h"

namespace quarnel::intake {

// Marking abstracts for release (failures or not) and taking the marks back.
class ReleaseMarks : DispositionPart {
public:
    explicit ReleaseMarks(DispositionRun& run) : DispositionPart(run) {}

    bool ReleaseAbstract();
    bool ReleaseAllAbstract();
    bool UndoReleaseAllAbstract();
};

} // namespace quarnel::intake
