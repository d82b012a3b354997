// Text built-ins: strlen val strcmp at left right substr trim upper lower
// fmtstr strcpy strcat.

#include "AsciiCase.h"
#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "EditRunContext.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ketrel {

namespace {

constexpr int32_t kDefaultCompareCount = 80;

// Where strcpy, strcat and fmtstr write. A declared char array also brings
// its declared size, which the copy must respect (syntax error 24); any other
// destination is only bounded by its storage.
struct Destination {
    int32_t value = 0;
    KZi_TextRef ref;
    std::string arrayName;
    int32_t arraySize = -1;  // -1: not a declared array

    std::size_t length() const { return strnlen(ref.data, static_cast<std::size_t>(ref.capacity)); }
};

Destination readDestination(std::string_view detail)
{
    Destination d;
    const KZi_TokenClass c = KZi_GetToken();
    if (c == KZi_TokenClass::String)
        KZi_SyntaxError(KZi_SE::NotAVariable, detail);
    if (c == KZi_TokenClass::Field) {
        // The field's value in the engine's field-value work text; the
        // record itself is only written by putfield.
        d.value = KZi_WorkTextValue(KZi_WorkText::FieldValue);
        if (!KZi_ResolveText(d.value, d.ref) || d.ref.capacity < 1)
            KZi_SyntaxError(KZi_SE::NotAVariable, detail);
        const std::string_view text = KZi_Cut(KZi_CurrentToken().text, static_cast<std::size_t>(d.ref.capacity) - 1);
        std::memset(d.ref.data, 0, static_cast<std::size_t>(d.ref.capacity));
        if (!text.empty())
            std::memcpy(d.ref.data, text.data(), text.size());
        return d;
    }
    const KZi_Variable* array = nullptr;
    if (c == KZi_TokenClass::Variable) {
        array = KZi_FindVariable(KZi_CurrentToken().text, false);
        if (array && !(array->type & KZi_VarType::Array))
            array = nullptr;
    }
    KZi_PutBack();
    d.value = KZi_EvalExpression();
    if (!KZi_ResolveText(d.value, d.ref) || d.ref.capacity < 1)
        KZi_SyntaxError(KZi_SE::NotAVariable, detail);
    if (array && array->value == d.value) {
        d.arrayName = array->name;
        d.arraySize = array->size;
    }
    return d;
}

// The source of strcpy and strcat with its count: a count below 1 pads the
// source with blanks to -n characters and copies -n; no count copies the
// source and its terminator.
struct Source {
    std::string text;
    int64_t count = 0;
};

Source readSourceAndCount()
{
    Source s;
    s.text = KZi_ArgText().text;
    s.count = static_cast<int64_t>(s.text.size()) + 1;
    if (KZi_ArgFollows()) {
        const int32_t n = KZi_ArgNumber(false);
        if (n < 1) {
            const int64_t width = -static_cast<int64_t>(n);
            const auto padTo = static_cast<std::size_t>(std::min<int64_t>(width, KZi_WorkTextLength));
            if (s.text.size() < padTo)
                s.text.append(padTo - s.text.size(), ' ');
            s.count = width;
        } else {
            s.count = n;
        }
    }
    KZi_ArgClose();
    return s;
}

std::string overrunDetail(const Destination& d, const char* what, std::size_t length)
{
    return "Dest " + d.arrayName + " is " + std::to_string(d.arraySize) + " characters, " + what + " is " +
           std::to_string(length);
}

int32_t temporary(std::string_view text)
{
    return KZi_TemporaryResult(text);
}

// (text, number): the arguments of left, right and trim.
std::pair<std::string, int32_t> readTextAndNumber()
{
    KZi_ArgOpen();
    KZi_TextArg s = KZi_ArgText();
    KZi_ArgComma();
    const int32_t n = KZi_ArgNumber(false);
    KZi_ArgClose();
    return {std::move(s.text), n};
}

// (text): the argument of strlen, val, upper and lower.
std::string readOneText()
{
    KZi_ArgOpen();
    KZi_TextArg s = KZi_ArgText();
    KZi_ArgClose();
    return std::move(s.text);
}

} // namespace

int32_t KZi_Lib_strlen()
{
    return static_cast<int32_t>(readOneText().size());
}

int32_t KZi_Lib_val()
{
    return KZi_DecimalValue(readOneText(), 19);
}

int32_t KZi_Lib_strcmp()
{
    KZi_ArgOpen();
    const KZi_TextArg a = KZi_ArgText();
    KZi_ArgComma();
    const KZi_TextArg b = KZi_ArgText();
    const int32_t n = KZi_ArgFollows() ? KZi_ArgNumber(false) : kDefaultCompareCount;
    KZi_ArgClose();
    return KZi_CompareTexts(a.text, b.text, n);
}

int32_t KZi_Lib_at()
{
    KZi_ArgOpen();
    const KZi_TextArg s = KZi_ArgText();
    KZi_ArgComma();
    const KZi_TextArg t = KZi_ArgText();
    const int32_t step = KZi_ArgFollows() ? KZi_ArgNumber(false) : 1;
    KZi_ArgClose();
    return KZi_SteppedFind(s.text, t.text, step);
}

int32_t KZi_Lib_left()
{
    const auto [text, n] = readTextAndNumber();
    return temporary(KZi_Cut(text, static_cast<std::size_t>(std::max(n, 0))));
}

int32_t KZi_Lib_right()
{
    const auto [text, n] = readTextAndNumber();
    const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(std::max(n, 0)));
    return temporary(std::string_view(text).substr(text.size() - keep));
}

int32_t KZi_Lib_substr()
{
    KZi_ArgOpen();
    const KZi_TextArg s = KZi_ArgText();
    KZi_ArgComma();
    const int32_t start = KZi_ArgNumber(false);
    const bool hasLength = KZi_ArgFollows();
    const int32_t n = hasLength ? KZi_ArgNumber(false) : 0;
    KZi_ArgClose();
    // Positions count from 1; a start below 1 counts as 1.
    const auto from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from >= s.text.size())
        return temporary({});
    const std::string_view rest = std::string_view(s.text).substr(from);
    return temporary(hasLength ? KZi_Cut(rest, static_cast<std::size_t>(std::max(n, 0))) : rest);
}

int32_t KZi_Lib_trim()
{
    const auto [text, mode] = readTextAndNumber();
    return temporary(KZi_TrimText(text, mode));
}

int32_t KZi_Lib_upper()
{
    return temporary(quarnel::ascii::upper(readOneText()));
}

int32_t KZi_Lib_lower()
{
    return temporary(quarnel::ascii::lower(readOneText()));
}

int32_t KZi_Lib_fmtstr()
{
    KZi_ArgOpen();
    Destination d = readDestination("dest of strcpy");
    KZi_ArgComma();
    const KZi_TextArg format = KZi_ArgText();
    KZi_ArgComma();
    const int32_t number = KZi_ArgNumber(false);
    KZi_ArgClose();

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

int32_t KZi_Lib_strcpy()
{
    KZi_ArgOpen();
    Destination d = readDestination("dest of strcpy");
    KZi_ArgComma();
    const Source s = readSourceAndCount();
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

int32_t KZi_Lib_strcat()
{
    KZi_ArgOpen();
    Destination d = readDestination("dest of strcat");
    KZi_ArgComma();
    const Source s = readSourceAndCount();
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

} // namespace ketrel
