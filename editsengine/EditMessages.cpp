/*
 * Builds message texts from templates, keeps them in a fixed list, counts them against the running
 * edit and answers queries about messages and flags. An edit's result enters through
 * KZi_AddEditMessage, which counts the flag, lets KZi_BuildMessage expand the template and passes
 * the text to KZi_AddMessage. The run context is shared by all of them: the current edit, its
 * index, its frame and any message override must be in place before a message is added. Callers of
 * the exports number messages from 1, while the array starts at 0.
 */
#include "EditMessages.h"

#include "EngineFrame.h"
#include "ErrorFlags.h"
#include "Failure.h"
#include "MemoryTable.h"
#include "MessageFields.h"
#include "MessageTemplate.h"
#include "TextFunctions.h"

#include <cstdio>
#include <cstring>

namespace ketrel {

namespace {

struct Message {
    int32_t editIndex;
    int32_t textHandle;
    int32_t number;
    int32_t type;
};

// Only the first messageCount entries are valid; what lies behind them is left over from earlier
// runs.
Message messages[KZi_MaxMessages];
int32_t messageCount = 0;

KZi_RunContext runContext;
KZi_EditViewProvider editViewProvider = nullptr;

constexpr const char* kOverflowNotice = "Edit Engine Message: MAXIMUM OF 399 ERRORS PER RECORD EXCEEDED.";

// Sets the count to zero without freeing the text blocks, unlike KZi_ResetMessages. The run
// context returns to its initial state as well, so it no longer refers to an edit or frame of an
// earlier run.
void forgetMessages()
{
    messageCount = 0;
    runContext = KZi_RunContext{};
}

KZi_HookRegistrar stopMessages(KZi_Phase::Stop, KZi_ORDER_MESSAGES, &forgetMessages);
KZi_HookRegistrar resetMessages(KZi_Phase::Reset, KZi_ORDER_MESSAGES, &forgetMessages);

std::string notFoundText(int32_t number)
{
    return "<KETREL Message: Error message number " + std::to_string(number) + " not found>";
}

} // namespace

KZi_RunContext& KZi_Run()
{
    return runContext;
}

void (*KZi_DebugNoteHook)(std::string_view text) = nullptr;

void KZi_DebugNote(std::string_view text)
{
    if (KZi_DebugNoteHook)
        KZi_DebugNoteHook(text);
}

void KZi_SetEditViewProvider(KZi_EditViewProvider provider)
{
    editViewProvider = provider;
}

int32_t KZi_DescribeEdit(int32_t editSetHnd, int32_t editIndex, KZi_EditView& out)
{
    // The tag is checked before the provider is called, so a provider is handed only handles
    // tagged as edit sets.
    if (!editViewProvider || KZi_TagOf(editSetHnd) != KZi_Tag::EditSet)
        return KZ_ERR_NOT_AN_EDIT_SET;
    return editViewProvider(editSetHnd, editIndex, out);
}

// Must run while the text handles are still valid, since it frees each one. The entries are not
// cleared, because the count alone decides which of them are read.
void KZi_ResetMessages()
{
    for (int32_t i = 0; i < messageCount; ++i)
        KZi_Free(messages[i].textHandle);
    messageCount = 0;
}

int32_t KZi_MessageCount()
{
    return messageCount;
}

// With 398 messages held, the next is stored as usual and the answer is 399. The one after that is
// replaced by the notice and the answer is 400. Later calls store nothing and still answer 400.
int32_t KZi_AddMessage(std::string_view text, int32_t type, int32_t number)
{
    if (messageCount >= KZi_MaxMessages)
        return messageCount;
    // The last entry is kept for the notice that the list is full.
    const bool overflow = messageCount == KZi_MaxMessages - 1;
    Message entry = overflow ? Message{0, 0, 0, KZi_MSG_ERROR}
                             : Message{runContext.currentEditIndex, 0, number, type};
    if (overflow)
        text = kOverflowNotice;

    // One byte more than the text leaves room for a terminator, as messageText reads the block
    // back as a C string.
    entry.textHandle = KZi_alloc(KZi_Class::Engine, KZi_MessageTextTag, false, static_cast<int64_t>(text.size()) + 1);
    if (!text.empty())
        std::memcpy(KZi_Address(entry.textHandle), text.data(), text.size());
    messages[messageCount] = entry;
    // The notice belongs to no edit and is not counted against one. A plain message raises neither
    // counter.
    if (!overflow && runContext.currentEdit) {
        if (type == KZi_MSG_ERROR)
            ++runContext.currentEdit->failures;
        else if (type == KZi_MSG_WARNING)
            ++runContext.currentEdit->warnings;
    }
    return ++messageCount;
}

int32_t KZi_BuildMessage(KZi_MessageFrame& frame, int32_t mode, std::string& text, std::size_t limit)
{
    // The text is built aside and moved into `text` only at the end, so a failure caught here
    // leaves the caller's string untouched.
    std::string built;
    const int32_t code = KZi_Catch([&]() -> int32_t {
        frame.dateStatus = runContext.lastDateCheck;
        // The override is written into the caller's frame, so the frame carries the new number
        // after the call. A caller that needs the edit's own number has to read it first.
        if (runContext.messageOverride != 0)
            frame.messageNumber = runContext.messageOverride;

        // The caller's own template comes first: KZ_GetEditInfo builds with
        // frame number -1, and must still expand the template it was given.
        std::string given;  // the template when it is not the kept one
        std::string_view tmpl;
        if (mode == -1) {
            given = text;
            tmpl = given;
        } else if (frame.messageNumber == -1) {
            given = KZi_ErrorText();
            tmpl = given;
        } else if (!KZi_MessageTemplate(frame.messageNumber, tmpl, given)) {
            // An unknown number is not a failure: the notice becomes the text, nothing is expanded
            // and the message is still added.
            built = notFoundText(frame.messageNumber);
            return 0;
        }

        KZi_MessageContext context;
        // The callback below holds a reference to this cache, so the cache must outlive the
        // expansion that calls it.
        KZi_MessageFieldCache fields(frame);
        context.field = [&fields](int32_t position) { return fields.at(position); };
        context.dateStatus = frame.dateStatus;
        context.editName = runContext.runningEdit.name;
        context.failureCount = runContext.runningEdit.failureCountShown;
        built = KZi_ExpandTemplate(KZi_TrimEnd(tmpl), context);
        return 0;
    });
    if (code != 0)
        return code;
    // The limit applies to the expanded text, not to the template, and also cuts the not-found
    // notice.
    if (built.size() > limit)
        built.resize(limit);
    text = std::move(built);
    return 0;
}

// `result` serves as the message type too, since FAILED and WARNING have the same values as the
// error and warning types. The flag is counted before the text is built, so the count stands even
// when the list is full or the build fails.
int32_t KZi_AddEditMessage(int32_t result, KZi_MessageFrame& frame)
{
    // Only a positive override changes the number that is counted and stored. With an override of
    // -1 and an edit number of 120, the flag and the entry use 120, while KZi_BuildMessage takes
    // its text from KZi_ErrorText. The number must be read here, before the build overwrites it in
    // the frame.
    const int32_t number = runContext.messageOverride > 0 ? runContext.messageOverride : frame.messageNumber;
    KZi_IncrementFlag(number);
    std::string text;
    if (const int32_t code = KZi_BuildMessage(frame, 2, text, KZi_MessageLimit); code != 0)
        KZi_Fail(code);
    KZi_AddMessage(text, result, number);
    return 0;
}

std::string KZi_AddNumberedMessage(int32_t n, int32_t type)
{
    const int32_t keptOverride = runContext.messageOverride;
    // Left in place, an override would replace n inside KZi_BuildMessage and give the message
    // another number's text.
    runContext.messageOverride = 0;
    // A copy, so that putting n into it does not change the running edit's own frame. Outside an
    // edit an empty frame is used.
    KZi_MessageFrame frame = runContext.currentFrame ? *runContext.currentFrame : KZi_MessageFrame{};
    frame.messageNumber = n;
    std::string text;
    const int32_t code = KZi_BuildMessage(frame, 2, text, KZi_MessageLimit);
    // Restored before the code is looked at, so a failed build also leaves the edit's override as
    // it was.
    runContext.messageOverride = keptOverride;
    if (code != 0)
        KZi_Fail(code);
    KZi_AddMessage(text, type, n);
    return text;
}

void KZi_SetFlagMessage(int32_t n, bool withMessage)
{
    KZi_SetFlagValue(n, 1);
    if (withMessage) {
        KZi_DebugNote("Error flag " + std::to_string(n) + " set to 1\n");
        const std::string text = KZi_AddNumberedMessage(n, KZi_MSG_ERROR);
        KZi_DebugNote(text + "\n");
    }
}

// The first number is used whatever it is; a zero among the others ends the list. The call (5, 7,
// 0, 9, 0) sets flags 5 and 7 and never reaches 9.
int32_t KZi_UsrSetFlags(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    KZi_SetFlagMessage(a, true);
    for (int32_t n : {b, c, d, e}) {
        if (n == 0)
            break;
        KZi_SetFlagMessage(n, true);
    }
    return 0;
}

namespace {

// Reads a flag as KZ_CheckFlag does: a set flag is noted for the debugger.
int32_t checkFlag(int32_t n)
{
    const int32_t flag = KZi_ReadFlag(n);
    // The range test keeps the value read for an out-of-range number out of the debugger's notes.
    if (flag != 0 && n >= 1 && n <= KZi_HighestReadableFlag)
        KZi_DebugNote("Flag " + std::to_string(n) + " returned " + std::to_string(flag) + "\n");
    return flag;
}

} // namespace

// Stops at the first flag that is set, so the numbers after it are neither read nor noted. As in
// KZi_UsrSetFlags, a zero ends the list from the second number on.
int32_t KZi_UsrAnyFlag(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    // A number outside 1..1000 reads as 0x80000000 and so counts as set.
    if (checkFlag(a) != 0)
        return 1;
    for (int32_t n : {b, c, d, e}) {
        if (n == 0)
            return 0;
        if (checkFlag(n) != 0)
            return 1;
    }
    return 0;
}

} // namespace ketrel

