// Text built-ins: strlen val strcmp at left right substr trim upper lower
// fmtstr strcpy strcat.

#include "AsciiCase.h"
#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "EditRunContext.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>
#include <cstring>

namespace ketrel {

namespace {

constexpr int32_t kDefaultCompareCount = 80;

// The source of strcpy and strcat with its count: a count below 1 pads the
// source with blanks to -n characters and copies -n; no count copies the
// source and its terminator.
// The text is held in place (at most a work text's length, padded
// included): no string is made for each copy.
struct Source {
    KZi_ArgString text;
    int64_t count = 0;
};
static_assert(KZi_WorkTextLength <= KZi_ArgTextLength, "a padded source fits an argument's text");

template <class A>
Source readSourceAndCount(A& a)
{
    Source s;
    s.text = a.text().text;
    s.count = static_cast<int64_t>(s.text.size()) + 1;
    if (a.follows()) {
        const int32_t n = a.number(false);
        if (n < 1) {
            const int64_t width = -static_cast<int64_t>(n);
            const auto padTo = static_cast<std::size_t>(std::min<int64_t>(width, KZi_WorkTextLength));
            if (s.text.size() < padTo) {
                char padded[KZi_WorkTextLength];
                std::memcpy(padded, s.text.data(), s.text.size());
                std::memset(padded + s.text.size(), ' ', padTo - s.text.size());
                s.text = std::string_view(padded, padTo);
            }
            s.count = width;
        } else {
            s.count = n;
        }
    }
    a.close();
    return s;
}

std::string overrunDetail(const KZi_Destination& d, const char* what, std::size_t length)
{
    return "Dest " + std::string(d.arrayName) + " is " + std::to_string(d.arraySize) + " characters, " + what + " is " +
           std::to_string(length);
}

int32_t temporary(std::string_view text)
{
    return KZi_TemporaryResult(text);
}

// (text, number): the arguments of left, right and trim. The text argument
// is handed back whole (no copy of its characters); its text is `text`.
struct TextAndNumber {
    KZi_TextArg arg;
    int32_t number = 0;
};
template <class A>
TextAndNumber readTextAndNumber(A& a)
{
    a.open();
    TextAndNumber r{a.text()};
    a.comma();
    r.number = a.number(false);
    a.close();
    return r;
}

// (text): the argument of strlen, val, upper and lower.
template <class A>
KZi_TextArg readOneText(A& a)
{
    a.open();
    KZi_TextArg s = a.text();
    a.close();
    return s;
}

template <class A>
int32_t strlenBody(A& a)
{
    return static_cast<int32_t>(readOneText(a).text.size());
}

template <class A>
int32_t valBody(A& a)
{
    return KZi_DecimalValue(readOneText(a).text, 19);
}

template <class A>
int32_t strcmpBody(A& a)
{
    a.open();
    const KZi_TextArg x = a.text();
    a.comma();
    const KZi_TextArg y = a.text();
    const int32_t n = a.follows() ? a.number(false) : kDefaultCompareCount;
    a.close();
    return KZi_CompareTexts(x.text, y.text, n);
}

template <class A>
int32_t atBody(A& a)
{
    a.open();
    const KZi_TextArg s = a.text();
    a.comma();
    const KZi_TextArg t = a.text();
    const int32_t step = a.follows() ? a.number(false) : 1;
    a.close();
    return KZi_SteppedFind(s.text, t.text, step);
}

template <class A>
int32_t leftBody(A& a)
{
    const TextAndNumber r = readTextAndNumber(a);
    return temporary(KZi_Cut(r.arg.text, static_cast<std::size_t>(std::max(r.number, 0))));
}

template <class A>
int32_t rightBody(A& a)
{
    const TextAndNumber r = readTextAndNumber(a);
    const KZi_ArgString& text = r.arg.text;
    const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(std::max(r.number, 0)));
    return temporary(text.view().substr(text.size() - keep));
}

template <class A>
int32_t substrBody(A& a)
{
    a.open();
    const KZi_TextArg s = a.text();
    a.comma();
    const int32_t start = a.number(false);
    const bool hasLength = a.follows();
    const int32_t n = hasLength ? a.number(false) : 0;
    a.close();
    // Positions count from 1; a start below 1 counts as 1.
    const auto from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from >= s.text.size())
        return temporary({});
    const std::string_view rest = s.text.view().substr(from);
    return temporary(hasLength ? KZi_Cut(rest, static_cast<std::size_t>(std::max(n, 0))) : rest);
}

