// Statements, declarations, user functions and the run of one edit.
//
// Control flow follows the stored skip distances instead of scanning: an if
// whose condition is false jumps over its statement, a while whose condition
// is false jumps over its body, and a loop that goes on moves the position
// back to its keyword so that the enclosing statement sequence meets it
// again. A return sets `returning`, which every statement loop honours on
// the way out to the function call or the run.

#include "CompiledLogic.h"
#include "EditMessages.h"
#include "EditRunContext.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "InterpreterState.h"
#include "MemoryTable.h"
#include "Variables.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ketrel {
namespace {

// Runs the logic of one edit. KZi_RunLogic resets the one shared interpreter state, reads the
// function table and calls KZi_RunBlock, which runs compiled statements where it can and otherwise
// reads them token by token; readStatement hands each keyword to its run function, which may call
// KZi_RunBlock again for a body. Control moves by changing the position in the shared state, and
// the returning flag unwinds blocks to the nearest call. Whatever way a run ends, finishRun clears
// up and calls the listeners. The debugger hooks are optional and watch the run.
const KZi_DebuggerHooks* g_debugger = nullptr;
// A function-local static is built on first use, so listeners can be added while other static
// objects are still being set up.
std::vector<KZi_RunEndListener>& runEndListeners()
{
    static std::vector<KZi_RunEndListener> listeners;
    return listeners;
}

// Thrown by KZi_EndRun: the edit ends with its current result.
struct EndRunSignal {};

// KZi_RunBlock uses block levels as memory classes too, so the first block runs at level 11, clear
// of class 1 with its record buffers.
constexpr int32_t kFirstBlockLevel = 10;

bool isToken(const KZi_Token& t, KZi_TokenClass c, int32_t value) { return t.tokenClass == c && t.value == value; }
bool isEnd(const KZi_Token& t) { return isToken(t, KZi_TokenClass::Punctuation, KZi_TokenEnd); }
bool isPunctuation(const KZi_Token& t, int32_t value) { return isToken(t, KZi_TokenClass::Punctuation, value); }
bool isBlockKeyword(const KZi_Token& t, char byte) { return isToken(t, KZi_TokenClass::BlockKeyword, byte); }

// The four-digit skip distance of the block keyword whose token is current.
std::size_t skipDistance()
{
    // Has to be read before the next token replaces the current one. A negative operand means
    // there is no usable distance.
    const int32_t d = KZi_Interp().token.operand;
    if (d < 0)
        KZi_SyntaxError(0);
    return static_cast<std::size_t>(d);
}

// Moves the position forward; a distance beyond the logic lands on its end.
void jumpForward(std::size_t distance)
{
    KZi_InterpreterState& s = KZi_Interp();
    // From position 90 in a logic of 120, a distance of 40 lands on 120, where the next token is
    // the end.
    s.pos = std::min(s.pos + distance, s.logic.size());
}

// Reached when a statement sequence meets an else by itself. This happens after a true if whose
// statement was a loop: the loop moves back to its keyword, runIf finds no else there, and the
// else turns up only once the loop has finished.
void skipElse()
{
    KZi_InterpreterState& s = KZi_Interp();
    const bool debug = s.debug;
    s.debug = false;
    KZi_ReadToken(false);
    int32_t open = 1;
    while (open > 0) {
        KZi_ReadToken(false);
        const KZi_Token& t = s.token;
        if (isEnd(t))
            break;
        if (isToken(t, KZi_TokenClass::Block, '{'))
            ++open;
        else if (isToken(t, KZi_TokenClass::Block, '}'))
            --open;
    }
    s.debug = debug;
}

// The distance is taken first because reading the condition replaces the token. A true condition
// runs the statement and then jumps over a following else by that else's own distance; a false one
// jumps over the statement and runs the else if there is one. A token that is not an else is put
// back for the enclosing sequence.
void runIf()
{
    KZi_InterpreterState& s = KZi_Interp();
    const std::size_t skip = skipDistance();
    KZi_Expect('(', 12);
    const int32_t condition = KZi_EvalExpression();
    KZi_Expect(')', 12);
    if (condition != 0) {
        KZi_RunBlock(false);
        if (s.returning)
            return;
        KZi_GetToken();
        if (isBlockKeyword(s.token, KZi_Byte::Else))
            jumpForward(skipDistance());
        else
            KZi_PutBack();
    } else {
        jumpForward(skip);
        KZi_GetToken();
        if (isBlockKeyword(s.token, KZi_Byte::Else))
            KZi_RunBlock(false);
        else
            KZi_PutBack();
    }
}

void runWhile()
{
    KZi_InterpreterState& s = KZi_Interp();
    // Evaluating the condition moves tokenStart, so the place of the keyword is saved before.
    const std::size_t whileStart = s.tokenStart;
    const std::size_t skip = skipDistance();
    if (KZi_EvalExpression() == 0) {
        jumpForward(skip);  // from the token after the condition
        return;
    }
    KZi_RunBlock(false);
    // A single pass is run here; moving back makes the enclosing sequence read the while again and
    // test the condition anew. After a return the position is left alone, since the way out
    // ignores it.
    if (!s.returning)
        s.pos = whileStart;
}

// The body runs before the condition is looked at, so it runs at least once. Without a while after
// it, the error is 13. A true condition moves back to the do, and the enclosing sequence repeats
// it.
void runDo()
{
    KZi_InterpreterState& s = KZi_Interp();
    const std::size_t doStart = s.tokenStart;
    KZi_RunBlock(false);
    if (s.returning)
        return;
    KZi_GetToken();
    if (!isBlockKeyword(s.token, KZi_Byte::While))
        KZi_SyntaxError(13);
    if (KZi_EvalExpression() != 0)
        s.pos = doStart;
}

// Evaluates one for-header part followed by its ';' (consumed once, also
// when the part is empty).
int32_t forPart()
{
    bool empty = false;
    const int32_t v = KZi_EvalExpressionEx(empty);
    if (!empty)
        KZi_Expect(';', 6);
    // An empty part counts as 0. For the condition this ends the loop, so a for with an empty
    // condition never runs its body, unlike in C.
    return empty ? 0 : v;
}

// Unlike while and do, this loops in place, because the header's first part must run once only. It
// keeps two positions: the condition, read again on each pass, and the step, skipped at first and
// evaluated after the body. The skip distance counts from behind the closing parenthesis.
void runFor()
{
    KZi_InterpreterState& s = KZi_Interp();
    const std::size_t skip = skipDistance();
    KZi_Expect('(', 12);
    forPart();
    const std::size_t conditionStart = s.pos;
    for (;;) {
        KZi_CountStep();
        s.pos = conditionStart;
        const int32_t condition = forPart();
        const std::size_t stepStart = s.pos;
        // Passes over the step part without evaluating it, to find the header's end. The header's
        // own parenthesis is already open, hence 1: for a step "i = f(2))" the count goes 1, 2, 1,
        // 0.
        int32_t open = 1;
        while (open > 0) {
            KZi_ReadToken(false);
            if (isEnd(s.token))
                KZi_SyntaxError(12);
            if (isPunctuation(s.token, '('))
                ++open;
            else if (isPunctuation(s.token, ')'))
                --open;
        }
        if (condition == 0) {
            jumpForward(skip);
            return;
        }
        KZi_RunBlock(false);
        if (s.returning)
            return;
        s.pos = stepStart;
        // Whatever position this leaves is dropped, as the next pass starts by returning to the
        // condition.
        KZi_EvalExpression();
    }
}

void runReturn()
{
    KZi_InterpreterState& s = KZi_Interp();
    bool empty = false;
    s.result = KZi_EvalExpressionEx(empty);
    // KZi_RunUserFunction clears this flag after a call, so there it ends the function alone; in
    // the main logic it ends the run.
    s.returning = true;
}

// The caller must have put the type keyword back, as it is read again here. One declaration may
// hold several names, as in "int a, *p, b[5];".
void declare()
{
    KZi_InterpreterState& s = KZi_Interp();
    KZi_GetToken();
    const int32_t baseType = s.token.value == KZi_Byte::Char ? KZi_VarType::Char : KZi_VarType::Int;
    for (;;) {
        // Starts afresh for each name, so a '*' or '[' applies to its own name only.
        int32_t type = baseType;
        KZi_GetToken();
        if (isToken(s.token, KZi_TokenClass::Operator, '*')) {
            type |= KZi_VarType::Pointer;
            KZi_GetToken();
        }
        if (s.token.tokenClass != KZi_TokenClass::Variable)
            KZi_SyntaxError(0);
        const std::string_view name = s.token.text;
        KZi_GetToken();
        int32_t size = 0;
        int32_t value = 0;
        if (isPunctuation(s.token, '[')) {
            type |= KZi_VarType::Array;
            size = KZi_EvalExpression();
            // An array's storage is made before the variable is declared, and its value is what
            // refers to that storage; other variables start at 0.
            value = KZi_NewArrayStorage(type, size);
            KZi_Expect(']', 19);
            KZi_GetToken();
        }
        KZi_DeclareVariable(name, type, size, value);
        if (isToken(s.token, KZi_TokenClass::Operator, ','))
            continue;
        if (!isPunctuation(s.token, ';'))
            KZi_SyntaxError(6);
        return;
    }
}

// Drops the records above `count`. Their arrays stay: storage belongs to the
// run, so a text a function built in a local array survives its return.
void dropVariablesAbove(int32_t count)
{
    KZi_TruncateVariables(count);
}

void nameParameter(int32_t record, std::string_view name)
{
    KZi_NameVariable(record, name, KZi_VarType::Parameter);
}

// Reads "( item, item, ... )", calling readItem(k) for the k-th item; a
// missing '(' or ')' is syntax error 12.
template <class ReadItem>
void readList(ReadItem&& readItem)
{
    KZi_InterpreterState& s = KZi_Interp();
    KZi_Expect('(', 12);
    KZi_GetToken();
    if (isPunctuation(s.token, ')'))
        return;
    // The token was read only to see an empty list; it is the start of the first item and must be
    // read again by readItem. For "(a, b)" that is called with 0 and 1, and it must stop right
    // before the ',' or ')'.
    KZi_PutBack();
    for (int32_t k = 0;; ++k) {
        readItem(k);
        KZi_GetToken();
        if (isToken(s.token, KZi_TokenClass::Operator, ','))
            continue;
        if (!isPunctuation(s.token, ')'))
            KZi_SyntaxError(12);
        return;
    }
}

// The logic starts with one byte for the number of functions, then a fixed number of digits per
// function, then the main part. Needs at least one byte, which KZi_RunLogic ensures by passing
// over empty logic.
void readFunctionTable(KZi_InterpreterState& s)
{
    const int32_t n = static_cast<unsigned char>(s.logic[0]) - KZi_Byte::FunctionCountBase;
    // Uses the stored number, not the capped one below, so the main part is found even when the
    // table lists more functions than are kept.
    const std::size_t mainStart = 1 + static_cast<std::size_t>(std::max(n, 0)) * KZi_OffsetDigits;
    if (n < 0 || mainStart > s.logic.size())
        KZi_SyntaxError(0);
    s.functionCount = std::min(n, KZi_MaxUserFunctions);
    for (int32_t i = 0; i < s.functionCount; ++i) {
        int32_t offset = 0;
        for (int j = 0; j < KZi_OffsetDigits && offset >= 0; ++j) {
            const char c = s.logic[1 + static_cast<std::size_t>(i) * KZi_OffsetDigits + static_cast<std::size_t>(j)];
            offset = (c >= '0' && c <= '9') ? offset * 10 + (c - '0') : -1;
        }
        // An offset that is not all digits, is 0 or lies beyond the logic becomes -1. It is no
        // error until the function is called; KZi_CallUserFunction then raises error 8.
        s.functionOffsets[i] = (offset > 0 && static_cast<std::size_t>(offset) < s.logic.size()) ? offset : -1;
    }
    s.mainStart = mainStart;
}

void debugListFields()
{
    KZi_MessageFrame* frame = KZi_Run().currentFrame;
    if (frame == nullptr || KZi_Run().currentEdit == nullptr)
        return;
    // The list of fields ends at the first local number of 0, or when the frame is full.
    for (int32_t i = 1; i <= KZi_FrameFields && frame->localNums[i - 1] != 0; ++i) {
        const std::string line = KZi_DebugFieldLine(*frame, i);
        if (!line.empty())
            g_debugger->append(KZi_DebugPane::Fields, line);
    }
}

void debugExitNote(KZi_InterpreterState& s)
{
    if (!s.debug || g_debugger == nullptr)
        return;
    std::string note = "**** Exited Edit at Line " + std::to_string(KZi_LineNumber(s.pos)) + ". Return value = ";
    switch (s.result) {
    case KZi_RESULT_FAILED: note += "Failed"; break;
    case KZi_RESULT_PASSED: note += "Passed"; break;
    case KZi_RESULT_WARNING: note += "Warning"; break;
    case KZi_RESULT_SYNTAX_ERROR: note += "Syntax error"; break;
    default: break;
    }
    note += " ****\n";
    g_debugger->append(KZi_DebugPane::Notes, note);
    if (s.stepMode == quarnel::EditDebugStep || s.stepMode == quarnel::EditDebugRun)
        s.stepMode = g_debugger->show(2);
}

// Called once on each way out of KZi_RunLogic. The exit note comes first because it still needs
// the position and the logic's line numbers. The levels are set back here because an exception
// passes over the end of KZi_RunBlock, where they are normally lowered. Listeners come last and
// find the interpreter no longer running.
void finishRun(KZi_InterpreterState& s, bool wroteLogic)
{
    if (wroteLogic)
        debugExitNote(s);
    KZi_FreeClass(KZi_Class::LogicWork);
    KZi_EndGrowthBound();
    KZi_StopWorkMeter();
    s.running = false;
    s.decoded = nullptr;
    s.compiled = nullptr;
    KZi_InterpreterRunning = 0;
    s.blockLevel = kFirstBlockLevel;
    s.highestTemporaryLevel = 0;
    s.nesting = 0;
    for (KZi_RunEndListener listener : runEndListeners())
        listener();
}

void resetOnStart() { KZi_ResetInterpreter(); }
void forgetOnStop()
{
    KZi_InterpState = KZi_InterpreterState{};
}
KZi_HookRegistrar stopInterpreter(KZi_Phase::Stop, KZi_ORDER_INTERPRETER, &forgetOnStop);
KZi_HookRegistrar resetInterpreter(KZi_Phase::Reset, KZi_ORDER_INTERPRETER, &resetOnStart);

} // namespace

