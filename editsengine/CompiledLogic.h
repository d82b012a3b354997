#pragma once

// The compiled form of one edit's logic: its statements and expressions
// turned once into trees whose tokens, skips, constants and operators are
// resolved, so that a run reads no token it has read before.
//
// The form is keyed by byte position, as the interpreter is: the statement
// runner asks for the compiled statement at the position it stands on, and
// the expression reader for the compiled expression at its position; where
// there is none (a construct the compiler leaves to the interpreter, damaged
// byte code, a jump into the middle of a line) the interpreter reads the
// tokens as before. A compiled node does exactly what the interpreter does
// at that position: the same work charged at the same positions, the same
// variable searches, the same built-in calls in the same order, the same
// syntax errors at the same positions, and it leaves the position where the
// interpreter leaves it. So the two can hand over to each other at any
// statement or expression, and the results are the same byte for byte.
//
// Every construct the byte-code loader accepts is compiled: loops, else,
// declarations, field references, every built-in, user functions and their
// calls. With the debugger on, the compiled reads step over the newlines
// one by one as the token reader does, so the line hook sees every line.
// Left to the token reader: logic that cannot have come from the compiler
// of edits (an undecodable token, a skip that does not fit, a jump into the
// middle of a line), expressions nested deeper than a run allows (its
// syntax error is the reader's), and argument lists whose end the compiler
// cannot tell before the run. KZi_FallbackCounts counts the tokens read
// one by one, so a benchmark shows when a set of edits meets one of these.
//
// A built-in reads its own argument list, as it does in the interpreter, but
// takes the tokens from the list the compiler kept with the call
// (KZi_CallSite) wherever a read starts at one of them; the expressions
// inside those lists are compiled. A user function's call is compiled with
// its arguments and its header, and its body is compiled statements.
//
// Every compile function mirrors one function of the interpreter and
// records, instead of doing them, the token reads that function makes: where
// each read starts (the work it is charged at), the token's first byte
// (where a put-back returns to), the position after it, and the field whose
// value it reads. The runner replays those reads with the values and side
// effects of the run. Where a token's text decides (KZi_Expect) and the
// token is a field reference, the field's value decides when the run reads
// it; where the token after an expression depends on the run (an assignment
// or not, by the variable's type), the run meets it where it stands
// (KZi_TokenAt). A change to an interpreter function is a change to its
// mirrors, and the other way round:
//
//   interpreter                        compiled (Compiler:: / runner)
//   ---------------------------------  ---------------------------------------
//   Statements.cpp                     CompiledStatements.cpp
//     KZi_RunBlock's loop                KZi_RunCompiledStatements
//     readStatement                      statement / runChecked, runFast
//     runIf                              opening, statement / runIf,
//                                          runBranches
//     runWhile                           statement / runLoop
//     runDo                              statement / runDo
//     runFor, forPart                    forLoop / runFor
//     runReturn                          statement / runChecked
//     skipElse                           statement / takeWalk
//     declare                            declaration / runDeclaration
//     skipDistance, jumpForward          opening / jumpForward
//     KZi_CallUserFunction               (CompiledCalls.cpp) userCall /
//                                          callUser
//     KZi_ReadParameters                 (CompiledCalls.cpp) header /
//                                          nameParameters
//   Evaluator.cpp                      CompiledExpressions.cpp
//     KZi_EvalExpressionEx               root / evalRootNode, evalRootChecked
//     assignment, skipIndex              assignment, varLed / evalOther
//     logical, additive, multiplicative  binaryChain / evalNode
//     comparison                         comparison / evalNode
//     unary                              unary / evalNode
//     primary                            primary / evalOther
//     atom                               atom / evalNode, evalOther;
//                                          a call's token: call (CompiledCalls.cpp)
//     (all of the above, summed)         CompiledFastExpressions.cpp:
//                                          costOf, countCallGuards / fast*
//   BuiltinArgs.cpp                    CompiledArgs.cpp
//     KZi_TokenArgs::*                   KZi_CompiledArgs::* (the same names)
//     a built-in's list                  (CompiledCalls.cpp) listOf, site /
//                                          callLib
//   TokenReader.cpp                    CompiledTokens.cpp
//     KZi_ReadToken, KZi_GetToken        decodeFrom, Compiler::readAt /
//                                          KZi_Take, KZi_TakeSlow, takeAt
//     KZi_Expect                         firstOf, Compiler::check /
//                                          expectAt, check
//
// The nodes, the compiler's declaration and the runner's shared steps are in
// CompiledTree.h; CompiledLogic.cpp makes the compiled form of a logic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ketrel {

struct KZi_CompiledNodes;

class KZi_CompiledLogic {
public:
    explicit KZi_CompiledLogic(std::string_view logic);
    ~KZi_CompiledLogic();
    KZi_CompiledLogic(const KZi_CompiledLogic&) = delete;
    KZi_CompiledLogic& operator=(const KZi_CompiledLogic&) = delete;

    // The compiled statement (one pass of the statement runner) and the
    // compiled expression (KZi_EvalExpression) that start at `position`;
    // -1 when the interpreter must read that position.
    int32_t statementAt(std::size_t position)
    {
        const int32_t id = position < statements_.size() ? statements_[position] : -1;
        return id != kUnknown ? id : compileStatementAt(position);
    }
    // statementAt for the statement that follows the compiled statement
    // `before` (ended at `position`): answered from that statement while it
    // ends where it ended last time.
    int32_t statementAfter(int32_t before, std::size_t position);
    int32_t expressionAt(std::size_t position)
    {
        const int32_t id = position < expressions_.size() ? expressions_[position] : -1;
        return id != kUnknown ? id : compileExpressionAt(position);
    }

    // Statements compiled so far (for tests).
    std::size_t compiledStatements() const;

    KZi_CompiledNodes& nodes() { return *nodes_; }

private:
    static constexpr int32_t kUnknown = -2;
    int32_t compileStatementAt(std::size_t position);
    int32_t compileExpressionAt(std::size_t position);

    std::string_view logic_;
    std::vector<int32_t> statements_;
    std::vector<int32_t> expressions_;
    std::unique_ptr<KZi_CompiledNodes> nodes_;
};

// What the statement runner does after a compiled statement.
enum class KZi_StatementEnd { Next, Block, Break };

// Runs compiled statements from `id` on, as KZi_RunBlock's loop runs them
// one after the other (`block`: it runs to the block's end; an opening
// brace sets it): until a statement ends the block (Break), the loop would
// stop (not a block, a return, the debugger watching), or the statement
// next is not compiled. `last` is then the statement run last.
KZi_StatementEnd KZi_RunCompiledStatements(KZi_CompiledLogic& logic, int32_t id, bool& block, int32_t& last);
// Evaluates the compiled expression `id`; `empty` as KZi_EvalExpressionEx.
int32_t KZi_EvalCompiledExpression(KZi_CompiledLogic& logic, int32_t id, bool& empty);

} // namespace ketrel
