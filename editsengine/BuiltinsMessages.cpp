// Flag and message built-ins: set_flag clear_flags check_flag incr_flag
// set_error save_error_text set_warning save_warning_text save_text
// error_text error_msg.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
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
std::vector<int32_t> readNumberList()
{
    KZi_ArgOpen();
    std::vector<int32_t> numbers{KZi_ArgNumberNoString()};
    while (KZi_ArgFollows())
        numbers.push_back(KZi_ArgNumberNoString());
    KZi_ArgClose();
    return numbers;
}

int32_t numberedMessages(bool countFlag, int32_t type)
{
    const std::vector<int32_t> numbers = readNumberList();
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

} // namespace

int32_t KZi_Lib_set_flag()
{
    KZi_ArgOpen();
    const int32_t n = KZi_ArgNumber(true);
    KZi_ArgComma();
    const int32_t value = KZi_ArgNumber(true);
    KZi_ArgClose();
    KZi_SetFlagValue(n, value);
    return 0;
}

int32_t KZi_Lib_clear_flags()
{
    KZi_ArgOpen();
    KZi_ArgClose();
    KZi_ClearFlags();
    return 0;
}

int32_t KZi_Lib_check_flag()
{
    // Every listed flag is tested; a number outside 1..1000 counts as set.
    int32_t result = 0;
    for (int32_t n : readNumberList())
        if (KZi_ReadFlag(n) != 0)
            result = -1;
    return result;
}

int32_t KZi_Lib_incr_flag()
{
    for (int32_t n : readNumberList())
        KZi_IncrementFlag(n);
    return 1;
}

int32_t KZi_Lib_set_error() { return numberedMessages(true, KZi_MSG_ERROR); }
int32_t KZi_Lib_save_error_text() { return numberedMessages(false, KZi_MSG_ERROR); }
int32_t KZi_Lib_set_warning() { return numberedMessages(true, KZi_MSG_WARNING); }
int32_t KZi_Lib_save_warning_text() { return numberedMessages(false, KZi_MSG_WARNING); }

int32_t KZi_Lib_save_text()
{
    KZi_ArgOpen();
    const KZi_TextArg arg = KZi_ArgText(kSavedTextLength);
    KZi_ArgClose();

    // The text is built as a message set by error_text: it is the template,
    // so placeholders in it are expanded. The edit's own override and error
    // text are restored afterwards.
    KZi_RunContext& run = KZi_Run();
    const int32_t keptOverride = run.messageOverride;
    const std::string keptText = KZi_ErrorText();
    run.messageOverride = -1;
    KZi_SetErrorText(arg.text);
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

int32_t KZi_Lib_error_text()
{
    KZi_ArgOpen();
    const KZi_TextArg arg = KZi_ArgText(kSavedTextLength);
    KZi_ArgClose();
    KZi_SetErrorText(arg.text);
    KZi_Run().messageOverride = -1;
    return 0;
}

int32_t KZi_Lib_error_msg()
{
    KZi_ArgOpen();
    const int32_t n = KZi_ArgNumber(false);
    KZi_ArgClose();
    KZi_Run().messageOverride = n;
    return 0;
}

} // namespace ketrel
