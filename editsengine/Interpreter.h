#pragma once

// The interpreter of compiled edit logic (byte code in ByteCode.h): what the
// edit runs, the built-ins and the debugger use of it.
//
// One edit runs at a time on the caller's thread; all state is engine-wide.
// A syntax error ends the export that runs the edit with code 801 through
// KZi_Fail, with the error's text in KZi_ErrorText.

#include "ByteCode.h"
#include "EditDebugPresenter.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// Edit results.
inline constexpr int32_t KZi_RESULT_FAILED = 0;
inline constexpr int32_t KZi_RESULT_PASSED = 1;
inline constexpr int32_t KZi_RESULT_WARNING = 2;
// The result value a syntax error leaves.
inline constexpr int32_t KZi_RESULT_SYNTAX_ERROR = 0xFFFF;
inline constexpr int32_t KZ_ERR_SYNTAX = 801;

// Runaway loops end with a syntax error after this many steps of work in one
// run (tokens, statements and loop passes, rows, bytes: KZi_ChargeSteps in
// EditRunContext.h); a record's run as a whole has a bound of its own. Legitimate edits stay orders of magnitude below it (the
// longest walk an edit makes is one pass over an embedded table); a
// runaway loop ends within a fraction of a second.
inline constexpr int64_t KZi_DefaultStepLimit = 10'000'000;
// Blocks nest at most this deep (levels 10..99 are owner classes of the
// block's temporary texts); expressions at most this deep.
inline constexpr int32_t KZi_MaxBlockLevel = 99;
inline constexpr int32_t KZi_MaxExpressionNesting = 200;

// --- running --------------------------------------------------------------

class KZi_DecodedLogic;

// Runs one edit's logic (byte 0 up to its NUL) and answers its result:
// 0 failed, 1 passed, 2 warning, or whatever else a return produced.
// `decoded` is the form the logic's tokens are kept in from run to run
// (DecodedLogic.h); without one the run decodes into a scratch form.
int32_t KZi_RunLogic(std::string_view logic, KZi_DecodedLogic* decoded = nullptr);

// Test seam: with false every token is read from its bytes, as the decoded
// form is checked against (true restores the decoded reading).
void KZi_SetDecodedReading(bool on);

// Test seam: with false a kept decoded form is not compiled and its tokens
// are read (CompiledLogic.h); true restores the compiled form.
void KZi_SetCompiledRunning(bool on);

// What the runs of logic kept in a compiled form still read token by token
// (for benchmarks and tests): the tokens the token reader read. Runs the
// debugger watches are not counted: it is shown every token. The count adds
// up from the engine's start until reset.
struct KZi_Fallbacks {
    uint64_t tokensRead = 0;
};
const KZi_Fallbacks& KZi_FallbackCounts();
void KZi_ResetFallbackCounts();

// At KZ_Init: empties the variable stack, switches the per-edit debug off.
void KZi_ResetInterpreter();

// Test seam: the step limit of later runs (0 restores the default).
void KZi_SetStepLimit(int64_t steps);

// Ends the running edit at once with its current result (a failed
// engine-variable look-up inside getvar).
[[noreturn]] void KZi_EndRun();

// Called when a run ends (its table choice is forgotten, ...).
using KZi_RunEndListener = void (*)();
void KZi_AddRunEndListener(KZi_RunEndListener listener);

// --- for the built-ins ----------------------------------------------------

struct KZi_Token {
    KZi_TokenClass tokenClass = KZi_TokenClass::None;
    int32_t value = 0;
    // Operator and punctuation: the character; keyword: its byte; constant:
    // its letter; variable, number, string: the operand; M and m: one
    // character holding the index; field: the field's value (79 at most).
    // Valid until the next token is read.
    std::string_view text;
    int32_t localNum = 0;  // of a field reference, signed
    // Number: its value; block keyword: its skip distance (-1 when its
    // digits are damaged).
    int32_t operand = 0;
};

