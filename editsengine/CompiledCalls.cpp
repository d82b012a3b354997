// Compiled calls, beside the interpreter's: a built-in's call as the
// expression reader makes it (Evaluator.cpp), its list then read by the
// built-in itself through KZi_CompiledArgs (CompiledArgs.cpp, beside
// BuiltinArgs.cpp); a user function's call, its arguments and its header as
// KZi_CallUserFunction and KZi_ReadParameters read them (Statements.cpp).

#include "CompiledTree.h"

#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "CompiledLogic.h"
#include "Interpreter.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ketrel::compiled_logic {

namespace {

// Built-ins that read the statement's ';' after their list and put it back.
constexpr int32_t kLibPrint = 29;
constexpr int32_t kLibPuts = 32;

} // namespace

// ---- compiling ---------------------------------------------------------------

// A call's token and what follows it: a built-in's list, kept for the
// built-in to read (KZi_CompiledArgs), or a user function's arguments.
Result Compiler::call(const Tok& cur)
{
    ENode n;
    const auto index = static_cast<unsigned char>(static_cast<char>(cur.d.operand));
    if (cur.d.value == KZi_Byte::LibFunction) {
        n.kind = EK::Lib;
        n.op = index;
        n.callStart = cur.d.start;
        n.callNext = cur.d.next;
        const std::vector<Tok> list = listOf(cur);
        n.site = &site(list);
        n.site->logic = owner_;
        n.steps = n.site->steps.get();
        const uint32_t end = list.back().d.next;
        // print and puts put the statement's ';' back: it is read again.
        const Tok after = readAt(end);
        const bool putsBack = index == kLibPrint || index == kLibPuts;
        n.listEnd = putsBack ? after.d.start : end;
        n.r1 = putsBack ? rerd(after) : rd(after);
        return {add(n), after, false, false};
    }
    if (cur.d.value != KZi_Byte::CallFunction)
        return error(0, cur);
    n.kind = EK::User;
    n.op = index;
    n.callStart = cur.d.start;
    n.callNext = cur.d.next;
    uint32_t end = 0;
    n.call = &userCall(cur, end);
    if (n.call->tooMany) {
        // The call ends in syntax error 12 before its 17th argument.
        return {add(n), cur, true, false};
    }
    const Tok after = readAt(end);
    n.r1 = rd(after);
    return {add(n), after, false, false};
}

// The tokens of a call's list, '(' right after the call token to its
// matching ')'. Whatever could be taken for a separator by its text (a
// field's value, a string or character starting with ',' or ')') must
// stand alone between separators, where no reader expects a separator,
// so that the built-in reads the list to the ')' that closes it.
std::vector<Tok> Compiler::listOf(const Tok& call) const
{
    Tok t = readAt(call.d.next);
    if (!t.isPunct('('))
        throw NotCompilable{};
    std::vector<Tok> tokens{t};
    int32_t open = 1;
    while (open > 0) {
        t = readAt(t.d.next);
        if (t.isEnd())
            throw NotCompilable{};
        tokens.push_back(t);
        if (t.isPunct('('))
            ++open;
        else if (t.isPunct(')'))
            --open;
    }
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
        const Tok& x = tokens[i];
        bool risky = x.isField();
        if ((x.d.tokenClass == KZi_TokenClass::String || x.d.tokenClass == KZi_TokenClass::Character) &&
            x.d.textLength > 0) {
            const char c = logic_[x.d.textStart];
            risky = risky || c == ',' || c == ')' || c == ';' || c == '(' || c == ']';
        }
        if (!risky)
            continue;
        const Tok& before = tokens[i - 1];
        const Tok& after = tokens[i + 1];
        if (!(before.isPunct('(') || before.isOperator(',')) || !(after.isPunct(')') || after.isOperator(',')))
            throw NotCompilable{};
    }
    return tokens;
}

