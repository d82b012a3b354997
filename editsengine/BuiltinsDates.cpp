// Date built-ins: datecmp daydiff monthdiff yeardiff dayinterval
// monthinterval yearinterval valid_date date_day date_month date_year.
// The arithmetic itself is in DateArithmetic; here the arguments are read.

#include "BuiltinArgs.h"
#include "InterpreterState.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "DateArithmetic.h"
#include "EditRunContext.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "PatternMatcher.h"
#include "TextFunctions.h"
#include "Variables.h"

namespace ketrel {

namespace {

// The first date argument clears the date status the field reader leaves,
// so that valid_date sees only its own argument's.
template <class A>
void beginDates(A& a)
{
    // This must come before the date is read, because the read sets the status again and
    // KZi_ValidDateOf picks it up afterwards.
    KZi_Marks().dateStatus = 0;
    a.open();
}

// Two dates in the order of the argument list; the difference and compare routines receive them in
// that same order.
struct DatePair {
    int32_t first, second;
};

// Reads `(date, date` and leaves the list open, so the caller goes on with either a comma or the
// closing parenthesis.
template <class A>
DatePair readTwoDates(A& a)
{
    beginDates(a);
    DatePair d{};
    // The reads are separate statements because each one consumes the list from where the last
    // stopped.
    d.first = a.date(false);
    a.comma();
    d.second = a.date(true);
    return d;
}

using Difference = int32_t (*)(int32_t, int32_t, int32_t);

// Shared body of daydiff, monthdiff and yeardiff, whose list is (date, date, mode). The unit comes
// from `diff`; the mode is handed to it unchanged.
template <class A>
int32_t difference(A& a, Difference diff)
{
    const DatePair d = readTwoDates(a);
    a.comma();
    const int32_t mode = a.number(true);
    a.close();
    return diff(d.first, d.second, mode);
}

// Shared body of the interval built-ins, whose list is (date, date, low, high, mode). The mode
// comes last although the difference needs it, so nothing is computed until the list is closed.
// dayinterval(d1, d2, 0, 30, m) becomes KZi_DateWithin(KZi_DayDiff(d1, d2, m), 0, 30).
template <class A>
int32_t interval(A& a, Difference diff)
{
    const DatePair d = readTwoDates(a);
    a.comma();
    const int32_t low = a.number(true);
    a.comma();
    const int32_t high = a.number(true);
    a.comma();
    const int32_t mode = a.number(true);
    a.close();
    return KZi_DateWithin(diff(d.first, d.second, mode), low, high);
}

// Reads a list of exactly one date. The marks left by that read are still in place on return,
// which valid_date relies on.
template <class A>
int32_t oneDate(A& a)
{
    beginDates(a);
    const int32_t date = a.date(false);
    a.close();
    return date;
}

// Takes no mode: the list closes right after the second date.
template <class A>
int32_t datecmpBody(A& a)
{
    const DatePair d = readTwoDates(a);
    a.close();
    return KZi_DateCompare(d.first, d.second);
}

// The names must be the built-in's name followed by `Body`, because KZI_BUILTIN pastes them
// together that way.
template <class A> int32_t daydiffBody(A& a) { return difference(a, KZi_DayDiff); }
template <class A> int32_t monthdiffBody(A& a) { return difference(a, KZi_MonthDiff); }
template <class A> int32_t yeardiffBody(A& a) { return difference(a, KZi_YearDiff); }
template <class A> int32_t dayintervalBody(A& a) { return interval(a, KZi_DayDiff); }
template <class A> int32_t monthintervalBody(A& a) { return interval(a, KZi_MonthDiff); }
template <class A> int32_t yearintervalBody(A& a) { return interval(a, KZi_YearDiff); }
// The argument is read in full before KZi_ValidDateOf starts, so the marks it looks at belong to
// this date.
template <class A> int32_t valid_dateBody(A& a) { return KZi_ValidDateOf(oneDate(a)); }
template <class A> int32_t date_dayBody(A& a) { return KZi_DateDay(oneDate(a)); }
template <class A> int32_t date_monthBody(A& a) { return KZi_DateMonth(oneDate(a)); }
template <class A> int32_t date_yearBody(A& a) { return KZi_DateYear(oneDate(a)); }

} // namespace

// These stand outside the unnamed namespace because the tables in BuiltinLibrary.cpp link to the
// handlers they define.
KZI_BUILTIN(datecmp)
KZI_BUILTIN(daydiff)
KZI_BUILTIN(monthdiff)
KZI_BUILTIN(yeardiff)
KZI_BUILTIN(dayinterval)
KZI_BUILTIN(monthinterval)
KZI_BUILTIN(yearinterval)
KZI_BUILTIN(valid_date)
KZI_BUILTIN(date_day)
KZI_BUILTIN(date_month)
KZI_BUILTIN(date_year)

int32_t KZi_ValidDateOf(int32_t date)
{
    // The marks describe the latest field read, so this function has to run before anything else
    // reads a field.
    const KZi_ReadMarks& marks = KZi_Marks();
    // A negative lastField means there is no field to consult; the date is then checked without
    // month precision.
    const KZi_Field* last = marks.lastField >= 0 ? KZi_FieldAt(marks.lastField) : nullptr;
    // Only a field in use, of type D or d and with date form '9' or 'A', counts as month
    // precision.
    const bool monthPrecision = last && !last->isFree() && (last->typeLetter() == 'D' || last->typeLetter() == 'd') &&
                                (last->dateForm() == '9' || last->dateForm() == 'A');
    // The integer division drops the last four digits, month and day: 20240315 gives 2024.
    const int32_t code = KZi_DateCheckCode(date, marks.dateStatus, monthPrecision, KZi_LogicToday() / 10000);
    // The detailed code is kept in the run, since the value returned to the logic is derived from
    // it by KZi_ValidDateResult.
    KZi_Run().lastDateCheck = code;
    return KZi_ValidDateResult(code);
}

} // namespace ketrel
