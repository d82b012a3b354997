/*
 * Maps the csCalculation switches and a staging result to plain values for the result window,
 * without touching the window itself.
 */
#include "CollabResultLogic.h"

#include "ShellText.h"

namespace quarnel::staging {

CollabResultOptions ResultOptions(int16_t csCalculation)
{
    return {(csCalculation & csAJCCTNM) != 0, (csCalculation & csSEERSummaryStage1977) != 0,
            (csCalculation & csSEERSummaryStage2000) != 0};
}

CollabResultContents ResultContents(const StagingResultType& r, int16_t csCalculation)
{
    CollabResultContents c;
    c.version = r.CSVersion;
    // The version is set before this return, so it shows after a failed calculation too.
    if (r.StagingFailed)
        return c;
    // Only the AJCC line depends on a switch; the summary stage texts are copied whatever
    // csCalculation holds.
    if ((csCalculation & csAJCCTNM) != 0) {
        const std::string gap(4, ' ');
        c.ajccLine = StripNulls(r.AJCCTPrefix) + StripNulls(r.AJCCTText) + gap + StripNulls(r.AJCCNPrefix) +
                     StripNulls(r.AJCCNText) + gap + StripNulls(r.AJCCMPrefix) + StripNulls(r.AJCCMText) + gap +
                     "Stage " + StripNulls(r.AJCCStageText);
    }
    c.ss2000 = r.SS2000Text;
    c.ss1977 = r.SS1977Text;
    return c;
}

} // namespace quarnel::staging
