// Matching built-ins: match inlist justified empty.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "PatternMatcher.h"
#include "TextFunctions.h"

namespace ketrel {

namespace {

constexpr std::size_t kMatchTextLength = 99;

// A value matches the empty pattern when it is empty or blank.
bool isBlankValue(std::string_view value)
{
    return KZi_MatchPattern("", value) == 1;
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int32_t KZi_Lib_match()
{
    KZi_ArgOpen();
    const KZi_TextArg value = KZi_ArgText(kMatchTextLength);
    KZi_ArgComma();
    const KZi_TextArg pattern = KZi_ArgText(kMatchTextLength);
    KZi_ArgClose();
    return KZi_MatchPattern(pattern.text, value.text);
}

int32_t KZi_Lib_inlist()
{
    KZi_ArgOpen();
    // Constants and field values come whole; other texts are cut to 79.
    KZi_TextArg value = KZi_ArgText(SIZE_MAX);
    if (value.kind == KZi_TextArg::Kind::Expression)
        value.text = std::string(KZi_Cut(value.text));
    KZi_ArgComma();
    const KZi_TextArg list = KZi_ArgText();
    // A constant list is read into its items once, where the logic keeps it.
    const KZi_CodeList* codes =
        list.kind == KZi_TextArg::Kind::Constant ? KZi_ConstantCodeList(list.text) : nullptr;

    int32_t result = 1;
    bool consultList = true;
    if (KZi_ArgFollows()) {
        const KZi_TextArg pattern = KZi_ArgText();
        result = KZi_MatchPattern(pattern.text, value.text);
        consultList = !isBlankValue(value.text);
    }
    std::string part = value.text;
    if (KZi_ArgFollows()) {
        const int32_t start = KZi_ArgNumber(false);
        if (start < 1 || static_cast<std::size_t>(start) > part.size())
            part.clear();
        else
            part.erase(0, static_cast<std::size_t>(start) - 1);
        if (KZi_ArgFollows()) {
            const int32_t length = KZi_ArgNumber(false);
            if (length > 0 && static_cast<std::size_t>(length) < part.size())
                part.resize(static_cast<std::size_t>(length));
        }
    }
    KZi_ArgClose();
    if (result == 1 && consultList)
        return (codes ? codes->holds(part) : KZi_ListHolds(part, list.text)) ? 1 : 0;
    return result;
}

int32_t KZi_Lib_justified()
{
    KZi_ArgOpen();
    const KZi_TextArg arg = KZi_ArgText();
    KZi_ArgComma();
    const int32_t mode = KZi_ArgNumber(false);
    KZi_ArgClose();

    const std::string& text = arg.text;
    if (isBlankValue(text))
        return 1;
    if (mode == 0) {
        if (text.back() == ' ')
            return 0;
        if (arg.kind == KZi_TextArg::Kind::Field) {
            const KZi_Field* field = KZi_FieldAt(KZi_FieldByLocalPrimary(arg.localNum));
            if (field && static_cast<std::size_t>(field->length) != text.size())
                return 0;
        }
        return 1;
    }
    if (mode == 1)
        return text.front() != ' ' ? 1 : 0;
    return 0;
}

int32_t KZi_Lib_empty()
{
    KZi_ArgOpen();
    const KZi_TextArg arg = KZi_ArgText(80);
    KZi_ArgClose();
    return KZi_EmptyOf(arg.text);
}

int32_t KZi_EmptyOf(std::string_view text)
{
    // A date field is empty by its own blank test (which lets the separators
    // of the slashed forms pass); that of the last field the engine read.
    const KZi_ReadMarks& marks = KZi_Marks();
    const KZi_Field* last = marks.lastField >= 0 ? KZi_FieldAt(marks.lastField) : nullptr;
    if (last && !last->isFree() && (last->typeLetter() == 'D' || last->typeLetter() == 'd'))
        return marks.dateBlank ? 1 : 0;
    for (char c : text)
        if (!isWhite(c))
            return 0;
    return 1;
}

} // namespace ketrel