// ---------------------------------------------------------------------------
// Exports

using namespace ketrel;

namespace {

char typeLetter(int32_t type)
{
    return type == KZi_MSG_ERROR ? 'E' : type == KZi_MSG_WARNING ? 'W' : 'M';
}

// Index -1 asks for the text kept by KZi_ErrorText and leaves the type buffer alone. Otherwise the
// type buffer, when given, must hold two bytes: the letter and its terminator.
int32_t messageText(char* typeBuffer, int32_t index, char* text, int32_t bufferLength)
{
    if (index == -1) {
        KZi_CopyOut(text, bufferLength, KZi_ErrorText());
        return 0;
    }
    if (index < 1)
        return KZ_ERR_MESSAGE_BELOW_ONE;
    if (index > messageCount)
        return KZ_ERR_MESSAGE_ABOVE_COUNT;
    const Message& m = messages[index - 1];
    if (typeBuffer) {
        typeBuffer[0] = typeLetter(m.type);
        typeBuffer[1] = '\0';
    }
    const char* stored = KZi_As<const char>(m.textHandle);
    if (!stored)
        return KZ_ERR_MESSAGE_WITHOUT_TEXT;
    KZi_CopyOut(text, bufferLength, stored);
    return 0;
}

int32_t editSetHandle(int32_t index, int32_t* editSetHnd, int32_t* editIndex)
{
    // Both outputs are cleared before any check, so a refused call leaves zeros rather than old
    // values.
    if (editSetHnd)
        *editSetHnd = 0;
    if (editIndex)
        *editIndex = 0;
    if (index < 1)
        return KZ_ERR_MESSAGE_BELOW_ONE;
    if (index > messageCount)
        return KZ_ERR_MESSAGE_ABOVE_COUNT;
    // Messages do not keep their set: every one is taken to belong to the set of the last run. The
    // tag check refuses the call when that handle no longer names an edit set.
    const int32_t set = runContext.lastRunSet;
    if (KZi_TagOf(set) != KZi_Tag::EditSet)
        return KZ_ERR_NOT_AN_EDIT_SET;
    if (editSetHnd)
        *editSetHnd = set;
    if (editIndex)
        *editIndex = messages[index - 1].editIndex;
    return 0;
}

} // namespace