// One state serves all runs: starting KZi_RunLogic inside another run would overwrite the outer
// logic, position and variables.
KZi_InterpreterState KZi_InterpState;

namespace {

// One statement read token by token (an opening brace sets `block`); false
// when it ends the block (a closing brace, the end of the logic).
[[gnu::noinline]] bool readStatement(bool& block)
{
    KZi_InterpreterState& s = KZi_InterpState;
    KZi_CountStep();
    const KZi_TokenClass c = KZi_GetToken();
    const KZi_Token& t = s.token;
    if (c == KZi_TokenClass::Variable || c == KZi_TokenClass::Function) {
        // The evaluator has to read the name itself as the start of the expression.
        KZi_PutBack();
        KZi_EvalExpression();
        KZi_Expect(';', 6);
    } else if (isToken(t, KZi_TokenClass::Block, '{')) {
        // Turns the single statement KZi_RunBlock was asked for into a sequence that goes on to
        // the closing brace.
        block = true;
    } else if (isToken(t, KZi_TokenClass::Block, '}') || isEnd(t)) {
        return false;
    } else if (c == KZi_TokenClass::BlockKeyword || c == KZi_TokenClass::Keyword) {
        switch (t.value) {
        case KZi_Byte::Else: skipElse(); break;
        case KZi_Byte::While: runWhile(); break;
        case KZi_Byte::For: runFor(); break;
        case KZi_Byte::If: runIf(); break;
        case KZi_Byte::Do: runDo(); break;
        case KZi_Byte::Return: runReturn(); break;
        case KZi_Byte::Char:
        case KZi_Byte::Int:
            KZi_PutBack();
            declare();
            break;
        default: break;
        }
    }
    // Anything else (a constant, a number, a lone ';') does nothing.
    return true;
}

} // namespace

