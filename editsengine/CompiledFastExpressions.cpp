// The fast evaluator of compiled expressions: the interpreter's expression
// reader (Evaluator.cpp) with its charges added up, for a root that reads no
// field and can pass no bound before its first call (see KZi_ExprNode::pure);
// and what the compiler works out for it, what an expression may charge.

#include "CompiledTree.h"

#include <algorithm>
#include <cstdint>

namespace ketrel::compiled_logic {

namespace {

Cost reads(int32_t n, int32_t searches = 0) { return {true, n, searches, 0}; }
Cost costBelow(const ENode& n, bool last);
Cost costOf(const ENode* n, bool last) { return n != nullptr ? compiled_logic::costOf(*n, last) : Cost{}; }

} // namespace

Cost costOf(const ENode& n, bool last)
{
    Cost c = costBelow(n, last);
    c.depth += n.nest + (n.kind == EK::Paren ? 1 : 0);
    // A read of a field's value is work the fast evaluator does not do.
    c.pure = c.pure && n.r1.field == KZi_NoField;
    if (n.kind == EK::VarAtom || n.kind == EK::VarLed || n.kind == EK::Paren)
        if (n.more != nullptr)
            for (const Read* r : {&n.more->r2, &n.more->r3, &n.more->r4, &n.more->r5, &n.more->r6})
                c.pure = c.pure && r->field == KZi_NoField;
    return c;
}

namespace {

Cost costBelow(const ENode& n, bool last)
{
    switch (n.kind) {
    case EK::Const:
    case EK::Today:
        return reads(1);
    case EK::Missing:
    case EK::Error:
        return {};
    case EK::VarAtom:
        return n.flag2 ? reads(3, 1).then(costOf(n.pa, false)) : reads(1, 1);
    case EK::Unary:
        return reads(1).then(costOf(n.pa, last));
    case EK::Binary:
    case EK::Compare:
    case EK::Logical:
        // After a call in the first operand the node runs the checked way.
        if (n.pa->callLast)
            return last ? costOf(n.pa, true) : Cost{false, 0, 0, 0};
        return costOf(n.pa, false).then(reads(1)).then(costOf(n.pb, last));
    case EK::Paren:
        if (n.pa->callLast)
            return last ? reads(2).then(costOf(n.pa, true)) : Cost{false, 0, 0, 0};
        return reads(2).then(costOf(n.pa, false));
    case EK::VarLed: {
        // The index of an assignment runs before its value.
        const int32_t skip = n.op;
        const Cost assign = reads(skip + 4).then(costOf(n.pa, last)).then(costOf(n.pb, false));
        return reads(0, 1).then(Cost::most(assign, reads(skip + 3).then(costOf(n.pc, last))));
    }
    case EK::Lib:
    case EK::User:
        // Its charges are its own, made the checked way; its read of the
        // token after it is counted all the same.
        return {last, 1, 0, 0};
    case EK::Root:
        return {false, 0, 0, 0};
    }
    return {false, 0, 0, 0};
}

} // namespace

void countCallGuards(const ENode& n, int32_t held)
{
    held += n.nest;
    switch (n.kind) {
    case EK::Lib:
    case EK::User:
        // Nodes are the compiler's own; the runner only reads them.
        const_cast<ENode&>(n).callNest = held;
        return;
    case EK::Paren:
        if (n.pa->callLast)
            countCallGuards(*n.pa, held + 1);  // and its own
        return;
    case EK::Unary:
        countCallGuards(*n.pa, held);
        return;
    case EK::Binary:
    case EK::Compare:
    case EK::Logical:
        if (n.pa->callLast) {
            const_cast<ENode&>(n).callNest = held;
            countCallGuards(*n.pa, held);
        } else {
            countCallGuards(*n.pb, held);
        }
        return;
    case EK::VarLed:
        if (n.pa != nullptr)
            countCallGuards(*n.pa, held);
        if (n.pc != nullptr)
            countCallGuards(*n.pc, held);
        return;
    default:
        return;
    }
}

namespace {

// (The names of expression nodes are numbered in the epoch of the run: a
// run numbers them anew when it takes the logic up in another.)
[[gnu::always_inline]] inline int32_t fastFind(const KZi_VariableName& name)
{
    const int32_t i = KZi_Stack.topmost[name.numbered()];
    charge((KZi_Stack.count - (i >= 0 ? i : 0)) >> 2);
    return i;
}

[[noreturn]] void fastError(int32_t number, uint32_t position)
{
    S().pos = position;
    KZi_SyntaxError(number);
}

// A variable's value; a missing one is syntax error 4 after its read.
[[gnu::always_inline]] inline int32_t fastVariable(const ENode& n)
{
    const int32_t i = fastFind(n.name);
    if (i < 0) [[unlikely]]
        fastError(4, n.r1.next);
    return i;
}


// An operand whose form was known when its parent was made, read so.
template <ENode::Operand Form>
[[gnu::always_inline]] inline int32_t operandAs(const ENode* n)
{
    if constexpr (Form == ENode::Operand::Const) {
        charge(1);
        return n->op;
    } else if constexpr (Form == ENode::Operand::Var) {
        charge(1);
        return KZi_Stack.records[fastVariable(*n)].value;
    } else {
        return n->fast(*n);
    }
}

[[gnu::always_inline]] inline int32_t fastOperand(const ENode* n)
{
    switch (n->operand) {
    case ENode::Operand::Const: return operandAs<ENode::Operand::Const>(n);
    case ENode::Operand::Var: return operandAs<ENode::Operand::Var>(n);
    default: return operandAs<ENode::Operand::Other>(n);
    }
}

int32_t fastConst(const ENode& n)
{
    charge(1);
    return n.op;
}

int32_t fastVar(const ENode& n)
{
    charge(1);
    return KZi_Stack.records[fastVariable(n)].value;
}

int32_t fastElement(const ENode& n)
{
    charge(1);
    if (n.flag1)
        fastError(8, n.r1.next);
    const int32_t variable = fastVariable(n);
    if (!n.flag2)
        return KZi_Stack.records[variable].value;
    charge(1);
    const int32_t index = fastOperand(n.pa);
    if (n.flag3)
        fastError(19, n.errorPos);
    charge(1);
    return KZi_ElementOf(variable, index);
}

// A binary node whose first operand ends in a call: the run stands where
// the checked reading stands after it, which then reads the rest.
template <int32_t Op>
int32_t fastBinaryAfterCall(const ENode& n)
{
    const int32_t l = fastOperand(n.pa);
    const Held held(n.callNest);
    take(n.r1);
    return KZi_Apply<Op>(l, eval(n.pb));
}

int32_t fastUnary(const ENode& n)
{
    charge(1);
    const int32_t v = fastOperand(n.pa);
    if (n.op == '-')
        return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    if (n.op == '!')
        return v == 0 ? 1 : 0;
    return v;
}

int32_t fastParen(const ENode& n)
{
    charge(1);
    const int32_t v = fastOperand(n.pa);
    if (n.flag1)
        fastError(12, n.errorPos);
    charge(1);
    return v;
}

// Parentheses whose expression ends in a call: the run stands where the
// checked reading stands after it, which then reads the ')'.
int32_t fastParenAfterCall(const ENode& n)
{
    charge(1);
    const int32_t v = fastOperand(n.pa);
    if (n.flag1)
        KZi_SyntaxError(12);
    take(n.more->r2);
    return v;
}

// KZi_AssignVariable of a whole variable: a number in line, a text's first
// character through it.
inline void assignWhole(int32_t variable, int32_t value)
{
    if (static_cast<uint32_t>(variable) < static_cast<uint32_t>(KZi_Stack.count)) {
        KZi_Variable& v = KZi_Stack.records[variable];
        if (v.type != KZi_VarType::CharArray && v.type != KZi_VarType::CharPointer) {
            v.value = value;
            return;
        }
    }
    KZi_AssignVariable(variable, 0, value);
}

// An expression that starts with a variable and '[': an assignment to an
// element when '=' follows the index of an array or pointer, else the
// expression read again from the variable.
int32_t fastIndexLed(const ENode& n)
{
    if (const int32_t variable = fastFind(n.name); variable >= 0) {
        const int32_t type = KZi_Stack.records[variable].type;
        charge(1);
        if ((type & (KZi_VarType::Array | KZi_VarType::Pointer)) != 0) {
            charge(int64_t{n.op} + (n.flag4 ? 1 : 0));
            if (n.flag3) {
                charge(1);
                const int32_t index = fastOperand(n.pb);
                if (!n.flag5)
                    fastError(19, n.errorPos);
                charge(1);
                const int32_t value = fastOperand(n.pa);
                KZi_AssignVariable(variable, index, value);
                return value;
            }
        }
    }
    charge(1);
    return fastOperand(n.pc);
}

// An expression that starts with a variable followed by neither '=' nor
// '[': its search, then the expression read again (of the form it had when the node was
// made).
template <ENode::Operand Again>
int32_t fastVarRead(const ENode& n)
{
    charge(fastFind(n.name) >= 0 ? 2 : 1);
    return operandAs<Again>(n.pc);
}

// An expression that starts with a variable and '=': a whole variable
// assigned the value of `pa` (of the form it had when the node was made).
template <ENode::Operand Value>
int32_t fastAssign(const ENode& n)
{
    if (const int32_t variable = fastFind(n.name); variable >= 0) {
        charge(2);
        const int32_t value = operandAs<Value>(n.pa);
        assignWhole(variable, value);
        return value;
    }
    charge(1);
    return fastOperand(n.pc);
}

// A handler of `Handler`'s for the form of operand `n`.
template <template <ENode::Operand> class Handler>
FastFn byForm(const ENode* n)
{
    switch (n->operand) {
    case ENode::Operand::Const: return &Handler<ENode::Operand::Const>::run;
    case ENode::Operand::Var: return &Handler<ENode::Operand::Var>::run;
    default: return &Handler<ENode::Operand::Other>::run;
    }
}
template <ENode::Operand Form>
struct VarRead {
    static int32_t run(const ENode& n) { return fastVarRead<Form>(n); }
};
template <ENode::Operand Form>
struct Assign {
    static int32_t run(const ENode& n) { return fastAssign<Form>(n); }
};

int32_t fastToday(const ENode&)
{
    charge(1);
    return KZi_LogicToday();
}

int32_t fastMissing(const ENode&) { return 0; }

int32_t fastErrorNode(const ENode& n) { fastError(n.op, n.errorPos); }

int32_t fastNone(const ENode&) { return 0; }

template <template <int32_t> class Handler>
FastFn binaryFor(int32_t op)
{
    switch (op) {
    case '*': return &Handler<'*'>::run;
    case '/': return &Handler<'/'>::run;
    case '%': return &Handler<'%'>::run;
    case '+': return &Handler<'+'>::run;
    case '-': return &Handler<'-'>::run;
    case '<': return &Handler<'<'>::run;
    case '>': return &Handler<'>'>::run;
    case KZi_Byte::LessEqual: return &Handler<KZi_Byte::LessEqual>::run;
    case KZi_Byte::GreaterEqual: return &Handler<KZi_Byte::GreaterEqual>::run;
    case KZi_Byte::Equal: return &Handler<KZi_Byte::Equal>::run;
    case KZi_Byte::NotEqual: return &Handler<KZi_Byte::NotEqual>::run;
    case '&': return &Handler<'&'>::run;
    default: return &Handler<'|'>::run;
    }
}

// A binary node whose operands' forms were known when it was made: each
// read as its form is read (operandAs), without asking.
template <ENode::Operand First, ENode::Operand Second>
struct Shaped {
    template <int32_t Op>
    struct Plain {
        static int32_t run(const ENode& n)
        {
            const int32_t l = operandAs<First>(n.pa);
            charge(1);
            return KZi_Apply<Op>(l, operandAs<Second>(n.pb));
        }
    };
};
template <int32_t Op>
struct AfterCall {
    static int32_t run(const ENode& n) { return fastBinaryAfterCall<Op>(n); }
};


template <ENode::Operand First>
FastFn plainBinaryFor(const ENode& n)
{
    switch (n.pb->operand) {
    case ENode::Operand::Const: return binaryFor<Shaped<First, ENode::Operand::Const>::template Plain>(n.op);
    case ENode::Operand::Var: return binaryFor<Shaped<First, ENode::Operand::Var>::template Plain>(n.op);
    default: return binaryFor<Shaped<First, ENode::Operand::Other>::template Plain>(n.op);
    }
}

// A binary node without a call in its first operand, by its operands' forms.
FastFn plainBinaryFor(const ENode& n)
{
    switch (n.pa->operand) {
    case ENode::Operand::Const: return plainBinaryFor<ENode::Operand::Const>(n);
    case ENode::Operand::Var: return plainBinaryFor<ENode::Operand::Var>(n);
    default: return plainBinaryFor<ENode::Operand::Other>(n);
    }
}

} // namespace

FastFn fastHandlerFor(const ENode& n)
{
    switch (n.kind) {
    case EK::Const: return &fastConst;
    case EK::VarAtom: return n.flag1 || n.flag2 ? &fastElement : &fastVar;
    case EK::Binary:
    case EK::Compare:
    case EK::Logical:
        return n.pa->callLast ? binaryFor<AfterCall>(n.op) : plainBinaryFor(n);
    case EK::Unary: return &fastUnary;
    case EK::Paren: return n.pa->callLast ? &fastParenAfterCall : &fastParen;
    case EK::VarLed:
        if (n.flag2)
            return &fastIndexLed;
        return n.flag1 ? byForm<Assign>(n.pa) : byForm<VarRead>(n.pc);
    case EK::Today: return &fastToday;
    case EK::Missing: return &fastMissing;
    case EK::Error: return &fastErrorNode;
    case EK::Lib: return &fastCallLib;
    case EK::User: return &fastCallUser;
    default: return &fastNone;  // roots: never run fast
    }
}


} // namespace ketrel::compiled_logic
