// Date built-ins: datecmp daydiff monthdiff yeardiff dayinterval
// monthinterval yearinterval valid_date date_day date_month date_year.
// The arithmetic itself is in DateArithmetic; here the arguments are read.

#include "BuiltinArgs.h"
#include "InterpreterState.h"
#include "BuiltinLibrary.h"
#include "DateArithmetic.h"
#include "EditRunContext.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "PatternMatcher.h"
#include "TextFunctions.h"
#include "Variables.h"

namespace ketrel {

int32_t KZi_DateOfConstant(std::string_view text)
{
    if (KZi_MatchPattern("dd/dd/dddd", text) == 1) {
        const int32_t month = KZi_DecimalValue(text.substr(0, 2));
        const int32_t day = KZi_DecimalValue(text.substr(3, 2));
        const int32_t year = KZi_DecimalValue(text.substr(6, 4));
        return year * 10000 + month * 100 + day;
    }
    return KZi_DecimalValue(text);
}

namespace {

// The first date argument clears the date status the field reader leaves,
// so that valid_date sees only its own argument's.
void beginDates()
{
    KZi_Marks().dateStatus = 0;
    KZi_ArgOpen();
}

int32_t readDate(bool variablesAsText)
{
    const KZi_ListToken* t = KZi_ArgListed();
    const KZi_TokenClass c = t != nullptr ? t->d.tokenClass : KZi_GetToken();
    if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field) {
        const std::string_view text = t != nullptr ? KZi_ListedText(*t) : KZi_CurrentToken().text;
        return c == KZi_TokenClass::String ? KZi_DateOfConstant(text) : KZi_LastValueDecimal(text);
    }
    KZi_PutBack();
    const int32_t value = KZi_EvalExpression();
    // The second date may be a char array holding the date's digits.
    KZi_TextRef ref;
    if (variablesAsText && c == KZi_TokenClass::Variable && KZi_ResolveText(value, ref))
        return KZi_DecimalValue(KZi_TextOf(value));
    return value;
}

struct DatePair {
    int32_t first, second;
};

DatePair readTwoDates()
{
    beginDates();
    DatePair d{};
    d.first = readDate(false);
    KZi_ArgComma();
    d.second = readDate(true);
    return d;
}

using Difference = int32_t (*)(int32_t, int32_t, int32_t);

int32_t difference(Difference diff)
{
    const DatePair d = readTwoDates();
    KZi_ArgComma();
    const int32_t mode = KZi_ArgNumber(true);
    KZi_ArgClose();
    return diff(d.first, d.second, mode);
}

int32_t interval(Difference diff)
{
    const DatePair d = readTwoDates();
    KZi_ArgComma();
    const int32_t low = KZi_ArgNumber(true);
    KZi_ArgComma();
    const int32_t high = KZi_ArgNumber(true);
    KZi_ArgComma();
    const int32_t mode = KZi_ArgNumber(true);
    KZi_ArgClose();
    return KZi_DateWithin(diff(d.first, d.second, mode), low, high);
}

int32_t oneDate()
{
    beginDates();
    const int32_t date = readDate(false);
    KZi_ArgClose();
    return date;
}

} // namespace

int32_t KZi_Lib_datecmp()
{
    const DatePair d = readTwoDates();
    KZi_ArgClose();
    return KZi_DateCompare(d.first, d.second);
}

int32_t KZi_Lib_daydiff() { return difference(KZi_DayDiff); }
int32_t KZi_Lib_monthdiff() { return difference(KZi_MonthDiff); }
int32_t KZi_Lib_yeardiff() { return difference(KZi_YearDiff); }
int32_t KZi_Lib_dayinterval() { return interval(KZi_DayDiff); }
int32_t KZi_Lib_monthinterval() { return interval(KZi_MonthDiff); }
int32_t KZi_Lib_yearinterval() { return interval(KZi_YearDiff); }

int32_t KZi_Lib_valid_date() { return KZi_ValidDateOf(oneDate()); }

int32_t KZi_ValidDateOf(int32_t date)
{
    const KZi_ReadMarks& marks = KZi_Marks();
    const KZi_Field* last = marks.lastField >= 0 ? KZi_FieldAt(marks.lastField) : nullptr;
    const bool monthPrecision = last && !last->isFree() && (last->typeLetter() == 'D' || last->typeLetter() == 'd') &&
                                (last->dateForm() == '9' || last->dateForm() == 'A');
    const int32_t code = KZi_DateCheckCode(date, marks.dateStatus, monthPrecision, KZi_LogicToday() / 10000);
    KZi_Run().lastDateCheck = code;
    return KZi_ValidDateResult(code);
}

int32_t KZi_Lib_date_day() { return KZi_DateDay(oneDate()); }
int32_t KZi_Lib_date_month() { return KZi_DateMonth(oneDate()); }
int32_t KZi_Lib_date_year() { return KZi_DateYear(oneDate()); }

} // namespace ketrel
