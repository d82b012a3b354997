#pragma once

// The interpreter's run state, shared by its units (token reader, evaluator,
// statements, rendering). Not for the rest of the engine: use Interpreter.h.

#include "ByteCode.h"
#include "DecodedLogic.h"
#include "EditRunContext.h"
#include "Interpreter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ketrel {

class KZi_CompiledLogic;

// One token of the argument list of a compiled built-in call, as the
// compiler decoded it. `from` is the lowest position a read that meets it
// may start at (the end of the token before it: only newlines lie between).
// `first` is the first character of the token's text as KZi_Expect compares
// it (0: no text).
struct KZi_ListToken {
    uint32_t from = 0;
    char first = 0;
    KZi_DecodedToken d;
};

// The list of the compiled built-in call that runs: the built-in's argument
// readers take the tokens from here instead of through the token reader,
// while a read starts where one of them is met. `next` is the token the
// next read most likely meets.
struct KZi_CallList {
    const KZi_ListToken* tokens = nullptr;
    uint32_t count = 0;
    uint32_t next = 0;
};

struct KZi_InterpreterState {
    std::string_view logic;     // byte 0 up to (not including) the NUL
    KZi_DecodedLogic* decoded = nullptr;  // tokens of `logic` read so far; null: decode every read
    KZi_DecodedLogic scratch;   // the decoded form of logic that brings none
    bool decodedReading = true; // test seam: false reads every token from its bytes
    // The compiled form of `logic` (CompiledLogic.h), null: the tokens are read.
    KZi_CompiledLogic* compiled = nullptr;
    bool compiledRunning = true; // test seam: false leaves the compiled form unused
    std::size_t mainStart = 0;  // first byte of the main code
    std::size_t pos = 0;        // next byte to read
    std::size_t tokenStart = 0; // first byte of the current token (for put-back)
    KZi_Token token;
    char tokenBuffer[80] = {};  // field values, M/m index characters

    int32_t result = KZi_RESULT_PASSED;
    int32_t depth = 1;          // 1 in the main code, +1 per active user call
    int32_t blockLevel = 10;
    // The highest block level that may hold temporary texts; a block that
    // ends below it has nothing to release.
    int32_t highestTemporaryLevel = 0;
    int32_t nesting = 0;        // expression recursion
    bool returning = false;     // a return is unwinding to its function or the run
    int64_t stepLimit = KZi_DefaultStepLimit;  // work counted in KZi_Work (EditRunContext.h)

    int32_t functionCount = 0;
    int32_t functionOffsets[KZi_MaxUserFunctions] = {};  // -1: no code position
    int32_t callStack[KZi_MaxCallDepth] = {};
    int32_t callDepth = 0;

    bool debug = false;         // per-edit debug line hook
    int32_t stepMode = quarnel::EditDebugRun;
    std::size_t lineCachePos = 0;
    int32_t lineCacheLine = 1;
    bool lineCacheValid = false;

    int32_t lastField = 0;
    bool running = false;

    // The list of the compiled built-in call that runs (null: none), and the
    // string constant last taken from such a list (for KZi_ConstantCodeList).
    KZi_CallList* callList = nullptr;
    const KZi_DecodedToken* listString = nullptr;
};

// The one run state of the engine (defined with the statements).
extern KZi_InterpreterState KZi_InterpState;
inline KZi_InterpreterState& KZi_Interp() { return KZi_InterpState; }

// The value of a field reference token as the reader gives it (79
// characters at most, valid until the next field is read; empty when the
// field has no value), noting it as the last field referenced.
std::string_view KZi_FieldTokenText(const KZi_DecodedToken& d);

// The token of the running call's list that a read from the current position
// meets (null: none, or the per-edit debugger watches every token), and
// taking it as the token reader takes a token: one step of work charged
// where the read starts, the position moved past it. The current token
// (KZi_CurrentToken) is left as it was: callers use the list token.
const KZi_ListToken* KZi_SearchListedToken(const KZi_CallList& list, std::size_t position);
inline const KZi_ListToken* KZi_ListedToken(const KZi_InterpreterState& s)
{
    const KZi_CallList* l = s.callList;
    if (l == nullptr || s.debug)
        return nullptr;
    const std::size_t pos = s.pos;
    const KZi_ListToken* t = l->tokens + l->next;
    if (l->next < l->count && t->from <= pos && pos <= t->d.start)
        return t;
    // After a put-back the token before is read again.
    if (l->next > 0 && (t - 1)->from <= pos && pos <= (t - 1)->d.start)
        return t - 1;
    // After an expression argument, whose tokens its compiled form took.
    return KZi_SearchListedToken(*l, pos);
}
inline void KZi_TakeListedToken(KZi_InterpreterState& s, const KZi_ListToken& t)
{
    KZi_ChargeSteps(1);
    s.tokenStart = t.d.start;
    s.pos = t.d.next;
    s.callList->next = static_cast<uint32_t>(&t - s.callList->tokens) + 1;
}

// Reads the next token; with resolveFields false a field reference is
// stepped over without reading its value (used while skipping code).
KZi_TokenClass KZi_ReadToken(bool resolveFields);

// The line hook, called at every line start while the per-edit debug is on.
void KZi_LineHook(std::size_t position);

// Counts one statement or loop pass against the step limit.
void KZi_CountStep();
// The work meter of a run: started when an edit's logic starts, stopped
// (its work added to the record's run) when it ends.
void KZi_StartWorkMeter();
void KZi_StopWorkMeter();

// Guards recursion of the evaluator and the statement runner.
class KZi_NestingGuard {
public:
    KZi_NestingGuard();
    ~KZi_NestingGuard();
    KZi_NestingGuard(const KZi_NestingGuard&) = delete;
    KZi_NestingGuard& operator=(const KZi_NestingGuard&) = delete;
};

// Statement runner: one statement (block false) or statements to '}' or the
// end (block true).
void KZi_RunBlock(bool block);

// A user-function call; the current token is 'm'. Answers the result value.
int32_t KZi_CallUserFunction(int32_t index);

// Evaluates an expression; `empty` tells whether it was an immediate ';'
// (which is then consumed).
int32_t KZi_EvalExpressionEx(bool& empty);

// Decodes the token whose first byte is at `at` (no newline, within the
// logic); false for a damaged token. Nothing is read or charged.
bool KZi_TryDecodeToken(std::string_view logic, std::size_t at, KZi_DecodedToken& out);

// What an assignment does to variable record `variableIndex` (element
// `index` of a char array or char pointer, else the value), and what
// reading element `index` answers; the evaluator's arithmetic.
void KZi_AssignVariable(int32_t variableIndex, int32_t index, int32_t value);
int32_t KZi_ElementOf(int32_t variableIndex, int32_t index);
int32_t KZi_Divide(int32_t a, int32_t b);
int32_t KZi_Remainder(int32_t a, int32_t b);
// A binary operator of the language (by its token value) on two values.
int32_t KZi_ApplyOperator(int32_t op, int32_t l, int32_t r);

} // namespace ketrel
