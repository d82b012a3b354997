// The compiler of edit logic into position-keyed trees, and their runner.
//
// Every compile function below mirrors one function of the interpreter
// (Statements.cpp, Evaluator.cpp) and records, instead of doing them, the
// token reads that function makes: where each read starts (the work it is
// charged at), the token's first byte (where a put-back returns to), the
// position after it, and the field whose value it reads. The runner replays
// those reads with the values and side effects of the run. Where a token's
// text decides (KZi_Expect) and the token is a field reference, the field's
// value decides when the run reads it; where the token after an expression
// depends on the run (an assignment or not, by the variable's type), the run
// meets it where it stands (KZi_TokenAt). Built-in calls read their lists
// through KZi_CompiledArgs (CompiledArgs.cpp).

#include "CompiledLogic.h"

#include "AsciiCase.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "CompiledNodes.h"
#include "EditRunContext.h"
#include "Failure.h"
#include "InterpreterState.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>

namespace ketrel {

namespace {

// Built-ins that read the statement's ';' after their list and put it back.
constexpr int32_t kLibPrint = 29;
constexpr int32_t kLibPuts = 32;

using Read = KZi_Read;

// A token as the reader meets it when it reads from `at`.
struct Tok {
    KZi_DecodedToken d;
    uint32_t at = 0;