// A built-in call's site: its list and the token after it.
KZi_CallSite& Compiler::site(const std::vector<Tok>& list)
{
    nodes_.sites.emplace_back();
    KZi_CallSite& site = nodes_.sites.back();
    site.tokens.reserve(list.size() + 1);
    auto keep = [&](const Tok& x) {
        KZi_ListTok l;
        l.d = x.d;
        l.first = firstOf(logic_, x.d);
        l.read = raw(x);
        l.reread = {x.d.start, x.d.start, x.d.next, KZi_NoField};
        site.tokens.push_back(l);
    };
    for (const Tok& x : list)
        keep(x);
    keep(readAt(list.back().d.next));
    // Reads of a field read its value (the tokens stay where they are now).
    for (KZi_ListTok& l : site.tokens)
        if (l.d.tokenClass == KZi_TokenClass::Field)
            l.read.field = l.reread.field = l.d.operand;
    // A reading takes a token, or takes it and puts it back, or
    // evaluates from it: twice the tokens bound the steps of any call.
    const std::size_t room = 2 * site.tokens.size() + 2;
    site.steps = std::make_unique<KZi_ArgStep[]>(room + 1);
    site.more.resize(room);
    return site;
}

// A user function's call: '(' arguments ')' as KZi_CallUserFunction reads it.
UserCall& Compiler::userCall(const Tok& call, uint32_t& end)
{
    nodes_.calls.emplace_back();
    UserCall& u = nodes_.calls.back();
    const Tok open = next(call);
    u.open = rd(open);
    u.openCheck = check(open, '(');
    if (u.openCheck != KZi_Check::Pass)
        throw NotCompilable{};
    Tok t = next(open);
    u.first = rd(t);
    if (t.isPunct(')')) {
        u.none = true;
        end = t.d.next;
        return u;
    }
    uint32_t from = t.d.start;  // put back: the argument starts at it
    for (;;) {
        if (u.arguments.size() == static_cast<std::size_t>(KZi_MaxArguments)) {
            u.tooMany = true;
            end = from;
            return u;
        }
        UserCall::Argument a;
        Tok follow;
        bool varies = false;
        a.root = root(from, &follow, &varies);
        if (varies)
            throw NotCompilable{};
        const ENode& r = nodes_.expressions[static_cast<std::size_t>(a.root)];
        // An empty argument consumed its ';': the separator is read after it.
        const Tok sep = r.flag1 ? next(follow) : follow;
        a.after = r.flag1 ? rd(sep) : rerd(sep);
        a.comma = sep.isOperator(',');
        a.close = sep.isPunct(')');
        u.arguments.push_back(a);
        if (!a.comma) {
            if (!a.close)
                throw NotCompilable{};  // syntax error 12 at a place the list scan did not foresee
            end = sep.d.next;
            return u;
        }
        from = sep.d.next;
    }
}

bool Compiler::header(uint32_t position, FunctionHeader& h)
{
    const Tok open = readAt(position);
    h.open = rd(open);
    h.openCheck = check(open, '(');
    Tok t = next(open);
    h.first = rd(t);
    if (t.isPunct(')')) {
        h.none = true;
        return true;
    }
    bool putBack = true;
    for (;;) {
        FunctionHeader::Parameter p;
        const Tok keyword = putBack ? t : next(t);
        p.keyword = putBack ? rerd(keyword) : rd(keyword);
        p.typed = keyword.is(KZi_TokenClass::Keyword, KZi_Byte::Char) || keyword.is(KZi_TokenClass::Keyword, KZi_Byte::Int);
        if (!p.typed) {
            h.parameters.push_back(p);
            return true;
        }
        const Tok name = next(keyword);
        p.name = rd(name);
        p.named = name.d.tokenClass == KZi_TokenClass::Variable;
        if (!p.named) {
            h.parameters.push_back(p);
            return true;
        }
        p.text = KZi_VariableName(text(name));
        const Tok after = next(name);
        p.after = rd(after);
        p.comma = after.isOperator(',');
        p.close = after.isPunct(')');
        h.parameters.push_back(p);
        if (!p.comma)
            return true;
        t = after;
        putBack = false;
    }
}

// ---- running -----------------------------------------------------------------

