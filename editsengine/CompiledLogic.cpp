// The compiler of edit logic into position-keyed trees, and their runner.
//
// Every compile function below mirrors one function of the interpreter
// (Statements.cpp, Evaluator.cpp) and records, instead of doing them, the
// token reads that function makes: where each read starts (the work it is
// charged at), the token's first byte (where a put-back returns to) and the
// position after it. The runner replays those reads with the values and
// side effects of the run. A construct whose reading depends on anything but
// the bytes (a field's value read as a separator, a skip that lands nowhere
// known) is not compiled: the interpreter reads it.

#include "CompiledLogic.h"

#include "AsciiCase.h"
#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "EditRunContext.h"
#include "Failure.h"
#include "FieldValue.h"
#include "IndexSearch.h"
#include "InterpreterState.h"
#include "PatternMatcher.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace ketrel {

namespace {

// Built-ins whose calls stay with the interpreter: print and puts read the
// statement's ';' after their list, trace switches the debugger (which must
// then see every token that follows).
constexpr int32_t kLibPrint = 29;
constexpr int32_t kLibPuts = 32;
constexpr int32_t kLibTrace = 49;
// The longest table name lookup takes is one below this.
constexpr uint32_t kTableNameLimit = 40;

// Built-ins whose calls read their own lists when every argument is a string
// constant or a field reference (see Direct).
constexpr int32_t kLibEmpty = 10;
constexpr int32_t kLibInlist = 20;
constexpr int32_t kLibLookup = 23;
constexpr int32_t kLibMatch = 25;
constexpr int32_t kLibVal = 63;
constexpr int32_t kLibValidDate = 64;

// A built-in call whose list the compiled call reads itself, token by token
// as the built-in would, before it does what the built-in does with what it
// read: inlist(x, "list"), match(x, y), empty(x), val(x), valid_date(x),
// lookup(x, "table"), each x and y a string constant or a field reference.
enum class Direct : uint8_t { None, Inlist, Match, Empty, Val, ValidDate, Lookup };

// One token read: charged at `at`, the token's first byte `start`, the
// position after it `next`.
struct Read {
    uint32_t at = 0;
    uint32_t start = 0;
    uint32_t next = 0;
};

// A token as the reader meets it when it reads from `at`.
struct Tok {
    KZi_DecodedToken d;
    uint32_t at = 0;

    bool is(KZi_TokenClass c, int32_t v) const { return d.tokenClass == c && d.value == v; }
    bool isPunct(int32_t v) const { return is(KZi_TokenClass::Punctuation, v); }
    bool isOperator(int32_t v) const { return is(KZi_TokenClass::Operator, v); }
    bool isEnd() const { return isPunct(KZi_TokenEnd); }
    Read read() const { return {at, d.start, d.next}; }
    // Read again after a put-back: from its first byte.
    Read reread() const { return {d.start, d.start, d.next}; }
};

struct NotCompilable {};

enum class EK : uint8_t {
    Root,
    VarLed,
    Const,
    Today,
    Missing,
    VarAtom,
    Lib,
    User,
    Paren,
    Unary,
    Binary,
    Compare,
    Logical,
    Error,
};

// A node starts on a cache line of its own, and the first line holds what
// the runner reads of the nodes met on every line (constants, operators,
// built-in calls, roots); the rest is read by the rarer nodes or only while
// compiling.
struct alignas(64) ENode {
    EK kind = EK::Error;
    Direct direct = Direct::None;  // Lib: how the compiled call reads its list
    bool flag1 = false;  // Root: empty; VarLed: t1 is '='; VarAtom: '(' follows; Paren: ')' missing
    bool flag2 = false;  // VarLed: '[' follows; VarAtom: indexed
    bool flag3 = false;  // VarLed: the token after the index is '='; VarAtom: ']' missing
    bool flag4 = false;  // VarLed: the token after the index was read (the walk met no end)
    bool flag5 = false;  // VarLed: the index of an assignment is closed by ']'
    // Expression guards the interpreter enters before this node does
    // anything (its assignment level): KZi_MaxExpressionNesting bounds them.
    int32_t nest = 0;
    int32_t op = 0;    // operator byte, error number, constant, call index
    uint32_t end = 0;  // Lib, User: where the call's list ends
    Read r1;
    // The children, as the runner follows them (nodes never move).
    const ENode* pa = nullptr;
    const ENode* pb = nullptr;
    const KZi_ListToken* listed = nullptr;  // Lib: list.data()
    // The rest.
    Read r2, r3, r4, r5, r6;
    const ENode* pc = nullptr;
    std::string_view name;
    std::vector<KZi_ListToken> list;  // Lib: the tokens of the call's list, '(' to ')'
    int32_t a = -1;  // the children, while compiling
    int32_t b = -1;
    int32_t c = -1;
    std::vector<Read> skip;  // VarLed: raw reads over an index
    std::string target;      // Lib, direct lookup: the table's name, upper-cased
    // Direct match with a constant pattern: the value it last matched and the
    // answer (the matcher answers alike for alike texts).
    mutable std::string matched;
    mutable int32_t matchAnswer = -1;  // -1: none yet
};

enum class SK : uint8_t { Expr, Open, Close, If, Return, Decl, Noop };

struct Declarator {
    bool pointer = false;
    Read star;
    Read name;
    std::string_view text;
    Read after;  // the token after the name
    bool array = false;
    int32_t size = -1;  // expression
    Read close;
    bool closeOk = false;
    Read next;  // the token after ']'
};

// What an if met after its then-part, where the then-part left the position
// (cached by that position).
struct AfterThen {
    uint32_t pos = UINT32_MAX;
    bool known = false;  // false: read it through the interpreter
    Read read;
    bool isElse = false;
    int32_t distance = 0;
};

// As ENode: the first line holds what an if, a return and an expression
// statement read.
struct alignas(64) SNode {
    SK kind = SK::Noop;
    bool staticSemi = false;
    bool semiOk = false;
    bool targetKnown = false;
    bool targetElse = false;
    int32_t expr = -1;
    // The statement met after this one when it ended at `nextPos` last time
    // (KZi_CompiledLogic::statementAfter).
    uint32_t nextPos = UINT32_MAX;
    int32_t nextId = -1;
    Read first;
    uint32_t target = 0;  // if: where a false condition jumps to
    Read open;
    Read close;
    // The rest.
    Read semi;
    Read targetRead;
    AfterThen afterThen;
    int32_t skip = 0;
    uint32_t at = 0;
    // declarations
    int32_t baseType = 0;
    Read reread;
    std::vector<Declarator> declarators;
};

// What a compile function answers: the node and the token after its
// expression (current, as the interpreter leaves it). `dead`: the node
// always ends in a syntax error. `ambiguous`: which token follows depends on
// the run (an assignment or not); only a whole expression may end so.
struct Result {
    int32_t node = -1;
    Tok follow;
    bool dead = false;
    bool ambiguous = false;
};

} // namespace