    bool is(KZi_TokenClass c, int32_t v) const { return d.tokenClass == c && d.value == v; }
    bool isPunct(int32_t v) const { return is(KZi_TokenClass::Punctuation, v); }
    bool isOperator(int32_t v) const { return is(KZi_TokenClass::Operator, v); }
    bool isEnd() const { return isPunct(KZi_TokenEnd); }
    bool isField() const { return d.tokenClass == KZi_TokenClass::Field; }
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

// A call of a user function: its argument list, each argument's compiled
// root and what follows it.
struct UserCall {
    Read open;
    KZi_Check openCheck = KZi_Check::Pass;
    Read first;          // the token after '(' (a ')' ends the list at once)
    bool none = false;
    struct Argument {
        int32_t root = -1;
        Read after;      // read again after the argument
        bool comma = false;
        bool close = false;
    };
    std::vector<Argument> arguments;
    bool tooMany = false;  // a 17th argument stands next: syntax error 12
};

// The reads of a node past its first, where it has any (VarAtom with an
// index, VarLed, Paren).
struct ENodeReads {
    Read r2, r3, r4, r5, r6;
    std::vector<Read> skip;  // VarLed: raw reads over an index
};

// A node takes two cache lines. The first holds what the fast evaluator
// reads of a node, the second what the checked evaluator reads besides (and
// what a root holds); the reads past the first are kept apart.
} // namespace

struct alignas(64) KZi_ExprNode {
    EK kind = EK::Error;
    bool flag1 : 1 = false;  // Root: empty; VarLed: t1 is '='; VarAtom: '(' follows; Paren: ')' missing
    bool flag2 : 1 = false;  // VarLed: '[' follows; VarAtom: indexed
    bool flag3 : 1 = false;  // VarLed: the token after the index is '='; VarAtom: ']' missing
    bool flag4 : 1 = false;  // VarLed: the token after the index was read (the walk met no end)
    bool flag5 : 1 = false;  // VarLed: the index of an assignment is closed by ']'
    // Root: whether the expression below reads no field and charges only
    // its reads and variable searches until it ends or makes a call after
    // which all is charged the checked way (see callLast), and at most how
    // many expression guards it holds at once before that (255: more than
    // any run allows); with mostReads and mostSearches, at most how many
    // reads and searches it makes on any path before the call: then the run
    // knows, before it starts, whether any of those charges can pass the
    // work bound.
    bool pure : 1 = false;
    // A call (Lib, User), and a unary or binary node or parentheses whose
    // last operand ends in a call or whose first one does (then the rest of
    // it runs the checked way): what it charges after its first call is
    // charged the checked way.
    bool callLast : 1 = false;
    uint8_t mostDepth = 0;
    // How the fast evaluator reads the node as an operand: a constant or a
    // plain variable in line, the rest by `fast` (chosen when it is made).
    enum class Operand : uint8_t { Other, Const, Var } operand = Operand::Other;
    // Operator byte, error number, constant, call index; VarLed: the raw
    // reads over its index.
    int32_t op = 0;
    // What the fast evaluator runs for the node (chosen when it is made).
    int32_t (*fast)(const KZi_ExprNode&) = nullptr;
    // The children, as the runner follows them (nodes never move).
    const KZi_ExprNode* pa = nullptr;
    const KZi_ExprNode* pb = nullptr;
    KZi_VariableName name;
    const KZi_ExprNode* pc = nullptr;
    // The second line.
    Read r1;
    KZi_RootEnd rootEnd;  // Root
    // Root: see `pure`. A call in a pure root: the call token's first byte
    // and the position after it.
    union {
        int32_t mostReads = 0;
        uint32_t callStart;
    };
    union {
        int32_t mostSearches = 0;
        uint32_t callNext;
    };
    union {
        KZi_CallSite* site = nullptr;  // Lib
        UserCall* call;                // User
        ENodeReads* more;              // VarAtom with an index, VarLed, Paren
    };
    KZi_ArgStep* steps = nullptr;  // Lib: the site's steps
    uint32_t listEnd = 0;  // Lib: where the built-in leaves the position
    // Where the position stands when the node's syntax error is raised
    // (Error; Paren without ')'; VarAtom and VarLed without ']').
    uint32_t errorPos = 0;
    // Expression guards the interpreter enters before this node does
    // anything (its assignment level): KZi_MaxExpressionNesting bounds them.
    int32_t nest = 0;
    // A call in a pure root: the guards held when the call starts, counted
    // from the root's (set once the root is made); a binary node whose first
    // operand ends in a call: those held while it runs.
    int32_t callNest = 0;
};

namespace {

using ENode = KZi_ExprNode;
using FastFn = int32_t (*)(const ENode&);
// What the fast evaluator runs for a node of this kind (and operator).
FastFn fastHandlerFor(const ENode& n);

enum class SK : uint8_t { Expr, Open, Close, If, Return, Decl, Noop, While, Do, For, Else };

struct Declarator {
    bool pointer = false;
    Read star;
    Read name;
    bool named = true;   // the name token is a variable (else syntax error 0)
    KZi_VariableName text;
    Read after;          // the token after the name
    bool array = false;
    int32_t size = -1;   // expression
    KZi_TokenAt close;   // the ']' (met where the size expression ends)
    KZi_TokenAt next;    // the token after ']'
    bool comma = false;  // the token after the declarator: ',' (another follows)
    bool semicolon = false;
};

// As ENode: the first line holds what the runner reads of a statement
// that runs fast, and what it reads to go on to the next statement.
struct alignas(64) SNode {
    SK kind = SK::Noop;
    // The most expression guards held when the statement starts that let
    // it run fast (its root's and those below it stay within the bound);
    // -1: it never runs fast.
    int16_t fastNesting = -1;
    int32_t skip = 0;  // if, while, for: the skip distance (-1: damaged digits)
    // Expr, if, while, return: the expression below the root, when the
    // statement may run fast with its own reads (those before it and, for an
    // expression statement and an if, the token after it); the steps charged
    // before it (the runner's, the statement's reads, the root's), the most
    // steps the statement charges besides its variable searches, the most
    // searches, and where the expression ends.
    const ENode* fast = nullptr;
    // The statement met after this one when it ended at `nextPos` last time
    // (KZi_CompiledLogic::statementAfter), and where it is.
    SNode* nextNode = nullptr;
    uint32_t nextPos = UINT32_MAX;
    int32_t id = -1;
    int32_t fastBefore = 0;
    int32_t fastMost = 0;
    int32_t fastSearches = 0;
    uint32_t fastEnd = 0;
    uint32_t afterStart = 0;  // Expr, if that run fast: the token after the expression
    uint32_t afterNext = 0;
    int32_t expr = -1;
    int32_t nextId = -1;
    // The rest.
    Read first;
    Read open;
    KZi_Check openCheck = KZi_Check::Pass;
    const ENode* root = nullptr;  // the root of `expr`
    KZi_TokenAt after;    // Expr: its ';'; if: its ')'; do: the while after the body
    KZi_TokenAt target;   // if: where a false condition jumps to
    KZi_TokenAt afterThen;  // if: the token after its then-part
    int32_t doCondition = -1;  // do: the condition after `after`'s while (-1: read)
    // for
    int32_t init = -1, condition = -1, step = -1;
    KZi_TokenAt initEnd, conditionEnd;  // the ';' after each part (unless empty)
    uint32_t conditionStart = 0, stepStart = 0;
    std::vector<Read> walk;  // for: over the step to its ')'; else: over the else part
    bool walkEnds = false;   // for: the walk meets the end of the logic (syntax error 12)
    // declarations
    int32_t baseType = 0;
    Read reread;
    std::vector<Declarator> declarators;
};
static_assert(offsetof(ENode, r1) == 64 && sizeof(ENode) == 128, "ENode's lines");
static_assert(offsetof(SNode, first) == 64, "SNode's first line");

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

// The parameter list of user function i, read at its code position, as every
// call reads it.
struct FunctionHeader {
    bool compiled = false;  // false: the interpreter reads it
    Read open;
    KZi_Check openCheck = KZi_Check::Pass;
    Read first;
    bool none = false;
    struct Parameter {
        Read keyword;
        bool typed = false;  // char or int (else syntax error 9)
        Read name;
        bool named = false;  // a variable (else syntax error 0)
        KZi_VariableName text;
        Read after;
        bool comma = false;
        bool close = false;
    };
    std::vector<Parameter> parameters;
};

} // namespace

struct KZi_CompiledNodes {
    NodeStore<ENode> expressions;
    NodeStore<SNode> statements;
    // Things nodes point at, kept apart so that forgetting nodes leaves
    // them (they stay unused).
    std::deque<KZi_CallSite> sites;
    std::deque<UserCall> calls;
    std::deque<ENodeReads> reads;
    std::vector<FunctionHeader> headers;  // by function index; made at its first call
    std::vector<bool> headerTried;
    // The epoch the variable names of `expressions` were numbered in: the
    // runner reads their numbers without asking (see fastFind).
    uint32_t namesEpoch = 0;
};

bool KZi_TokenAt::expects(char c) const
{
    if (d.tokenClass == KZi_TokenClass::Field) {
        const std::string_view text = KZi_Interp().token.text;
        return !text.empty() && text[0] == c;
    }
    return first == c;
}

namespace {

// The first character of a token's text as KZi_Expect compares it (0: none;
// a field's is its value's).
char firstOf(std::string_view logic, const KZi_DecodedToken& d)
{
    if (d.tokenClass == KZi_TokenClass::Function)
        return static_cast<char>(d.operand);
    if (d.tokenClass == KZi_TokenClass::Punctuation && d.value == KZi_TokenEnd)
        return 0;
    return d.textLength != 0 ? logic[d.textStart] : 0;
}

// Decodes the token a read from `p` meets (newlines skipped); false for a
// damaged token.
bool decodeFrom(std::string_view logic, uint32_t p, KZi_DecodedToken& d)
{
    std::size_t q = p;
    while (q < logic.size() && logic[q] == KZi_Byte::Newline)
        ++q;
    if (q >= logic.size()) {
        d = KZi_DecodedToken{};
        d.tokenClass = KZi_TokenClass::Punctuation;
        d.value = KZi_TokenEnd;
        d.start = static_cast<uint32_t>(q);
        d.next = static_cast<uint32_t>(q);
        return true;
    }
    return KZi_TryDecodeToken(logic, q, d);
}

} // namespace

void KZi_MeetTokenAt(KZi_TokenAt& t, std::string_view logic, std::size_t pos)
{
    if (t.pos == pos)
        return;
    t = KZi_TokenAt{};
    t.pos = static_cast<uint32_t>(pos);
    t.known = decodeFrom(logic, static_cast<uint32_t>(pos), t.d);
    if (!t.known)
        return;
    t.first = firstOf(logic, t.d);
    t.read = {static_cast<uint32_t>(pos), t.d.start, t.d.next, KZi_NoField};
}

void KZi_TakeSlow(const KZi_Read& r)
{
    KZi_InterpreterState& s = KZi_InterpState;
    s.pos = r.at;
    if (KZi_Work.used > KZi_Work.end)
        KZi_WorkBoundPassed();
    // The newlines before the token, one by one, while the line hook watches.
    while (s.pos < r.start && s.debug) {
        if (s.logic[s.pos] == KZi_Byte::Newline) {
            ++s.pos;
            KZi_LineHook(s.pos);
        } else {
            ++s.pos;
        }
    }
    s.tokenStart = r.start;
    s.pos = r.next;
    if (r.field != KZi_NoField)
        s.token.text = KZi_FieldTokenText(r.field);
}

namespace {

class Compiler {
public:
    Compiler(std::string_view logic, KZi_CompiledNodes& nodes) : logic_(logic), nodes_(nodes) {}