// With block false it runs one statement, or a whole sequence if that statement opens with a
// brace; with true it runs on until a closing brace, the end of the logic or a return. Each call
// takes a level of its own and gives it back at the end.
void KZi_RunBlock(bool block)
{
    KZi_InterpreterState& s = KZi_InterpState;
    if (s.blockLevel >= KZi_MaxBlockLevel)
        KZi_SyntaxError(7);
    const int32_t level = ++s.blockLevel;
    int32_t before = -1;  // the compiled statement run last in this loop
    do {
        // Tried anew for each statement, so a run can change between compiled and token reading at
        // any statement boundary. While debugging, only tokens are read.
        if (s.compiled != nullptr && !s.debug) {
            const int32_t id = before >= 0 ? s.compiled->statementAfter(before, s.pos) : s.compiled->statementAt(s.pos);
            if (id >= 0) {
                if (KZi_RunCompiledStatements(*s.compiled, id, block, before) == KZi_StatementEnd::Break)
                    break;
                continue;
            }
        }
        // A statement read by tokens may have moved the position anywhere, so the next compiled
        // one is looked up by position and not as a successor.
        before = -1;
        if (!readStatement(block))
            break;
    } while (block && !s.returning);
    // Temporaries made at this level are freed as the block ends. The main block runs at 11 and a
    // body inside it at 12; leaving the body frees class 12 and lowers the mark to 11.
    if (s.highestTemporaryLevel >= level) {
        KZi_FreeClass(static_cast<uint32_t>(level));
        s.highestTemporaryLevel = level - 1;
    }
    s.blockLevel = level - 1;
}