extern "C" {

KZ_API int32_t KZ_GetMessageCount(int32_t* count)
{
    return KZi_Guarded([&] {
        if (count)
            *count = messageCount;
        return 0;
    });
}

KZ_API int32_t KZ_GetMessageText(char* typeLetterBuffer, int32_t messageIndex, char* text, int32_t bufferLength)
{
    return KZi_Guarded([&] { return messageText(typeLetterBuffer, messageIndex, text, bufferLength); });
}

KZ_API int32_t KZ_GetEditSetHandle(int32_t messageIndex, int32_t* editSetHnd, int32_t* editIndex)
{
    return KZi_Guarded([&] { return editSetHandle(messageIndex, editSetHnd, editIndex); });
}

KZ_API int32_t KZ_GetMessageTextEx(char* typeLetterBuffer, int32_t messageIndex, char* text, int32_t bufferLength,
                                   int32_t* messageNumber, int32_t* editSetHnd, int32_t* editIndex, char* editName,
                                   int32_t* fieldsUsed)
{
    return KZi_Guarded([&]() -> int32_t {
        if (fieldsUsed)
            *fieldsUsed = 0;
        if (const int32_t code = messageText(typeLetterBuffer, messageIndex, text, bufferLength); code != 0)
            return code;
        // Index -1 passes messageText but has no entry to read a number from. For it the text is
        // delivered, then editSetHandle refuses the index and the call ends with
        // KZ_ERR_MESSAGE_BELOW_ONE.
        if (messageNumber && messageIndex >= 1)
            *messageNumber = messages[messageIndex - 1].number;
        int32_t set = 0, edit = 0;
        const int32_t code = editSetHandle(messageIndex, &set, &edit);
        // Written before the code is checked, so on a refusal the caller sees zeros here.
        if (editSetHnd)
            *editSetHnd = set;
        if (editIndex)
            *editIndex = edit;
        if (code != 0)
            return code;
        KZi_EditView view;
        if (const int32_t viewCode = KZi_DescribeEdit(set, edit, view); viewCode != 0)
            return viewCode;
        KZi_CopyOut(editName, 51, view.name);
        if (fieldsUsed)
            *fieldsUsed = view.fieldCount;
        return 0;
    });
}

KZ_API int32_t KZ_GetEditInfo(int32_t editSetHnd, int32_t editIndex, const char* templateText, char* text,
                              int32_t textLength)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_EditView view;
        if (const int32_t code = KZi_DescribeEdit(editSetHnd, editIndex, view); code != 0)
            return code;
        KZi_MessageFrame frame;
        // Fields beyond the frame's capacity are left out, and unused places keep the frame's
        // default.
        for (std::size_t i = 0; i < view.localNums.size() && i < KZi_FrameFields; ++i)
            frame.localNums[i] = view.localNums[i];
        frame.messageNumber = -1;
        // KZi_BuildMessage takes the edit's name and failure count from the run context, not from
        // its arguments, so they are set there first. These values, and the cleared override, stay
        // in the context after the call.
        std::snprintf(runContext.runningEdit.name, sizeof runContext.runningEdit.name, "%s", view.name.c_str());
        runContext.runningEdit.failureCountShown = view.failures;
        runContext.messageOverride = 0;
        // The text length is the builder's limit in characters: the caller's
        // buffer holds that many and the terminator.
        std::string built(KZi_Text(templateText));
        // With a text length of 80 the caller's buffer must hold 81 bytes. A length of zero or
        // less still needs one byte, for the terminator.
        const std::size_t limit = textLength > 0 ? static_cast<std::size_t>(textLength) : 0;
        if (const int32_t code = KZi_BuildMessage(frame, -1, built, limit); code != 0)
            return code;
        KZi_CopyOut(text, static_cast<int64_t>(limit) + 1, built);
        return 0;
    });
}