    int32_t root(uint32_t position, Tok* follow = nullptr, bool* varies = nullptr)
    {
        ENode n;
        n.kind = EK::Root;
        const Tok first = readAt(position);
        n.r1 = rd(first);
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
        const Cost cost = costOf(nodes_.expressions[static_cast<std::size_t>(r.node)], true);
        n.pure = cost.pure && !r.dead && !r.ambiguous;
        if (n.pure)
            countCallGuards(*n.pa, 1);
        n.mostReads = 1 + cost.reads;
        n.mostSearches = cost.searches;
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

    int32_t statement(uint32_t position);
    bool header(int32_t index, uint32_t position, FunctionHeader& h);

private:
    // What an expression may charge: its reads and variable searches on its
    // costliest path, and whether it calls nothing.
    struct Cost {
        bool pure = true;
        int32_t reads = 0;
        int32_t searches = 0;
        int32_t depth = 0;  // expression guards held at once, at most
        Cost& then(const Cost& o)
        {
            pure = pure && o.pure;
            reads += o.reads;
            searches += o.searches;
            depth = std::max(depth, o.depth);
            return *this;
        }
        static Cost most(const Cost& a, const Cost& b)
        {
            return {a.pure && b.pure, std::max(a.reads, b.reads), std::max(a.searches, b.searches),
                    std::max(a.depth, b.depth)};
        }
    };
    static Cost reads(int32_t n, int32_t searches = 0) { return {true, n, searches, 0}; }
    // `last`: nothing is charged after the node but what a built-in called
    // last charges itself (the reads after the expression aside).
    static Cost costOf(const ENode* n, bool last) { return n != nullptr ? costOf(*n, last) : Cost{}; }
    static Cost costOf(const ENode& n, bool last)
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
    static Cost costBelow(const ENode& n, bool last)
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

    // The guards held when the built-in called last below `n` starts: those
    // entered down to it, from `held` (the root's).
    static void countCallGuards(const ENode& n, int32_t held)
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

    // The token read from `p` (newlines skipped), as GetToken reads it.
    Tok readAt(uint32_t p) const
    {
        Tok t;
        t.at = p;
        if (!decodeFrom(logic_, p, t.d))
            throw NotCompilable{};
        return t;
    }
    Tok next(const Tok& t) const { return readAt(t.d.next); }

    // A read of `t` in its turn, and again after a put-back; a field's value
    // is read with it. `raw`: a read that steps over a field.
    Read rd(const Tok& t) { return {t.at, t.d.start, t.d.next, fieldOf(t)}; }
    Read rerd(const Tok& t) { return {t.d.start, t.d.start, t.d.next, fieldOf(t)}; }
    static Read raw(const Tok& t) { return {t.at, t.d.start, t.d.next, KZi_NoField}; }
    static int32_t fieldOf(const Tok& t) { return t.isField() ? t.d.operand : KZi_NoField; }

    // Whether KZi_Expect(c) passes on the token (it compares the text).
    KZi_Check check(const Tok& t, char c) const
    {
        if (t.isField())
            return KZi_Check::Field;
        return firstOf(logic_, t.d) == c ? KZi_Check::Pass : KZi_Check::Fail;
    }
    std::string_view text(const Tok& t) const { return logic_.substr(t.d.textStart, t.d.textLength); }

    // The token after a whole expression, met where the run leaves it (at
    // its first byte, put back), or read in its turn (`inTurn`).
    void meet(KZi_TokenAt& at, const Tok& follow, bool varies, bool inTurn = false)
    {
        if (varies)
            return;
        at.pos = inTurn ? follow.at : follow.d.start;
        at.known = true;
        at.d = follow.d;
        at.first = firstOf(logic_, follow.d);
        at.read = {at.pos, follow.d.start, follow.d.next, KZi_NoField};
    }

    // The node `id` (null: none).
    const ENode* at(int32_t id) { return id >= 0 ? &nodes_.expressions[static_cast<std::size_t>(id)] : nullptr; }

    int32_t add(ENode n)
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
        case EK::Logical: n.callLast = n.pa->callLast || n.pb->callLast; break;
        default: break;
        }
        n.fast = fastHandlerFor(n);
        n.operand = n.kind == EK::Const                                ? ENode::Operand::Const
                    : n.kind == EK::VarAtom && !n.flag1 && !n.flag2 ? ENode::Operand::Var
                                                                      : ENode::Operand::Other;
        nodes_.expressions.push_back(std::move(n));
        return static_cast<int32_t>(nodes_.expressions.size() - 1);
    }