// The arguments are evaluated in the caller's scope, before a record of the new function exists.
// The depth raised here is lowered by KZi_RunUserFunction, so anyone calling that directly must
// raise it too.
int32_t KZi_CallUserFunction(int32_t index)
{
    KZi_InterpreterState& s = KZi_InterpState;
    if (index < 0 || index >= s.functionCount || s.functionOffsets[index] < 0)
        KZi_SyntaxError(8);
    KZi_CountStep();
    ++s.depth;

    int32_t arguments[KZi_MaxArguments];
    int32_t count = 0;
    readList([&](int32_t) {
        if (count == KZi_MaxArguments)
            KZi_SyntaxError(12);
        arguments[count++] = KZi_EvalExpression();
    });
    return KZi_RunUserFunction(index, arguments, count, &KZi_ReadParameters);
}

int32_t KZi_RunUserFunction(int32_t index, const int32_t* arguments, int32_t count,
                            const std::function<void(int32_t base, int32_t count)>& readParameters)
{
    KZi_InterpreterState& s = KZi_InterpState;
    // The argument list has been read by now, so this is the place right behind the call.
    const std::size_t returnPosition = s.pos;

    if (s.callDepth >= KZi_MaxCallDepth)
        KZi_SyntaxError(10);
    // Everything from this index up belongs to the call: arguments, parameters and locals are
    // dropped together when it returns.
    const int32_t base = KZi_VariableCount();
    KZi_PushArguments(arguments, count);
    s.callStack[s.callDepth++] = base;

    s.pos = static_cast<std::size_t>(s.functionOffsets[index]);
    readParameters(base, count);
    KZi_RunBlock(false);
    // Without this the caller's own blocks would end as well.
    s.returning = false;

    s.pos = returnPosition;
    if (s.callDepth == 0)
        KZi_SyntaxError(11);
    dropVariablesAbove(s.callStack[--s.callDepth]);
    --s.depth;
    return s.result;
}

