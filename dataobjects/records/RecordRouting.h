#pragma once

#include "NAACCRLayout.h"
#include "VbHelpers.h"

#include <initializer_list>
#include <string>

namespace quarnel {

// The table of the patient or tumour family that holds a column the layout
// does not name: the fixed columns of the first table, the last-updated
// column of the second, else the first layout field of that name.
inline int16_t routeColumn(const std::string& name, std::initializer_list<const char*> fixedFirstTable,
                           const char* lastUpdatedColumn, const NAACCRLayout& layout,
                           int16_t (NAACCRLayout::*tableOfField)(int16_t) const)
{
    const std::string u = vb::UCase(name);
    if (u.rfind("PROJECT", 0) == 0)
        return 1;
    for (const char* fixed : fixedFirstTable)
        if (u == fixed)
            return 1;
    if (u == lastUpdatedColumn)
        return 2;
    for (const char* status : {"CONSOLIDATELOGID", "STATUS1", "STATUS2", "STATUS3", "STATUSDATE1", "STATUSDATE2", "STATUSDATE3"})
        if (u == status)
            return 1;
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i)
        if (vb::equalsNoCase(layout.FieldName(i), name))
            return (layout.*tableOfField)(i);
    return 0;
}

} // namespace quarnel