    Result error(int32_t number, Tok follow)
    {
        ENode n;
        n.kind = EK::Error;
        n.op = number;
        n.errorPos = follow.d.next;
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
        n.name = KZi_VariableName(text(cur));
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
                    m.r5 = rd(indexFirst);
                    const Result index = assignment(indexFirst, false);
                    needStatic(index);
                    n.pb = at(index.node);
                    n.flag5 = index.dead || index.follow.isPunct(']');
                    n.errorPos = index.follow.d.next;
                    const Tok first = readAt(t2.d.next);
                    m.r6 = rd(first);
                    const Result rhs = assignment(first, whole);
                    n.pa = at(rhs.node);
                    out = (index.dead || !n.flag5) ? b : merge(b, rhs);
                }
            }
        }
        n.op = static_cast<int32_t>(m.skip.size());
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
            n.pa = at(left.node);
            const Tok first = next(left.follow);
            n.r1 = rd(first);
            const Result right = (this->*sub)(first);
            n.pb = at(right.node);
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
        n.pa = at(left.node);
        const Tok first = next(left.follow);
        n.r1 = rd(first);
        const Result right = additive(first);
        n.pb = at(right.node);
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
            n.r1 = rd(first);
            const Result inner = primary(first);
            n.pa = at(inner.node);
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
        n.more = &nodes_.reads.emplace_back();
        const Tok first = next(cur);
        n.r1 = rd(first);
        const Result inner = assignment(first, false);
        needStatic(inner);
        n.pa = at(inner.node);
        if (inner.dead)
            return {add(n), inner.follow, true, false};
        if (!inner.follow.isPunct(')')) {
            n.flag1 = true;
            n.errorPos = inner.follow.d.next;
            return {add(n), inner.follow, true, false};
        }
        const Tok after = next(inner.follow);
        n.more->r2 = rd(after);
        return {add(n), after, false, false};
    }

    // The tokens of a call's list, '(' right after the call token to its
    // matching ')'. Whatever could be taken for a separator by its text (a
    // field's value, a string or character starting with ',' or ')') must
    // stand alone between separators, where no reader expects a separator,
    // so that the built-in reads the list to the ')' that closes it.
    std::vector<Tok> listOf(const Tok& call) const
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
    KZi_CallSite& site(const std::vector<Tok>& list)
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
    UserCall& userCall(const Tok& call, uint32_t& end)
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
        case KZi_TokenClass::Function: {
            const auto index = static_cast<unsigned char>(static_cast<char>(cur.d.operand));
            if (cur.d.value == KZi_Byte::LibFunction) {
                n.kind = EK::Lib;
                n.op = index;
                n.callStart = cur.d.start;
                n.callNext = cur.d.next;
                const std::vector<Tok> list = listOf(cur);
                n.site = &site(list);
                n.site->logic = logic();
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

    KZi_CompiledLogic* logic() const { return logic_owner_; }

public:
    KZi_CompiledLogic* logic_owner_ = nullptr;

private:
    void declaration(SNode& n, const Tok& first);
    // The skip distance and the '(' of an if or a for.
    Tok opening(SNode& n, const Tok& first);
    // Whether a statement's expression may run fast with its own reads.
    void fastPath(SNode& n);
    void forLoop(SNode& n, const Tok& first);

    std::string_view logic_;
    KZi_CompiledNodes& nodes_;
    int32_t depth_ = 0;
};

void Compiler::declaration(SNode& n, const Tok& first)
{
    n.kind = SK::Decl;
    n.baseType = first.d.value == KZi_Byte::Char ? KZi_VarType::Char : KZi_VarType::Int;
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
            if (varies)
                throw NotCompilable{};
            const ENode& r = nodes_.expressions[static_cast<std::size_t>(d.size)];
            // The ']' is read after the size (after its ';' when it was empty).
            const Tok close = r.flag1 ? next(follow) : follow;
            meet(d.close, close, false, r.flag1);
            if (check(close, ']') != KZi_Check::Pass)
                throw NotCompilable{};
            after = next(close);
            meet(d.next, after, false, true);
        }
        d.comma = after.isOperator(',');
        d.semicolon = after.isPunct(';');
        n.declarators.push_back(std::move(d));
        if (!n.declarators.back().comma)
            return;
        prev = after;
    }
}

