#pragma once

// The trees of compiled logic (CompiledLogic.h) as its compiler makes them
// and its runner runs them, shared by the units that hold their pieces, each
// beside the interpreter file it mirrors (the table in CompiledLogic.h says
// which): CompiledTokens.cpp, CompiledExpressions.cpp,
// CompiledFastExpressions.cpp, CompiledCalls.cpp, CompiledStatements.cpp,
// CompiledLogic.cpp. Not for the rest of the engine, which sees the compiled
// form through CompiledLogic.h and CompiledNodes.h alone.

#include "CompiledNodes.h"
#include "EditRunContext.h"
#include "InterpreterState.h"
#include "Variables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace ketrel {

// ---- the nodes -------------------------------------------------------------

namespace compiled_logic {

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

} // namespace compiled_logic

// A node takes two cache lines. The first holds what the fast evaluator
// reads of a node, the second what the checked evaluator reads besides (and
// what a root holds); the reads past the first are kept apart.
struct alignas(64) KZi_ExprNode {
    using EK = compiled_logic::EK;
    using Read = KZi_Read;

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
        compiled_logic::UserCall* call;    // User
        compiled_logic::ENodeReads* more;             // VarAtom with an index, VarLed, Paren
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

namespace compiled_logic {

using ENode = KZi_ExprNode;
using FastFn = int32_t (*)(const ENode&);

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

} // namespace compiled_logic

struct KZi_CompiledNodes {
    compiled_logic::NodeStore<compiled_logic::ENode> expressions;
    compiled_logic::NodeStore<compiled_logic::SNode> statements;
    // Things nodes point at, kept apart so that forgetting nodes leaves
    // them (they stay unused).
    std::deque<KZi_CallSite> sites;
    std::deque<compiled_logic::UserCall> calls;
    std::deque<compiled_logic::ENodeReads> reads;
    std::vector<compiled_logic::FunctionHeader> headers;  // by function index; made at its first call
    std::vector<bool> headerTried;
    // The epoch the variable names of `expressions` were numbered in: the
    // runner reads their numbers without asking (see fastFind,
    // CompiledFastExpressions.cpp).
    uint32_t namesEpoch = 0;
};

namespace compiled_logic {

// ---- the compiler ----------------------------------------------------------

// The first character of a token's text as KZi_Expect compares it (0: none;
// a field's is its value's).
char firstOf(std::string_view logic, const KZi_DecodedToken& d);
// Decodes the token a read from `p` meets (newlines skipped); false for a
// damaged token.
bool decodeFrom(std::string_view logic, uint32_t p, KZi_DecodedToken& d);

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
// What node `n` may charge (`last`: nothing is charged after the node but
// what a built-in called last charges itself, the reads after the
// expression aside).
Cost costOf(const ENode& n, bool last);
// The guards held when the built-in called last below `n` starts: those
// entered down to it, from `held` (the root's).
void countCallGuards(const ENode& n, int32_t held);

// Compiles the statements and expressions of one logic into its nodes. Its
// members stand beside the interpreter functions they mirror: expressions in
// CompiledExpressions.cpp, calls and function headers in CompiledCalls.cpp,
// statements in CompiledStatements.cpp.
class Compiler {
public:
    Compiler(std::string_view logic, KZi_CompiledNodes& nodes, KZi_CompiledLogic* owner)
        : logic_(logic), nodes_(nodes), owner_(owner)
    {
    }

    // The expression from `position`; `follow`: the token after it,
    // `varies`: which token follows depends on the run.
    int32_t root(uint32_t position, Tok* follow = nullptr, bool* varies = nullptr);
    int32_t statement(uint32_t position);
    // The parameter list of a user function, read at `position`.
    bool header(uint32_t position, FunctionHeader& h);

private:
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
    // A sub-expression whose follow must be known.
    static void needStatic(const Result& r)
    {
        if (r.ambiguous)
            throw NotCompilable{};
    }

    // CompiledExpressions.cpp
    int32_t add(ENode n);
    Result error(int32_t number, Tok follow);
    Result assignment(const Tok& cur, bool whole);
    Result varLed(const Tok& cur, bool whole);
    static Result merge(const Result& b, const Result& a);
    template <class Sub, class IsOp>
    Result binaryChain(const Tok& cur, EK kind, Sub sub, IsOp isOp);
    static bool isComparison(const Tok& t);
    Result logical(const Tok& cur);
    Result comparison(const Tok& cur);
    Result additive(const Tok& cur);
    Result multiplicative(const Tok& cur);
    Result unary(const Tok& cur);
    Result primary(const Tok& cur);
    Result atom(const Tok& cur);

    // CompiledCalls.cpp
    Result call(const Tok& cur);
    std::vector<Tok> listOf(const Tok& call) const;
    KZi_CallSite& site(const std::vector<Tok>& list);
    UserCall& userCall(const Tok& call, uint32_t& end);

    // CompiledStatements.cpp
    void declaration(SNode& n, const Tok& first);
    // The skip distance and the '(' of an if or a for.
    Tok opening(SNode& n, const Tok& first);
    // Whether a statement's expression may run fast with its own reads.
    void fastPath(SNode& n);
    void forLoop(SNode& n, const Tok& first);

    std::string_view logic_;
    KZi_CompiledNodes& nodes_;
    KZi_CompiledLogic* owner_;
    int32_t depth_ = 0;
};

// ---- the runner ------------------------------------------------------------

inline KZi_InterpreterState& S() { return KZi_InterpState; }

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

// takeAt's way when the token stands elsewhere (CompiledTokens.cpp).
[[gnu::noinline]] bool meetAndTake(KZi_TokenAt& t);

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

// KZi_Expect(ch, number) on the token just taken, as the compiler found it.
inline void check(KZi_Check c, char ch, int32_t number)
{
    if (c == KZi_Check::Fail)
        KZi_SyntaxError(number);
    if (c == KZi_Check::Field) {
        const std::string_view text = S().token.text;
        if (text.empty() || text[0] != ch)
            KZi_SyntaxError(number);
    }
}

// The checked evaluator (CompiledExpressions.cpp): the node's value, with
// its guards entered.
int32_t evalNode(const ENode& n);
[[gnu::noinline]] int32_t evalGuarded(const ENode& n);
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

// A node's value. Each node runs what was chosen for its kind (and
// operator) when it was made; a constant or a plain variable as an operand
// is read in line.
[[gnu::always_inline]] inline int32_t fastEval(const ENode& n) { return n.fast(n); }

// What the fast evaluator runs for a node of this kind and operator, chosen
// when the node is made (CompiledFastExpressions.cpp).
FastFn fastHandlerFor(const ENode& n);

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

// A root that may not run fast now, run the checked way.
[[gnu::noinline]] int32_t evalRootChecked(const ENode& n, bool empty);

// A compiled expression's root, run fast when it may.
inline int32_t evalRootNode(const ENode& n, bool& empty)
{
    empty = n.flag1;
    if (fastNow(n, 0))
        return fastRoot(n);
    return evalRootChecked(n, empty);
}

inline int32_t evalRoot(KZi_CompiledNodes& nodes, int32_t id, bool& empty)
{
    return evalRootNode(nodes.expressions[static_cast<std::size_t>(id)], empty);
}

// Calls (CompiledCalls.cpp): a built-in's from the token after its name, a
// user function's and the read of the token after it, and each as the fast
// evaluator meets it.
int32_t callLib(const ENode& n);
int32_t callUserThenRead(const ENode& n);
int32_t fastCallLib(const ENode& n);
int32_t fastCallUser(const ENode& n);

} // namespace compiled_logic

} // namespace ketrel