template <class A>
int32_t trimBody(A& a)
{
    const TextAndNumber r = readTextAndNumber(a);
    return temporary(KZi_TrimText(r.arg.text, r.number));
}

// The text with its letters changed by `change` (upper or lower), as a temporary text.
template <class A>
int32_t changedCase(A& a, char (*change)(char) noexcept)
{
    const KZi_TextArg arg = readOneText(a);
    const KZi_ArgString& text = arg.text;
    char changed[KZi_ArgTextLength];
    for (std::size_t i = 0; i < text.size(); ++i)
        changed[i] = change(text.data()[i]);
    return temporary({changed, text.size()});
}

char upperChar(char c) noexcept { return quarnel::ascii::upper(c); }
char lowerChar(char c) noexcept { return quarnel::ascii::lower(c); }

template <class A>
int32_t upperBody(A& a)
{
    return changedCase(a, &upperChar);
}

template <class A>
int32_t lowerBody(A& a)
{
    return changedCase(a, &lowerChar);
}

template <class A>
int32_t fmtstrBody(A& a)
{
    a.open();
    KZi_Destination d = a.destination("dest of strcpy");
    a.comma();
    const KZi_TextArg format = a.text();
    a.comma();
    const int32_t number = a.number(false);
    a.close();

    // Our own formatter: format text from a metafile never reaches the C
    // library, so a %s or %n in it cannot read or write memory.
    std::string formatted;
    if (!KZi_FormatInteger(format.text, number, formatted))
        KZi_SyntaxError(KZi_SE::Parameter, "format of fmtstr");
    if (d.arraySize >= 0 && static_cast<int64_t>(formatted.size()) >= d.arraySize)
        KZi_SyntaxError(KZi_SE::Overrun, overrunDetail(d, "source", format.text.size()));
    const std::size_t n = std::min(formatted.size(), static_cast<std::size_t>(d.ref.capacity) - 1);
    std::memcpy(d.ref.data, formatted.data(), n);
    d.ref.data[n] = '\0';
    return d.value;
}

template <class A>
int32_t strcpyBody(A& a)
{
    a.open();
    KZi_Destination d = a.destination("dest of strcpy");
    a.comma();
    const Source s = readSourceAndCount(a);
    if (d.arraySize >= 0 && !(static_cast<int64_t>(s.text.size()) < d.arraySize || s.count <= d.arraySize))
        KZi_SyntaxError(KZi_SE::Overrun, overrunDetail(d, "source", s.text.size()));

    // As the bounded standard copy: at most `count` bytes, the rest of them
    // zeros, and no terminator when the source fills the count.
    const auto count = static_cast<std::size_t>(std::min<int64_t>(s.count, d.ref.capacity));
    KZi_ChargeBytes(static_cast<int64_t>(count));
    const std::size_t copied = std::min(count, s.text.size());
    std::memcpy(d.ref.data, s.text.data(), copied);
    std::memset(d.ref.data + copied, 0, count - copied);
    return d.value;
}

template <class A>
int32_t strcatBody(A& a)
{
    a.open();
    KZi_Destination d = a.destination("dest of strcat");
    a.comma();
    const Source s = readSourceAndCount(a);
    const std::size_t have = d.length();
    KZi_ChargeBytes(static_cast<int64_t>(have + s.text.size()));
    if (d.arraySize >= 0 && static_cast<int64_t>(have + s.text.size()) >= d.arraySize)
        KZi_SyntaxError(KZi_SE::Overrun, overrunDetail(d, "dest+source", have + s.text.size()));

    // Appends at most `count` characters and always terminates.
    const std::size_t room = have < static_cast<std::size_t>(d.ref.capacity) ? d.ref.capacity - have - 1 : 0;
    const std::size_t n = std::min({static_cast<std::size_t>(std::max<int64_t>(s.count, 0)), s.text.size(), room});
    std::memcpy(d.ref.data + have, s.text.data(), n);
    if (have + n < static_cast<std::size_t>(d.ref.capacity))
        d.ref.data[have + n] = '\0';
    return d.value;
}

} // namespace

KZI_BUILTIN(strlen)
KZI_BUILTIN(val)
KZI_BUILTIN(strcmp)
KZI_BUILTIN(at)
KZI_BUILTIN(left)
KZI_BUILTIN(right)
KZI_BUILTIN(substr)
KZI_BUILTIN(trim)
KZI_BUILTIN(upper)
KZI_BUILTIN(lower)
KZI_BUILTIN(fmtstr)
KZI_BUILTIN(strcpy)
KZI_BUILTIN(strcat)

} // namespace ketrel
