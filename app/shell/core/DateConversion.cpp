/*
 * Converts dates between what is typed and what is stored, as the code handed to ConvertDate
 * chooses. Typed dates are split at their slashes, checked against the calendar and compared with
 * today; stored ones are only cut at fixed positions and put together again. Both ways read their
 * parts through one strict digit reader, and a part it refuses makes the whole result empty.
 */
#include "DateConversion.h"

#include "Clock.h"
#include "MessageBox.h"
#include "VbHelpers.h"

#include <cctype>
#include <optional>

namespace quarnel::shell {

namespace {

// A part of a date read as a whole number of digits (blanks around allowed);
// anything else is a failure, which makes the date invalid.
std::optional<int> number(std::string_view text)
{
    const std::string t = vb::Trim(text);
    // Nine digits at most keep the sum below within an int.
    if (t.empty() || t.size() > 9)
        return std::nullopt;
    int n = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string twoDigits(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Only month 99 tests the lower end of the day here; the caller skips this check altogether for
// day 99.
bool dayFitsMonth(int month, int day, int year)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return day <= 31;
    case 4: case 6: case 9: case 11: return day <= 30;
    case 2: return day <= (isLeapYear(year) ? 29 : 28);
    case 99: return day >= 1 && day <= 31;
    default: return false;
    }
}

// Works from the outside in: exactly two slashes, then the year's length, then the digits, then
// the calendar, then today. dateText is rewritten only once the calendar checks are passed, so an
// invalid date stays as typed.
std::string fromTyped(std::string& dateText, std::chrono::year_month_day today)
{
    const size_t p1 = dateText.find('/');
    if (p1 == std::string::npos || p1 < 1)
        return {};
    const size_t p2 = dateText.find('/', p1 + 1);
    if (p2 == std::string::npos || p2 == p1 + 1)
        return {};
    if (dateText.find('/', p2 + 1) != std::string::npos)
        return {};
    const std::string afterP2 = dateText.substr(p2 + 1);
    if (afterP2.size() == 0 || afterP2.size() == 1 || afterP2.size() == 3)
        return {};
    // The length test above counts blanks, this one does not; only a year of two characters after
    // trimming brings up the box, other wrong lengths fail silently.
    const std::string yearText = vb::Trim(afterP2);
    if (yearText.size() == 2) {
        showMessageBox("You must enter the full 4 digits for the year", std::string("Olvanta : Visual"));
        return {};
    }
    if (yearText.size() != 4)
        return {};
    const std::string monthText = vb::Trim(dateText.substr(0, p1));
    const std::string dayText = vb::Trim(dateText.substr(p1 + 1, p2 - p1 - 1));
    const auto month = number(monthText);
    const auto day = number(dayText);
    const auto century = number(yearText.substr(0, 2));
    const auto yy = number(yearText.substr(2, 2));
    if (!month || !day || !century || !yy)
        return {};
    // Must come before the calendar check, which refuses month 0. "00/00/0000" gives "00000000",
    // and dateText is not rewritten.
    if (*month == 0 && *day == 0 && *century == 0 && *yy == 0)
        return yearText + monthText + dayText;

    const int year = *century * 100 + *yy;
    // The leap year comes from the whole year (2/29/1900 is no date).
    if (*day != 99 && !dayFitsMonth(*month, *day, year))
        return {};

    // Every part as two digits whatever was typed ("025" is 25), so the
    // result always has eight; a month the day check let pass (day 99) is at
    // most 99 too.
    if (*month > 99)
        return {};
    // For 2/5/2021 the parts are 20, 21, 02 and 05, so the result is "20210205" and dateText
    // becomes "02/05/2021".
    const std::string centuryText = twoDigits(*century);
    const std::string dd = twoDigits(*day);
    const std::string mm = twoDigits(*month);
    const std::string yyText = twoDigits(*yy);
    const std::string result = centuryText + yyText + mm + dd;
    dateText = mm + "/" + dd + "/" + centuryText + yyText;

    const int todayYear = static_cast<int>(today.year());
    const int todayMonth = static_cast<int>(static_cast<unsigned>(today.month()));
    const int todayDay = static_cast<int>(static_cast<unsigned>(today.day()));
    // Year 9999 never counts as future, and an unknown month or day is left out of the comparison.
    // With today 15 June 2024, 99/10/2024 passes while 07/99/2024 gives "H". By then dateText
    // already has its rewritten form.
    const bool future = year != 9999 && (year > todayYear || (year == todayYear && *month != 99 && *month > todayMonth) ||
                                         (year == todayYear && *month == todayMonth && *day != 99 && *day > todayDay));
    return future ? "H" : result;
}

// Finds the parts by position, looking for each slash on its own: "02/05/2021" is read at 0, 3, 6
// and 8, "02052021" at 0, 2, 4 and 6. There is no calendar check, so unknown parts such as 99 come
// through unchanged.
std::string fromStored(const std::string& dateText, bool withSlashes)
{
    if (dateText.size() < 8)
        return {};
    const auto part = [&](size_t from) { return number(dateText.substr(from, 2)); };
    const auto month = part(0);
    const auto day = dateText[2] == '/' ? part(3) : part(2);
    std::optional<int> century, yy;
    if (dateText.size() > 5 && dateText[5] == '/') {
        // With a slash before the year, its last two digits end at the tenth character.
        if (dateText.size() < 10)
            return {};
        century = part(6);
        yy = part(8);
    } else {
        century = part(4);
        yy = part(6);
    }
    if (!month || !day || !century || !yy)
        return {};
    if (withSlashes)
        return twoDigits(*month) + "/" + twoDigits(*day) + "/" + twoDigits(*century) + twoDigits(*yy);
    return twoDigits(*month) + twoDigits(*day) + twoDigits(*century) + twoDigits(*yy);
}

// The floor drops the time of day, leaving whole calendar days to compare.
std::chrono::year_month_day todayDate()
{
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(quarnel::clock().now())};
}

} // namespace

// So 2000 and 2024 are leap years, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string ConvertDate(std::string& dateText, const std::string& code)
{
    dateText = vb::Trim(dateText);
    if (dateText.empty())
        return {};
    // The code is matched in either letter case. Only "M" can rewrite dateText beyond the trim
    // above.
    const std::string c = vb::UCase(code);
    if (c == "M")
        return fromTyped(dateText, todayDate());
    if (c == "D")
        return fromStored(dateText, true);
    if (c == "N")
        return fromStored(dateText, false);
    return {};
}

} // namespace quarnel::shell
