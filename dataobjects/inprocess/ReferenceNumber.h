#pragma once

#include <cstdint>
#include <string>

// The abstract reference number's place in a version 10 record: columns
// 5955 to 5964, left-aligned. The one definition; the bundle engine stamps
// it there and every reader takes it from here.
namespace quarnel::inprocess {

inline constexpr int32_t kReferenceNumberColumn = 5955;   // 1-based
inline constexpr int32_t kReferenceNumberWidth = 10;

// The columns' text as they stand (shorter, or empty, where the record ends).
std::string referenceNumberText(const std::string& record);

// The reference number read as a number and rounded (a VB CLng); text that is
// no number raises VB error 13.
int32_t referenceNumberOf(const std::string& record);

// The reference number when the columns hold digits alone (blanks around
// them allowed), else 0: for records from outside, which may hold anything.
int32_t referenceNumberOrZero(const std::string& record);

} // namespace quarnel::inprocess