// Reads the next token and answers its class.
KZi_TokenClass KZi_GetToken();
const KZi_Token& KZi_CurrentToken();
// Puts the current token back: the next read starts at its first byte.
void KZi_PutBack();
// Reads a token; syntax error `errorNumber` unless its text begins with c.
void KZi_Expect(char c, int32_t errorNumber);
// Evaluates one expression from the current position; the position then
// rests at the start of the token that follows it. An immediate ';' is 0
// and stays consumed.
int32_t KZi_EvalExpression();

// Ends the run with syntax error `number` (0..24); `detail` is added to the
// error text.
[[noreturn]] void KZi_SyntaxError(int32_t number, std::string_view detail = {});
// The text of syntax error `number`, empty outside 0..24.
std::string_view KZi_SyntaxErrorText(int32_t number);

// The signed local number of the last field reference read.
int32_t KZi_LastFieldReferenced();
// Today as the logic sees it (dt_today).
int32_t KZi_LogicToday();
// Switches the per-edit debug line hook (the trace built-in).
void KZi_SetPerEditDebug(bool on);
// Writes all variables to the debugger's variables pane.
void KZi_ShowVars();

// --- the built-in library ------------------------------------------------

inline constexpr int32_t KZi_LibFunctionCount = 70;
using KZi_LibFncHandler = int32_t (*)();
struct KZi_LibFnc {
    const char* name;
    KZi_LibFncHandler handler;
};
// The built-in library installs its table of name/handler pairs here
// (`count` entries from index 0). Until then every call is syntax error 8.
void KZi_InstallLibFunctions(const KZi_LibFnc* table, int32_t count);
// The table installed, and its length.
struct KZi_LibInstalled {
    const KZi_LibFnc* table = nullptr;
    int32_t count = 0;
};
extern KZi_LibInstalled KZi_LibTableInstalled;
// The entry of built-in `index`, null when none is installed there.
inline const KZi_LibFnc* KZi_LibFunction(int32_t index)
{
    const KZi_LibInstalled& l = KZi_LibTableInstalled;
    return (index >= 0 && index < l.count) ? &l.table[index] : nullptr;
}

// --- lines, rendering and the debugger -------------------------------------

// Line number of a position (offset from byte 0) of the current logic.
int32_t KZi_LineNumber(std::size_t position);

// Appends the text of the line of `logic` that starts at `position` to `out`
// and answers the position of the newline or NUL that ends it.
std::size_t KZi_RenderLine(std::string_view logic, std::size_t position, std::string& out);

// Rendering of whole logic: each line, then `separator`, until the end
// (function definitions included).
std::string KZi_RenderLogic(std::string_view logic, std::string_view separator);

// The runtime debugger, attached by its host; without it debugging is off.
namespace KZi_DebugPane {
constexpr int32_t Logic = 1;
constexpr int32_t Variables = 2;
constexpr int32_t Fields = 3;
constexpr int32_t Notes = 4;
constexpr int32_t Clear = 5;
} // namespace KZi_DebugPane
// The step mode is the id of the debugger button last pressed
// (quarnel::EditDebugButton).
struct KZi_DebuggerHooks {
    bool (*matches)(std::string_view editName);          // debug this edit?
    void (*append)(int32_t pane, std::string_view text);  // add text to a pane
    int32_t (*show)(int32_t form);                        // modal window; answers a step mode
};
void KZi_SetDebuggerHooks(const KZi_DebuggerHooks* hooks);

// What KZ_GetEditLogic needs of a loaded edit set: its number of edits and
// the preloaded byte code of one edit (empty when not preloaded). Answers
// false when the handle names no loaded set. The edit-set unit installs it.
using KZi_EditLogicProvider = bool (*)(int32_t editSetHnd, int32_t editIndex, int32_t& editCount,
                                       std::string_view& logic);
void KZi_SetEditLogicProvider(KZi_EditLogicProvider provider);

} // namespace ketrel