namespace {

// Nodes in blocks that never move: a run compiles what it reaches while it
// runs nodes compiled before, which must stay where they are. A block holds
// nodes compiled one after the other, which mostly run one after the other.
template <class Node>
class NodeStore {
public:
    Node& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return count_; }
    void push_back(Node&& n)
    {
        if (count_ == blocks_.size() * kBlock)
            blocks_.push_back(std::make_unique<Node[]>(kBlock));
        (*this)[count_++] = std::move(n);
    }
    // Forgets the nodes from `count` on (a construct found not compilable).
    void resize(std::size_t count)
    {
        while (count_ > count)
            (*this)[--count_] = Node{};
    }

private:
    static constexpr std::size_t kBlock = 16;
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t count_ = 0;
};

} // namespace

struct KZi_CompiledNodes {
    NodeStore<ENode> expressions;
    NodeStore<SNode> statements;
};

namespace {

class Compiler {
public:
    Compiler(std::string_view logic, KZi_CompiledNodes& nodes) : logic_(logic), nodes_(nodes) {}

    int32_t root(uint32_t position, Tok* follow = nullptr)
    {
        ENode n;
        n.kind = EK::Root;
        const Tok first = readAt(position);
        n.r1 = first.read();
        if (first.isPunct(';')) {
            n.flag1 = true;
            if (follow)
                *follow = Tok{};
            return add(n);
        }
        const Result r = assignment(first, true);
        n.a = r.node;
        if (follow) {
            if (r.dead || r.ambiguous)
                *follow = Tok{};  // no static follow: at = 0, the caller reads it
            else
                *follow = r.follow;
        }
        return add(n);
    }

    int32_t statement(uint32_t position);

private:
    // The token read from `p` (newlines skipped), as GetToken reads it: a
    // field reference would be resolved, which the runner does not do.
    Tok readAt(uint32_t p) const
    {
        Tok t = rawAt(p);
        if (t.d.tokenClass == KZi_TokenClass::Field)
            throw NotCompilable{};
        return t;
    }
    Tok rawAt(uint32_t p) const
    {
        Tok t;
        t.at = p;
        std::size_t q = p;
        while (q < logic_.size() && logic_[q] == KZi_Byte::Newline)
            ++q;
        if (q >= logic_.size()) {
            t.d.tokenClass = KZi_TokenClass::Punctuation;
            t.d.value = KZi_TokenEnd;
            t.d.start = static_cast<uint32_t>(q);
            t.d.next = static_cast<uint32_t>(q);
            return t;
        }
        if (!KZi_TryDecodeToken(logic_, q, t.d))
            throw NotCompilable{};
        return t;
    }
    Tok next(const Tok& t) const { return readAt(t.d.next); }

    // Whether KZi_Expect(c) passes on the token (it compares the text).
    bool expectPasses(const Tok& t, char c) const
    {
        if (t.d.tokenClass == KZi_TokenClass::Field)
            throw NotCompilable{};
        if (t.d.tokenClass == KZi_TokenClass::Function)
            return static_cast<char>(t.d.operand) == c;
        if (t.isEnd() || t.d.textLength == 0)
            return false;
        return logic_[t.d.textStart] == c;
    }
    std::string_view text(const Tok& t) const { return logic_.substr(t.d.textStart, t.d.textLength); }

    int32_t add(ENode n)
    {
        auto child = [this](int32_t id) { return id >= 0 ? &nodes_.expressions[static_cast<std::size_t>(id)] : nullptr; };
        n.pa = child(n.a);
        n.pb = child(n.b);
        n.pc = child(n.c);
        nodes_.expressions.push_back(std::move(n));
        ENode& stored = nodes_.expressions[nodes_.expressions.size() - 1];
        stored.listed = stored.list.data();
        return static_cast<int32_t>(nodes_.expressions.size() - 1);
    }

