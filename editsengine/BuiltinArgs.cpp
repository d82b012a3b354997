#include "BuiltinArgs.h"

#include "InterpreterState.h"
#include "TextFunctions.h"
#include "Variables.h"

namespace ketrel {

void KZi_ArgOpen()
{
    KZi_Expect('(', KZi_SE::Parentheses);
}

void KZi_ArgComma()
{
    KZi_Expect(',', KZi_SE::Comma);
}

void KZi_ArgClose()
{
    KZi_Expect(')', KZi_SE::Parentheses);
}

bool KZi_ArgFollows()
{
    KZi_GetToken();
    const KZi_Token& t = KZi_CurrentToken();
    if (t.tokenClass == KZi_TokenClass::Operator && t.value == KZi_Byte::Comma)
        return true;
    KZi_PutBack();
    return false;
}

KZi_TextArg KZi_ArgText(std::size_t limit)
{
    KZi_TextArg arg;
    const KZi_TokenClass c = KZi_GetToken();
    const KZi_Token& t = KZi_CurrentToken();
    if (c == KZi_TokenClass::String) {
        arg.kind = KZi_TextArg::Kind::Constant;
        arg.text = KZi_Cut(t.text, limit);
    } else if (c == KZi_TokenClass::Field) {
        arg.kind = KZi_TextArg::Kind::Field;
        arg.text = KZi_Cut(t.text, limit);
        arg.localNum = t.localNum;
    } else {
        KZi_PutBack();
        arg.value = KZi_EvalExpression();
        arg.text = KZi_Cut(KZi_TextOf(arg.value), limit);
    }
    return arg;
}

int32_t KZi_ArgNumber(bool textsAsDecimal)
{
    if (textsAsDecimal) {
        const KZi_TokenClass c = KZi_GetToken();
        if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field)
            return KZi_DecimalValue(KZi_CurrentToken().text);
        KZi_PutBack();
    }
    return KZi_EvalExpression();
}

int32_t KZi_ArgNumberNoString()
{
    if (KZi_GetToken() == KZi_TokenClass::String)
        KZi_SyntaxError(KZi_SE::Parameter);
    KZi_PutBack();
    return KZi_EvalExpression();
}

int32_t KZi_ArgField()
{
    if (KZi_GetToken() != KZi_TokenClass::Field)
        KZi_SyntaxError(KZi_SE::FieldRequired);
    return KZi_CurrentToken().localNum;
}

const KZi_CodeList* KZi_ConstantCodeList(std::string_view text)
{
    KZi_InterpreterState& s = KZi_Interp();
    if (s.decoded == nullptr || s.token.tokenClass != KZi_TokenClass::String)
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
