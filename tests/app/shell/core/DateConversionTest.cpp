/*
 * Checks how a typed date is converted and how the typed text itself is rewritten on the way. Most
 * cases are rows of one table, run against a clock fixed at 15 June 2026, so that the dates
 * counted as future stay the same whenever the tests run. The two-digit year has a test of its own
 * because it alone shows a box, and the leap year rule is also tested directly.
 */
#include "DateConversion.h"

#include "Clock.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::shell;

namespace {

// An empty `result` means that the date was refused, and "H" that it lies in the future.
struct DateCase {
    const char* name;
    const char* input;
    const char* code;
    const char* result;
    const char* rewritten;   // dateText afterwards
};

// googletest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct. It must stay in the namespace of DateCase to be found.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class ConvertDateTest : public ::testing::TestWithParam<DateCase> {
protected:
    void SetUp() override
    {
        using namespace std::chrono;
        // Makes 6/15/2026 today, which is accepted, and 6/16/2026 the first future day.
        clock_.set(sys_days{year{2026} / 6 / 15} + hours{10});
    }
    FakeClock clock_;
};

TEST_P(ConvertDateTest, Converts)
{
    const DateCase& c = GetParam();
    ScriptedMessageBox boxes;
    // ConvertDate writes into its text, so it gets a copy and the table stays as it is.
    std::string text = c.input;
    EXPECT_EQ(ConvertDate(text, c.code), c.result);
    EXPECT_EQ(text, c.rewritten);
    // Even the refused dates of the table are refused without a box.
    EXPECT_TRUE(boxes.shown().empty());
}

// A month or day of 99 passes as unknown: 99/15/2000 gives 20009915. With day 99 the month goes
// unchecked, as in 45/99/2000, but 145 is refused because it does not fit two digits. Zeros are
// joined as typed, so 0/00/0000 gives seven digits. An accepted date is rewritten with two-digit
// month and day, and so is a future one; a refused date keeps its text.
const DateCase kCases[] = {
    {"leap_2004", "2/29/2004", "M", "20040229", "02/29/2004"},
    {"not_leap_2001", "2/29/2001", "M", "", "2/29/2001"},
    {"century_1900_not_leap", "02/29/1900", "M", "", "02/29/1900"},
    {"century_2000_leap", "02/29/2000", "M", "20000229", "02/29/2000"},
    {"feb_28_1900", "2/28/1900", "M", "19000228", "02/28/1900"},
    {"april_31", "4/31/1999", "M", "", "4/31/1999"},
    {"month_13", "13/01/2000", "M", "", "13/01/2000"},
    {"unknown_month", "99/15/2000", "M", "20009915", "99/15/2000"},
    {"unknown_month_day_32", "99/32/2000", "M", "", "99/32/2000"},
    {"unknown_day_unchecked", "45/99/2000", "M", "20004599", "45/99/2000"},
    {"all_zeros_as_typed", "0/00/0000", "M", "0000000", "0/00/0000"},
    {"trimmed_in_place", "  1/5/2001 ", "M", "20010105", "01/05/2001"},
    {"lower_case_code", "1/5/2001", "m", "20010105", "01/05/2001"},
    {"future_year", "1/1/2027", "M", "H", "01/01/2027"},
    {"future_day", "6/16/2026", "M", "H", "06/16/2026"},
    {"today", "6/15/2026", "M", "20260615", "06/15/2026"},
    {"future_unknown_day_this_month", "6/99/2026", "M", "20260699", "06/99/2026"},
    {"year_9999_never_future", "12/31/9999", "M", "99991231", "12/31/9999"},
    {"no_slash", "01012000", "M", "", "01012000"},
    {"empty_day", "1//2000", "M", "", "1//2000"},
    {"third_slash", "1/1/20/00", "M", "", "1/1/20/00"},
    {"three_digit_year", "1/1/200", "M", "", "1/1/200"},
    {"letters", "a/1/2000", "M", "", "a/1/2000"},
    // A day or month typed with a leading zero too many still gives two digits.
    {"three_digit_day", "8/025/0020", "M", "00200825", "08/25/0020"},
    {"three_digit_day_this_century", "08/015/2020", "M", "20200815", "08/15/2020"},
    {"three_digit_month", "012/05/2020", "M", "20201205", "12/05/2020"},
    {"month_beyond_two_digits_unknown_day", "145/99/2000", "M", "", "145/99/2000"},
    {"stored_to_display", "03152001", "D", "03/15/2001", "03152001"},
    {"display_to_stored", "03/15/2001", "N", "03152001", "03/15/2001"},
    {"display_to_display", "03/15/2001", "D", "03/15/2001", "03/15/2001"},
    {"too_short", "0315200", "D", "", "0315200"},
    {"unknown_code", "03152001", "X", "", "03152001"},
    {"empty", "   ", "M", "", ""},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertDateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertDate, TwoDigitYearAsksForFourDigits)
{
    ScriptedMessageBox boxes;
    // Two digits for the year bring the box, while the three digits of 1/1/200 in the table are
    // refused silently.
    std::string text = "1/1/01";
    EXPECT_EQ(ConvertDate(text, "M"), "");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "You must enter the full 4 digits for the year");
    EXPECT_EQ(boxes.shown()[0].title, std::string("Olvanta : Visual"));
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::None);
}

// A century is a leap year only when 400 divides it: 2000 is one, 1900 and 2100 are not.
TEST(ConvertDate, LeapYearRule)
{
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(2100));
    EXPECT_FALSE(isLeapYear(2023));
}

} // namespace
