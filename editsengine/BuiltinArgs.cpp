/*
 * Reads the arguments of built-in functions from the interpreter's token stream. Most readers take
 * one token and look at its class: a string constant or field reference is used directly, while
 * other tokens are put back so that the expression evaluator starts at the argument's first token.
 * Calls must therefore follow the order of the argument list. The free functions at the end work
 * on values already read, turning them into destinations, temporary texts or dates.
 */
#include "BuiltinArgs.h"

#include "AsciiCase.h"
#include "FieldValue.h"
#include "InterpreterState.h"
#include "PatternMatcher.h"
#include "RecordLayouts.h"
#include "TextFunctions.h"
#include "Variables.h"

namespace ketrel {

namespace {

// A name must be shorter than this, which matches the 40 characters of target_.
constexpr std::size_t kTableNameLimit = 40;
constexpr std::size_t kUsrTextLength = 80;

bool isPunctuation(const KZi_Token& t, int32_t value)
{
    return t.tokenClass == KZi_TokenClass::Punctuation && t.value == value;
}

// A larger limit is lowered to what KZi_ArgString can hold, so asking for 200 gives 99.
std::size_t capped(std::size_t limit) { return std::min(limit, KZi_ArgTextLength); }

} // namespace

void KZi_TokenArgs::open() { KZi_Expect('(', KZi_SE::Parentheses); }

void KZi_TokenArgs::comma() { KZi_Expect(',', KZi_SE::Comma); }

void KZi_TokenArgs::close() { KZi_Expect(')', KZi_SE::Parentheses); }

bool KZi_TokenArgs::follows()
{
    KZi_GetToken();
    const KZi_Token& c = KZi_CurrentToken();
    // The comma arrives as an operator token, whereas closes() looks for its parenthesis among the
    // punctuation tokens.
    if (c.tokenClass == KZi_TokenClass::Operator && c.value == KZi_Byte::Comma)
        return true;
    KZi_PutBack();
    return false;
}

KZi_TextArg KZi_TokenArgs::text(std::size_t limit)
{
    KZi_TextArg arg;
    const KZi_TokenClass c = KZi_GetToken();
    // This refers to the interpreter's current token, so its text is copied into arg before
    // another token is read.
    const KZi_Token& t = KZi_CurrentToken();
    if (c == KZi_TokenClass::String) {
        arg.kind = KZi_TextArg::Kind::Constant;
        arg.text = KZi_Cut(t.text, capped(limit));
    } else if (c == KZi_TokenClass::Field) {
        arg.kind = KZi_TextArg::Kind::Field;
        arg.text = KZi_Cut(t.text, capped(limit));
        arg.localNum = t.localNum;
    } else {
        KZi_PutBack();
        arg.value = KZi_EvalExpression();
        // The value is a reference to a text; arg keeps both the reference and a cut copy of the
        // characters.
        arg.text = KZi_Cut(KZi_TextOf(arg.value), capped(limit));
    }
    return arg;
}

int32_t KZi_TokenArgs::number(bool textsAsDecimal)
{
    if (textsAsDecimal) {
        const KZi_TokenClass c = KZi_GetToken();
        if (c == KZi_TokenClass::String)
            return KZi_DecimalValue(KZi_CurrentToken().text);
        if (c == KZi_TokenClass::Field)
            return KZi_LastValueDecimal(KZi_CurrentToken().text);
        // Neither form matched, so the token goes back and the expression below begins with it.
        KZi_PutBack();
    }
    return KZi_EvalExpression();
}

int32_t KZi_TokenArgs::numberNoString()
{
    if (KZi_GetToken() == KZi_TokenClass::String)
        KZi_SyntaxError(KZi_SE::Parameter);
    KZi_PutBack();
    return KZi_EvalExpression();
}

int32_t KZi_TokenArgs::field()
{
    if (KZi_GetToken() != KZi_TokenClass::Field)
        KZi_SyntaxError(KZi_SE::FieldRequired);
    return KZi_CurrentToken().localNum;
}

KZi_Destination KZi_TokenArgs::destination(std::string_view detail)
{
    KZi_Destination d;
    const KZi_TokenClass c = KZi_GetToken();
    if (c == KZi_TokenClass::String)
        KZi_SyntaxError(KZi_SE::NotAVariable, detail);
    if (c == KZi_TokenClass::Field) {
        KZi_FieldDestination(d, KZi_CurrentToken().text, detail);
        return d;
    }
    // The variable is looked up before the expression runs, while its name is still the current
    // token. Keeping an index instead of a pointer lets it survive a move of the variable records
    // during evaluation.
    const int32_t array =
        c == KZi_TokenClass::Variable ? KZi_DestinationArray(KZi_FindVariable(KZi_CurrentToken().text, false)) : -1;
    KZi_PutBack();
    d.value = KZi_EvalExpression();
    KZi_CheckDestination(d, array, detail);
    return d;
}

std::string_view KZi_TokenArgs::lookupTarget()
{
    if (KZi_GetToken() != KZi_TokenClass::String)
        KZi_SyntaxError(KZi_SE::ClosingQuote);
    const std::string_view name = KZi_CurrentToken().text;
    // The copy below has no bound of its own and relies on this check to stay inside target_.
    if (name.size() >= kTableNameLimit)
        KZi_SyntaxError(KZi_SE::Parameter);
    for (std::size_t i = 0; i < name.size(); ++i)
        target_[i] = quarnel::ascii::upper(name[i]);
    // The view points into this reader, so the next lookupTarget call overwrites the name.
    return {target_, name.size()};
}

int32_t KZi_TokenArgs::date(bool variablesAsText)
{
    const KZi_TokenClass c = KZi_GetToken();
    if (c == KZi_TokenClass::String)
        return KZi_DateOfConstant(KZi_CurrentToken().text);
    if (c == KZi_TokenClass::Field)
        return KZi_LastValueDecimal(KZi_CurrentToken().text);
    KZi_PutBack();
    // The class of the first token decides: an argument that starts with a variable may be read as
    // text, even if more of the expression follows it.
    return KZi_DateOfValue(KZi_EvalExpression(), variablesAsText && c == KZi_TokenClass::Variable);
}

int32_t KZi_TokenArgs::layout()
{
    const KZi_TokenClass c = KZi_GetToken();
    if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field) {
        const KZi_Layout* layout = KZi_BoundLayout(KZi_CurrentToken().text);
        return layout ? layout->layoutId : 0;
    }
    KZi_PutBack();
    return number(false);
}