Tok Compiler::opening(SNode& n, const Tok& first)
{
    n.skip = first.d.operand;
    if (n.skip < 0)
        throw NotCompilable{};
    const Tok open = next(first);
    n.open = rd(open);
    n.openCheck = check(open, '(');
    if (n.openCheck == KZi_Check::Fail)
        throw NotCompilable{};
    return open;
}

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
    if (!n.walkEnds)
        n.step = root(n.stepStart);
}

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
            n.expr = root(first.d.next);
            break;
        case KZi_Byte::Do:
            n.kind = SK::Do;
            break;
        case KZi_Byte::For:
            forLoop(n, first);
            break;
        case KZi_Byte::Else: {
            // Skipped: one token, then to the '}' that closes the braces
            // counted from one (or the end), without fields.
            n.kind = SK::Else;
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
        n.kind = SK::Noop;
    }
    n.root = n.expr >= 0 ? &nodes_.expressions[static_cast<std::size_t>(n.expr)] : nullptr;
    fastPath(n);
    n.id = static_cast<int32_t>(nodes_.statements.size());
    nodes_.statements.push_back(std::move(n));
    return static_cast<int32_t>(nodes_.statements.size() - 1);
}

void Compiler::fastPath(SNode& n)
{
    if (n.expr < 0 || n.first.field != KZi_NoField)
        return;
    const ENode& root = nodes_.expressions[static_cast<std::size_t>(n.expr)];
    if (!root.pure)
        return;
    // The token after the expression: known, no field, the one expected.
    auto endsWith = [&](char c) {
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
    const bool after = n.kind == SK::Expr || n.kind == SK::If;
    n.fastNesting = static_cast<int16_t>(KZi_MaxExpressionNesting - 1 - int32_t{root.mostDepth});
    n.fastBefore = reads - (after ? 1 : 0) + 1;
    n.fastMost = reads + root.mostReads;
    n.fastSearches = root.mostSearches;
    n.fastEnd = root.rootEnd.start;
    n.afterStart = n.after.read.start;
    n.afterNext = n.after.read.next;
    n.fast = root.pa;
}

bool Compiler::header(int32_t index, uint32_t position, FunctionHeader& h)
{
    (void)index;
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

// ---------------------------------------------------------------- runner

KZi_InterpreterState& S() { return KZi_InterpState; }

[[gnu::always_inline]] inline void take(const Read& r) { KZi_Take(r); }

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

[[gnu::noinline]] bool meetAndTake(KZi_TokenAt& t)
{
    KZi_InterpreterState& s = S();
    KZi_MeetTokenAt(t, s.logic, s.pos);
    if (!t.known) {
        KZi_GetToken();  // fails as the interpreter fails on it
        return false;
    }
    take(t.read);
    if (t.d.tokenClass == KZi_TokenClass::Field)
        s.token.text = KZi_FieldTokenText(t.d.operand);
    return true;
}

// The token where the run now stands, met at `t` (decoded and kept when it
// stands elsewhere than last time), and taken; false when it is damaged (the
// token reader then read it, and failed).
inline bool takeAt(KZi_TokenAt& t)
{
    if (t.pos != S().pos || !t.known) [[unlikely]]
        return meetAndTake(t);
    take(t.read);
    if (t.d.tokenClass == KZi_TokenClass::Field) [[unlikely]]
        S().token.text = KZi_FieldTokenText(t.d.operand);
    return true;
}

// KZi_Expect(c, number) on the token where the run stands.
inline void expectAt(KZi_TokenAt& t, char c, int32_t number)
{
    if (!takeAt(t))
        return;
    if (t.d.tokenClass == KZi_TokenClass::Field ? !t.expects(c) : t.first != c) [[unlikely]]
        KZi_SyntaxError(number);
}

void check(KZi_Check c, char ch, int32_t number)
{
    if (c == KZi_Check::Fail)
        KZi_SyntaxError(number);
    if (c == KZi_Check::Field) {
        const std::string_view text = S().token.text;
        if (text.empty() || text[0] != ch)
            KZi_SyntaxError(number);
    }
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

// The fast evaluator runs a pure root's expression (reading no field, making
// at most one call outside the checked way: see ENode::pure and callLast)
// once the run has made sure that none of its charges before the call can
// pass the work bound, none of its expression guards the nesting bound, and
// no debugger watches. Then nothing can see the run until the expression
// ends or the call starts but a syntax error, which sees only the position:
// the fast evaluator adds the steps the reads and searches charge, in the
// order the checked evaluator adds them one by one, and sets the position
// where a syntax error stands, where the call starts (fastCall) and where
// the expression ends, as the checked evaluator leaves it. From the call on
// all runs the checked way.
[[gnu::always_inline]] inline void charge(int64_t steps) { KZi_Work.used += steps; }

// Expression guards the checked reading holds at a point of a fast run,
// known (when it was made) not to pass the bound.
class Held {
public:
    explicit Held(int32_t count) : count_(count) { S().nesting += count; }
    ~Held() { S().nesting -= count_; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    int32_t count_;
};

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

// A node's value. Each node runs what was chosen for its kind (and
// operator) when it was made; a constant or a plain variable as an operand
// is read in line.
[[gnu::always_inline]] inline int32_t fastEval(const ENode& n) { return n.fast(n); }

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

int32_t callLib(const ENode& n);
int32_t callUserThenRead(const ENode& n);
template <int32_t (*Call)(const ENode&)>
int32_t fastCall(const ENode& n);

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
    case EK::Lib: return &fastCall<callLib>;
    case EK::User: return &fastCall<callUserThenRead>;
    default: return &fastNone;  // roots: never run fast
    }
}

// Whether the pure root `n` may run fast now, in a statement that reads
// `more` tokens and charges its own step besides.
inline bool fastNow(const ENode& n, int32_t more)
{
    const KZi_InterpreterState& s = S();
    return n.pure && !s.debug && s.nesting + 1 + n.mostDepth <= KZi_MaxExpressionNesting &&
           KZi_Work.used + more + n.mostReads + int64_t{n.mostSearches} * (KZi_Stack.count >> 2) <= KZi_Work.end;
}

// The pure root `n` run fast: the position and the token's first byte rest
// on the token after it, as the checked run leaves them.
inline int32_t fastRoot(const ENode& n)
{
    KZi_InterpreterState& s = S();
    charge(1);
    const int32_t v = fastEval(*n.pa);
    s.pos = s.tokenStart = n.rootEnd.start;
    return v;
}

int32_t evalRoot(KZi_CompiledNodes& nodes, int32_t id, bool& empty);
int32_t evalRootNode(const ENode& n, bool& empty);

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
            Compiler c(S().logic, nodes);
            c.logic_owner_ = &logic;
            nodes.headers[i].compiled =
                c.header(index, static_cast<uint32_t>(S().functionOffsets[index]), nodes.headers[i]);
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

// The nodes that are not met on every line.
[[gnu::noinline]] int32_t evalOther(const ENode& n)
{
    switch (n.kind) {
    case EK::VarLed: {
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

// A root that may not run fast now, run the checked way.
[[gnu::noinline]] int32_t evalRootChecked(const ENode& n, bool empty)
{
    KZi_InterpreterState& s = S();
    // The root's guard and those of the expression below it are entered at
    // once when none of them passes the bound: nothing read between them
    // sees the count.
    const ENode* inner = n.pa;
    const int32_t together = n.flag1 ? 0 : 1 + inner->nest;
    const bool fold = together > 1 && s.nesting + together <= KZi_MaxExpressionNesting;
    Nest guard(fold ? together : 1);
    take(n.r1);
    if (empty)
        return 0;
    const int32_t v = fold ? evalNode(*inner) : eval(inner);
    s.pos = s.tokenStart;
    return v;
}

int32_t evalRootNode(const ENode& n, bool& empty)
{
    empty = n.flag1;
    if (fastNow(n, 0))
        return fastRoot(n);
    return evalRootChecked(n, empty);
}

int32_t evalRoot(KZi_CompiledNodes& nodes, int32_t id, bool& empty)
{
    return evalRootNode(nodes.expressions[static_cast<std::size_t>(id)], empty);
}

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
    if (count > 0 && !s.debug && KZi_Work.used + count <= KZi_Work.end) {
        KZi_Work.used += count;
        s.tokenStart = walk.back().start;
        s.pos = walk.back().next;
        return;
    }
    for (const Read& r : walk)
        take(r);
}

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
        KZi_RunBlock(false);
        if (s.returning)
            return KZi_StatementEnd::Next;
        // The token after the then-part: an else is skipped by its distance.
        if (!takeAt(n.afterThen))
            return KZi_StatementEnd::Next;
        if (n.afterThen.is(KZi_TokenClass::BlockKeyword, KZi_Byte::Else)) {
            if (n.afterThen.d.operand < 0)
                KZi_SyntaxError(0);
            jumpForward(static_cast<std::size_t>(n.afterThen.d.operand));
        } else {
            s.pos = s.tokenStart;
        }
        return KZi_StatementEnd::Next;
    }
    jumpForward(static_cast<std::size_t>(n.skip));
    if (!takeAt(n.target))
        return KZi_StatementEnd::Next;
    if (n.target.is(KZi_TokenClass::BlockKeyword, KZi_Byte::Else))
        KZi_RunBlock(false);
    else
        s.pos = s.tokenStart;
    return KZi_StatementEnd::Next;
}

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
    if (met != n.after.pos)
        n.doCondition = logic.expressionAt(n.after.d.next);
    bool empty = false;
    const int32_t condition =
        n.doCondition >= 0 ? evalRoot(logic.nodes(), n.doCondition, empty) : KZi_EvalExpressionEx(empty);
    if (condition != 0)
        s.pos = n.first.start;
}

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
        takeWalk(n.walk);
        if (n.walkEnds)
            KZi_SyntaxError(12);
        if ((empty ? 0 : condition) == 0) {
            jumpForward(static_cast<std::size_t>(n.skip));
            return;
        }
        KZi_RunBlock(false);
        if (s.returning)
            return;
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

} // namespace

