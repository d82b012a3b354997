// Compiled expressions, beside the interpreter's expression reader
// (Evaluator.cpp): each compile function records the reads of the reader
// function it mirrors (the table in CompiledLogic.h), and the checked
// evaluator replays them with the values of the run. The fast evaluator is
// in CompiledFastExpressions.cpp.

#include "CompiledTree.h"

#include "CompiledLogic.h"
#include "Interpreter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace ketrel {

namespace compiled_logic {

// ---- compiling ---------------------------------------------------------------

int32_t Compiler::root(uint32_t position, Tok* follow, bool* varies)
{
    ENode n;
    n.kind = EK::Root;
    // The first token is read here, before the expression level starts. The 1 added to mostReads
    // below stands for this read.
    const Tok first = readAt(position);
    n.r1 = rd(first);
    // An empty expression leaves pa null. Code that runs the root has to look at flag1 before it
    // follows that pointer.
    if (first.isPunct(';')) {
        n.flag1 = true;
        n.rootEnd = {KZi_RootEnd::Kind::Semicolon, first.d.start};
        if (follow)
            *follow = first;
        if (varies)
            *varies = false;
        return add(n);
    }
    const Result r = assignment(first, true);
    n.pa = at(r.node);
    // Whether the root may run fast is settled here once, from the cost of the tree below it. A
    // dead or ambiguous result rules it out whatever the cost, since its end is not one fixed
    // token.
    const Cost cost = costOf(nodes_.expressions[static_cast<std::size_t>(r.node)], true);
    n.pure = cost.pure && !r.dead && !r.ambiguous;
    // The count starts at 1 for the root's own guard. A call whose node has nest 1 and stands
    // directly below the root gets callNest 2.
    if (n.pure)
        countCallGuards(*n.pa, 1);
    n.mostReads = 1 + cost.reads;
    n.mostSearches = cost.searches;
    // mostDepth is one byte wide, so a deeper count is held at 255 and does not wrap to a small
    // number.
    n.mostDepth = static_cast<uint8_t>(std::min(cost.depth, 255));
    if (r.dead)
        n.rootEnd.kind = KZi_RootEnd::Kind::Never;
    else if (r.ambiguous)
        n.rootEnd.kind = KZi_RootEnd::Kind::Varies;
    else
        n.rootEnd = {KZi_RootEnd::Kind::Follow, r.follow.d.start};
    if (follow)
        *follow = r.follow;
    if (varies)
        *varies = r.ambiguous || r.dead;
    return add(n);
}

// Takes a finished node and returns its index. Operands must have been added first and the flags
// of the node be final, because callLast, the fast handler and the operand form are worked out
// here from both and not again later. Only nest is raised afterwards, and none of the three
// depends on it.
int32_t Compiler::add(ENode n)
{
    if (n.kind == EK::VarAtom || n.kind == EK::VarLed)
        n.name.id();  // numbered now: runs while the epoch lasts read it unasked
    switch (n.kind) {
    case EK::Lib:
    case EK::User: n.callLast = true; break;
    case EK::Unary:
    case EK::Paren: n.callLast = n.pa->callLast; break;
    case EK::Binary:
    case EK::Compare:
    // A call in either operand marks the node, so both `1 + f()` and `f() + 1` carry callLast. A
    // parent that has such a node as its first operand gets the handler that goes on the checked
    // way after the call.
    case EK::Logical: n.callLast = n.pa->callLast || n.pb->callLast; break;
    default: break;
    }
    n.fast = fastHandlerFor(n);
    // A variable followed by '(' or '[' counts as Other: it needs more than one read and a lookup,
    // so its parent has to go through the handler.
    n.operand = n.kind == EK::Const                                ? ENode::Operand::Const
                : n.kind == EK::VarAtom && !n.flag1 && !n.flag2 ? ENode::Operand::Var
                                                                  : ENode::Operand::Other;
    nodes_.expressions.push_back(std::move(n));
    return static_cast<int32_t>(nodes_.expressions.size() - 1);
}

// Adds a node that raises the given syntax error when it is run. The result is dead, so the
// callers build nothing after it.
Result Compiler::error(int32_t number, Tok follow)
{
    ENode n;
    n.kind = EK::Error;
    n.op = number;
    n.errorPos = follow.d.next;
    return {add(n), follow, true, false};
}

// The assignment level adds only its expression guard, entered just
// before the node below it starts: that node takes it over.
Result Compiler::assignment(const Tok& cur, bool whole)
{
    // Every sub-expression comes through here. Running, one nested
    // deeper than the bound is syntax error 1; compiling, it is left to
    // the token reader, which says so, and the compiler's own recursion
    // stays as shallow as the run's.
    if (depth_ >= KZi_MaxExpressionNesting)
        throw NotCompilable{};
    ++depth_;
    // The destructor lowers the depth again on a normal return and also when NotCompilable passes
    // through.
    struct Leave {
        int32_t& d;
        ~Leave() { --d; }
    } leave{depth_};
    Result inner = cur.d.tokenClass == KZi_TokenClass::Variable ? varLed(cur, whole) : logical(cur);
    ++nodes_.expressions[static_cast<std::size_t>(inner.node)].nest;
    return inner;
}

// An expression that starts with a variable has two readings, and the run picks one by whether the
// variable exists and what type it has. pc holds the plain reading, compiled in every case, while
// pa and pb hold the value and the index of an assignment.
Result Compiler::varLed(const Tok& cur, bool whole)
{
    ENode n;
    n.kind = EK::VarLed;
    n.name = KZi_VariableName(text(cur));
    // This reference stays in use while the nested readings below add records of their own, so the
    // container must not move its elements when it grows.
    n.more = &nodes_.reads.emplace_back();
    ENodeReads& m = *n.more;
    const Tok t1 = next(cur);
    n.r1 = rd(t1);
    m.r2 = rerd(cur);
    Result b = logical(cur);
    n.pc = at(b.node);
    Result out = b;
    if (t1.isOperator('=')) {
        n.flag1 = true;
        // Without the variable the other reading finds none either and
        // ends in syntax error 4: the assignment decides the follow.
        b.dead = true;
        const Tok first = next(t1);
        m.r3 = rd(first);
        const Result rhs = assignment(first, whole);
        n.pa = at(rhs.node);
        out = merge(b, rhs);
    } else if (t1.isPunct('[')) {
        n.flag2 = true;
        // The walk over the index, reading without fields.
        int32_t open = 1;
        // For `a[b[1]] = 2` the '[' after `a` is already read as t1 and open is 1. The walk then
        // records five tokens, `b`, `[`, `1`, `]` and `]`, with open going to 2, back to 1 and to
        // 0.
        Tok t = t1;
        bool metEnd = false;
        while (open > 0) {
            t = readAt(t.d.next);
            m.skip.push_back(raw(t));
            if (t.isEnd()) {
                metEnd = true;
                break;
            }
            if (t.isPunct('['))
                ++open;
            else if (t.isPunct(']'))
                --open;
        }
        if (!metEnd) {
            n.flag4 = true;
            const Tok t2 = next(t);
            m.r4 = rd(t2);
            if (t2.isOperator('=')) {
                n.flag3 = true;
                // The index, evaluated from its start, then the value.
                const Tok indexFirst = readAt(t1.d.next);
                // The walk only found the matching ']'. The reading goes back to the token after
                // the '[' to compile the index itself, so those tokens are recorded a second time.
                m.r5 = rd(indexFirst);
                const Result index = assignment(indexFirst, false);
                needStatic(index);
                n.pb = at(index.node);
                // flag5 clear means that the index does not end at ']' and the run raises syntax
                // error 19. A dead index sets it too, since its own error comes before that check.
                n.flag5 = index.dead || index.follow.isPunct(']');
                n.errorPos = index.follow.d.next;
                const Tok first = readAt(t2.d.next);
                m.r6 = rd(first);
                const Result rhs = assignment(first, whole);
                n.pa = at(rhs.node);
                // When the assignment must fail at its index, only the plain reading can reach an
                // end, so its result stands alone.
                out = (index.dead || !n.flag5) ? b : merge(b, rhs);
            }
        }
    }
    // The fast evaluator charges the walk as one sum and takes its length from here.
    n.op = static_cast<int32_t>(m.skip.size());
    out.node = add(n);
    // Only a whole expression may end in a place that depends on the run. In `(a[1] = 2)` the
    // plain reading stops at '=' and the assignment at ')', so a compiled parenthesis could not
    // tell which token follows.
    if (out.ambiguous && !whole)
        throw NotCompilable{};
    return out;
}

// Joins the ends of the plain reading b and the assignment a. A dead reading gives way to the
// other one; if both live but stop at different tokens, the result keeps b's follow and is marked
// ambiguous.
Result Compiler::merge(const Result& b, const Result& a)
{
    Result r = b;
    if (b.dead) {
        r = a;
        return r;
    }
    if (a.dead)
        return r;
    if (a.ambiguous || a.follow.d.start != b.follow.d.start || a.follow.at != b.follow.at)
        r.ambiguous = true;
    return r;
}

// Builds one level of left-associative operators: each new node becomes the left operand of the
// next, so `8 - 3 - 2` is (8 - 3) - 2 = 3. A dead operand ends the chain, as nothing behind it is
// reached.
template <class Sub, class IsOp>
Result Compiler::binaryChain(const Tok& cur, EK kind, Sub sub, IsOp isOp)
{
    Result left = (this->*sub)(cur);
    while (!left.dead && isOp(left.follow)) {
        ENode n;
        n.kind = kind;
        n.op = left.follow.d.value;
        n.pa = at(left.node);
        const Tok first = next(left.follow);
        n.r1 = rd(first);
        const Result right = (this->*sub)(first);
        n.pb = at(right.node);
        left = {add(n), right.follow, right.dead, false};
    }
    return left;
}

bool Compiler::isComparison(const Tok& t)
{
    if (t.d.tokenClass != KZi_TokenClass::Operator)
        return false;
    const int32_t op = t.d.value;
    return op == '<' || op == '>' || op == KZi_Byte::LessEqual || op == KZi_Byte::GreaterEqual ||
           op == KZi_Byte::Equal || op == KZi_Byte::NotEqual;
}

Result Compiler::logical(const Tok& cur)
{
    // '&' and '|' share one level, so `a | b & c` groups as `(a | b) & c`.
    return binaryChain(cur, EK::Logical, &Compiler::comparison,
                       [](const Tok& t) { return t.isOperator('&') || t.isOperator('|'); });
}

Result Compiler::comparison(const Tok& cur)
{
    // There is no loop here: in `a < b < c` the second '<' is left as the follow token for the
    // caller to judge.
    const Result left = additive(cur);
    if (left.dead || !isComparison(left.follow))
        return left;
    ENode n;
    n.kind = EK::Compare;
    n.op = left.follow.d.value;
    n.pa = at(left.node);
    const Tok first = next(left.follow);
    n.r1 = rd(first);
    const Result right = additive(first);
    n.pb = at(right.node);
    return {add(n), right.follow, right.dead, false};
}

Result Compiler::additive(const Tok& cur)
{
    return binaryChain(cur, EK::Binary, &Compiler::multiplicative,
                       [](const Tok& t) { return t.isOperator('+') || t.isOperator('-'); });
}

Result Compiler::multiplicative(const Tok& cur)
{
    return binaryChain(cur, EK::Binary, &Compiler::unary, [](const Tok& t) {
        return t.isOperator('*') || t.isOperator('/') || t.isOperator('%');
    });
}

Result Compiler::unary(const Tok& cur)
{
    // One sign at most is taken, because the operand goes to primary. In `!-x` the '-' reaches
    // atom as an operator and becomes error 0.
    if (cur.isOperator('-') || cur.isOperator('+') || cur.isOperator('!')) {
        ENode n;
        n.kind = EK::Unary;
        n.op = cur.d.value;
        const Tok first = next(cur);
        n.r1 = rd(first);
        const Result inner = primary(first);
        n.pa = at(inner.node);
        return {add(n), inner.follow, inner.dead, false};
    }
    return primary(cur);
}

Result Compiler::primary(const Tok& cur)
{
    if (!cur.isPunct('('))
        return atom(cur);
    ENode n;
    n.kind = EK::Paren;
    n.more = &nodes_.reads.emplace_back();
    const Tok first = next(cur);
    n.r1 = rd(first);
    const Result inner = assignment(first, false);
    needStatic(inner);
    n.pa = at(inner.node);
    if (inner.dead)
        return {add(n), inner.follow, true, false};
    // Without the ')' the node is kept, flagged and dead: the inner expression still runs, with
    // its effects, before syntax error 12.
    if (!inner.follow.isPunct(')')) {
        n.flag1 = true;
        n.errorPos = inner.follow.d.next;
        return {add(n), inner.follow, true, false};
    }
    const Tok after = next(inner.follow);
    n.more->r2 = rd(after);
    return {add(n), after, false, false};
}

Result Compiler::atom(const Tok& cur)
{
    ENode n;
    switch (cur.d.tokenClass) {
    case KZi_TokenClass::Character:
    case KZi_TokenClass::Number:
    case KZi_TokenClass::Constant: {
        n.kind = EK::Const;
        if (cur.d.tokenClass == KZi_TokenClass::Character) {
            n.op = cur.d.value;
        } else if (cur.d.tokenClass == KZi_TokenClass::Number) {
            n.op = cur.d.operand;
        } else {
            switch (logic_[cur.d.textStart]) {
            case KZi_Byte::Today: n.kind = EK::Today; break;
            case KZi_Byte::Unknown: n.op = INT32_MAX; break;
            case KZi_Byte::Fail: n.op = 0; break;
            case KZi_Byte::Pass: n.op = 1; break;
            case KZi_Byte::Max: n.op = 2; break;
            case KZi_Byte::Exact: n.op = 3; break;
            default: n.op = 0; break;
            }
        }
        // The reader stands one token ahead, so a constant's only read is that of the token behind
        // it.
        const Tok after = next(cur);
        n.r1 = rd(after);
        return {add(n), after, false, false};
    }
    case KZi_TokenClass::Variable: {
        n.kind = EK::VarAtom;
        n.name = KZi_VariableName(text(cur));
        const Tok t1 = next(cur);
        n.r1 = rd(t1);
        if (t1.isPunct('(')) {
            n.flag1 = true;
            return {add(n), t1, true, false};
        }
        if (!t1.isPunct('['))
            return {add(n), t1, false, false};
        n.flag2 = true;
        n.more = &nodes_.reads.emplace_back();
        const Tok first = next(t1);
        n.more->r2 = rd(first);
        const Result index = assignment(first, false);
        needStatic(index);
        n.pa = at(index.node);
        if (index.dead)
            return {add(n), index.follow, true, false};
        if (!index.follow.isPunct(']')) {
            n.flag3 = true;
            n.errorPos = index.follow.d.next;
            return {add(n), index.follow, true, false};
        }
        const Tok after = next(index.follow);
        n.more->r3 = rd(after);
        return {add(n), after, false, false};
    }
    case KZi_TokenClass::Function:
        return call(cur);
    case KZi_TokenClass::Punctuation:
        // Other punctuation means that the operand is missing. It counts as 0 and the token is not
        // consumed, so in `1 + ;` the ';' remains as the follow.
        if (!cur.isPunct('(')) {
            n.kind = EK::Missing;
            return {add(n), cur, false, false};
        }
        [[fallthrough]];
    default:
        return error(0, cur);
    }
}

// ---- running -----------------------------------------------------------------

namespace {

int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

// The nodes that are not met on every line.
[[gnu::noinline]] int32_t evalOther(const ENode& n)
{
    switch (n.kind) {
    case EK::VarLed: {
        // The type is asked for at run time because the same compiled text may meet a plain
        // variable, an array or none. Where no assignment applies, control drops to the second
        // read of the variable and the plain reading in pc, even after the walk over an index.
        if (const int32_t variable = KZi_FindVariableIndex(n.name, false); variable >= 0) {
            const int32_t type = KZi_VariableAt(variable)->type;
            take(n.r1);
            const ENodeReads& m = *n.more;
            if ((type & (KZi_VarType::Array | KZi_VarType::Pointer)) != 0 && n.flag2) {
                // The walk over the index, then (when it met no end) the token after it.
                for (const Read& r : m.skip)
                    take(r);
                if (n.flag4)
                    take(m.r4);
                if (n.flag3) {
                    take(m.r5);
                    // The order is fixed: index, check for ']', value, then the assignment. The
                    // value may itself assign or call, so moving it would change what the index
                    // sees.
                    const int32_t index = eval(n.pb);
                    if (!n.flag5)
                        KZi_SyntaxError(19);
                    take(m.r6);
                    const int32_t value = eval(n.pa);
                    KZi_AssignVariable(variable, index, value);
                    return value;
                }
            } else if (n.flag1) {
                take(m.r3);
                const int32_t value = eval(n.pa);
                KZi_AssignVariable(variable, 0, value);
                return value;
            }
        }
        take(n.more->r2);
        return eval(n.pc);
    }
    case EK::Today:
        take(n.r1);
        return KZi_LogicToday();
    case EK::Missing:
        return 0;
    case EK::VarAtom: {
        take(n.r1);
        if (n.flag1)
            KZi_SyntaxError(8);
        const int32_t variable = KZi_FindVariableIndex(n.name, true);
        const int32_t value = KZi_VariableAt(variable)->value;
        if (!n.flag2)
            return value;
        take(n.more->r2);
        const int32_t index = eval(n.pa);
        if (n.flag3)
            KZi_SyntaxError(19);
        take(n.more->r3);
        return KZi_ElementOf(variable, index);
    }
    case EK::Lib:
        return callLib(n);
    case EK::User:
        return callUserThenRead(n);
    case EK::Paren: {
        // Parentheses hold one level of their own, on top of the nest of the expression inside
        // them.
        Nest guard;
        take(n.r1);
        const int32_t v = eval(n.pa);
        if (n.flag1)
            KZi_SyntaxError(12);
        take(n.more->r2);
        return v;
    }
    case EK::Error:
        KZi_SyntaxError(n.op);
    default:
        break;
    }
    return 0;
}

} // namespace

int32_t evalGuarded(const ENode& n)
{
    Nest guard(n.nest);
    return evalNode(n);
}

int32_t evalNode(const ENode& n)
{
    switch (n.kind) {
    case EK::Const:
        take(n.r1);
        return n.op;
    case EK::Unary: {
        take(n.r1);
        const int32_t v = eval(n.pa);
        // Negating as unsigned keeps the smallest int32_t defined: it comes out as itself.
        if (n.op == '-')
            return wrap(0u - static_cast<uint32_t>(v));
        if (n.op == '!')
            return v == 0 ? 1 : 0;
        return v;
    }
    case EK::Binary:
    case EK::Compare:
    case EK::Logical: {
        // The operator's second operand is evaluated in every case, so '&' and '|' do not cut the
        // evaluation short.
        const int32_t l = eval(n.pa);
        take(n.r1);
        return KZi_ApplyOperator(n.op, l, eval(n.pb));
    }
    default:
        return evalOther(n);
    }
}

// A root that may not run fast now, run the checked way.
int32_t evalRootChecked(const ENode& n, bool empty)
{
    KZi_InterpreterState& s = S();
    // The root's guard and those of the expression below it are entered at
    // once when none of them passes the bound: nothing read between them
    // sees the count.
    const ENode* inner = n.pa;
    const int32_t together = n.flag1 ? 0 : 1 + inner->nest;
    // With nest 1 the two guards are entered together only if both fit. One level below the bound
    // they do not, so they are entered one by one and the failure comes at the guard that passes
    // the bound.
    const bool fold = together > 1 && s.nesting + together <= KZi_MaxExpressionNesting;
    Nest guard(fold ? together : 1);
    take(n.r1);
    if (empty)
        return 0;
    // evalNode is used when folded because the guard above already holds the inner node's nest.
    const int32_t v = fold ? evalNode(*inner) : eval(inner);
    // The token after the expression was read to find its end. Going back to its start lets the
    // caller read it again.
    s.pos = s.tokenStart;
    return v;
}

} // namespace compiled_logic