void KZi_ReadParameters(int32_t base, int32_t count)
{
    KZi_InterpreterState& s = KZi_InterpState;
    // Parameter k names the k-th argument from the top; parameters beyond
    // the arguments given start at 0.
    readList([&](int32_t k) {
        KZi_GetToken();
        if (!isToken(s.token, KZi_TokenClass::Keyword, KZi_Byte::Char)
            && !isToken(s.token, KZi_TokenClass::Keyword, KZi_Byte::Int))
            KZi_SyntaxError(9);
        KZi_GetToken();
        if (s.token.tokenClass != KZi_TokenClass::Variable)
            KZi_SyntaxError(0);
        // With base 20, two arguments and three parameters, the first parameter names record 21,
        // the second record 20, and the third is pushed as a new one with value 0.
        if (k < count)
            nameParameter(base + count - 1 - k, s.token.text);
        else
            KZi_PushVariable(s.token.text, KZi_VarType::Parameter, 0, 0);
    });
}

// Resets the per-run state, runs the logic and returns its result, which is "passed" unless
// something sets another. The logic is held as a view, so its text must outlive the run. A kept
// form may be compiled; without one, the scratch form is bound again on each run.
int32_t KZi_RunLogic(std::string_view logic, KZi_DecodedLogic* decoded)
{
    KZi_InterpreterState& s = KZi_InterpState;
    // A form kept from run to run is bound to logic already cut at its NUL.
    if (decoded == nullptr || !decoded->boundTo(logic))
        logic = logic.substr(0, logic.find('\0'));

    KZi_ClearVariables();
    s.logic = logic;
    s.compiled = nullptr;
    if (!s.decodedReading) {
        s.decoded = nullptr;
    } else if (decoded != nullptr) {
        decoded->bind(logic);
        s.decoded = decoded;
        // A form kept from run to run is worth compiling.
        if (s.compiledRunning)
            s.compiled = &decoded->compiled();
    } else {
        s.scratch.rebind(logic);
        s.decoded = &s.scratch;
    }
    s.mainStart = 0;
    s.pos = 0;
    s.tokenStart = 0;
    s.token = KZi_Token{};
    s.callDepth = 0;
    s.functionCount = 0;
    s.result = KZi_RESULT_PASSED;
    s.blockLevel = kFirstBlockLevel;
    s.depth = 1;
    s.nesting = 0;
    s.returning = false;
    // Debugging is decided afresh for each run: it goes on below only if the debugger matches the
    // edit's name.
    s.debug = false;
    s.lineCacheValid = false;
    s.running = true;
    KZi_InterpreterRunning = 1;
    KZi_BoundGrowthFromHere();
    KZi_StartWorkMeter();
    KZi_RunContext& run = KZi_Run();
    // The date status a message words is what this edit's own date checks
    // found: none before its first.
    run.lastDateCheck = 0;

    bool wroteLogic = false;
    try {
        if (g_debugger != nullptr) {
            const char* name = run.runningEdit.name;
            if (g_debugger->matches(std::string_view(name, strnlen(name, sizeof run.runningEdit.name)))) {
                s.debug = true;
                s.stepMode = quarnel::EditDebugStep;
                g_debugger->append(KZi_DebugPane::Clear, {});
                debugListFields();
            }
        }
        if (!logic.empty()) {
            wroteLogic = true;
            run.messageOverride = 0;
            readFunctionTable(s);
            s.pos = s.mainStart;
            if (s.debug)
                KZi_LineHook(s.pos);
            // Empties the work class before the first statement, so nothing from before the run is
            // left in it.
            KZi_FreeClass(KZi_Class::LogicWork);
            s.highestTemporaryLevel = 0;
            KZi_RunBlock(true);
        }
    } catch (const EndRunSignal&) {
    } catch (...) {
        // Clears up before passing the failure on, so the next run starts from a clean state.
        finishRun(s, wroteLogic);
        throw;
    }
    finishRun(s, wroteLogic);
    return s.result;
}

