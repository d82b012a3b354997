/*
 * Checks date arithmetic on dates packed as YYYYMMDD integers, mostly through tables of cases. One
 * table feeds a pair of dates and a fill mode to the day distance. The other feeds a single date
 * to the validity check and passes the resulting code on to KZi_ValidDateResult. Separate tests
 * cover month and year distances, intervals, comparison and the splitting of a date into parts.
 * Where no distance can be formed the functions return kUnknown, and the tests follow that value
 * into the functions that take a distance.
 */
#include "DateArithmetic.h"

#include <gtest/gtest.h>

namespace {

using namespace ketrel;

constexpr int32_t kExact = 3;  // dt_exact: fills nothing
constexpr int32_t kUnknown = KZi_DateUnknown;

// The distance runs from date1 to date2, so days is negative when date2 is the earlier one. The
// name becomes part of the test name, so it must be unique in its table and hold only letters,
// digits and underscores.
struct DiffCase {
    const char* name;
    int32_t date1, date2, mode, days;
};

class DayDiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DayDiffTest, Days)
{
    const DiffCase& c = GetParam();
    EXPECT_EQ(KZi_DayDiff(c.date1, c.date2, c.mode), c.days);
}

// Parts that are 00 or 99 are filled so that the distance comes out least or greatest: 20019999 to
// 20020101 gives 1 when filled as 31 December and 365 when filled as 1 January. An unknown year is
// not filled. Distances count every fourth year as leap, 1900 included, so 1960 to 2000 is 40 *
// 365 + 10 = 14610.
const DiffCase kDayDiffs[] = {
    {"LeapDay2000", 20000228, 20000301, kExact, 2},
    {"EveryFourthYearIsLeap", 19000228, 19000301, kExact, 2},
    {"EarlierSecondIsNegative", 20010315, 20010310, kExact, -5},
    {"SameDay", 20010315, 20010315, kExact, 0},
    {"AcrossYears", 19991231, 20000101, kExact, 1},
    {"AcrossLeapYear", 20000101, 20010101, kExact, 366},
    {"AcrossCommonYear", 20010101, 20020101, kExact, 365},
    {"Decades", 19600101, 20000101, kExact, 14610},
    {"UnknownMonthDayLeast", 20019999, 20020101, KZi_FillLeast, 1},
    {"UnknownMonthDayGreatest", 20019999, 20020101, KZi_FillGreatest, 365},
    {"UnknownMonthDayExact", 20019999, 20020101, kExact, kUnknown},
    {"MissingDayOfLaterSameMonthLeast", 20010310, 20010300, KZi_FillLeast, 0},
    {"MissingDayOfEarlierGreatest", 20010310, 20010300, KZi_FillGreatest, -9},
    {"UnknownDayOfEarlierLeastTakesLaterDay", 20010399, 20010310, KZi_FillLeast, 0},
    {"UnknownDayOfEarlierLeastOtherMonth", 20010299, 20010310, KZi_FillLeast, 10},
    {"UnknownYearLeast", 99999999, 20010101, KZi_FillLeast, kUnknown},
    {"UnknownYearGreatest", 20010101, 99990101, KZi_FillGreatest, kUnknown},
    {"MissingYear", 0, 20010101, KZi_FillGreatest, kUnknown},
    {"ModeIsSixteenBit", 20019999, 20020101, 65536 + KZi_FillLeast, 1},
    // Impossible parts must not reach the month table; they have no distance.
    {"MonthThirteen", 20011301, 20020101, KZi_FillLeast, kUnknown},
    {"DayFifty", 20010150, 20020101, KZi_FillLeast, kUnknown},
    {"NegativeDate", -20010101, 20020101, KZi_FillLeast, kUnknown},
    {"HugeYears", 10010101, 2140000101, kExact, 77797884},
};
INSTANTIATE_TEST_SUITE_P(DateArithmetic, DayDiffTest, testing::ValuesIn(kDayDiffs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateArithmetic, MonthAndYearDiffTruncateAndPassUnknownThrough)
{
    EXPECT_EQ(KZi_MonthDiff(20010101, 20010130, kExact), 0);
    // Thirty days make a month here and 29 do not, whatever the calendar month.
    EXPECT_EQ(KZi_MonthDiff(20010101, 20010131, kExact), 1);
    EXPECT_EQ(KZi_MonthDiff(20010131, 20010101, kExact), -1);
    EXPECT_EQ(KZi_YearDiff(20000101, 20001231, kExact), 1);  // 365 days of a leap year
    EXPECT_EQ(KZi_YearDiff(20010101, 20011231, kExact), 0);
    EXPECT_EQ(KZi_MonthDiff(99990101, 20010101, KZi_FillLeast), kUnknown);
    EXPECT_EQ(KZi_YearDiff(99990101, 20010101, KZi_FillLeast), kUnknown);
}

TEST(DateArithmetic, IntervalIsInclusiveAndFalseWhenUnknown)
{
    EXPECT_EQ(KZi_DateWithin(KZi_DayDiff(20010101, 20010111, kExact), 0, 10), 1);
    EXPECT_EQ(KZi_DateWithin(KZi_DayDiff(20010101, 20010112, kExact), 0, 10), 0);
    // Every int32_t lies within these bounds, so only a separate test for the unknown value can
    // give 0.
    EXPECT_EQ(KZi_DateWithin(KZi_DayDiff(99990101, 20010101, KZi_FillGreatest), INT32_MIN, INT32_MAX), 0);
}

TEST(DateArithmetic, CompareAndParts)
{
    EXPECT_EQ(KZi_DateCompare(20010101, 20010102), -1);
    EXPECT_EQ(KZi_DateCompare(20010102, 20010102), 0);
    // Comparison goes by the plain number, so an unknown date sorts after a real one instead of
    // giving kUnknown.
    EXPECT_EQ(KZi_DateCompare(99999999, 20010102), 1);
    EXPECT_EQ(KZi_DateMonth(20010315), 3);
    EXPECT_EQ(KZi_DateYear(20010315), 2001);
    EXPECT_EQ(KZi_DateDay(20010315), 15);
}

struct CheckCase {
    const char* name;
    int32_t date;
    int32_t readStatus;
    bool monthPrecision;
    int32_t code;
    int32_t yields;
};

class ValidDateTest : public testing::TestWithParam<CheckCase> {};

TEST_P(ValidDateTest, CodeAndResult)
{
    const CheckCase& c = GetParam();
    // The year is passed as a constant so that the expected limits don't move with the clock: with
    // 2026, years 1877 to 2031 are accepted.
    const int32_t code = KZi_DateCheckCode(c.date, c.readStatus, c.monthPrecision, 2026);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(KZi_ValidDateResult(code), c.yields);
}

// Codes 32, 64 and 128 (missing parts) yield 1, codes 256, 512 and 1024 (unknown parts) yield
// kUnknown, and 4, 8 and 16 (impossible parts) yield 2. Unlike the distances, this check refuses
// 29 February 1900.
const CheckCase kValidDates[] = {
    {"Valid", 20010315, 0, false, 0, 0},
    {"Blank", 0, 0, false, 128, 1},
    {"MissingMonth", 20010015, 0, false, 64, 1},
    {"MissingDay", 20010300, 0, false, 32, 1},
    // Month 99 is reported before day 99.
    {"UnknownMonthAndDay", 20019999, 0, false, 512, kUnknown},
    {"UnknownDay", 20010399, 0, false, 256, kUnknown},
    {"UnknownYear", 99990315, 0, false, 1024, kUnknown},
    {"MonthThirteen", 20011301, 0, false, 8, 2},
    {"April31", 20010431, 0, false, 4, 2},
    {"Day32", 20010132, 0, false, 4, 2},
    {"Feb29LeapYear", 20000229, 0, false, 0, 0},
    {"Feb29In1900", 19000229, 0, false, 4, 2},
    {"Feb29CommonYear", 20010229, 0, false, 4, 2},
    {"Feb29UnknownYear", 99990229, 0, false, 1024, kUnknown},
    {"Feb30LeapYear", 20000230, 0, false, 4, 2},
    {"OldestYear", 18770101, 0, false, 0, 0},
    {"TooOld", 18760101, 0, false, 16, 2},
    {"NewestYear", 20311231, 0, false, 0, 0},
    {"TooNew", 20320101, 0, false, 16, 2},
    {"ReaderStatusWins", 20010315, 8, false, 8, 2},
    {"MonthPrecisionTakesDay15", 20010299, 0, true, 0, 0},
    {"MonthPrecisionMissingMonth", 20010000, 0, true, 64, 1},
    {"Negative", -20010101, 0, false, 16, 2},
};
INSTANTIATE_TEST_SUITE_P(DateArithmetic, ValidDateTest, testing::ValuesIn(kValidDates),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
