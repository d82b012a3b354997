// Engine variables, debugging and console built-ins: getvar setvar nameexpr
// trace showvars putch puts print getche getnum quit.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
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
template <class A>
void emptyArguments(A& a)
{
    a.open();
    a.close();
}

template <class A>
int32_t getvarBody(A& a)
{
    a.open();
    const KZi_TextArg name = a.text();
    const bool indexed = a.follows();
    const int32_t index = indexed ? a.number(false) : 0;
    a.close();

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

template <class A>
int32_t setvarBody(A& a)
{
    a.open();
    const KZi_TextArg name = a.text();
    a.comma();
    const KZi_TextArg value = a.text();
    const bool indexed = a.follows();
    const int32_t index = indexed ? a.number(false) : 0;
    a.close();
    if (indexed)
        KZi_SetEngineVarIndex(name.text, value.text, index);
    else
        KZi_SetEngineVar(name.text, value.text);
    return 0;
}

template <class A>
int32_t nameexprBody(A& a)
{
    a.open();
    const KZi_TextArg name = a.text();
    a.close();
    return KZi_FindVariable(name.text.view(), true)->value;
}

template <class A>
int32_t traceBody(A& a)
{
    a.open();
    const int32_t on = a.number(false);
    a.close();
    KZi_SetPerEditDebug(on != 0);
    return 0;
}

template <class A>
int32_t showvarsBody(A& a)
{
    a.open();
    if (!a.closes()) {
        a.number(false);  // read and ignored
        a.close();
    }
    KZi_ShowVars();
    return 0;
}

template <class A>
int32_t putchBody(A& a)
{
    a.open();
    const int32_t value = a.number(false);
    a.close();
    return value;
}

// puts and print: one argument, ')' and then the statement's ';', which is
// left for the statement to take. There is no console: nothing is written.
template <class A>
int32_t consoleOutput(A& a)
{
    a.open();
    a.text();
    a.close();
    a.statementEnd();
    return 0;
}

template <class A> int32_t putsBody(A& a) { return consoleOutput(a); }
template <class A> int32_t printBody(A& a) { return consoleOutput(a); }

// Console input and quitting have no meaning inside the engine: they take
// their empty argument list and yield 0, so logic that mentions them runs on.
template <class A>
int32_t getcheBody(A& a)
{
    emptyArguments(a);
    return 0;
}

template <class A>
int32_t getnumBody(A& a)
{
    emptyArguments(a);
    return 0;
}

template <class A>
int32_t quitBody(A& a)
{
    emptyArguments(a);
    return 0;
}

} // namespace

KZI_BUILTIN(getvar)
KZI_BUILTIN(setvar)
KZI_BUILTIN(nameexpr)
KZI_BUILTIN(trace)
KZI_BUILTIN(showvars)
KZI_BUILTIN(putch)
KZI_BUILTIN(puts)
KZI_BUILTIN(print)
KZI_BUILTIN(getche)
KZI_BUILTIN(getnum)
KZI_BUILTIN(quit)

} // namespace ketrel
