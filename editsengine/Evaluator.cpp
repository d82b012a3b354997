// The expression evaluator. Every function works on the current token and
// leaves the token that follows its operand current, so that the caller sees
// the operator (or the end) next.
//
//   1 assignment   v = e, v[i] = e          right to left
//   2 logical      &&  ||                   one level, both sides always evaluated
//   3 comparison   < > <= >= == !=          at most one per operand chain
//   4 additive     + -                      32-bit wrap-around
//   5 multiplying  * / mod                  truncating toward zero
//   6 unary        - + !                    at most one
//   7 primary      ( e ), atoms
//
// Arithmetic never traps: x / 0 is 0 and x mod 0 is x (so that
// x == (x / y) * y + x mod y holds for every y), and the most negative number
// divided by -1 wraps to itself with remainder 0. Reading an array element
// outside its storage gives 0.

#include "CompiledLogic.h"
#include "EngineFrame.h"
#include "InterpreterState.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <climits>
#include <cstdint>

namespace ketrel {
namespace {

bool isOperator(const KZi_Token& t, int32_t value)
{
    // The class is tested as well as the value, because a character token carries its own code as
    // value and must not pass for the operator with that code.
    return t.tokenClass == KZi_TokenClass::Operator && t.value == value;
}

bool isPunctuation(const KZi_Token& t, int32_t value)
{
    return t.tokenClass == KZi_TokenClass::Punctuation && t.value == value;
}

const KZi_Token& next()
{
    KZi_GetToken();
    return KZi_Interp().token;
}

int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

} // namespace

int32_t KZi_Divide(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    // The true quotient, 2147483648, does not fit in 32 bits, and C++ leaves such a division
    // undefined.
    if (a == INT32_MIN && b == -1)
        return INT32_MIN;
    return a / b;
}

int32_t KZi_Remainder(int32_t a, int32_t b)
{
    if (b == 0)
        return a;
    if (a == INT32_MIN && b == -1)
        return 0;
    return a % b;
}

int32_t KZi_ApplyOperator(int32_t op, int32_t l, int32_t r)
{
    switch (op) {
    case '*': return KZi_Apply<'*'>(l, r);
    case '/': return KZi_Apply<'/'>(l, r);
    case '%': return KZi_Apply<'%'>(l, r);
    case '+': return KZi_Apply<'+'>(l, r);
    case '-': return KZi_Apply<'-'>(l, r);
    case '<': return KZi_Apply<'<'>(l, r);
    case '>': return KZi_Apply<'>'>(l, r);
    case KZi_Byte::LessEqual: return KZi_Apply<KZi_Byte::LessEqual>(l, r);
    case KZi_Byte::GreaterEqual: return KZi_Apply<KZi_Byte::GreaterEqual>(l, r);
    case KZi_Byte::Equal: return KZi_Apply<KZi_Byte::Equal>(l, r);
    case KZi_Byte::NotEqual: return KZi_Apply<KZi_Byte::NotEqual>(l, r);
    case '&': return KZi_Apply<'&'>(l, r);
    // Any value not listed above is taken as '|', so a caller must check the operator first, as
    // comparison() does.
    default: return KZi_Apply<'|'>(l, r);
    }
}

int32_t KZi_ElementOf(int32_t variableIndex, int32_t index)
{
    const KZi_Variable* v = KZi_VariableAt(variableIndex);
    KZi_TextRef ref;
    // The index is tested against the capacity of the storage, not the length of the text, so
    // bytes behind the terminator can be read too.
    if (v == nullptr || !KZi_ResolveText(v->value, ref) || index < 0 || index >= ref.capacity)
        return 0;
    // Elements are signed: a stored byte of 255 reads back as -1.
    return static_cast<signed char>(ref.data[index]);
}

void KZi_AssignVariable(int32_t variableIndex, int32_t index, int32_t value)
{
    KZi_Variable* v = KZi_VariableAt(variableIndex);
    if (v == nullptr)
        return;
    if (v->type == KZi_VarType::CharArray || v->type == KZi_VarType::CharPointer) {
        KZi_TextRef ref;
        // An index outside the storage drops the store silently. Otherwise the low byte is kept,
        // so 300 is stored as 44.
        if (KZi_ResolveText(v->value, ref) && index >= 0 && index < ref.capacity)
            ref.data[index] = static_cast<char>(value & 0xFF);
        return;
    }
    // The index plays no part for the other types; the whole number is stored.
    v->value = value;
}

namespace {

int32_t variableIndexOf(const KZi_Variable* v)
{
    // Callers keep this index, not the pointer, across nested evaluation and fetch the variable
    // again afterwards. The subtraction needs the variables to lie in one contiguous array.
    return v == nullptr ? -1 : static_cast<int32_t>(v - KZi_VariableAt(0));
}

int32_t assignment();

int32_t atom()
{
    const KZi_Token& t = KZi_Interp().token;
    switch (t.tokenClass) {
    case KZi_TokenClass::Character: {
        // t refers to the interpreter's one token, which next() replaces, so the value is copied
        // first.
        const int32_t v = t.value;
        next();
        return v;
    }
    case KZi_TokenClass::Number: {
        const int32_t v = t.operand;
        next();
        return v;
    }
    case KZi_TokenClass::Constant: {
        int32_t v = 0;
        // The first byte of the text selects the constant; a byte not listed gives 0, the same as
        // Fail.
        switch (t.text.empty() ? '\0' : t.text[0]) {
        case KZi_Byte::Today: v = KZi_LogicToday(); break;
        case KZi_Byte::Unknown: v = INT32_MAX; break;
        case KZi_Byte::Fail: v = 0; break;
        case KZi_Byte::Pass: v = 1; break;
        case KZi_Byte::Max: v = 2; break;
        case KZi_Byte::Exact: v = 3; break;
        }
        next();
        return v;
    }
    case KZi_TokenClass::Variable: {
        const std::string_view name = t.text;  // stays valid: it points into the logic
        const KZi_Token& after = next();
        if (isPunctuation(after, '('))
            KZi_SyntaxError(8);
        // The next line uses the variable without a null test, so this form of the look-up has to
        // answer one.
        const int32_t variable = variableIndexOf(KZi_FindVariable(name, true));
        const int32_t value = KZi_VariableAt(variable)->value;
        // Without an index an array yields its stored value, the reference that KZi_ElementOf
        // resolves, and not an element.
        if (!isPunctuation(KZi_Interp().token, '['))
            return value;
        next();
        // The index is a full expression and may itself assign, as in a[i = 2].
        const int32_t index = assignment();
        if (!isPunctuation(KZi_Interp().token, ']'))
            KZi_SyntaxError(19);
        next();
        return KZi_ElementOf(variable, index);
    }
    case KZi_TokenClass::Function: {
        // The function's number is a byte of the text, read unsigned so that 200 does not become
        // -56.
        const auto index = static_cast<unsigned char>(t.text.empty() ? 0 : t.text[0]);
        int32_t v;
        if (t.value == KZi_Byte::LibFunction) {
            const KZi_LibFnc* fn = KZi_LibFunction(index);
            if (fn == nullptr || fn->handler == nullptr)
                KZi_SyntaxError(8);
            v = fn->handler();
        } else if (t.value == KZi_Byte::CallFunction) {
            v = KZi_CallUserFunction(index);
        } else {
            KZi_SyntaxError(0);
        }
        // Moves to the token behind the call, so the handler or user function must have read its
        // arguments up to the call's last token and no further.
        next();
        return v;
    }
    case KZi_TokenClass::Punctuation:
        // In "5 + ;" the right operand is missing: it counts as 0, the sum is 5 and ';' is still
        // current. An opening parenthesis is taken by primary() before it gets here.
        if (t.value != '(')
            return 0;  // a missing operand: the token stays for the caller
        [[fallthrough]];
    default:
        KZi_SyntaxError(0);
    }
}

int32_t primary()
{
    if (isPunctuation(KZi_Interp().token, '(')) {
        KZi_NestingGuard guard;
        next();
        // Parentheses restart at the lowest level, so "(x = 3) + 1" stores 3 in x and yields 4.
        const int32_t v = assignment();
        if (!isPunctuation(KZi_Interp().token, ')'))
            KZi_SyntaxError(12);
        next();
        return v;
    }
    return atom();
}

int32_t unary()
{
    const KZi_Token& t = KZi_Interp().token;
    if (t.tokenClass == KZi_TokenClass::Operator && (t.value == '-' || t.value == '+' || t.value == '!')) {
        const int32_t op = t.value;
        next();
        // Calls primary() and not itself, so in "- -5" the second sign reaches atom() as an
        // operator and raises syntax error 0.
        const int32_t v = primary();
        if (op == '-')
            return wrap(0u - static_cast<uint32_t>(v));
        if (op == '!')
            return v == 0 ? 1 : 0;
        return v;
    }
    return primary();
}

int32_t multiplicative()
{
    int32_t v = unary();
    for (;;) {
        const KZi_Token& t = KZi_Interp().token;
        if (t.tokenClass != KZi_TokenClass::Operator || (t.value != '*' && t.value != '/' && t.value != '%'))
            return v;
        const int32_t op = t.value;
        next();
        // Folding into v as operands arrive makes the level left-associative: 7 / 2 * 2 is 3 * 2 =
        // 6.
        const int32_t r = unary();
        // Unsigned multiplication avoids undefined signed overflow: 65536 * 65536 gives 0.
        if (op == '*')
            v = wrap(static_cast<uint32_t>(v) * static_cast<uint32_t>(r));
        else if (op == '/')
            v = KZi_Divide(v, r);
        else
            v = KZi_Remainder(v, r);
    }
}

int32_t additive()
{
    int32_t v = multiplicative();
    for (;;) {
        const KZi_Token& t = KZi_Interp().token;
        if (t.tokenClass != KZi_TokenClass::Operator || (t.value != '+' && t.value != '-'))
            return v;
        const int32_t op = t.value;
        next();
        const int32_t r = multiplicative();
        v = op == '+' ? wrap(static_cast<uint32_t>(v) + static_cast<uint32_t>(r))
                      : wrap(static_cast<uint32_t>(v) - static_cast<uint32_t>(r));
    }
}

int32_t comparison()
{
    const int32_t v = additive();
    const KZi_Token& t = KZi_Interp().token;
    if (t.tokenClass != KZi_TokenClass::Operator)
        return v;
    const int32_t op = t.value;
    if (op != '<' && op != '>' && op != KZi_Byte::LessEqual && op != KZi_Byte::GreaterEqual
        && op != KZi_Byte::Equal && op != KZi_Byte::NotEqual)
        return v;
    next();
    // There is no loop here: in "1 < 2 < 3" the second '<' stays current, and no level above takes
    // it.
    return KZi_ApplyOperator(op, v, additive());
}

int32_t logical()
{
    int32_t v = comparison();
    for (;;) {
        const KZi_Token& t = KZi_Interp().token;
        if (t.tokenClass != KZi_TokenClass::Operator || (t.value != '&' && t.value != '|'))
            return v;
        const int32_t op = t.value;
        next();
        const int32_t r = comparison();
        // Both operators fold from left to right with equal rank: "1 || 0 && 0" is (1 || 0) && 0 =
        // 0, where C gives 1. The right side has already run, so an assignment in it takes effect
        // even when the left side decides the result.
        v = op == '&' ? (v != 0 && r != 0) : (v != 0 || r != 0);
    }
}

// Steps over an index "[ ... ]" without evaluating it; the current token is '['.
void skipIndex()
{
    // Counts open brackets, starting with the current one, so that in a[b[1]] the inner ']' does
    // not end the skip.
    int32_t open = 1;
    while (open > 0) {
        KZi_ReadToken(false);
        const KZi_Token& t = KZi_Interp().token;
        // Without this exit an index that is never closed would keep the loop running at the end
        // of the logic.
        if (t.value == KZi_TokenEnd && t.tokenClass == KZi_TokenClass::Punctuation)
            return;
        if (isPunctuation(t, '['))
            ++open;
        else if (isPunctuation(t, ']'))
            --open;
    }
    KZi_GetToken();
}

int32_t assignment()
{
    // Whether a variable starts an assignment shows only at the token behind it and its index. The
    // method therefore reads ahead, and when no '=' follows it goes back to the saved start and
    // evaluates the same text through logical().
    KZi_NestingGuard guard;
    const KZi_Token& t = KZi_Interp().token;
    if (t.tokenClass != KZi_TokenClass::Variable)
        return logical();

    KZi_InterpreterState& s = KZi_Interp();
    const std::size_t start = s.tokenStart;
    // An unknown name gives -1 here and falls through to the rewind; atom() then looks it up again
    // in the other form.
    const int32_t variable = variableIndexOf(KZi_FindVariable(t.text, false));
    if (variable >= 0) {
        const int32_t type = KZi_VariableAt(variable)->type;
        const bool indexable = (type & (KZi_VarType::Array | KZi_VarType::Pointer)) != 0;
        next();
        // Look past an index without evaluating it: only an assignment
        // evaluates it, and then exactly once.
        std::size_t indexStart = 0;
        bool hasIndex = false;
        if (indexable && isPunctuation(KZi_Interp().token, '[')) {
            hasIndex = true;
            // The '[' has been read, so this is the position of the first token of the index.
            indexStart = s.pos;
            skipIndex();
        }
        if (isOperator(KZi_Interp().token, '=')) {
            int32_t index = 0;
            if (hasIndex) {
                // The '=' has been read, so this marks the start of the right side. The reader
                // jumps back to evaluate the index, then returns here; the index thus runs before
                // the right side.
                const std::size_t afterAssign = s.pos;
                s.pos = indexStart;
                next();
                index = assignment();
                if (!isPunctuation(KZi_Interp().token, ']'))
                    KZi_SyntaxError(19);
                s.pos = afterAssign;
            }
            next();
            // The recursion makes assignments group from the right: "a = b = 3" stores 3 in b
            // first, then in a.
            const int32_t value = assignment();
            KZi_AssignVariable(variable, index, value);
            // Yields the value as computed, not as stored: assigning 300 to a character element
            // stores 44 but yields 300.
            return value;
        }
    }
    // Only tokens were read ahead and nothing was evaluated, so reading again from the variable
    // repeats no side effect.
    s.pos = start;
    KZi_GetToken();
    return logical();
}

} // namespace

int32_t KZi_EvalExpressionEx(bool& empty)
{
    KZi_InterpreterState& s = KZi_Interp();
    // While debugging, or when no compiled expression starts at this position, the text is
    // interpreted token by token instead.
    if (s.compiled != nullptr && !s.debug) {
        const int32_t id = s.compiled->expressionAt(s.pos);
        if (id >= 0)
            return KZi_EvalCompiledExpression(*s.compiled, id, empty);
    }
    KZi_NestingGuard guard;
    const KZi_Token& t = next();
    // In the empty case the ';' is not put back, unlike the token that follows a real expression.
    empty = isPunctuation(t, ';');
    if (empty)
        return 0;
    const int32_t v = assignment();
    // The levels above leave the following token current; putting it back lets the caller read it
    // as its next token.
    KZi_PutBack();
    return v;
}

int32_t KZi_EvalExpression()
{
    bool empty = false;
    return KZi_EvalExpressionEx(empty);
}

int32_t KZi_LogicToday() { return KZi_Today(); }

} // namespace ketrel
