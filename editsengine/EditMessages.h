#pragma once

// The message list of the last run and the routines that fill it.
//
// A run adds one message per failed edit or counted warning, and edit logic
// adds its own through the message built-ins. The list holds 400 entries: the
// 400th is always the notice "MAXIMUM OF 399 ERRORS PER RECORD EXCEEDED." and
// later messages are dropped (their flags still count). Each text lives in
// its own block of the memory handle table (class 1, tag 30) until the next
// run empties the list, or KZ_Init / KZ_Exit forget it.

#include "EditRunContext.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel {

inline constexpr int32_t KZi_MaxMessages = 400;
inline constexpr int32_t KZi_MessageTextTag = 30;
inline constexpr std::size_t KZi_MessageLimit = 255;

// Result codes of the message and flag exports.
enum : int32_t {
    KZ_ERR_MESSAGE_ABOVE_COUNT = 313,
    KZ_ERR_MESSAGE_BELOW_ONE = 314,
    KZ_ERR_NOT_AN_EDIT_SET = 315,
    KZ_ERR_CHECK_FLAG_RANGE = 320,
    KZ_ERR_MESSAGE_WITHOUT_TEXT = 321,
    KZ_ERR_SET_FLAG_RANGE = 322,
};

enum KZi_MessageType : int32_t { KZi_MSG_ERROR = 0, KZi_MSG_PLAIN = 1, KZi_MSG_WARNING = 2 };

// Releases every text and empties the list.
void KZi_ResetMessages();
int32_t KZi_MessageCount();
// Adds a message for the current edit (counting it against that edit's
// failures or warnings); answers the new count.
int32_t KZi_AddMessage(std::string_view text, int32_t type, int32_t number);
// The message of a FAILED (0) or WARNING (2) edit: counts its flag, builds
// its text from the template of its number and adds it.
int32_t KZi_AddEditMessage(int32_t result, KZi_MessageFrame& frame);

// Builds a message text. Mode 2 takes the template of the frame's message
// number from _RE_ERMS, mode -1 the text already in `text`; a frame number of
// -1 (a message set by error_text) takes KZi_ErrorText. The result holds at
// most `limit` characters. Answers 0, or the code of a failure inside, which
// leaves `text` as it was.
int32_t KZi_BuildMessage(KZi_MessageFrame& frame, int32_t mode, std::string& text,
                         std::size_t limit = KZi_MessageLimit);

// The debugger's Fields pane line for field i (from 1) of the frame: its
// S name, a tab and its value in quotes, with a line feed; empty when the
// texts cannot be built.
std::string KZi_DebugFieldLine(KZi_MessageFrame& frame, int32_t i);

// Adds message n of the given type, its text built from a copy of the
// running edit's frame with n as its number; the edit's own message override
// does not apply. Answers the text.
std::string KZi_AddNumberedMessage(int32_t n, int32_t type);

// Sets flag n to 1; with `withMessage` also notes it for the debugger and
// adds the flag's message (an error numbered n).
void KZi_SetFlagMessage(int32_t n, bool withMessage);

// The routines KZ_Init places into the usr2 and usr4 slots.
int32_t KZi_UsrSetFlags(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
int32_t KZi_UsrAnyFlag(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

// What the message list and KZ_GetEditInfo need of a loaded edit set; the
// edit-set unit installs the provider. Without one every handle is refused.
struct KZi_EditView {
    std::string name;
    int32_t fieldCount = 0;
    int32_t failures = 0;
    std::vector<int32_t> localNums;  // of the fields its references name; 0 for a missing one
};
// Answers 0 and fills `out`, or 315 when the handle names no edit set and a
// code of the set's own queries for an edit index it does not hold.
using KZi_EditViewProvider = int32_t (*)(int32_t editSetHnd, int32_t editIndex, KZi_EditView& out);
void KZi_SetEditViewProvider(KZi_EditViewProvider provider);
// Through the provider; 315 when the handle is no edit set.
int32_t KZi_DescribeEdit(int32_t editSetHnd, int32_t editIndex, KZi_EditView& out);

// The debugger's notes pane; null until a debugger is attached.
extern void (*KZi_DebugNoteHook)(std::string_view text);
void KZi_DebugNote(std::string_view text);

} // namespace ketrel