KZ_API int32_t KZ_SetFlag(int32_t flagNumber, int32_t value)
{
    return KZi_Guarded([&] { return KZi_SetFlagValue(flagNumber, value) ? 0 : KZ_ERR_SET_FLAG_RANGE; });
}

KZ_API int32_t KZ_CheckFlag(int32_t* value, int32_t flagNumber)
{
    return KZi_Guarded([&]() -> int32_t {
        const int32_t flag = checkFlag(flagNumber);
        // The value is written even when the number is out of range and the call answers an error
        // code.
        if (value)
            *value = flag;
        return flagNumber < 1 || flagNumber > KZi_HighestReadableFlag ? KZ_ERR_CHECK_FLAG_RANGE : 0;
    });
}

KZ_API int32_t KZ_ClearAllFlags(void)
{
    return KZi_Guarded([] {
        KZi_ClearFlags();
        return 0;
    });
}

KZ_API int32_t KZ_CountFlags(int32_t* count)
{
    return KZi_Guarded([&] {
        if (count)
            *count = KZi_CountSetFlags();
        return 0;
    });
}

KZ_API int32_t KZ_SumFlags(int32_t* sum)
{
    return KZi_Guarded([&] {
        if (sum)
            *sum = KZi_SumOfFlags();
        return 0;
    });
}

} // extern "C"

namespace ketrel {

std::string KZi_DebugFieldLine(KZi_MessageFrame& frame, int32_t i)
{
    // For field 1 the template is %S1= "%V1", which expands to the name, an equals sign and the
    // quoted value. The first equals sign then becomes the tab. The text is cut at 200 characters
    // before the line feed is added, so a cut line still ends properly.
    std::string line = "%S" + std::to_string(i) + "= \"%V" + std::to_string(i) + "\"";
    if (KZi_BuildMessage(frame, -1, line, 200) != 0)
        return {};
    line.push_back('\n');
    if (const std::size_t eq = line.find('='); eq != std::string::npos)
        line[eq] = '\t';
    return line;
}

} // namespace ketrel
