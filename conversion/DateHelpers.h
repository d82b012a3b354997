#pragma once

// Calendar routines for the registry's eight-character dates MMDDYYYY, where
// "99" in the month or day place means unknown and "99999999" a wholly unknown
// date. Day numbers count days of the proleptic Gregorian calendar with
// 1 January of year 1 as day 1; 0 or less means the date has none.

#include <climits>
#include <cstdint>

namespace morvet {

constexpr int kNoDate = INT_MIN;

// Month, day and year when all eight characters are digits; otherwise all
// three become kNoDate and the result is false.
bool split_date(const char* date, int& month, int& day, int& year);
bool is_leap_year(int year);
// Splits, 1860 < year < 2040, month 1..12, day within the month.
bool is_valid_date(const char* date);
// Valid; or year passes, month 1..12 or 99 and day 99; or "99999999".
bool is_known_date(const char* date);
// Characters 5 to 8 when they are digits from 1950 to 2037, else 9999.
int year_of_date(const char* date);

int64_t days_before_year(int64_t year);
int days_before_month(int month);
int64_t rata_die(int year, int month, int day);
// 0 unless the date is known with a year other than 9999; an unknown month and
// day count as 1 July, an unknown day alone as the 15th.
int64_t day_number(const char* date);
void date_of_day_number(int64_t n, int& year, int& month, int& day);
// Writes the date `days` (three digits) days later as MMDDYYYY into out;
// false, with nothing written, when the date has no day number or the count
// is not three digits.
bool add_days(const char* date, const char* days, char* out);
// 1 later, -1 earlier, 0 equal; kNoDate when either has no day number.
int compare_dates(const char* a, const char* b);
// Three-way text comparison of the years, then the months, then the days.
int compare_date_fields(const char* a, const char* b);

// Writes the date as MMDDYYYY.
void format_date(int year, int month, int day, char* out);

} // namespace morvet