    Result error(int32_t number, Tok follow)
    {
        ENode n;
        n.kind = EK::Error;
        n.op = number;
        return {add(n), follow, true, false};
    }

    // A sub-expression whose follow must be known.
    static void needStatic(const Result& r)
    {
        if (r.ambiguous)
            throw NotCompilable{};
    }

    // The assignment level adds only its expression guard, entered just
    // before the node below it starts: that node takes it over.
    Result assignment(const Tok& cur, bool whole)
    {
        // Every sub-expression comes through here. Running, one nested
        // deeper than the bound is syntax error 1; compiling, it is left to
        // the token reader, which says so, and the compiler's own recursion
        // stays as shallow as the run's.
        if (depth_ >= KZi_MaxExpressionNesting)
            throw NotCompilable{};
        ++depth_;
        struct Leave {
            int32_t& d;
            ~Leave() { --d; }
        } leave{depth_};
        Result inner = cur.d.tokenClass == KZi_TokenClass::Variable ? varLed(cur, whole) : logical(cur);
        ++nodes_.expressions[static_cast<std::size_t>(inner.node)].nest;
        return inner;
    }

    Result varLed(const Tok& cur, bool whole)
    {
        ENode n;
        n.kind = EK::VarLed;
        n.name = text(cur);
        const Tok t1 = next(cur);
        n.r1 = t1.read();
        n.r2 = cur.reread();
        const Result b = logical(cur);
        n.c = b.node;
        Result out = b;
        if (t1.isOperator('=')) {
            n.flag1 = true;
            const Tok first = next(t1);
            n.r3 = first.read();
            const Result rhs = assignment(first, whole);
            n.a = rhs.node;
            out = merge(b, rhs);
        } else if (t1.isPunct('[')) {
            n.flag2 = true;
            // The walk over the index, reading without fields.
            int32_t open = 1;
            Tok t = t1;
            bool metEnd = false;
            while (open > 0) {
                t = rawAt(t.d.next);
                n.skip.push_back(t.read());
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
                n.r4 = t2.read();
                if (t2.isOperator('=')) {
                    n.flag3 = true;
                    // The index, evaluated from its start, then the value.
                    const Tok indexFirst = readAt(t1.d.next);
                    n.r5 = indexFirst.read();
                    const Result index = assignment(indexFirst, false);
                    needStatic(index);
                    n.b = index.node;
                    n.flag5 = index.dead || index.follow.isPunct(']');
                    const Tok first = readAt(t2.d.next);
                    n.r6 = first.read();
                    const Result rhs = assignment(first, whole);
                    n.a = rhs.node;
                            out = (index.dead || !n.flag5) ? b : merge(b, rhs);
                }
            }
        }
        out.node = add(n);
        if (out.ambiguous && !whole)
            throw NotCompilable{};
        return out;
    }

    static Result merge(const Result& b, const Result& a)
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

    template <class Sub, class IsOp>
    Result binaryChain(const Tok& cur, EK kind, Sub sub, IsOp isOp)
    {
        Result left = (this->*sub)(cur);
        while (!left.dead && isOp(left.follow)) {
            ENode n;
            n.kind = kind;
            n.op = left.follow.d.value;
            n.a = left.node;
            const Tok first = next(left.follow);
            n.r1 = first.read();
            const Result right = (this->*sub)(first);
            n.b = right.node;
            left = {add(n), right.follow, right.dead, false};
        }
        return left;
    }

    static bool isComparison(const Tok& t)
    {
        if (t.d.tokenClass != KZi_TokenClass::Operator)
            return false;
        const int32_t op = t.d.value;
        return op == '<' || op == '>' || op == KZi_Byte::LessEqual || op == KZi_Byte::GreaterEqual ||
               op == KZi_Byte::Equal || op == KZi_Byte::NotEqual;
    }

    Result logical(const Tok& cur)
    {
        return binaryChain(cur, EK::Logical, &Compiler::comparison,
                           [](const Tok& t) { return t.isOperator('&') || t.isOperator('|'); });
    }

    Result comparison(const Tok& cur)
    {
        const Result left = additive(cur);
        if (left.dead || !isComparison(left.follow))
            return left;
        ENode n;
        n.kind = EK::Compare;
        n.op = left.follow.d.value;
        n.a = left.node;
        const Tok first = next(left.follow);
        n.r1 = first.read();
        const Result right = additive(first);
        n.b = right.node;
        return {add(n), right.follow, right.dead, false};
    }

    Result additive(const Tok& cur)
    {
        return binaryChain(cur, EK::Binary, &Compiler::multiplicative,
                           [](const Tok& t) { return t.isOperator('+') || t.isOperator('-'); });
    }

    Result multiplicative(const Tok& cur)
    {
        return binaryChain(cur, EK::Binary, &Compiler::unary, [](const Tok& t) {
            return t.isOperator('*') || t.isOperator('/') || t.isOperator('%');
        });
    }

