#pragma once

#include "modCollabStaging.h"

#include <cstdint>
#include <string>

namespace quarnel::staging {

// What the staging result window frmCollabResult shows of a calculation.
struct CollabResultContents {
    std::string version;          // lblVersion
    std::string ajccLine;         // txtAjcctnm
    std::string ss2000, ss1977;   // txtSS2000, txtSS77
};

// The option boxes of the window, ticked once when it loads.
struct CollabResultOptions {
    bool ajcc = false, seer1977 = false, seer2000 = false;
};

CollabResultOptions ResultOptions(int16_t csCalculation);

// The version and the three result boxes. The AJCC line (only when AJCC is
// switched on): T prefix and text, N, M, each group four blanks apart, then
// "Stage " and the stage group. After a failed calculation the three boxes
// are blank: StagingResult then still holds an earlier abstract's texts.
CollabResultContents ResultContents(const StagingResultType& result, int16_t csCalculation);

} // namespace quarnel::staging