using namespace compiled_logic;

int32_t KZi_CompiledLogic::compileExpressionAt(std::size_t position)
{
    if (position >= expressions_.size())
        return -1;
    int32_t id = -1;
    const std::size_t expressions = nodes_->expressions.size();
    // A failed compile drops the nodes it added and records -1 for this position, so ids given out
    // earlier keep their meaning.
    try {
        Compiler c(logic_, *nodes_, this);
        id = c.root(static_cast<uint32_t>(position));
    } catch (const NotCompilable&) {
        nodes_->expressions.resize(expressions);
        id = -1;
    }
    expressions_[position] = id;
    return id;
}

int32_t KZi_CompiledExpressionAt(KZi_CompiledLogic& logic, std::size_t position)
{
    return logic.expressionAt(position);
}


KZi_RootEnd KZi_CompiledRootEnd(KZi_CompiledLogic& logic, int32_t id)
{
    // The id must be a compiled one: -1 is not checked for here, unlike in KZi_CompiledRootNode,
    // which answers it with null.
    return logic.nodes().expressions[static_cast<std::size_t>(id)].rootEnd;
}

const KZi_ExprNode* KZi_CompiledRootNode(KZi_CompiledLogic& logic, int32_t id)
{
    return id >= 0 ? &logic.nodes().expressions[static_cast<std::size_t>(id)] : nullptr;
}

int32_t KZi_EvalRootNode(const KZi_ExprNode& root, bool& empty)
{
    return evalRootNode(root, empty);
}

int32_t KZi_EvalCompiledExpression(KZi_CompiledLogic& logic, int32_t id, bool& empty)
{
    return evalRoot(logic.nodes(), id, empty);
}

} // namespace ketrel