namespace {

// A user function's parameters, named as the call's arguments or pushed
// anew, as its compiled header reads them.
void nameParameters(FunctionHeader& h, int32_t base, int32_t count)
{
    take(h.open);
    check(h.openCheck, '(', 12);
    take(h.first);
    if (h.none)
        return;
    for (std::size_t k = 0; k < h.parameters.size(); ++k) {
        FunctionHeader::Parameter& p = h.parameters[k];
        take(p.keyword);
        if (!p.typed)
            KZi_SyntaxError(9);
        take(p.name);
        if (!p.named)
            KZi_SyntaxError(0);
        const auto i = static_cast<int32_t>(k);
        if (i < count)
            KZi_NameVariable(base + count - 1 - i, p.text, KZi_VarType::Parameter);
        else
            KZi_PushVariable(p.text, KZi_VarType::Parameter, 0, 0);
        take(p.after);
        if (p.comma)
            continue;
        if (!p.close)
            KZi_SyntaxError(12);
        return;
    }
}

// The header of user function `index`, compiled at its first call (null:
// damaged, the interpreter reads it).
FunctionHeader* headerOf(KZi_CompiledLogic& logic, int32_t index)
{
    KZi_CompiledNodes& nodes = logic.nodes();
    const auto i = static_cast<std::size_t>(index);
    if (i >= nodes.headers.size()) {
        nodes.headers.resize(i + 1);
        nodes.headerTried.resize(i + 1, false);
    }
    if (!nodes.headerTried[i]) {
        nodes.headerTried[i] = true;
        try {
            Compiler c(S().logic, nodes, &logic);
            nodes.headers[i].compiled = c.header(static_cast<uint32_t>(S().functionOffsets[index]), nodes.headers[i]);
        } catch (const NotCompilable&) {
            nodes.headers[i] = FunctionHeader{};
        }
    }
    return nodes.headers[i].compiled ? &nodes.headers[i] : nullptr;
}

// A call of user function `index`, as KZi_CallUserFunction runs it.
int32_t callUser(const ENode& n)
{
    KZi_InterpreterState& s = S();
    const int32_t index = n.op;
    if (index < 0 || index >= s.functionCount || s.functionOffsets[index] < 0)
        KZi_SyntaxError(8);
    KZi_CountStep();
    ++s.depth;

    UserCall& u = *n.call;
    int32_t arguments[KZi_MaxArguments];
    int32_t count = 0;
    take(u.open);
    take(u.first);
    if (!u.none) {
        s.pos = s.tokenStart;
        bool empty = false;
        for (const UserCall::Argument& a : u.arguments) {
            arguments[count++] = evalRoot(s.compiled->nodes(), a.root, empty);
            take(a.after);
        }
        if (u.tooMany)
            KZi_SyntaxError(12);
    }
    FunctionHeader* header = headerOf(*s.compiled, index);
    return KZi_RunUserFunction(index, arguments, count, [header](int32_t base, int32_t given) {
        if (header != nullptr)
            nameParameters(*header, base, given);
        else
            KZi_ReadParameters(base, given);
    });
}

// A call (`Call`: of a built-in, of a user function) in an expression run
// fast: the run is first set as the checked run stands when the call starts
// (the call token just read, the guards down to the call entered), then the
// call runs the checked way. Its charges, and those of its read of the token
// after it, are checked as they come; so is all that follows (see callLast).
template <int32_t (*Call)(const ENode&)>
int32_t fastCall(const ENode& n)
{
    KZi_InterpreterState& s = S();
    s.tokenStart = n.callStart;
    s.pos = n.callNext;
    const Held held(n.callNest);
    return Call(n);
}

} // namespace

// A built-in's call, from the token after its name: the built-in reads its
// list, then the token after it is read.
int32_t callLib(const ENode& n)
{
    // The table is looked at when the call runs, as the interpreter does.
    const KZi_LibFnc* fn = KZi_LibFunction(n.op);
    if (fn == nullptr || fn->handler == nullptr)
        KZi_SyntaxError(8);
    int32_t v;
    if (fn->handler == KZi_LibFncTable[n.op].handler) {
        KZi_CompiledArgs args(*n.site, n.steps);
        v = KZi_CompiledLibTable[n.op](args);
    } else {
        v = fn->handler();  // another table's built-in reads its own list
    }
    if (S().pos != n.listEnd)
        throw std::logic_error("compiled logic: a call's list ended elsewhere");
    take(n.r1);
    return v;
}

int32_t callUserThenRead(const ENode& n)
{
    const int32_t v = callUser(n);
    take(n.r1);
    return v;
}

int32_t fastCallLib(const ENode& n) { return fastCall<callLib>(n); }

int32_t fastCallUser(const ENode& n) { return fastCall<callUserThenRead>(n); }

} // namespace ketrel::compiled_logic
