// Compiled statements, beside the interpreter's statement runner
// (Statements.cpp): each compile function records the reads of the runner
// function it mirrors (the table in CompiledLogic.h), and the runner below
// replays them; KZi_RunCompiledStatements runs them one after the other as
// KZi_RunBlock's loop does.

#include "CompiledTree.h"

#include "CompiledLogic.h"
#include "Interpreter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ketrel {

namespace compiled_logic {

// ---- compiling ---------------------------------------------------------------

void Compiler::declaration(SNode& n, const Tok& first)
{
    // One declarator is recorded for each name, and runDeclaration takes the reads in the same
    // order. For int a, *b[10]; the first declarator is a with comma set, the second is b with
    // pointer, array and semicolon set.
    n.kind = SK::Decl;
    n.baseType = first.d.value == KZi_Byte::Char ? KZi_VarType::Char : KZi_VarType::Int;
    // runChecked has already taken n.first when runDeclaration starts, so the keyword is read, and
    // charged, a second time from here.
    n.reread = rerd(first);
    Tok prev = first;
    for (;;) {
        Declarator d;
        Tok t = next(prev);
        if (t.isOperator('*')) {
            d.pointer = true;
            d.star = rd(t);
            t = next(t);
        }
        // Recorded before the class is tested: the run takes the wrong token first and raises its
        // error after that, when the declarators before it are already declared.
        d.name = rd(t);
        if (t.d.tokenClass != KZi_TokenClass::Variable) {
            d.named = false;
            n.declarators.push_back(std::move(d));
            return;
        }
        d.text = KZi_VariableName(text(t));
        Tok after = next(t);
        d.after = rd(after);
        if (after.isPunct('[')) {
            d.array = true;
            Tok follow;
            bool varies = false;
            d.size = root(after.d.next, &follow, &varies);
            // The ']' and the token after it are recorded from the size's end, so an end that only
            // the run knows leaves the whole declaration to the interpreter.
            if (varies)
                throw NotCompilable{};
            const ENode& r = nodes_.expressions[static_cast<std::size_t>(d.size)];
            // The ']' is read after the size (after its ';' when it was empty).
            const Tok close = r.flag1 ? next(follow) : follow;
            meet(d.close, close, false, r.flag1);
            // Only a certain ']' is accepted, which is why runDeclaration takes d.close without
            // checking it.
            if (check(close, ']') != KZi_Check::Pass)
                throw NotCompilable{};
            after = next(close);
            meet(d.next, after, false, true);
        }
        // For an array, `after` is by now the token behind the ']', so both flags describe the
        // token that ends the declarator. With neither set the list stops here, and the run raises
        // error 6 once the variable is declared.
        d.comma = after.isOperator(',');
        d.semicolon = after.isPunct(';');
        n.declarators.push_back(std::move(d));
        if (!n.declarators.back().comma)
            return;
        prev = after;
    }
}

// The start that if and for share: the skip distance from the keyword and the '('. The '(' is
// returned because the expression after it begins at its next position.
Tok Compiler::opening(SNode& n, const Tok& first)
{
    n.skip = first.d.operand;
    // jumpForward takes an unsigned distance, so a negative one must not get into a node.
    if (n.skip < 0)
        throw NotCompilable{};
    const Tok open = next(first);
    n.open = rd(open);
    n.openCheck = check(open, '(');
    // A '(' that is certainly missing is left to the interpreter. A field in its place passes
    // here: runIf checks its value when it is read, while forLoop turns it down.
    if (n.openCheck == KZi_Check::Fail)
        throw NotCompilable{};
    return open;
}

// The step is recorded twice, as a walk over its tokens and as an expression: each pass must read
// past it to reach the body, and evaluates it only after the body has run.
void Compiler::forLoop(SNode& n, const Tok& first)
{
    n.kind = SK::For;
    const Tok open = opening(n, first);
    if (n.openCheck != KZi_Check::Pass)
        throw NotCompilable{};
    // A part and the ';' after it (consumed once, also when it is empty).
    auto part = [&](uint32_t from, KZi_TokenAt& semi, uint32_t& after) {
        Tok follow;
        bool varies = false;
        const int32_t id = root(from, &follow, &varies);
        if (varies)
            throw NotCompilable{};
        const ENode& r = nodes_.expressions[static_cast<std::size_t>(id)];
        // An empty part has consumed its own ';', which is then `follow`. `semi` stays unmet, and
        // runFor must not take it when the evaluation reports empty.
        if (r.flag1) {
            after = follow.d.next;
        } else {
            if (check(follow, ';') != KZi_Check::Pass)
                throw NotCompilable{};
            meet(semi, follow, false);
            after = follow.d.next;
        }
        return id;
    };
    n.init = part(open.d.next, n.initEnd, n.conditionStart);
    n.condition = part(n.conditionStart, n.conditionEnd, n.stepStart);
    // The walk over the step to the ')' that closes the header, without fields.
    int32_t depth = 1;
    // The depth starts at 1 for the '(' already read. For a step i = f(2) the walk goes to 2 at
    // the inner '(', back to 1 at its ')' and to 0 at the ')' of the header, which is the last
    // token kept.
    Tok t;
    t.d.next = n.stepStart;
    while (depth > 0) {
        t = readAt(t.d.next);
        n.walk.push_back(raw(t));
        if (t.isEnd()) {
            n.walkEnds = true;
            break;
        }
        if (t.isPunct('('))
            ++depth;
        else if (t.isPunct(')'))
            --depth;
    }
    // When the logic ends inside the header, runFor raises its error right after the walk, so the
    // step is never evaluated and needs no node.
    if (!n.walkEnds)
        n.step = root(n.stepStart);
}

// Compiles the one statement at `position` and returns its index. The bodies of if, while, do and
// for are not compiled with it; the run reaches them through KZi_RunBlock. A NotCompilable thrown
// on the way is caught in compileStatementAt, which removes the nodes made so far.
int32_t Compiler::statement(uint32_t position)
{
    SNode n;
    const Tok first = readAt(position);
    n.first = rd(first);
    const KZi_TokenClass c = first.d.tokenClass;
    if (c == KZi_TokenClass::Variable || c == KZi_TokenClass::Function) {
        n.kind = SK::Expr;
        Tok follow;
        bool varies = false;
        // The expression starts at the first token itself, not after it: the runner reads that
        // token to choose the kind, then goes back and the expression reads it again.
        n.expr = root(first.d.start, &follow, &varies);
        meet(n.after, follow, varies);
    } else if (first.is(KZi_TokenClass::Block, '{')) {
        n.kind = SK::Open;
    } else if (first.is(KZi_TokenClass::Block, '}') || first.isEnd()) {
        n.kind = SK::Close;
    } else if (c == KZi_TokenClass::BlockKeyword || c == KZi_TokenClass::Keyword) {
        switch (first.d.value) {
        case KZi_Byte::If: {
            n.kind = SK::If;
            const Tok open = opening(n, first);
            Tok follow;
            bool varies = false;
            n.expr = root(open.d.next, &follow, &varies);
            meet(n.after, follow, varies);
            break;
        }
        case KZi_Byte::While:
            n.kind = SK::While;
            n.skip = first.d.operand;
            if (n.skip < 0)
                throw NotCompilable{};
            // Unlike an if, the condition starts directly behind the keyword, so its parentheses
            // belong to the expression and no '(' or ')' is recorded for the statement.
            n.expr = root(first.d.next);
            break;
        case KZi_Byte::Do:
            // Where the body ends is known only in the run, so runDo looks up the while and its
            // condition there.
            n.kind = SK::Do;
            break;
        case KZi_Byte::For:
            forLoop(n, first);
            break;
        case KZi_Byte::Else: {
            // Skipped: one token, then to the '}' that closes the braces
            // counted from one (or the end), without fields.
            n.kind = SK::Else;
            // For else { a; { b; } } the first '{' is the one token taken uncounted, with the
            // count at 1; the inner braces take it to 2 and back to 1, and the last '}' to 0.
            Tok t = next(first);
            n.walk.push_back(raw(t));
            int32_t open = 1;
            while (open > 0) {
                t = next(t);
                n.walk.push_back(raw(t));
                if (t.isEnd())
                    break;
                if (t.is(KZi_TokenClass::Block, '{'))
                    ++open;
                else if (t.is(KZi_TokenClass::Block, '}'))
                    --open;
            }
            break;
        }
        case KZi_Byte::Return:
            n.kind = SK::Return;
            // No token after the value is recorded, because the run leaves the block as soon as
            // the result is set.
            n.expr = root(first.d.next);
            break;
        case KZi_Byte::Char:
        case KZi_Byte::Int:
            declaration(n, first);
            break;
        default:
            n.kind = SK::Noop;
            break;
        }
    } else {
        // A ';' standing alone is such a statement: it costs its step and its read and does
        // nothing else.
        n.kind = SK::Noop;
    }
    n.root = n.expr >= 0 ? &nodes_.expressions[static_cast<std::size_t>(n.expr)] : nullptr;
    // Must come after the kind, the expression, the opening and the token after are filled in,
    // since all of them decide whether the fast form is allowed.
    fastPath(n);
    n.id = static_cast<int32_t>(nodes_.statements.size());
    nodes_.statements.push_back(std::move(n));
    return static_cast<int32_t>(nodes_.statements.size() - 1);
}

// Gives the statement its fast form when the expression is pure and the tokens around it are
// certain, and works out the bounds that mayRunFast tests. A statement that returns early from
// here is run by runChecked.
void Compiler::fastPath(SNode& n)
{
    if (n.expr < 0 || n.first.field != KZi_NoField)
        return;
    const ENode& root = nodes_.expressions[static_cast<std::size_t>(n.expr)];
    if (!root.pure)
        return;
    // The token after the expression: known, no field, the one expected.
    auto endsWith = [&](char c) {
        // The token must also have been met exactly where the root ends, because runFast sets the
        // position there without looking.
        return n.after.known && n.after.pos == root.rootEnd.start && n.after.d.tokenClass != KZi_TokenClass::Field &&
               n.after.first == c;
    };
    // The statement's reads: the runner's step, the first token (and an
    // if's '('), then (expression statement, if) the token after it.
    int32_t reads = 0;
    switch (n.kind) {
    case SK::Expr:
        if (!endsWith(';'))
            return;
        reads = 3;
        break;
    case SK::If:
        if (n.openCheck != KZi_Check::Pass || n.open.field != KZi_NoField || !endsWith(')'))
            return;
        reads = 4;
        break;
    case SK::While:
    case SK::Return:
        reads = 2;
        break;
    default:
        return;
    }
    // While and return read no token after their expression, so nothing is held back from their
    // first charge.
    const bool after = n.kind == SK::Expr || n.kind == SK::If;
    n.fastNesting = static_cast<int16_t>(KZi_MaxExpressionNesting - 1 - int32_t{root.mostDepth});
    // The token after is charged separately by takeAfter, and 1 is added for the root. That gives
    // 3 - 1 + 1 = 3 for an expression statement, 4 - 1 + 1 = 4 for an if, and 2 + 1 = 3 for while
    // and return.
    n.fastBefore = reads - (after ? 1 : 0) + 1;
    n.fastMost = reads + root.mostReads;
    n.fastSearches = root.mostSearches;
    n.fastEnd = root.rootEnd.start;
    n.afterStart = n.after.read.start;
    n.afterNext = n.after.read.next;
    n.fast = root.pa;
}

// ---- running -----------------------------------------------------------------

namespace {

// Moves on from the current position, so callers must stand where the distance is counted from; a
// distance past the end stops at the end of the logic.
void jumpForward(std::size_t distance)
{
    KZi_InterpreterState& s = S();
    s.pos = std::min(s.pos + distance, s.logic.size());
}

KZi_StatementEnd runBranches(SNode& n, int32_t condition);

// Reads taken one after the other over a stretch of logic, none of a
// field's value: all at once when none of their steps can pass the work
// bound and no debugger watches (nothing sees the run between them).
void takeWalk(const std::vector<Read>& walk)
{
    KZi_InterpreterState& s = S();
    const auto count = static_cast<int64_t>(walk.size());
    // With 90 steps used and a bound of 100, a walk of 10 is charged at once. A walk of 11 goes
    // token by token, so that the bound is passed at the very token where the token reader would
    // pass it.
    if (count > 0 && !s.debug && KZi_Work.used + count <= KZi_Work.end) {
        KZi_Work.used += count;
        s.tokenStart = walk.back().start;
        s.pos = walk.back().next;
        return;
    }
    for (const Read& r : walk)
        take(r);
}

// The slow way to the condition, with '(' and ')' checked as they are read; both raise error 12.
// runFast skips these checks and joins at runBranches.
KZi_StatementEnd runIf(KZi_CompiledLogic& logic, SNode& n)
{
    bool empty = false;
    take(n.open);
    check(n.openCheck, '(', 12);
    const int32_t condition = evalRootNode(*n.root, empty);
    expectAt(n.after, ')', 12);
    return runBranches(n, condition);
}

// An if once its condition is read.
KZi_StatementEnd runBranches(SNode& n, int32_t condition)
{
    KZi_InterpreterState& s = S();
    if (condition != 0) {
        // The then-part may be one statement or a braced block; a return inside it ends the if
        // before another token is read.
        KZi_RunBlock(false);
        if (s.returning)
            return KZi_StatementEnd::Next;
        // The token after the then-part: an else is skipped by its distance.
        if (!takeAt(n.afterThen))
            return KZi_StatementEnd::Next;
        if (n.afterThen.is(KZi_TokenClass::BlockKeyword, KZi_Byte::Else)) {
            // Tested before the cast, which would turn a negative distance into a huge one.
            if (n.afterThen.d.operand < 0)
                KZi_SyntaxError(0);
            jumpForward(static_cast<std::size_t>(n.afterThen.d.operand));
        } else {
            // Any other token belongs to the next statement, so it is put back; its read stays
            // charged.
            s.pos = s.tokenStart;
        }
        return KZi_StatementEnd::Next;
    }
    // The position is just behind the ')' here, and the distance leads to the token after the
    // then-part. An else found there is consumed and its part run; anything else is put back.
    jumpForward(static_cast<std::size_t>(n.skip));
    if (!takeAt(n.target))
        return KZi_StatementEnd::Next;
    if (n.target.is(KZi_TokenClass::BlockKeyword, KZi_Byte::Else))
        KZi_RunBlock(false);
    else
        s.pos = s.tokenStart;
    return KZi_StatementEnd::Next;
}

// Runs one pass. To repeat, it only sets the position back to the do, and the statement loop then
// runs the statement again, charging its step and first token anew.
void runDo(KZi_CompiledLogic& logic, SNode& n)
{
    KZi_InterpreterState& s = S();
    KZi_RunBlock(false);
    if (s.returning)
        return;
    const uint32_t met = n.after.pos;
    if (!takeAt(n.after))
        return;
    if (!n.after.is(KZi_TokenClass::BlockKeyword, KZi_Byte::While))
        KZi_SyntaxError(13);
    // The condition is looked up only when the while stands at another position than last time, so
    // later passes reuse doCondition. A negative id leaves the condition to the interpreter.
    if (met != n.after.pos)
        n.doCondition = logic.expressionAt(n.after.d.next);
    bool empty = false;
    const int32_t condition =
        n.doCondition >= 0 ? evalRoot(logic.nodes(), n.doCondition, empty) : KZi_EvalExpressionEx(empty);
    if (condition != 0)
        s.pos = n.first.start;
}

// All passes run inside this one call, unlike while and do, which return to the statement loop
// after each pass.
void runFor(KZi_CompiledLogic& logic, SNode& n)
{
    KZi_InterpreterState& s = S();
    KZi_CompiledNodes& nodes = logic.nodes();
    bool empty = false;
    take(n.open);
    evalRoot(nodes, n.init, empty);
    if (!empty)
        takeAt(n.initEnd);
    for (;;) {
        KZi_CountStep();
        s.pos = n.conditionStart;
        const int32_t condition = evalRoot(nodes, n.condition, empty);
        if (!empty)
            takeAt(n.conditionEnd);
        // Taken before the condition is tested, because the skip distance counts from behind the
        // ')' and the body starts there too.
        takeWalk(n.walk);
        if (n.walkEnds)
            KZi_SyntaxError(12);
        // An empty condition counts as 0 and ends the loop, so for (;;) never runs its body.
        if ((empty ? 0 : condition) == 0) {
            jumpForward(static_cast<std::size_t>(n.skip));
            return;
        }
        KZi_RunBlock(false);
        if (s.returning)
            return;
        // Only the step is evaluated here; the next pass then sets the position to the condition
        // itself, so the ')' is not read a second time.
        s.pos = n.stepStart;
        evalRoot(nodes, n.step, empty);
    }
}

void runDeclaration(KZi_CompiledLogic& logic, SNode& n)
{
    bool empty = false;
    take(n.reread);
    for (Declarator& d : n.declarators) {
        int32_t type = n.baseType;
        if (d.pointer) {
            take(d.star);
            type |= KZi_VarType::Pointer;
        }
        take(d.name);
        if (!d.named)
            KZi_SyntaxError(0);
        take(d.after);
        int32_t size = 0;
        int32_t value = 0;
        if (d.array) {
            type |= KZi_VarType::Array;
            size = evalRoot(logic.nodes(), d.size, empty);
            // The storage is made before the ']' is taken, and the variable is declared only after
            // the token behind it; this order decides what exists when a read in between ends the
            // run.
            value = KZi_NewArrayStorage(type, size);
            takeAt(d.close);
            takeAt(d.next);
        }
        KZi_DeclareVariable(d.text, type, size, value);
        if (d.comma)
            continue;
        if (!d.semicolon)
            KZi_SyntaxError(6);
        return;
    }
}

// A while once its condition is read.
KZi_StatementEnd runLoop(SNode& n, int32_t condition)
{
    KZi_InterpreterState& s = S();
    if (condition == 0) {
        jumpForward(static_cast<std::size_t>(n.skip));  // from the token after the condition
        return KZi_StatementEnd::Next;
    }
    // A true condition runs the body and returns to the keyword, so each pass is a new statement
    // run that may be fast or checked. After a return the position is left alone.
    KZi_RunBlock(false);
    if (!s.returning)
        s.pos = n.first.start;
    return KZi_StatementEnd::Next;
}

// The token after an expression statement's or an if's expression run
// fast, where the run stands (checked: a built-in may have charged since).
[[gnu::always_inline]] inline void takeAfter(const SNode& n)
{
    take({n.fastEnd, n.afterStart, n.afterNext, KZi_NoField});
}

// A statement whose expression runs fast (the caller made sure it may).
[[gnu::noinline]] KZi_StatementEnd runFast(SNode& n)
{
    KZi_InterpreterState& s = S();
    // The runner's step, the first token (and an if's '('), the root,
    // the expression; then the token after it.
    charge(n.fastBefore);
    const int32_t v = fastEval(*n.fast);
    // The fast evaluation does not move the position, so it is set here to the expression's end,
    // from which takeAfter reads and runLoop counts its skip.
    s.pos = s.tokenStart = n.fastEnd;
    switch (n.kind) {
    case SK::Expr:
        takeAfter(n);
        return KZi_StatementEnd::Next;
    case SK::Return:
        s.result = v;
        s.returning = true;
        return KZi_StatementEnd::Next;
    case SK::If:
        takeAfter(n);
        return runBranches(n, v);
    default:
        return runLoop(n, v);
    }
}

// A statement read as the token reader reads it (the runner's step, then
// its first token, then its kind's own work).
[[gnu::noinline]] KZi_StatementEnd runChecked(KZi_CompiledLogic& logic, SNode& n)
{
    KZi_InterpreterState& s = S();
    KZi_ChargeSteps(1);
    take(n.first);
    bool empty = false;
    switch (n.kind) {
    case SK::Open:
        return KZi_StatementEnd::Block;
    case SK::Close:
        return KZi_StatementEnd::Break;
    case SK::Noop:
        return KZi_StatementEnd::Next;
    case SK::Expr:
        // Undoes the move past the first token, which the expression reads again as its own.
        s.pos = n.first.start;
        evalRootNode(*n.root, empty);
        expectAt(n.after, ';', 6);
        return KZi_StatementEnd::Next;
    case SK::Return:
        s.result = evalRootNode(*n.root, empty);
        s.returning = true;
        return KZi_StatementEnd::Next;
    case SK::If:
        return runIf(logic, n);
    case SK::While:
        return runLoop(n, evalRootNode(*n.root, empty));
    case SK::Do:
        runDo(logic, n);
        return KZi_StatementEnd::Next;
    case SK::For:
        runFor(logic, n);
        return KZi_StatementEnd::Next;
    case SK::Else:
        takeWalk(n.walk);
        return KZi_StatementEnd::Next;
    case SK::Decl:
        runDeclaration(logic, n);
        return KZi_StatementEnd::Next;
    }
    return KZi_StatementEnd::Next;
}

// Whether statement `n` may run fast now (see SNode::fast).
[[gnu::always_inline]] inline bool mayRunFast(const SNode& n)
{
    // The worst case must fit: a statement with fastMost 12 and 2 searches over 40 variables needs
    // 12 + 2 * 10 = 32 free steps. n.fast is not tested, so a statement without a fast form has to
    // fail these bounds through its field values.
    return S().nesting <= n.fastNesting && !S().debug &&
           KZi_Work.used + n.fastMost + int64_t{n.fastSearches} * (KZi_Stack.count >> 2) <= KZi_Work.end;
}

inline KZi_StatementEnd runStatement(KZi_CompiledLogic& logic, SNode& n)
{
    if (mayRunFast(n))
        return runFast(n);
    return runChecked(logic, n);
}

} // namespace

} // namespace compiled_logic