    Result unary(const Tok& cur)
    {
        if (cur.isOperator('-') || cur.isOperator('+') || cur.isOperator('!')) {
            ENode n;
            n.kind = EK::Unary;
            n.op = cur.d.value;
            const Tok first = next(cur);
            n.r1 = first.read();
            const Result inner = primary(first);
            n.a = inner.node;
            return {add(n), inner.follow, inner.dead, false};
        }
        return primary(cur);
    }

    Result primary(const Tok& cur)
    {
        if (!cur.isPunct('('))
            return atom(cur);
        ENode n;
        n.kind = EK::Paren;
        const Tok first = next(cur);
        n.r1 = first.read();
        const Result inner = assignment(first, false);
        needStatic(inner);
        n.a = inner.node;
        if (inner.dead)
            return {add(n), inner.follow, true, false};
        if (!inner.follow.isPunct(')')) {
            n.flag1 = true;
            return {add(n), inner.follow, true, false};
        }
        const Tok after = next(inner.follow);
        n.r2 = after.read();
        return {add(n), after, false, false};
    }

    // The list of a call: '(' right after the call token, then to its
    // matching ')'. Answers the position after that ')'. Whatever could be
    // taken for a separator by its text (a field's value, a string or
    // character starting with ',' or ')') must stand alone between
    // separators, where no reader expects a separator.
    uint32_t callList(const Tok& call, std::vector<KZi_ListToken>* list = nullptr) const
    {
        Tok t = rawAt(call.d.next);
        if (!t.isPunct('('))
            throw NotCompilable{};
        std::vector<Tok> tokens{t};
        int32_t open = 1;
        while (open > 0) {
            t = rawAt(t.d.next);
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
            bool risky = x.d.tokenClass == KZi_TokenClass::Field;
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
        if (list != nullptr) {
            list->reserve(tokens.size());
            for (const Tok& x : tokens) {
                KZi_ListToken l;
                l.from = x.at;
                l.d = x.d;
                if (x.d.tokenClass == KZi_TokenClass::Function)
                    l.first = static_cast<char>(x.d.operand);
                else if (x.d.textLength != 0)
                    l.first = logic_[x.d.textStart];
                list->push_back(l);
            }
        }
        return t.d.next;
    }

    static bool plainArgument(const KZi_ListToken& t)
    {
        return t.d.tokenClass == KZi_TokenClass::String || t.d.tokenClass == KZi_TokenClass::Field;
    }

    // How a call of built-in `index` with the list `l` ('(' to ')') is run.
    static Direct directForm(int32_t index, const std::vector<KZi_ListToken>& l)
    {
        const bool one = l.size() == 3 && plainArgument(l[1]);
        const bool two = l.size() == 5 && plainArgument(l[1]) && l[2].d.tokenClass == KZi_TokenClass::Operator &&
                         l[2].d.value == KZi_Byte::Comma && plainArgument(l[3]);
        switch (index) {
        case kLibInlist: return two && l[3].d.tokenClass == KZi_TokenClass::String ? Direct::Inlist : Direct::None;
        case kLibMatch: return two ? Direct::Match : Direct::None;
        case kLibEmpty: return one ? Direct::Empty : Direct::None;
        case kLibVal: return one ? Direct::Val : Direct::None;
        case kLibValidDate: return one ? Direct::ValidDate : Direct::None;
        case kLibLookup:
            // A name of 40 characters or more is the built-in's syntax error.
            return two && l[3].d.tokenClass == KZi_TokenClass::String && l[3].d.textLength < kTableNameLimit
                       ? Direct::Lookup
                       : Direct::None;
        default: return Direct::None;
        }
    }

    Result atom(const Tok& cur)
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
            const Tok after = next(cur);
            n.r1 = after.read();
            return {add(n), after, false, false};
        }
        case KZi_TokenClass::Variable: {
            n.kind = EK::VarAtom;
            n.name = text(cur);
            const Tok t1 = next(cur);
            n.r1 = t1.read();
            if (t1.isPunct('(')) {
                n.flag1 = true;
                return {add(n), t1, true, false};
            }
            if (!t1.isPunct('['))
                return {add(n), t1, false, false};
            n.flag2 = true;
            const Tok first = next(t1);
            n.r2 = first.read();
            const Result index = assignment(first, false);
            needStatic(index);
            n.a = index.node;
            if (index.dead)
                return {add(n), index.follow, true, false};
            if (!index.follow.isPunct(']')) {
                n.flag3 = true;
                return {add(n), index.follow, true, false};
            }
            const Tok after = next(index.follow);
            n.r3 = after.read();
            return {add(n), after, false, false};
        }
        case KZi_TokenClass::Function: {
            const auto index = static_cast<unsigned char>(static_cast<char>(cur.d.operand));
            if (cur.d.value == KZi_Byte::LibFunction) {
                if (index == kLibPrint || index == kLibPuts || index == kLibTrace)
                    throw NotCompilable{};
                n.kind = EK::Lib;
                n.op = index;
            } else if (cur.d.value == KZi_Byte::CallFunction) {
                n.kind = EK::User;
                n.op = index;
            } else {
                return error(0, cur);
            }
            n.end = callList(cur, n.kind == EK::Lib ? &n.list : nullptr);
            if (n.kind == EK::Lib)
                n.direct = directForm(n.op, n.list);
            if (n.direct == Direct::Lookup)
                n.target = quarnel::ascii::upper(logic_.substr(n.list[3].d.textStart, n.list[3].d.textLength));
            const Tok after = readAt(n.end);
            n.r1 = after.read();
            return {add(n), after, false, false};
        }
        case KZi_TokenClass::Punctuation:
            if (!cur.isPunct('(')) {
                n.kind = EK::Missing;
                return {add(n), cur, false, false};
            }
            [[fallthrough]];
        default:
            return error(0, cur);
        }
    }

    std::string_view logic_;
    KZi_CompiledNodes& nodes_;
    int32_t depth_ = 0;
};

