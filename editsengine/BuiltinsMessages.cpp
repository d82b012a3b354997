// Flag and message built-ins: set_flag clear_flags check_flag incr_flag
// set_error save_error_text set_warning save_warning_text save_text
// error_text error_msg.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "EditMessages.h"
#include "ErrorFlags.h"
#include "Failure.h"
#include "TextFunctions.h"

#include <vector>

namespace ketrel {

namespace {

constexpr std::size_t kSavedTextLength = 80;

// One or more numbers, each an expression (a string constant is syntax
// error 5), up to the closing parenthesis.
template <class A>
std::vector<int32_t> readNumberList(A& a)
{
    a.open();
    std::vector<int32_t> numbers{a.numberNoString()};
    while (a.follows())
        numbers.push_back(a.numberNoString());
    a.close();
    return numbers;
}

template <class A>
int32_t numberedMessages(A& a, bool countFlag, int32_t type)
{
    const std::vector<int32_t> numbers = readNumberList(a);
    // With warnings off for this edit the arguments are read, nothing more.
    if (type == KZi_MSG_WARNING && KZi_Run().warningsOff)
        return 1;
    for (int32_t n : numbers) {
        if (countFlag)
            KZi_IncrementFlag(n);
        KZi_AddNumberedMessage(n, type);
    }
    return 1;
}

template <class A>
int32_t set_flagBody(A& a)
{
    a.open();
    const int32_t n = a.number(true);
    a.comma();
    const int32_t value = a.number(true);
    a.close();
    KZi_SetFlagValue(n, value);
    return 0;
}

template <class A>
int32_t clear_flagsBody(A& a)
{
    a.open();
    a.close();
    KZi_ClearFlags();
    return 0;
}

template <class A>
int32_t check_flagBody(A& a)
{
    // Every listed flag is tested; a number outside 1..1000 counts as set.
    int32_t result = 0;
    for (int32_t n : readNumberList(a))
        if (KZi_ReadFlag(n) != 0)
            result = -1;
    return result;
}

template <class A>
int32_t incr_flagBody(A& a)
{
    for (int32_t n : readNumberList(a))
        KZi_IncrementFlag(n);
    return 1;
}

template <class A> int32_t set_errorBody(A& a) { return numberedMessages(a, true, KZi_MSG_ERROR); }
template <class A> int32_t save_error_textBody(A& a) { return numberedMessages(a, false, KZi_MSG_ERROR); }
template <class A> int32_t set_warningBody(A& a) { return numberedMessages(a, true, KZi_MSG_WARNING); }
template <class A> int32_t save_warning_textBody(A& a) { return numberedMessages(a, false, KZi_MSG_WARNING); }

template <class A>
int32_t save_textBody(A& a)
{
    a.open();
    const KZi_TextArg arg = a.text(kSavedTextLength);
    a.close();

    // The text is built as a message set by error_text: it is the template,
    // so placeholders in it are expanded. The edit's own override and error
    // text are restored afterwards.
    KZi_RunContext& run = KZi_Run();
    const int32_t keptOverride = run.messageOverride;
    const std::string keptText = KZi_ErrorText();
    run.messageOverride = -1;
    KZi_SetErrorText(std::string(arg.text.view()));
    KZi_MessageFrame frame = run.currentFrame ? *run.currentFrame : KZi_MessageFrame{};
    std::string text;
    const int32_t code = KZi_BuildMessage(frame, 2, text);
    run.messageOverride = keptOverride;
    if (keptOverride == -1)
        KZi_SetErrorText(keptText);
    if (code != 0)
        KZi_Fail(code);
    KZi_AddMessage(text, KZi_MSG_PLAIN, 0);
    return 1;
}

template <class A>
int32_t error_textBody(A& a)
{
    a.open();
    const KZi_TextArg arg = a.text(kSavedTextLength);
    a.close();
    KZi_SetErrorText(std::string(arg.text.view()));
    KZi_Run().messageOverride = -1;
    return 0;
}

template <class A>
int32_t error_msgBody(A& a)
{
    a.open();
    const int32_t n = a.number(false);
    a.close();
    KZi_Run().messageOverride = n;
    return 0;
}

} // namespace

KZI_BUILTIN(set_flag)
KZI_BUILTIN(clear_flags)
KZI_BUILTIN(check_flag)
KZI_BUILTIN(incr_flag)
KZI_BUILTIN(set_error)
KZI_BUILTIN(save_error_text)
KZI_BUILTIN(set_warning)
KZI_BUILTIN(save_warning_text)
KZI_BUILTIN(save_text)
KZI_BUILTIN(error_text)
KZI_BUILTIN(error_msg)

} // namespace ketrel
