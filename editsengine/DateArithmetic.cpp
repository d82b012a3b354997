/*
 * Measures distances between partly known dates and grades single dates. The distance functions
 * share one path: KZi_DayDiff orders and splits the two dates, has fillParts replace unknown or
 * missing months and days, then subtracts day counts; months and years are divisions of that
 * result. KZi_DateCheckCode takes a separate route with a stricter leap-year rule, and its code
 * feeds KZi_ValidDateResult.
 */
#include "DateArithmetic.h"

#include <cstdint>

namespace ketrel {
namespace {

// One-based day number of each month's first day in a common year. Entry 0 is filler so that month
// numbers index directly, hence the month check in fillParts.
constexpr int32_t kFirstDayOfMonth[13] = {0, 1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr int32_t kMonthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int32_t kUnknownYear = 9999;
constexpr int32_t kUnknownPart = 99;

struct Parts {
    int32_t year, month, day;
};

Parts split(int32_t date)
{
    const int32_t year = date / 10000;
    return {year, date / 100 - year * 100, date % 100};
}

bool partKnown(int32_t part) { return part != 0 && part != kUnknownPart; }
bool isLeapYear(int32_t year) { return year % 4 == 0; }  // no century rule, on purpose

// 1 March 2024 gives 60 + 1 - 1 + 1 = 61. A day beyond the month's end runs on into the next
// month: 31 February 2023 gives 62, the same as 3 March.
int32_t dayOfYear(const Parts& d)
{
    return kFirstDayOfMonth[d.month] + d.day - 1 + (d.month > 2 && isLeapYear(d.year) ? 1 : 0);
}

// Multiples of 4 in [1, y) for y >= 1.
int64_t leapYearsBefore(int64_t year) { return (year - 1) / 4; }

// Fills the unknown or missing month and day of the earlier date e and the
// later date l. False when the distance cannot be told.
bool fillParts(Parts& e, Parts& l, int32_t mode)
{
    if (mode != KZi_FillLeast && mode != KZi_FillGreatest)
        mode = 0;

    // Months are settled before days because a filled day can depend on the month's length, and e
    // before l because l may copy from e. For 20200310 and 20209999, the least fill turns l into
    // 10 March, 0 days apart, and the greatest into 31 December, 296 days.
    if (!partKnown(e.month)) {
        if (mode == KZi_FillLeast)
            e.month = (e.year == l.year && partKnown(l.month)) ? l.month : 12;
        else if (mode == KZi_FillGreatest)
            e.month = 1;
        else
            return false;
    }
    if (!partKnown(l.month)) {
        if (mode == KZi_FillLeast)
            l.month = e.year == l.year ? e.month : 1;
        else if (mode == KZi_FillGreatest)
            l.month = 12;
        else
            return false;
    }
    // A month that is neither known nor a fill marker has no place in the
    // month table: such a date has no distance.
    if (e.month < 1 || e.month > 12 || l.month < 1 || l.month > 12)
        return false;

    if (!partKnown(e.day)) {
        if (mode == KZi_FillLeast)
            e.day = (e.year == l.year && e.month == l.month && partKnown(l.day)) ? l.day : kMonthLength[e.month];
        else if (mode == KZi_FillGreatest)
            e.day = 1;
        else
            return false;
    }
    if (!partKnown(l.day)) {
        if (mode == KZi_FillLeast)
            l.day = (e.year == l.year && e.month == l.month) ? e.day : 1;
        else if (mode == KZi_FillGreatest)
            l.day = kMonthLength[l.month];
        else
            return false;
    }
    return e.day >= 1 && e.day <= 31 && l.day >= 1 && l.day <= 31;
}

} // namespace

int32_t KZi_DateCompare(int32_t date1, int32_t date2)
{
    return date1 < date2 ? -1 : (date1 > date2 ? 1 : 0);
}

int32_t KZi_DayDiff(int32_t date1, int32_t date2, int32_t mode)
{
    // The order is decided on the raw numbers, before filling, so an unknown month sorts last in
    // its year and a missing one first.
    const bool swapped = date1 > date2;
    Parts e = split(swapped ? date2 : date1);
    Parts l = split(swapped ? date1 : date2);

    if (e.year == 0 || e.year == kUnknownYear || l.year == 0 || l.year == kUnknownYear)
        return KZi_DateUnknown;
    // Negative dates have no calendar meaning.
    if (e.year < 0 || l.year < 0 || e.month < 0 || l.month < 0 || e.day < 0 || l.day < 0)
        return KZi_DateUnknown;
    if (!fillParts(e, l, static_cast<int16_t>(mode)))
        return KZi_DateUnknown;

    // From 20231231 to 20240101 this is 365 + 505 - 505 = 365; the day numbers then add 1 - 365,
    // leaving 1 day.
    const int64_t yearDays = 365LL * (l.year - e.year) + leapYearsBefore(l.year) - leapYearsBefore(e.year);
    const int64_t days = dayOfYear(l) + yearDays - dayOfYear(e);
    const int64_t signedDays = swapped ? -days : days;
    // Years up to 214748 keep this within 32 bits; anything beyond is no date.
    if (signedDays >= KZi_DateUnknown || signedDays < INT32_MIN)
        return KZi_DateUnknown;
    return static_cast<int32_t>(signedDays);
}

int32_t KZi_MonthDiff(int32_t date1, int32_t date2, int32_t mode)
{
    // The marker must be caught before dividing: 2147483647 / 30 would pass for a real distance.
    const int32_t days = KZi_DayDiff(date1, date2, mode);
    return days == KZi_DateUnknown ? days : days / 30;
}

int32_t KZi_YearDiff(int32_t date1, int32_t date2, int32_t mode)
{
    const int32_t days = KZi_DayDiff(date1, date2, mode);
    return days == KZi_DateUnknown ? days : days / 365;
}

int32_t KZi_DateWithin(int32_t difference, int32_t low, int32_t high)
{
    // Without this test a high bound of 2147483647 would accept an unknown distance.
    if (difference == KZi_DateUnknown)
        return 0;
    return difference >= low && difference <= high ? 1 : 0;
}

int32_t KZi_DateCheckCode(int32_t date, int32_t readStatus, bool monthPrecision, int32_t todayYear)
{
    if (readStatus != 0)
        return readStatus;
    Parts d = split(date);
    if (monthPrecision)
        d.day = 15;

    const bool yearMarker = d.year == 0 || d.year == kUnknownYear;
    // With todayYear 2024 the plausible years are 1875 to 2029. Marker years skip the test so that
    // they can be reported as missing or unknown further down.
    if (!yearMarker && (d.year < todayYear - 149 || d.year > todayYear + 5))
        return KZi_DateYearOutOfRange;
    if (d.month > 12 && d.month != kUnknownPart)
        return KZi_DateMonthImpossible;
    if (d.day > 31 && d.day != kUnknownPart)
        return KZi_DateDayImpossible;
    if (d.month >= 1 && d.month <= 12 && d.day > kMonthLength[d.month] && d.day < kUnknownPart) {
        // 1900 is divisible by 4 but had no leap day, so 19000229 is impossible here. With a
        // missing or unknown year 29 February cannot be ruled out, and the year's own code is
        // returned below.
        const bool leapDay = d.month == 2 && d.day == 29
                             && ((isLeapYear(d.year) && d.year != 1900) || yearMarker);
        if (!leapDay)
            return KZi_DateDayImpossible;
    }
    // The first match wins, and missing parts come before unknown ones: 20249900 yields
    // KZi_DateDayMissing, not KZi_DateMonthUnknown.
    if (d.year == 0)
        return KZi_DateYearMissing;
    if (d.month == 0)
        return KZi_DateMonthMissing;
    if (d.day == 0)
        return KZi_DateDayMissing;
    if (d.year == kUnknownYear)
        return KZi_DateYearUnknown;
    if (d.month == kUnknownPart)
        return KZi_DateMonthUnknown;
    if (d.day == kUnknownPart)
        return KZi_DateDayUnknown;
    return KZi_DateValid;
}

int32_t KZi_ValidDateResult(int32_t checkCode)
{
    switch (checkCode) {
    case KZi_DateValid:
        return 0;
    case KZi_DateDayMissing:
    case KZi_DateMonthMissing:
    case KZi_DateYearMissing:
        return 1;
    case KZi_DateDayUnknown:
    case KZi_DateMonthUnknown:
    case KZi_DateYearUnknown:
        return KZi_DateUnknown;
    default:
        // A year out of range lands here too and counts as impossible.
        return 2;
    }
}

} // namespace ketrel