int32_t Compiler::statement(uint32_t position)
{
    SNode n;
    n.at = position;
    const Tok first = readAt(position);
    n.first = first.read();
    const KZi_TokenClass c = first.d.tokenClass;
    if (c == KZi_TokenClass::Variable || c == KZi_TokenClass::Function) {
        n.kind = SK::Expr;
        Tok follow;
        n.expr = root(first.d.start, &follow);
        if (follow.at != 0 || follow.d.next != 0) {
            if (follow.d.tokenClass == KZi_TokenClass::Field)
                throw NotCompilable{};
            n.staticSemi = true;
            n.semi = follow.reread();
            n.semiOk = expectPasses(follow, ';');
        }
    } else if (first.is(KZi_TokenClass::Block, '{')) {
        n.kind = SK::Open;
    } else if (first.is(KZi_TokenClass::Block, '}') || first.isEnd()) {
        n.kind = SK::Close;
    } else if (c == KZi_TokenClass::BlockKeyword || c == KZi_TokenClass::Keyword) {
        switch (first.d.value) {
        case KZi_Byte::If: {
            n.kind = SK::If;
            n.skip = first.d.operand;
            if (n.skip < 0)
                throw NotCompilable{};
            const Tok open = next(first);
            if (!expectPasses(open, '('))
                throw NotCompilable{};
            n.open = open.read();
            Tok follow;
            n.expr = root(open.d.next, &follow);
            if (follow.at == 0 && follow.d.next == 0)
                throw NotCompilable{};
            if (!expectPasses(follow, ')'))
                throw NotCompilable{};
            n.close = follow.reread();
            n.target = static_cast<uint32_t>(std::min<std::size_t>(
                static_cast<std::size_t>(n.close.next) + static_cast<std::size_t>(n.skip), logic_.size()));
            try {
                const Tok target = readAt(n.target);
                n.targetKnown = true;
                n.targetRead = target.read();
                n.targetElse = target.is(KZi_TokenClass::BlockKeyword, KZi_Byte::Else);
            } catch (const NotCompilable&) {
                n.targetKnown = false;
            }
            break;
        }
        case KZi_Byte::Return:
            n.kind = SK::Return;
            n.expr = root(first.d.next);
            break;
        case KZi_Byte::Char:
        case KZi_Byte::Int: {
            n.kind = SK::Decl;
            n.baseType = first.d.value == KZi_Byte::Char ? KZi_VarType::Char : KZi_VarType::Int;
            n.reread = first.reread();
            Tok prev = first;
            for (;;) {
                Declarator d;
                Tok t = next(prev);
                if (t.isOperator('*')) {
                    d.pointer = true;
                    d.star = t.read();
                    t = next(t);
                }
                if (t.d.tokenClass != KZi_TokenClass::Variable)
                    throw NotCompilable{};
                d.name = t.read();
                d.text = text(t);
                Tok after = next(t);
                d.after = after.read();
                if (after.isPunct('[')) {
                    d.array = true;
                    Tok follow;
                    d.size = root(after.d.next, &follow);
                    if (follow.at == 0 && follow.d.next == 0)
                        throw NotCompilable{};
                    d.close = follow.reread();
                    d.closeOk = expectPasses(follow, ']');
                    if (!d.closeOk)
                        throw NotCompilable{};
                    after = next(follow);
                    d.next = after.read();
                }
                n.declarators.push_back(d);
                if (after.isOperator(','))
                    prev = after;
                else if (after.isPunct(';'))
                    break;
                else
                    throw NotCompilable{};
            }
            break;
        }
        default:
            throw NotCompilable{};  // while, for, do, else
        }
    } else {
        n.kind = SK::Noop;
    }
    nodes_.statements.push_back(std::move(n));
    return static_cast<int32_t>(nodes_.statements.size() - 1);
}

// ---------------------------------------------------------------- runner

KZi_InterpreterState& S() { return KZi_InterpState; }

[[gnu::always_inline]] inline void take(const Read& r)
{
    KZi_InterpreterState& s = S();
    s.pos = r.at;
    KZi_ChargeSteps(1);
    s.tokenStart = r.start;
    s.pos = r.next;
}