// Leaves all open blocks and function calls at once; the result set so far stands. Only
// KZi_RunLogic catches the signal, so this may be called only during a run.
void KZi_EndRun() { throw EndRunSignal{}; }

void KZi_ResetInterpreter()
{
    KZi_ClearVariables();
    KZi_InterpState.debug = false;
    KZi_InterpState.running = false;
}

// Read at the start of KZi_RunLogic; a change during a run takes effect with the next one.
void KZi_SetDecodedReading(bool on) { KZi_InterpState.decodedReading = on; }

// Matters only together with decoded reading and a form the caller keeps, as scratch forms are not
// compiled.
void KZi_SetCompiledRunning(bool on) { KZi_InterpState.compiledRunning = on; }

const KZi_Fallbacks& KZi_FallbackCounts() { return KZi_InterpState.fallbacks; }

void KZi_ResetFallbackCounts() { KZi_InterpState.fallbacks = KZi_Fallbacks{}; }

// Zero or a negative number brings back the default limit.
void KZi_SetStepLimit(int64_t steps) { KZi_InterpState.stepLimit = steps > 0 ? steps : KZi_DefaultStepLimit; }

void KZi_AddRunEndListener(KZi_RunEndListener listener)
{
    auto& listeners = runEndListeners();
    // A listener added twice is still called once per run; listeners are called in the order they
    // were added.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

// Lasts for the current run at most, because KZi_RunLogic clears the flag at its start. Without
// debugger hooks it stays off.
void KZi_SetPerEditDebug(bool on) { KZi_InterpState.debug = on && g_debugger != nullptr; }

KZi_LibInstalled KZi_LibTableInstalled;

void KZi_InstallLibFunctions(const KZi_LibFnc* table, int32_t count)
{
    KZi_LibTableInstalled.table = table;
    // The count is held between 0 and the number of library functions, and is 0 without a table.
    // The table is kept by pointer, so it must outlive its use.
    KZi_LibTableInstalled.count = table == nullptr ? 0 : std::clamp(count, 0, KZi_LibFunctionCount);
}

void KZi_SetDebuggerHooks(const KZi_DebuggerHooks* hooks) { g_debugger = hooks; }

// Lists the line at this position in the debugger and, in step mode, waits for the user's choice.
// In run mode lines are listed without a pause. Closing turns debugging off for the rest of the
// run.
void KZi_LineHook(std::size_t position)
{
    KZi_InterpreterState& s = KZi_InterpState;
    if (g_debugger == nullptr)
        return;
    s.token = KZi_Token{};
    char number[16];
    // At most 11 characters for the number, a tab and a NUL make 13, so 16 are enough.
    std::snprintf(number, sizeof number, "%4i\t", KZi_LineNumber(position));
    std::string line = number;
    KZi_RenderLine(s.logic, position, line);
    line.push_back('\n');
    g_debugger->append(KZi_DebugPane::Logic, line);
    if (s.stepMode != quarnel::EditDebugStep)
        return;
    switch (g_debugger->show(1)) {
    case quarnel::EditDebugClose:
        s.debug = false;
        s.stepMode = quarnel::EditDebugRun;
        break;
    case quarnel::EditDebugDebug:
        s.stepMode = quarnel::EditDebugStep;
        break;
    case quarnel::EditDebugRun:
        s.stepMode = quarnel::EditDebugRun;
        break;
    default:
        break;
    }
}

void KZi_ShowVars()
{
    if (g_debugger == nullptr)
        return;
    // Goes from the newest variable to the oldest, so the locals of the running function come
    // before those of its callers.
    for (int32_t i = KZi_VariableCount() - 1; i >= 0; --i) {
        const KZi_Variable& v = *KZi_VariableAt(i);
        const std::string name(v.name, strnlen(v.name, sizeof v.name));
        char line[256];
        switch (v.type) {
        case KZi_VarType::Char: {
            const unsigned char c = static_cast<unsigned char>(v.value & 0xFF);
            std::snprintf(line, sizeof line, "char *%s\t '%c' %i 0x%02X\n", name.c_str(), c, v.value, c);
            break;
        }
        case KZi_VarType::Int:
            std::snprintf(line, sizeof line, "long %s\t %ld\n", name.c_str(), static_cast<long>(v.value));
            break;
        case KZi_VarType::CharArray:
        case KZi_VarType::CharPointer: {
            const std::string text(KZi_TextOf(v.value));
            if (v.type == KZi_VarType::CharArray)
                std::snprintf(line, sizeof line, "char %s[%i]\t \"%.160s\"\n", name.c_str(), v.size, text.c_str());
            else
                std::snprintf(line, sizeof line, "char *%s\t \"%.160s\"\n", name.c_str(), text.c_str());
            break;
        }
        default:
            continue;
        }
        g_debugger->append(KZi_DebugPane::Variables, line);
    }
}

} // namespace ketrel
