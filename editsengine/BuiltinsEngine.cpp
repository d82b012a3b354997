// Engine variables, debugging and console built-ins: getvar setvar nameexpr
// trace showvars putch puts print getche getnum quit.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "EngineVariables.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <cstring>

namespace ketrel {

namespace {

// Copies an engine variable's value into one of the two getvar work texts.
int32_t intoWorkText(KZi_WorkText which, int32_t code, const std::string& value)
{
    if (code != 0 && code != KZ_ERR_VARIABLE_NOT_FOUND)
        KZi_EndRun();  // the store itself failed: the edit ends with its result so far
    char* work = KZi_WorkTextBuffer(which);
    std::memset(work, 0, KZi_WorkTextSize);
    if (code == 0) {
        const std::string_view text = KZi_Cut(value, KZi_WorkTextSize - 1);
        std::memcpy(work, text.data(), text.size());
    }
    return KZi_WorkTextValue(which);
}

// An empty argument list: '(' and ')'.
void emptyArguments()
{
    KZi_ArgOpen();
    KZi_ArgClose();
}

} // namespace

int32_t KZi_Lib_getvar()
{
    KZi_ArgOpen();
    const KZi_TextArg name = KZi_ArgText();
    const bool indexed = KZi_ArgFollows();
    const int32_t index = indexed ? KZi_ArgNumber(false) : 0;
    KZi_ArgClose();

    std::string value;
    if (!indexed)
        return intoWorkText(KZi_WorkText::GetVarPlain, KZi_GetEngineVar(name.text, value), value);
    if (index == 0) {
        int32_t size = 0;
        const int32_t code = KZi_EngineVarSize(name.text, size);
        if (code != 0 && code != KZ_ERR_NO_ELEMENT)
            KZi_EndRun();
        return code == 0 ? size : 0;
    }
    return intoWorkText(KZi_WorkText::GetVarElement, KZi_GetEngineVarIndex(name.text, index, value), value);
}

int32_t KZi_Lib_setvar()
{
    KZi_ArgOpen();
    const KZi_TextArg name = KZi_ArgText();
    KZi_ArgComma();
    const KZi_TextArg value = KZi_ArgText();
    const bool indexed = KZi_ArgFollows();
    const int32_t index = indexed ? KZi_ArgNumber(false) : 0;
    KZi_ArgClose();
    if (indexed)
        KZi_SetEngineVarIndex(name.text, value.text, index);
    else
        KZi_SetEngineVar(name.text, value.text);
    return 0;
}

int32_t KZi_Lib_nameexpr()
{
    KZi_ArgOpen();
    const KZi_TextArg name = KZi_ArgText();
    KZi_ArgClose();
    return KZi_FindVariable(name.text, true)->value;
}

int32_t KZi_Lib_trace()
{
    KZi_ArgOpen();
    const int32_t on = KZi_ArgNumber(false);
    KZi_ArgClose();
    KZi_SetPerEditDebug(on != 0);
    return 0;
}

int32_t KZi_Lib_showvars()
{
    KZi_ArgOpen();
    if (KZi_GetToken() != KZi_TokenClass::Punctuation || KZi_CurrentToken().value != KZi_Byte::Close) {
        KZi_PutBack();
        KZi_EvalExpression();  // read and ignored
        KZi_ArgClose();
    }
    KZi_ShowVars();
    return 0;
}

int32_t KZi_Lib_putch()
{
    KZi_ArgOpen();
    const int32_t value = KZi_EvalExpression();
    KZi_ArgClose();
    return value;
}

namespace {

// puts and print: one argument, ')' and then the statement's ';', which is
// left for the statement to take. There is no console: nothing is written.
int32_t consoleOutput()
{
    KZi_ArgOpen();
    KZi_ArgText();
    KZi_ArgClose();
    KZi_Expect(';', KZi_SE::Semicolon);
    KZi_PutBack();
    return 0;
}

} // namespace

int32_t KZi_Lib_puts() { return consoleOutput(); }
int32_t KZi_Lib_print() { return consoleOutput(); }

// Console input and quitting have no meaning inside the engine: they take
// their empty argument list and yield 0, so logic that mentions them runs on.
int32_t KZi_Lib_getche()
{
    emptyArguments();
    return 0;
}

int32_t KZi_Lib_getnum()
{
    emptyArguments();
    return 0;
}

int32_t KZi_Lib_quit()
{
    emptyArguments();
    return 0;
}

} // namespace ketrel
