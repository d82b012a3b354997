#pragma once

#include "LayoutApi.h"
#include "Recordset.h"

#include <memory>
#include <optional>
#include <vector>

namespace quarnel {

// The thread's shared recordsets of the three table families (slot k for
// table k, slot 0 unused). An array exists once a member dimensioned it; a
// slot read while empty receives a new, unopened recordset.
struct VEXDATA_API RecordsetArrays {
    using Array = std::vector<std::shared_ptr<Recordset>>;
    std::optional<Array> abstracts, patients, medicalSum;

    static Array dimensioned(int16_t tableCount) { return Array(static_cast<size_t>(tableCount) + 1); }
    static const std::shared_ptr<Recordset>& slot(Array& a, int16_t k);
};

VEXDATA_API RecordsetArrays& recordsetArrays();

} // namespace quarnel