KZi_CompiledLogic::KZi_CompiledLogic(std::string_view logic)
    : logic_(logic),
      statements_(logic.size() + 1, kUnknown),
      expressions_(logic.size() + 1, kUnknown),
      nodes_(std::make_unique<KZi_CompiledNodes>())
{
}

KZi_CompiledLogic::~KZi_CompiledLogic() = default;

int32_t KZi_CompiledExpressionAt(KZi_CompiledLogic& logic, std::size_t position)
{
    return logic.expressionAt(position);
}

// Decoded logic makes its compiled form on first use; it is made here, with
// the compiler, so that the decoded form needs nothing of it but its name.
// The variable names' numbers last as long as their epoch, which changes
// only between runs: a run that takes the logic up numbers its expressions'
// names anew when the epoch has changed since they were numbered.
KZi_CompiledLogic& KZi_DecodedLogic::compiled()
{
    if (!compiled_)
        compiled_ = std::make_shared<KZi_CompiledLogic>(std::string_view(data_, length_));
    KZi_CompiledNodes& nodes = compiled_->nodes();
    if (nodes.namesEpoch != KZi_NameEpoch) {
        for (std::size_t i = 0; i < nodes.expressions.size(); ++i) {
            const ENode& n = nodes.expressions[i];
            if (n.kind == EK::VarAtom || n.kind == EK::VarLed)
                n.name.id();
        }
        nodes.namesEpoch = KZi_NameEpoch;
    }
    return *compiled_;
}

