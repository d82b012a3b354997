#include "DateHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvet;

namespace {

// The two answers are separate: 06992003 is known but not valid, because its day is missing.
struct ValidityCase {
    const char* date;
    bool valid;
    bool known;
};

TEST(DateHelpers, ValidAndKnownDates)
{
    // Years run from 1861 to 2039. An unknown day is accepted under a real month, but 99152003
    // fails, as a day without its month says nothing.
    const ValidityCase cases[] = {
        {"02292004", true, true},   {"02292000", true, true},   {"02292003", false, false},
        {"02291900", false, false}, {"12311860", false, false}, {"01012040", false, false},
        {"01011861", true, true},   {"12312039", true, true},   {"04312003", false, false},
        {"00152003", false, false}, {"13012003", false, false}, {"06992003", false, true},
        {"99992003", false, true},  {"99992040", false, false}, {"99999999", false, true},
        {"99152003", false, false}, {"0101200A", false, false}, {"        ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_date(c.date), c.valid) << c.date;
        EXPECT_EQ(is_known_date(c.date), c.known) << c.date;
    }
}

TEST(DateHelpers, SplitDateMarksNonDigitsAsNoDate)
{
    int m, d, y;
    EXPECT_TRUE(split_date("12252003", m, d, y));
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 25);
    EXPECT_EQ(y, 2003);
    // The blank is in the day, yet month and year are marked too.
    EXPECT_FALSE(split_date("12 52003", m, d, y));
    EXPECT_EQ(m, kNoDate);
    EXPECT_EQ(y, kNoDate);
}

TEST(DateHelpers, YearOfDateAcceptsOnlyTheLayoutsYears)
{
    // This range, 1950 to 2037, is narrower than the one for valid dates; outside it the year is
    // 9999.
    EXPECT_EQ(year_of_date("01011950"), 1950);
    EXPECT_EQ(year_of_date("99992037"), 2037);
    EXPECT_EQ(year_of_date("01011949"), 9999);
    EXPECT_EQ(year_of_date("01012038"), 9999);
    EXPECT_EQ(year_of_date("0101 950"), 9999);
}

TEST(DateHelpers, DayNumbersFollowTheGregorianCalendar)
{
    EXPECT_EQ(rata_die(1, 1, 1), 1);
    EXPECT_EQ(rata_die(1950, 1, 1), 711858);
    EXPECT_EQ(day_number("01011950"), 711858);
    // An unknown month counts as July 1 and an unknown day as the 15th. A wholly unknown or
    // impossible date gives 0.
    EXPECT_EQ(day_number("99991950"), rata_die(1950, 7, 1));
    EXPECT_EQ(day_number("03992004"), rata_die(2004, 3, 15));
    EXPECT_EQ(day_number("99999999"), 0);
    EXPECT_EQ(day_number("02302004"), 0);

    // Every day of a leap and a common year goes to its number and back.
    for (int year : {2003, 2004, 1900, 2000}) {
        // The years include 1900 and 2000 because only the second of these century years is a leap
        // year.
        for (int64_t n = rata_die(year, 1, 1); n < rata_die(year + 1, 1, 1); ++n) {
            int y, m, d;
            date_of_day_number(n, y, m, d);
            ASSERT_EQ(rata_die(y, m, d), n) << y << "-" << m << "-" << d;
            ASSERT_EQ(y, year);
        }
    }
}

TEST(DateHelpers, AddDays)
{
    struct Case {
        const char* date;
        const char* days;
        const char* expected; // nullptr: nothing written
    } const cases[] = {
        {"12312003", "001", "01012004"}, {"02282004", "002", "03012004"}, {"12252003", "010", "01042004"},
        {"02282003", "001", "03012003"}, {"06992003", "000", "06152003"}, {"99999999", "001", nullptr},
        {"13012003", "001", nullptr},    {"01012003", "0 1", nullptr},
    };
    for (const auto& c : cases) {
        char out[9] = "~~~~~~~~";
        EXPECT_EQ(add_days(c.date, c.days, out), c.expected != nullptr) << c.date;
        // On failure the buffer must still hold its tildes.
        EXPECT_EQ(std::string(out), c.expected ? c.expected : "~~~~~~~~") << c.date;
    }
}

TEST(DateHelpers, CompareDates)
{
    EXPECT_EQ(compare_dates("01022003", "01012003"), 1);
    EXPECT_EQ(compare_dates("12312002", "01012003"), -1);
    // Equal because the unknown month and day stand for July 1.
    EXPECT_EQ(compare_dates("99992003", "07012003"), 0);
    EXPECT_EQ(compare_dates("99999999", "07012003"), kNoDate);
    // These comparisons go by year, then month, then day: February 1 comes after January 31.
    EXPECT_EQ(compare_date_fields("01012004", "12312003"), 1);
    EXPECT_EQ(compare_date_fields("02012003", "01312003"), 1);
    EXPECT_EQ(compare_date_fields("01022003", "01032003"), -1);
    EXPECT_EQ(compare_date_fields("99992003", "99992003"), 0);
}

} // namespace
