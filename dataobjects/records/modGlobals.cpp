/*
 * Pads field values, converts dates between typed, slash-separated text and eight-digit forms, and
 * draws numbers from counters in a database table. FormatDateValue trims its input, settles
 * all-zero dates itself and passes the rest on by code: typed dates are parsed strictly, stored
 * dates leniently. GetNextBaseID repeats one update statement until it succeeds or the user gives
 * up.
 */
#include "modGlobals.h"

#include "Clock.h"
#include "ComError.h"
#include "ConnectionRegistry.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "VbHelpers.h"

#include <chrono>
#include <ctime>
#include <optional>

namespace quarnel {

std::string PadFieldValue(const std::string& value, const std::string& justification, int16_t length)
{
    std::string v = vb::Trim(value);
    // A negative length counts as 0; cast directly, it would wrap to a huge width.
    const size_t width = length > 0 ? static_cast<size_t>(length) : 0;
    // This return also keeps the subtractions below from wrapping. With value 42 and length 5, Z
    // gives 42000 and Y gives 00042.
    if (v.size() >= width)
        return v;
    if (justification == "Z")
        v.append(width - v.size(), '0');
    else if (justification == "Y")
        v.insert(0, width - v.size(), '0');
    else if (justification == "R")
        v.insert(0, width - v.size(), ' ');
    return v;
}

namespace {

// A date part read as a number: trimmed, a fraction rounded half to even;
// nothing for a text that is no number or lies outside the 16-bit range.
std::optional<int> part(const std::string& text)
{
    try {
        return vb::CInt(Variant(vb::Trim(text)));
    } catch (const ComError&) {
        return std::nullopt;
    }
}

std::string twoDigits(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Year 24 gives February 29 days, year 23 gives 28. Both callers rule out months outside 1 to 12
// first, which leaves the default to the 31-day months.
int daysInMonth(int month, int yearOfCentury)
{
    switch (month) {
    case 2: return yearOfCentury % 4 == 0 ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
    }
}

struct Today {
    int year, month, day;
};

Today today()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(quarnel::clock().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string entryToDatabase(const std::string& v)
{
    if (v == "88/88/8888")
        return "88888888";
    const int32_t n = static_cast<int32_t>(v.size());
    const int32_t p1 = vb::InStr(1, v, "/");
    if (p1 < 2)
        return "";
    const int32_t p2 = vb::InStr(p1 + 1, v, "/");
    // For 1/5/2020 the slashes are at 2 and 4 and n is 8, so four characters follow the second
    // slash. A year of two characters passes this test so that the message below can appear.
    if (p2 == 0 || p2 == p1 + 1 || p2 == n || n - p2 == 1 || n - p2 == 3 || vb::InStr(p2 + 1, v, "/") > 0)
        return "";
    const std::string year = vb::Trim(vb::Mid(v, p2 + 1));
    if (year.size() == 2) {
        showMessageBox("You must enter the full 4 digits for the year", "Olvanta : Visual");
        return "";
    }
    if (year.size() != 4)
        return "";
    const std::string centuryText = vb::Left(year, 2), yearText = vb::Mid(year, 3, 2);
    const std::string monthText = vb::Trim(vb::Left(v, p1 - 1));
    const std::string dayText = vb::Trim(vb::Mid(v, p1 + 1, p2 - p1 - 1));
    const auto day = part(dayText), month = part(monthText), yy = part(yearText), cc = part(centuryText);
    if (!day || !month || !yy || !cc)
        return "";
    if (*day == 0 && *month == 0 && *yy == 0 && *cc == 0)
        return centuryText + yearText + monthText + dayText;

    if (*day != 99) {
        // With month 99 there is no month length to test against, so the day need only lie in 1 to
        // 31.
        if (*month == 99) {
            if (*day < 1 || *day > 31)
                return "";
        } else if (*month < 1 || *month > 12 || *day > daysInMonth(*month, *yy)) {
            return "";
        }
    }
    // Parts below 10 are rebuilt with a leading zero, so 1/5/2020 becomes 20200105.
    const std::string result = centuryText + (*yy < 10 ? twoDigits(*yy) : yearText) +
                               (*month < 10 ? twoDigits(*month) : monthText) + (*day < 10 ? twoDigits(*day) : dayText);

    const Today now = today();
    const int y = *cc * 100 + *yy;
    // Parts of 99 and the year 9999 are exempt here. On 15 March 2024, 04/01/2024 gives H but
    // 99/99/2024 gives 20249999.
    if ((y > now.year && y != 9999) || (y == now.year && *month > now.month && *month != 99) ||
        (y == now.year && *month == now.month && *day > now.day && *day != 99))
        return "H";
    return result;
}

std::string databaseToOther(const std::string& v, bool entryForm)
{
    if (v == "0")
        return entryForm ? "00/00/0000" : "00000000";
    if (v == "88888888")
        return entryForm ? "88/88/8888" : "88888888";
    if (v.size() < 8)
        return "";
    auto cc = part(vb::Mid(v, 1, 2)), yy = part(vb::Mid(v, 3, 2)), mm = part(vb::Mid(v, 5, 2)),
         dd = part(vb::Mid(v, 7, 2));
    if (!cc || !yy || !mm || !dd)
        return "";
    int month = *mm, day = *dd, century = *cc;
    if (month < 1 || month > 12)
        month = 99;
    if (day == 0)
        day = 99;
    if (century < 10)
        century = 99;
    // The month must be settled first, because a month of 99 also makes the day 99. For 20240230,
    // February has 29 days, so the entry form is 02/99/2024.
    if (month == 99 || day > daysInMonth(month, *yy))
        day = 99;
    const std::string c = std::to_string(century), y = twoDigits(*yy), m = twoDigits(month), d = twoDigits(day);
    return entryForm ? m + "/" + d + "/" + c + y : m + d + c + y;
}

} // namespace

std::string FormatDateValue(const std::string& value, const std::string& code)
{
    const std::string v = vb::Trim(value);
    if (v.empty())
        return "";
    const std::string c = vb::UCase(code);
    if (v == "00/00/00" || v == "00/00/0000" || v == "00000000") {
        if (c == "M" || c == "N" || c == "F")
            return "00000000";
        if (c == "D")
            return v.size() == 8 ? "00/00/0000" : "";
        return "";
    }
    if (c == "M")
        return entryToDatabase(v);
    if (c == "D" || c == "N")
        return databaseToOther(v, c == "D");
    // Characters 3 and 6 are dropped unread, so 01/05/2020 becomes 01052020.
    if (c == "F")
        return vb::Mid(v, 1, 2) + vb::Mid(v, 4, 2) + vb::Mid(v, 7, 4);
    return "";
}

namespace {

constexpr int kRetriesBeforeAsking = 6;

// The random extra on top of the half second makes it unlikely that stations which collided retry
// in step.
void waitBeforeRetry()
{
    quarnel::clock().sleep(std::chrono::milliseconds(500));
    const double extra = vb::roundHalfEven(quarnel::clock().random() * 500.0);
    quarnel::clock().sleep(std::chrono::milliseconds(static_cast<int64_t>(extra)));
}

} // namespace

int32_t GetNextBaseID(const std::string& name)
{
    int retries = 0;
    for (;;) {
        // Declared outside the try so that the error outlives its handler and can be shown in the
        // question below.
        ComError failure(0, "", "");
        try {
            // One statement: the increment and the read of the new value
            // cannot be split by another workstation's update.
            const Variant v = connectionRegistry().slot(ConnectionRegistry::Registry)->scalar(
                "UPDATE BaseIDs SET BaseID = BaseID + 1 WHERE BaseIDName = ? RETURNING BaseID", {Variant(name)});
            return v.isEmpty() ? 0 : vb::CLng(v);
        } catch (const ComError& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = ComError(dberr::ProviderFailure, "", e.what());
        }
        // Six failures are retried silently; the seventh in a row brings up the question. Errors
        // of both handlers count alike.
        if (retries < kRetriesBeforeAsking) {
            ++retries;
            waitBeforeRetry();
            continue;
        }
        const MsgResult answer =
            showMessageBox("Cannot lock BASEIDs table to update " + name + ".\r\nDo you want to retry?Error: " +
                               failure.description() + "(" + std::to_string(failure.number()) + ")",
                           "Tavimor", MsgButtons::YesNo);
        if (answer != MsgResult::Yes)
            return -1;
        // A Yes grants a fresh round of one attempt and six silent retries.
        retries = 0;
        waitBeforeRetry();
    }
}

} // namespace quarnel