using namespace compiled_logic;

// Remembers one follower for each statement, also when it is -1, so a place left to the
// interpreter is not looked up again. The reference `n` outlasts a compile in statementAt because
// nodes never move.
int32_t KZi_CompiledLogic::statementAfter(int32_t before, std::size_t position)
{
    SNode& n = nodes_->statements[static_cast<std::size_t>(before)];
    if (n.nextPos == position)
        return n.nextId;
    const int32_t id = statementAt(position);
    n.nextPos = static_cast<uint32_t>(position);
    n.nextId = id;
    n.nextNode = id >= 0 ? &nodes_->statements[static_cast<std::size_t>(id)] : nullptr;
    return id;
}

int32_t KZi_CompiledLogic::compileStatementAt(std::size_t position)
{
    if (position >= statements_.size())
        return -1;
    int32_t id = -1;
    // The sizes before compiling, to which a failed attempt is cut back so that no half-made nodes
    // remain.
    const std::size_t expressions = nodes_->expressions.size();
    const std::size_t statements = nodes_->statements.size();
    try {
        Compiler c(logic_, *nodes_, this);
        id = c.statement(static_cast<uint32_t>(position));
    } catch (const NotCompilable&) {
        nodes_->expressions.resize(expressions);
        nodes_->statements.resize(statements);
        id = -1;
    }
    // A failure is kept as -1, so each position is compiled at most once.
    statements_[position] = id;
    return id;
}