// `count` expression guards entered one after the other, with nothing read
// between them: the first that passes the bound is syntax error 1.
class Nest {
public:
    explicit Nest(int32_t count = 1) : count_(count)
    {
        if ((S().nesting += count) > KZi_MaxExpressionNesting) {
            S().nesting -= count;
            KZi_SyntaxError(1);
        }
    }
    ~Nest() { S().nesting -= count_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

private:
    int32_t count_;
};

int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

// The list of the built-in call that runs; an enclosing call's list is
// current again when it returns.
class CallListScope {
public:
    explicit CallListScope(KZi_CallList& list) : outer_(S().callList) { S().callList = &list; }
    ~CallListScope() { S().callList = outer_; }
    CallListScope(const CallListScope&) = delete;
    CallListScope& operator=(const CallListScope&) = delete;

private:
    KZi_CallList* outer_;
};

// A token of a call's list read in its turn, or again after a put-back: the
// position lies where the built-in's reader would start reading it.
[[gnu::always_inline]] inline void readListed(const KZi_ListToken& t)
{
    KZi_InterpreterState& s = S();
    KZi_ChargeSteps(1);
    s.tokenStart = t.d.start;
    s.pos = t.d.next;
}

// The handler a direct call stands for: the table installed may name others.
KZi_LibFncHandler directHandler(Direct d)
{
    switch (d) {
    case Direct::Inlist: return &KZi_Lib_inlist;
    case Direct::Match: return &KZi_Lib_match;
    case Direct::Empty: return &KZi_Lib_empty;
    case Direct::Val: return &KZi_Lib_val;
    case Direct::ValidDate: return &KZi_Lib_valid_date;
    case Direct::Lookup: return &KZi_Lib_lookup;
    case Direct::None: break;
    }
    return nullptr;
}

// A direct call: the reads the built-in makes ('(' argument [',' argument]
// ')', with the texts cut where it cuts them), then what it does.
int32_t runDirect(const ENode& n)
{
    KZi_InterpreterState& s = S();
    const KZi_ListToken* l = n.listed;
    switch (n.direct) {
    case Direct::Inlist: {
        readListed(l[0]);
        readListed(l[1]);
        const std::string_view value = KZi_ListedText(l[1]);
        readListed(l[2]);
        readListed(l[3]);
        const KZi_CodeList& codes = s.decoded->codeList(l[3].d, KZi_Cut(KZi_ListedText(l[3])));
        // No pattern, no start: each is looked for and its ')' put back.
        readListed(l[4]);
        s.pos = s.tokenStart;
        readListed(l[4]);
        s.pos = s.tokenStart;
        readListed(l[4]);
        return codes.holds(value) ? 1 : 0;
    }
    case Direct::Match: {
        constexpr std::size_t kLength = 99;
        readListed(l[0]);
        readListed(l[1]);
        // A copy: the pattern may be a field, whose value takes the reader's buffer.
        char value[kLength];
        const std::string_view read = KZi_Cut(KZi_ListedText(l[1]), kLength);
        std::copy(read.begin(), read.end(), value);
        readListed(l[2]);
        readListed(l[3]);
        const std::string_view pattern = KZi_Cut(KZi_ListedText(l[3]), kLength);
        readListed(l[4]);
        const std::string_view text(value, read.size());
        if (l[3].d.tokenClass != KZi_TokenClass::String)
            return KZi_MatchPattern(pattern, text);
        if (n.matchAnswer < 0 || n.matched != text) {
            n.matchAnswer = KZi_MatchPattern(pattern, text);
            n.matched.assign(text);
        }
        return n.matchAnswer;
    }
    case Direct::Empty: {
        readListed(l[0]);
        readListed(l[1]);
        const std::string_view text = KZi_Cut(KZi_ListedText(l[1]), 80);
        readListed(l[2]);
        return KZi_EmptyOf(text);
    }
    case Direct::Val: {
        readListed(l[0]);
        readListed(l[1]);
        const std::string_view text = KZi_Cut(KZi_ListedText(l[1]));
        readListed(l[2]);
        return l[1].d.tokenClass == KZi_TokenClass::Field ? KZi_LastValueDecimal(text) : KZi_DecimalValue(text, 19);
    }
    case Direct::ValidDate: {
        // The date status the field reader left is cleared before '('.
        KZi_Marks().dateStatus = 0;
        readListed(l[0]);
        readListed(l[1]);
        const std::string_view text = KZi_ListedText(l[1]);
        const int32_t date =
            l[1].d.tokenClass == KZi_TokenClass::String ? KZi_DateOfConstant(text) : KZi_LastValueDecimal(text);
        readListed(l[2]);
        return KZi_ValidDateOf(date);
    }
    case Direct::Lookup: {
        constexpr std::size_t kKeyLength = 99;
        readListed(l[0]);
        readListed(l[1]);
        const std::string_view key = KZi_Cut(KZi_ListedText(l[1]), kKeyLength);
        readListed(l[2]);
        readListed(l[3]);
        // No column start: it is looked for and the ')' put back.
        readListed(l[4]);
        s.pos = s.tokenStart;
        readListed(l[4]);
        return KZi_LookupOf(key, n.target, 1, 0, KZi_MATCH_EXACT);
    }
    case Direct::None: break;
    }
    return 0;
}

int32_t evalNode(const ENode& n);

[[gnu::noinline]] int32_t evalGuarded(const ENode& n)
{
    Nest guard(n.nest);
    return evalNode(n);
}

inline int32_t eval(const ENode* n)
{
    return n->nest != 0 ? evalGuarded(*n) : evalNode(*n);
}

// The nodes that are not met on every line.
[[gnu::noinline]] int32_t evalOther(const ENode& n)
{
    switch (n.kind) {
    case EK::VarLed: {
        if (KZi_Variable* v = KZi_FindVariable(n.name, false)) {
            const auto variable = static_cast<int32_t>(v - KZi_VariableAt(0));
            const int32_t type = v->type;
            take(n.r1);
            if ((type & (KZi_VarType::Array | KZi_VarType::Pointer)) != 0 && n.flag2) {
                // The walk over the index, then (when it met no end) the token after it.
                for (const Read& r : n.skip)
                    take(r);
                if (n.flag4)
                    take(n.r4);
                if (n.flag3) {
                    take(n.r5);
                    const int32_t index = eval(n.pb);
                    if (!n.flag5)
                        KZi_SyntaxError(19);
                    take(n.r6);
                    const int32_t value = eval(n.pa);
                    KZi_AssignVariable(variable, index, value);
                    return value;
                }
            } else if (n.flag1) {
                take(n.r3);
                const int32_t value = eval(n.pa);
                KZi_AssignVariable(variable, 0, value);
                return value;
            }
        }
        take(n.r2);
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
        const auto variable = static_cast<int32_t>(KZi_FindVariable(n.name, true) - KZi_VariableAt(0));
        const int32_t value = KZi_VariableAt(variable)->value;
        if (!n.flag2)
            return value;
        take(n.r2);
        const int32_t index = eval(n.pa);
        if (n.flag3)
            KZi_SyntaxError(19);
        take(n.r3);
        return KZi_ElementOf(variable, index);
    }
    case EK::Lib:
    case EK::User: {
        int32_t v = 0;
        if (n.kind == EK::Lib) {
            // The table is looked at when the call runs, as the interpreter does.
            const KZi_LibFnc* fn = KZi_LibFunction(n.op);
            if (fn == nullptr || fn->handler == nullptr)
                KZi_SyntaxError(8);
            if (n.direct != Direct::None && fn->handler == directHandler(n.direct)) {
                v = runDirect(n);
            } else {
                // The built-in reads its list from the compiled tokens.
                KZi_CallList list{n.list.data(), static_cast<uint32_t>(n.list.size()), 0};
                const CallListScope scope(list);
                v = fn->handler();
            }
        } else {
            v = KZi_CallUserFunction(n.op);
        }
        // A list read to its end leaves the position after its ')'.
        if (S().pos != n.end)
            throw std::logic_error("compiled logic: a call's list ended elsewhere");
        take(n.r1);
        return v;
    }
    case EK::Paren: {
        Nest guard;
        take(n.r1);
        const int32_t v = eval(n.pa);
        if (n.flag1)
            KZi_SyntaxError(12);
        take(n.r2);
        return v;
    }
    case EK::Error:
        KZi_SyntaxError(n.op);
    default:
        break;
    }
    return 0;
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
        if (n.op == '-')
            return wrap(0u - static_cast<uint32_t>(v));
        if (n.op == '!')
            return v == 0 ? 1 : 0;
        return v;
    }
    case EK::Binary:
    case EK::Compare:
    case EK::Logical: {
        const int32_t l = eval(n.pa);
        take(n.r1);
        return KZi_ApplyOperator(n.op, l, eval(n.pb));
    }
    default:
        return evalOther(n);
    }
}