bool KZi_TokenArgs::closes()
{
    KZi_GetToken();
    if (isPunctuation(KZi_CurrentToken(), KZi_Byte::Close))
        return true;
    KZi_PutBack();
    return false;
}

int32_t KZi_TokenArgs::usrArgument()
{
    const KZi_TokenClass c = KZi_GetToken();
    // Both forms are copied into a temporary text, because the value handed on must be a reference
    // and not the token itself.
    if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field)
        return KZi_TemporaryResult(KZi_Cut(KZi_CurrentToken().text, kUsrTextLength));
    KZi_PutBack();
    return KZi_EvalExpression();
}

void KZi_TokenArgs::statementEnd()
{
    KZi_Expect(';', KZi_SE::Semicolon);
    KZi_PutBack();
}

const KZi_CodeList* KZi_TokenArgs::codeList(const KZi_TextArg& list)
{
    if (list.kind != KZi_TextArg::Kind::Constant)
        return nullptr;
    // Call this straight after text(), before the next comma or parenthesis is read: the current
    // token must still be the list's string, since its start position finds the decoded token that
    // keeps the codes.
    KZi_InterpreterState& s = KZi_Interp();
    if (s.decoded == nullptr || s.token.tokenClass != KZi_TokenClass::String)
        return nullptr;
    const KZi_DecodedToken* d = s.decoded->at(s.tokenStart);
    if (d == nullptr || d->tokenClass != KZi_TokenClass::String)
        return nullptr;
    return &s.decoded->codeList(*d, list.text);
}

void KZi_FieldDestination(KZi_Destination& d, std::string_view fieldText, std::string_view detail)
{
    d.value = KZi_WorkTextValue(KZi_WorkText::FieldValue);
    if (!KZi_ResolveText(d.value, d.ref) || d.ref.capacity < 1)
        KZi_SyntaxError(KZi_SE::NotAVariable, detail);
    // One character is held back for the terminating NUL; a capacity of 80 takes at most 79.
    // Clearing the whole storage first supplies that NUL, and length() then finds the end of the
    // copied text.
    const std::string_view text = KZi_Cut(fieldText, static_cast<std::size_t>(d.ref.capacity) - 1);
    std::memset(d.ref.data, 0, static_cast<std::size_t>(d.ref.capacity));
    if (!text.empty())
        std::memcpy(d.ref.data, text.data(), text.size());
}

int32_t KZi_DestinationArray(const KZi_Variable* found)
{
    if (found == nullptr || !(found->type & KZi_VarType::Array))
        return -1;
    // The distance from the first record is the index that KZi_CheckDestination later turns back
    // into a record.
    return static_cast<int32_t>(found - KZi_VariableAt(0));
}

void KZi_CheckDestination(KZi_Destination& d, int32_t arrayIndex, std::string_view detail)
{
    if (!KZi_ResolveText(d.value, d.ref) || d.ref.capacity < 1)
        KZi_SyntaxError(KZi_SE::NotAVariable, detail);
    // By its index: the expression may have moved the stack's records.
    const KZi_Variable* array = KZi_VariableAt(arrayIndex);
    // The declared size applies only when the value is the array's own start. An expression such
    // as the array plus 1 gives another value, so arraySize stays -1 and the storage capacity is
    // the bound.
    if (array && array->value == d.value) {
        std::memcpy(d.arrayName, array->name, sizeof d.arrayName);
        d.arraySize = array->size;
    }
}

int32_t KZi_TemporaryResult(std::string_view text)
{
    // An empty view may carry no address at all; the copy wants one.
    return KZi_NewTemporaryText(text.empty() ? std::string_view("", 0) : text);
}

int32_t KZi_DateOfConstant(std::string_view text)
{
    if (KZi_MatchPattern("dd/dd/dddd", text) == 1) {
        // For 03/15/2024 the parts at 0, 3 and 6 give 2024 * 10000 + 3 * 100 + 15 = 20240315, the
        // same number the plain text 20240315 gives. In this form, later dates compare as larger
        // numbers.
        const int32_t month = KZi_DecimalValue(text.substr(0, 2));
        const int32_t day = KZi_DecimalValue(text.substr(3, 2));
        const int32_t year = KZi_DecimalValue(text.substr(6, 4));
        return year * 10000 + month * 100 + day;
    }
    return KZi_DecimalValue(text);
}

int32_t KZi_DateOfValue(int32_t value, bool variableAsText)
{
    // The second date may be a char array holding the date's digits.
    KZi_TextRef ref;
    // The resolve call only tests whether the value refers to a text; a plain number fails it and
    // is returned as the date itself.
    if (variableAsText && KZi_ResolveText(value, ref))
        return KZi_DecimalValue(KZi_TextOf(value));
    return value;
}

} // namespace ketrel