std::size_t KZi_CompiledLogic::compiledStatements() const
{
    return static_cast<std::size_t>(std::count_if(statements_.begin(), statements_.end(), [](int32_t id) { return id >= 0; }));
}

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
    const std::size_t expressions = nodes_->expressions.size();
    const std::size_t statements = nodes_->statements.size();
    try {
        Compiler c(logic_, *nodes_);
        c.logic_owner_ = this;
        id = c.statement(static_cast<uint32_t>(position));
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
        Compiler c(logic_, *nodes_);
        c.logic_owner_ = this;
        id = c.root(static_cast<uint32_t>(position));
    } catch (const NotCompilable&) {
        nodes_->expressions.resize(expressions);
        id = -1;
    }
    expressions_[position] = id;
    return id;
}

KZi_RootEnd KZi_CompiledRootEnd(KZi_CompiledLogic& logic, int32_t id)
{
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

namespace {

// A while once its condition is read.
KZi_StatementEnd runLoop(SNode& n, int32_t condition)
{
    KZi_InterpreterState& s = S();
    if (condition == 0) {
        jumpForward(static_cast<std::size_t>(n.skip));  // from the token after the condition
        return KZi_StatementEnd::Next;
    }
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
        if (!block || s.returning || s.debug)
            return KZi_StatementEnd::Next;
        if (n->nextPos != s.pos) [[unlikely]]
            logic.statementAfter(n->id, s.pos);
        if (n->nextNode == nullptr)
            return KZi_StatementEnd::Next;  // the interpreter reads it
        n = n->nextNode;
    }
}

} // namespace ketrel
