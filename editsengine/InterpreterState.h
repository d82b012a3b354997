#pragma once

// The interpreter's run state, shared by its units (token reader, evaluator,
// statements, rendering). Not for the rest of the engine: use Interpreter.h.

#include "ByteCode.h"
#include "DecodedLogic.h"
#include "EditRunContext.h"
#include "Interpreter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace ketrel {

class KZi_CompiledLogic;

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

    KZi_Fallbacks fallbacks;
};

// The one run state of the engine (defined with the statements).
extern KZi_InterpreterState KZi_InterpState;
inline KZi_InterpreterState& KZi_Interp() { return KZi_InterpState; }

// The value of a field reference token as the reader gives it (79
// characters at most, valid until the next field is read; empty when the
// field has no value), noting it as the last field referenced.
std::string_view KZi_FieldTokenText(const KZi_DecodedToken& d);
// The same for the field reference of signed LocalNum `local`.
std::string_view KZi_FieldTokenText(int32_t local);
// No LocalNum (a read that resolves no field).
inline constexpr int32_t KZi_NoField = INT32_MIN;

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
// The rest of a user-function call once its arguments are read, with the
// position after its list: the arguments pushed, the parameters read by
// `readParameters` (the function's position is current), the body run, and
// the caller's variables and position back. Answers the result value.
int32_t KZi_RunUserFunction(int32_t index, const int32_t* arguments, int32_t count,
                            const std::function<void(int32_t base, int32_t count)>& readParameters);
// Reads a user function's parameter list at the current position (its '('),
// naming the `count` arguments pushed from record `base` on and pushing the
// parameters beyond them.
void KZi_ReadParameters(int32_t base, int32_t count);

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
// The same for an operator known where it is used ('|' for any unknown).
template <int32_t Op>
inline int32_t KZi_Apply(int32_t l, int32_t r)
{
    const auto a = static_cast<uint32_t>(l);
    const auto b = static_cast<uint32_t>(r);
    if constexpr (Op == '*')
        return static_cast<int32_t>(a * b);
    else if constexpr (Op == '/')
        return KZi_Divide(l, r);
    else if constexpr (Op == '%')
        return KZi_Remainder(l, r);
    else if constexpr (Op == '+')
        return static_cast<int32_t>(a + b);
    else if constexpr (Op == '-')
        return static_cast<int32_t>(a - b);
    else if constexpr (Op == '<')
        return l < r;
    else if constexpr (Op == '>')
        return l > r;
    else if constexpr (Op == KZi_Byte::LessEqual)
        return l <= r;
    else if constexpr (Op == KZi_Byte::GreaterEqual)
        return l >= r;
    else if constexpr (Op == KZi_Byte::Equal)
        return l == r;
    else if constexpr (Op == KZi_Byte::NotEqual)
        return l != r;
    else if constexpr (Op == '&')
        return l != 0 && r != 0;
    else
        return l != 0 || r != 0;
}

} // namespace ketrel
