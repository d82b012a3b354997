// Matching built-ins: match inlist justified empty.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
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

namespace {

template <class A>
int32_t matchBody(A& a)
{
    a.open();
    const KZi_TextArg value = a.text(kMatchTextLength);
    a.comma();
    const KZi_TextArg pattern = a.text(kMatchTextLength);
    a.close();
    // A constant pattern's answer for the value it was last given, where the
    // call keeps one.
    if (KZi_MatchMemo* memo = a.matchMemo(pattern)) {
        int32_t answer = memo->answerFor(value.text);
        if (answer < 0) {
            answer = KZi_MatchPattern(pattern.text, value.text);
            memo->keep(value.text, answer);
        }
        return answer;
    }
    return KZi_MatchPattern(pattern.text, value.text);
}

template <class A>
int32_t inlistBody(A& a)
{
    a.open();
    // Constants and field values come whole; other texts are cut to 79.
    KZi_TextArg value = a.text(SIZE_MAX);
    if (value.kind == KZi_TextArg::Kind::Expression)
        value.text = KZi_Cut(value.text);
    a.comma();
    const KZi_TextArg list = a.text();
    // A constant list is read into its items once, where the logic keeps it.
    const KZi_CodeList* codes = a.codeList(list);

    int32_t result = 1;
    bool consultList = true;
    if (a.follows()) {
        const KZi_TextArg pattern = a.text();
        result = KZi_MatchPattern(pattern.text, value.text);
        consultList = !isBlankValue(value.text);
    }
    std::string_view part = value.text;
    if (a.follows()) {
        const int32_t start = a.number(false);
        if (start < 1 || static_cast<std::size_t>(start) > part.size())
            part = {};
        else
            part.remove_prefix(static_cast<std::size_t>(start) - 1);
        if (a.follows()) {
            const int32_t length = a.number(false);
            if (length > 0 && static_cast<std::size_t>(length) < part.size())
                part = part.substr(0, static_cast<std::size_t>(length));
        }
    }
    a.close();
    if (result == 1 && consultList)
        return (codes ? codes->holds(part) : KZi_ListHolds(part, list.text)) ? 1 : 0;
    return result;
}

template <class A>
int32_t justifiedBody(A& a)
{
    a.open();
    const KZi_TextArg arg = a.text();
    a.comma();
    const int32_t mode = a.number(false);
    a.close();

    const std::string_view text = arg.text;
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

template <class A>
int32_t emptyBody(A& a)
{
    a.open();
    const KZi_TextArg arg = a.text(80);
    a.close();
    return KZi_EmptyOf(arg.text);
}

} // namespace

int32_t KZi_MatchMemo::answerFor(std::string_view text) const
{
    if (text.size() == 1)
        return oneCharacter[static_cast<unsigned char>(text[0])];
    return answer >= 0 && value.view() == text ? answer : -1;
}

void KZi_MatchMemo::keep(std::string_view text, int32_t answerGiven)
{
    if (text.size() == 1) {
        oneCharacter[static_cast<unsigned char>(text[0])] = static_cast<int8_t>(answerGiven);
        return;
    }
    value = text;
    answer = answerGiven;
}

KZI_BUILTIN(match)
KZI_BUILTIN(inlist)
KZI_BUILTIN(justified)
KZI_BUILTIN(empty)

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
