/*
 * Cuts the fixed columns out of a record and reads them as a number, either raising an error on
 * bad text or giving 0.
 */
#include "ReferenceNumber.h"

#include "Variant.h"
#include "VbHelpers.h"

namespace quarnel::inprocess {

std::string referenceNumberText(const std::string& record)
{
    return vb::Mid(record, kReferenceNumberColumn, kReferenceNumberWidth);
}

int32_t referenceNumberOf(const std::string& record)
{
    return vb::CLng(Variant(referenceNumberText(record)));
}

int32_t referenceNumberOrZero(const std::string& record)
{
    // The last column is 5955 - 1 + 10 = 5964; a shorter record gives 0.
    if (record.size() < static_cast<size_t>(kReferenceNumberColumn - 1 + kReferenceNumberWidth))
        return 0;
    const std::string cell = vb::Trim(record.substr(kReferenceNumberColumn - 1, kReferenceNumberWidth));
    // Nine digits reach at most 999999999, which std::stoi can hold; ten could overflow and throw.
    if (cell.empty() || cell.size() > 9 || cell.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(cell);
}

} // namespace quarnel::inprocess
