/*
 * Finds the section of an item number by scanning a fixed table of ascending ranges that do not
 * overlap, so at most one range can match.
 */
#include "SectionRanges.h"

#include <cstddef>

namespace quarnel::editor {

const std::array<SectionRange, 15> SectionRanges{{
    {"Demographic", 1, 370},
    {"Cancer Identification", 380, 530},
    {"Hospital Specific", 540, 750},
    {"Stage/Prognostic Factors", 760, 1190},
    {"Treatment - 1st Course", 1200, 1650},
    {"Treatment - Subsq. & Other", 1660, 1740},
    {"F-Up/Recurrence/Death", 1750, 1950},
    {"Over-rides/Conversion/System Admin.", 1960, 2210},
    {"State/Requestor Items", 2220, 2229},
    {"Patient - Confidential", 2230, 2400},
    {"Hospital - Confidential", 2410, 2450},
    {"Other - Confidential", 2460, 2510},
    {"Text - Diagnosis", 2520, 2600},
    {"Text - Treatment", 2610, 2670},
    {"Text - Miscellaneous", 2680, 9999},
}};

int32_t SectionOfItem(int32_t itemNo)
{
    // Both bounds belong to the range: 380 and 530 give index 1, while 375 fits no range and falls
    // through to -1.
    for (std::size_t i = 0; i < SectionRanges.size(); ++i)
        if (itemNo >= SectionRanges[i].firstItem && itemNo <= SectionRanges[i].lastItem)
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace quarnel::editor
