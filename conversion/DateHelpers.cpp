/*
 * Checks eight-character dates and converts them to day numbers and back, so that comparing and
 * adding become integer arithmetic. Text passes through split_date and the validity checks into
 * day_number, which fills in unknown parts before rata_die counts the days; date_of_day_number and
 * format_date lead back to text.
 */
#include "DateHelpers.h"

#include "FieldText.h"

#include <cstring>

namespace morvet {

bool split_date(const char* date, int& month, int& day, int& year)
{
    if (!all_digits(date, 8)) {
        month = day = year = kNoDate;
        return false;
    }
    month = digits_value(date, 2);
    day = digits_value(date + 2, 2);
    year = digits_value(date + 4, 4);
    return true;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

static int days_in_month(int month, int year)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

static bool year_in_range(int year) { return year > 1860 && year < 2040; }

bool is_valid_date(const char* date)
{
    int month, day, year;
    if (!split_date(date, month, day, year))
        return false;
    // The month range is tested before days_in_month, which uses the month as an array index.
    return year_in_range(year) && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(month, year);
}

bool is_known_date(const char* date)
{
    if (is_valid_date(date))
        return true;
    int month, day, year;
    if (!split_date(date, month, day, year))
        return false;
    if (month == 99 && day == 99 && year == 9999)
        return true;
    // An unknown month needs an unknown day too: "99151999" is rejected.
    return year_in_range(year) && ((month >= 1 && month <= 12) || month == 99) && day == 99;
}

int year_of_date(const char* date)
{
    int year = digits_value(date + 4, 4);
    return year >= 1950 && year <= 2037 ? year : 9999;
}

// Counts the days of years 1 through `year` inclusive, so rata_die passes the year before its own.
int64_t days_before_year(int64_t year) { return 365 * year + year / 4 - year / 100 + year / 400; }

// Treats February as 30 days long: March gives 61, where the true count is 59 or 60. rata_die
// takes off the surplus.
int days_before_month(int month) { return (3057 * month - 3007) / 100; }

int64_t rata_die(int year, int month, int day)
{
    int64_t n = day + days_before_month(month);
    if (month > 2)
        n -= is_leap_year(year) ? 1 : 2;
    return n + days_before_year(year - 1);
}

int64_t day_number(const char* date)
{
    if (!is_known_date(date))
        return 0;
    int month, day, year;
    split_date(date, month, day, year);
    if (year == 9999)
        return 0;
    if (month == 99) {
        month = 7;
        day = 1;
    } else if (day == 99) {
        day = 15;
    }
    return rata_die(year, month, day);
}

void date_of_day_number(int64_t n, int& year, int& month, int& day)
{
    // 146097 days make 400 years; the loop raises this estimate until year y ends on or after day
    // n.
    int64_t y = n * 400 / 146097;
    while (days_before_year(y) < n)
        ++y;
    int dayOfYear = static_cast<int>(n - days_before_year(y - 1));
    // Puts back the 30-day February that the month formula expects. In a common year day 60
    // becomes 62, which gives month 3, day 1; in a leap year it stays 60, 29 February.
    if (dayOfYear > 59) {
        if (!is_leap_year(static_cast<int>(y)))
            dayOfYear += 2;
        else if (dayOfYear > 60)
            dayOfYear += 1;
    }
    year = static_cast<int>(y);
    month = (100 * dayOfYear + 3007) / 3057;
    day = dayOfYear - days_before_month(month);
}

void format_date(int year, int month, int day, char* out)
{
    const int parts[3] = {month, day, year};
    const int widths[3] = {2, 2, 4};
    for (int p = 0, pos = 0; p < 3; ++p) {
        int v = parts[p];
        for (int i = widths[p] - 1; i >= 0; --i) {
            out[pos + i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        pos += widths[p];
    }
}

bool add_days(const char* date, const char* days, char* out)
{
    // An unknown day counts from the 15th, so "03992001" plus "010" gives "03252001".
    const int64_t n = day_number(date);
    const int count = digits_value(days, 3);
    if (n <= 0 || count < 0)
        return false;
    int year, month, day;
    date_of_day_number(n + count, year, month, day);
    format_date(year, month, day, out);
    return true;
}

int compare_dates(const char* a, const char* b)
{
    const int64_t na = day_number(a);
    const int64_t nb = day_number(b);
    // kNoDate is negative, so callers must test for -1 exactly and not for below zero.
    if (na <= 0 || nb <= 0)
        return kNoDate;
    return na > nb ? 1 : (na < nb ? -1 : 0);
}

int compare_date_fields(const char* a, const char* b)
{
    // Compares plain text without a validity check, so unknown parts written as 99 sort last.
    int c = std::memcmp(a + 4, b + 4, 4);
    if (c == 0)
        c = std::memcmp(a, b, 2);
    if (c == 0)
        c = std::memcmp(a + 2, b + 2, 2);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

} // namespace morvet
