#include "BuiltinArgs.h"

#include "FieldValue.h"
#include "InterpreterState.h"
#include "TextFunctions.h"
#include "Variables.h"

namespace ketrel {

namespace {

// A bracket or separator of a compiled call's list, read as KZi_Expect reads
// it. False: the token reader must read it (not met in the list, or a field
// reference, whose value would be its text).
bool expectListed(char c, int32_t errorNumber)
{
    KZi_InterpreterState& s = KZi_Interp();
    const KZi_ListToken* t = KZi_ListedToken(s);
    if (t == nullptr || t->d.tokenClass == KZi_TokenClass::Field)
        return false;
    KZi_TakeListedToken(s, *t);
    if (t->first != c)
        KZi_SyntaxError(errorNumber);
    return true;
}

} // namespace

const KZi_ListToken* KZi_ArgListed()
{
    KZi_InterpreterState& s = KZi_Interp();
    const KZi_ListToken* t = KZi_ListedToken(s);
    if (t != nullptr) {
        KZi_TakeListedToken(s, *t);
        if (t->d.tokenClass == KZi_TokenClass::String)
            s.listString = &t->d;
    }
    return t;
}

std::string_view KZi_ListedText(const KZi_ListToken& t)
{
    if (t.d.tokenClass == KZi_TokenClass::Field)
        return KZi_FieldTokenText(t.d);
    if (t.d.textLength == 0)
        return {};
    return KZi_Interp().logic.substr(t.d.textStart, t.d.textLength);
}

void KZi_ArgOpen()
{
    if (!expectListed('(', KZi_SE::Parentheses))
        KZi_Expect('(', KZi_SE::Parentheses);
}

void KZi_ArgComma()
{
    if (!expectListed(',', KZi_SE::Comma))
        KZi_Expect(',', KZi_SE::Comma);
}

void KZi_ArgClose()
{
    if (!expectListed(')', KZi_SE::Parentheses))
        KZi_Expect(')', KZi_SE::Parentheses);
}

bool KZi_ArgFollows()
{
    KZi_InterpreterState& s = KZi_Interp();
    const KZi_ListToken* t = KZi_ListedToken(s);
    if (t != nullptr && t->d.tokenClass != KZi_TokenClass::Field) {
        KZi_TakeListedToken(s, *t);
        if (t->d.tokenClass == KZi_TokenClass::Operator && t->d.value == KZi_Byte::Comma)
            return true;
        KZi_PutBack();
        return false;
    }
    KZi_GetToken();
    const KZi_Token& c = KZi_CurrentToken();
    if (c.tokenClass == KZi_TokenClass::Operator && c.value == KZi_Byte::Comma)
        return true;
    KZi_PutBack();
    return false;
}

KZi_TextArg KZi_ArgText(std::size_t limit)
{
    KZi_TextArg arg;
    KZi_TokenClass c;
    std::string_view text;
    if (const KZi_ListToken* t = KZi_ArgListed()) {
        c = t->d.tokenClass;
        if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field) {
            text = KZi_ListedText(*t);
            arg.localNum = t->d.operand;
        }
    } else {
        c = KZi_GetToken();
        text = KZi_CurrentToken().text;
        arg.localNum = KZi_CurrentToken().localNum;
    }
    if (c == KZi_TokenClass::String) {
        arg.kind = KZi_TextArg::Kind::Constant;
        arg.text = KZi_Cut(text, limit);
        arg.localNum = 0;
    } else if (c == KZi_TokenClass::Field) {
        arg.kind = KZi_TextArg::Kind::Field;
        arg.text = KZi_Cut(text, limit);
    } else {
        arg.localNum = 0;
        KZi_PutBack();
        arg.value = KZi_EvalExpression();
        arg.text = KZi_Cut(KZi_TextOf(arg.value), limit);
    }
    return arg;
}

int32_t KZi_ArgNumber(bool textsAsDecimal)
{
    if (textsAsDecimal) {
        if (const KZi_ListToken* t = KZi_ArgListed()) {
            if (t->d.tokenClass == KZi_TokenClass::String)
                return KZi_DecimalValue(KZi_ListedText(*t));
            if (t->d.tokenClass == KZi_TokenClass::Field)
                return KZi_LastValueDecimal(KZi_ListedText(*t));
        } else {
            const KZi_TokenClass c = KZi_GetToken();
            if (c == KZi_TokenClass::String)
                return KZi_DecimalValue(KZi_CurrentToken().text);
            if (c == KZi_TokenClass::Field)
                return KZi_LastValueDecimal(KZi_CurrentToken().text);
        }
        KZi_PutBack();
    }
    return KZi_EvalExpression();
}

int32_t KZi_ArgNumberNoString()
{
    const KZi_ListToken* t = KZi_ArgListed();
    const KZi_TokenClass c = t != nullptr ? t->d.tokenClass : KZi_GetToken();
    if (c == KZi_TokenClass::String)
        KZi_SyntaxError(KZi_SE::Parameter);
    if (t != nullptr && c == KZi_TokenClass::Field)
        KZi_FieldTokenText(t->d);  // read, as the token reader reads it
    KZi_PutBack();
    return KZi_EvalExpression();
}

int32_t KZi_ArgField()
{
    if (const KZi_ListToken* t = KZi_ArgListed()) {
        if (t->d.tokenClass != KZi_TokenClass::Field)
            KZi_SyntaxError(KZi_SE::FieldRequired);
        KZi_FieldTokenText(t->d);
        return t->d.operand;
    }
    if (KZi_GetToken() != KZi_TokenClass::Field)
        KZi_SyntaxError(KZi_SE::FieldRequired);
    return KZi_CurrentToken().localNum;
}

const KZi_CodeList* KZi_ConstantCodeList(std::string_view text)
{
    KZi_InterpreterState& s = KZi_Interp();
    if (s.decoded == nullptr)
        return nullptr;
    // Taken from a compiled list, which keeps the decoded token.
    if (s.listString != nullptr && s.listString->start == s.tokenStart)
        return &s.decoded->codeList(*s.listString, text);
    if (s.token.tokenClass != KZi_TokenClass::String)
        return nullptr;
    const KZi_DecodedToken* d = s.decoded->at(s.tokenStart);
    if (d == nullptr || d->tokenClass != KZi_TokenClass::String)
        return nullptr;
    return &s.decoded->codeList(*d, text);
}

int32_t KZi_TemporaryResult(std::string_view text)
{
    // An empty view may carry no address at all; the copy wants one.
    return KZi_NewTemporaryText(text.empty() ? std::string_view("", 0) : text);
}

} // namespace ketrel