int32_t evalRoot(KZi_CompiledNodes& nodes, int32_t id, bool& empty)
{
    const ENode& n = nodes.expressions[static_cast<std::size_t>(id)];
    KZi_InterpreterState& s = S();
    // The root's guard and those of the expression below it are entered at
    // once when none of them passes the bound: nothing read between them
    // sees the count.
    const ENode* inner = n.pa;
    const int32_t together = n.flag1 ? 0 : 1 + inner->nest;
    const bool fold = together > 1 && s.nesting + together <= KZi_MaxExpressionNesting;
    Nest guard(fold ? together : 1);
    take(n.r1);
    empty = n.flag1;
    if (empty)
        return 0;
    const int32_t v = fold ? evalNode(*inner) : eval(inner);
    s.pos = s.tokenStart;
    return v;
}

// An expression met by a compiled statement: compiled when it could be,
// else read by the interpreter.
int32_t evalAt(KZi_CompiledLogic& logic, int32_t id, bool& empty)
{
    if (id >= 0)
        return evalRoot(logic.nodes(), id, empty);
    return KZi_EvalExpressionEx(empty);
}

void jumpForward(std::size_t distance)
{
    KZi_InterpreterState& s = S();
    s.pos = std::min(s.pos + distance, s.logic.size());
}

// The token after an if's then-part: whether it is an else, which the then
// path skips by its distance.
void afterThen(SNode& n)
{
    KZi_InterpreterState& s = S();
    AfterThen& a = n.afterThen;
    if (a.pos != s.pos) {
        a = AfterThen{};
        a.pos = static_cast<uint32_t>(s.pos);
        KZi_DecodedToken d;
        std::size_t q = s.pos;
        while (q < s.logic.size() && s.logic[q] == KZi_Byte::Newline)
            ++q;
        if (q < s.logic.size() && KZi_TryDecodeToken(s.logic, q, d) && d.tokenClass != KZi_TokenClass::Field) {
            a.known = true;
            a.read = {static_cast<uint32_t>(s.pos), d.start, d.next};
            a.isElse = d.tokenClass == KZi_TokenClass::BlockKeyword && d.value == KZi_Byte::Else;
            a.distance = d.operand;
        }
    }
    if (!a.known) {
        KZi_GetToken();
        const KZi_Token& t = s.token;
        if (t.tokenClass == KZi_TokenClass::BlockKeyword && t.value == KZi_Byte::Else) {
            if (t.operand < 0)
                KZi_SyntaxError(0);
            jumpForward(static_cast<std::size_t>(t.operand));
        } else {
            KZi_PutBack();
        }
        return;
    }
    take(a.read);
    if (a.isElse) {
        if (a.distance < 0)
            KZi_SyntaxError(0);
        jumpForward(static_cast<std::size_t>(a.distance));
    } else {
        s.pos = a.read.start;
    }
}

} // namespace

