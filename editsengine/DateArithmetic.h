#pragma once

// Arithmetic on partly known dates, the core of the edit language's date
// built-ins. A date is the number CCYY*10000 + MM*100 + DD; a part of 0 is
// missing (blank) and 9999 / 99 / 99 are unknown. Everything here is pure.

#include <cstdint>

namespace ketrel {

// The answer when a distance cannot be told (the language's dt_unknown).
inline constexpr int32_t KZi_DateUnknown = 2147483647;

// Fill modes for unknown and missing parts; any other value fills nothing.
inline constexpr int32_t KZi_FillLeast = 1;     // the least possible distance
inline constexpr int32_t KZi_FillGreatest = 2;  // the greatest possible distance (dt_max)

// Date-check codes of valid_date (the last one is kept for the messages).
enum : int32_t {
    KZi_DateValid = 0,
    KZi_DateDayImpossible = 4,
    KZi_DateMonthImpossible = 8,
    KZi_DateYearOutOfRange = 16,
    KZi_DateDayMissing = 32,
    KZi_DateMonthMissing = 64,
    KZi_DateYearMissing = 128,
    KZi_DateDayUnknown = 256,
    KZi_DateMonthUnknown = 512,
    KZi_DateYearUnknown = 1024,
};

// -1, 0 or 1 by plain numeric comparison.
int32_t KZi_DateCompare(int32_t date1, int32_t date2);

// Days from date1 to date2 (negative when date2 is earlier), with unknown and
// missing parts filled by `mode` (taken as a signed 16-bit number);
// KZi_DateUnknown when it cannot be told. Every year divisible by 4 counts as
// a leap year here, as stored edits expect.
int32_t KZi_DayDiff(int32_t date1, int32_t date2, int32_t mode);
// KZi_DayDiff / 30 and / 365, truncated toward zero; KZi_DateUnknown passes through.
int32_t KZi_MonthDiff(int32_t date1, int32_t date2, int32_t mode);
int32_t KZi_YearDiff(int32_t date1, int32_t date2, int32_t mode);

// 1 when `difference` (from one of the three above) lies from low to high,
// both included; 0 otherwise, and 0 when it could not be told.
int32_t KZi_DateWithin(int32_t difference, int32_t low, int32_t high);

// The date-check code of `date`. `readStatus` is the date status the field
// value reader left for the argument (non-digits in a part: 4, 8 or 16) and
// wins when non-zero. `monthPrecision` takes the day as 15 (fields stored as
// month and year only). `todayYear` bounds the plausible years.
int32_t KZi_DateCheckCode(int32_t date, int32_t readStatus, bool monthPrecision, int32_t todayYear);

// What valid_date yields for a check code: 0 valid, 1 missing part,
// 2 impossible, KZi_DateUnknown for an unknown part.
int32_t KZi_ValidDateResult(int32_t checkCode);

// The parts, by integer division (so they follow the sign of the date).
inline int32_t KZi_DateYear(int32_t date) { return date / 10000; }
inline int32_t KZi_DateMonth(int32_t date) { return (date / 100) % 100; }
inline int32_t KZi_DateDay(int32_t date) { return date % 100; }

} // namespace ketrel
