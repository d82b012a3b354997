/*
 * Finds the labels printed beside codes, taking pick lists from the prompting cache and a few
 * named fields from the code-values database. An unknown item gives an empty list and an
 * unlabelled field an empty string.
 */
#include "PrintCodeLabels.h"

#include "CodeLabels.h"
#include "PromptCache.h"
#include "VbHelpers.h"

namespace quarnel::editor {

std::vector<LabelledCode> PrintCodeLabels::pickList(int32_t itemNo)
{
    std::vector<LabelledCode> list;
    for (const PromptCache::Field& f : cache_.fields()) {
        if (f.itemNo != itemNo)
            continue;
        // The field's entries are one run in the cache: start 10 and count 3 read 10, 11 and 12.
        for (int32_t i = f.start; i < f.start + f.count; ++i)
            list.push_back({cache_.value(i), vb::RTrim(cache_.label(i))});
        break;
    }
    return list;
}

std::string PrintCodeLabels::fieldLabel(const std::string& fieldName, const std::string& value,
                                        const std::string& second)
{
    if (!codeValues_)
        return {};
    Connection& db = *codeValues_;
    if (fieldName == "PSITE")
        return PrimarySiteLabel(db, value);
    if (fieldName == "HISTTYPEICDO2")
        return HistologyICDO2Label(db, value, second);
    if (fieldName == "HISTTYPEICDO3")
        return HistologyICDO3Label(db, value, second);
    // The second value is passed on for histology and county only.
    if (fieldName == "DXCOUNTY" || fieldName == "CURRCOUNTY")
        return CountyLabel(db, value, second);
    if (fieldName == "BPCODE" || fieldName == "DTHPLACE")
        return BirthPlaceLabel(db, value);
    return {};
}

} // namespace quarnel::editor