KZi_CompiledLogic::KZi_CompiledLogic(std::string_view logic)
    : logic_(logic),
      statements_(logic.size() + 1, kUnknown),
      expressions_(logic.size() + 1, kUnknown),
      nodes_(std::make_unique<KZi_CompiledNodes>())
{
}

KZi_CompiledLogic::~KZi_CompiledLogic() = default;

std::size_t KZi_CompiledLogic::compiledStatements() const
{
    return static_cast<std::size_t>(std::count_if(statements_.begin(), statements_.end(), [](int32_t id) { return id >= 0; }));
}

std::size_t KZi_CompiledLogic::compiledExpressions() const
{
    return static_cast<std::size_t>(std::count_if(expressions_.begin(), expressions_.end(), [](int32_t id) { return id >= 0; }));
}

int32_t KZi_CompiledLogic::statementAfter(int32_t before, std::size_t position)
{
    SNode& n = nodes_->statements[static_cast<std::size_t>(before)];
    if (n.nextPos == position)
        return n.nextId;
    const int32_t id = statementAt(position);
    n.nextPos = static_cast<uint32_t>(position);
    n.nextId = id;
    return id;
}

int32_t KZi_CompiledLogic::compileStatementAt(std::size_t position)
{
    if (position >= statements_.size())
        return -1;
    int32_t id = -1;
    const std::size_t expressions = nodes_->expressions.size();
    const std::size_t statements = nodes_->statements.size();
    try {
        id = Compiler(logic_, *nodes_).statement(static_cast<uint32_t>(position));
    } catch (const NotCompilable&) {
        nodes_->expressions.resize(expressions);
        nodes_->statements.resize(statements);
        id = -1;
    }
    statements_[position] = id;
    return id;
}

int32_t KZi_CompiledLogic::compileExpressionAt(std::size_t position)
{
    if (position >= expressions_.size())
        return -1;
    int32_t id = -1;
    const std::size_t expressions = nodes_->expressions.size();
    try {
        id = Compiler(logic_, *nodes_).root(static_cast<uint32_t>(position));
    } catch (const NotCompilable&) {
        nodes_->expressions.resize(expressions);
        id = -1;
    }
    expressions_[position] = id;
    return id;
}

int32_t KZi_EvalCompiledExpression(KZi_CompiledLogic& logic, int32_t id, bool& empty)
{
    return evalRoot(logic.nodes(), id, empty);
}

KZi_StatementEnd KZi_RunCompiledStatement(KZi_CompiledLogic& logic, int32_t id)
{
    KZi_InterpreterState& s = S();
    SNode& n = logic.nodes().statements[static_cast<std::size_t>(id)];
    // The runner's step, then the statement's first token.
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
        s.pos = n.first.start;
        evalRoot(logic.nodes(), n.expr, empty);
        if (n.staticSemi) {
            take(n.semi);
            if (!n.semiOk)
                KZi_SyntaxError(6);
        } else {
            KZi_Expect(';', 6);
        }
        return KZi_StatementEnd::Next;
    case SK::Return:
        s.result = evalRoot(logic.nodes(), n.expr, empty);
        s.returning = true;
        return KZi_StatementEnd::Next;
    case SK::If: {
        take(n.open);
        const int32_t condition = evalRoot(logic.nodes(), n.expr, empty);
        take(n.close);
        if (condition != 0) {
            KZi_RunBlock(false);
            if (s.returning)
                return KZi_StatementEnd::Next;
            afterThen(n);
            return KZi_StatementEnd::Next;
        }
        s.pos = n.target;
        if (!n.targetKnown) {
            KZi_GetToken();
            if (s.token.tokenClass == KZi_TokenClass::BlockKeyword && s.token.value == KZi_Byte::Else)
                KZi_RunBlock(false);
            else
                KZi_PutBack();
            return KZi_StatementEnd::Next;
        }
        take(n.targetRead);
        if (n.targetElse)
            KZi_RunBlock(false);
        else
            s.pos = n.targetRead.start;
        return KZi_StatementEnd::Next;
    }
    case SK::Decl: {
        take(n.reread);
        for (const Declarator& d : n.declarators) {
            int32_t type = n.baseType;
            if (d.pointer) {
                take(d.star);
                type |= KZi_VarType::Pointer;
            }
            take(d.name);
            take(d.after);
            int32_t size = 0;
            int32_t value = 0;
            if (d.array) {
                type |= KZi_VarType::Array;
                size = evalAt(logic, d.size, empty);
                value = KZi_NewArrayStorage(type, size);
                take(d.close);
                take(d.next);
            }
            KZi_DeclareVariable(d.text, type, size, value);
        }
        return KZi_StatementEnd::Next;
    }
    }
    return KZi_StatementEnd::Next;
}

} // namespace ketrel
