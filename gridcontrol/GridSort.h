#pragma once

#include "GridApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::grid {

// The grid's sort settings (the values a host writes to Sort).
enum SortSetting : int32_t {
    flexSortNone = 0,
    flexSortGenericAscending = 1,
    flexSortGenericDescending = 2,
    flexSortNumericAscending = 3,
    flexSortNumericDescending = 4,
    flexSortStringNoCaseAscending = 5,
    flexSortStringNoCaseDescending = 6,
    flexSortStringAscending = 7,
    flexSortStringDescending = 8,
};

// The generic comparison: a cell that reads as a number (blanks around it,
// an optional sign, digits with at most one decimal point) compares by its
// value; numbers come before texts; two texts compare by their characters.
// Negative, zero or positive as a is before, equal to or after b.
VEXUI_API int compareGeneric(const std::string& a, const std::string& b);

// The order in which `rows` (their key cells, one vector of key columns per
// row) stand after a sort with `setting`: a permutation of 0..n-1. Equal keys
// keep their order. An unknown setting gives the identity.
VEXUI_API std::vector<int32_t> sortOrder(const std::vector<std::vector<std::string>>& keys, int32_t setting);

} // namespace quarnel::grid