KZi_StatementEnd KZi_RunCompiledStatements(KZi_CompiledLogic& logic, int32_t id, bool& block, int32_t& last)
{
    KZi_InterpreterState& s = S();
    SNode* n = &logic.nodes().statements[static_cast<std::size_t>(id)];
    for (;;) {
        // A brace, and an expression statement that runs fast, in line;
        // the rest as runStatement runs them.
        switch (n->kind) {
        case SK::Open:
            KZi_ChargeSteps(1);
            take(n->first);
            last = n->id;
            block = true;
            break;
        case SK::Close:
            KZi_ChargeSteps(1);
            take(n->first);
            last = n->id;
            return KZi_StatementEnd::Break;
        case SK::Expr:
            if (mayRunFast(*n)) {
                charge(n->fastBefore);
                fastEval(*n->fast);
                s.pos = s.tokenStart = n->fastEnd;
                takeAfter(*n);
                last = n->id;
                break;
            }
            [[fallthrough]];
        default: {
            const KZi_StatementEnd end = runStatement(logic, *n);
            last = n->id;
            if (end == KZi_StatementEnd::Break)
                return end;
            if (end == KZi_StatementEnd::Block)
                block = true;
        }
        }
        // Without a block exactly one statement runs, as for a then-part with no braces. The
        // debugger is asked after every statement because one may have switched it on.
        if (!block || s.returning || s.debug)
            return KZi_StatementEnd::Next;
        // A while whose condition holds three times ends three times at its own keyword: the first
        // end looks the follower up, the next two find it kept, and leaving the loop looks it up
        // again.
        if (n->nextPos != s.pos) [[unlikely]]
            logic.statementAfter(n->id, s.pos);
        if (n->nextNode == nullptr)
            return KZi_StatementEnd::Next;  // the interpreter reads it
        n = n->nextNode;
    }
}

} // namespace ketrel
