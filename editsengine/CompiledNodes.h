#pragma once

// The nodes of compiled logic (CompiledLogic.h), shared by its compiler and
// runner (CompiledTree.h and the units it names) and by the argument reader
// of compiled built-in calls (CompiledArgs.cpp). Not for the rest of the
// engine.
//
// Ownership: every node lives in the KZi_CompiledNodes of its logic, in
// blocks that never move, until the decoded form that owns the compiled
// form is bound to other bytes or freed. Nodes point at one another and at
// the tokens they keep; nothing outside the logic's compiled form keeps a
// pointer to them past a run.

#include "BuiltinArgs.h"
#include "DecodedLogic.h"
#include "EditRunContext.h"
#include "InterpreterState.h"
#include "TableLookup.h"
#include "Variables.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel {

class KZi_CompiledLogic;

// One token read as the token reader reads it: charged at `at` (where the
// read starts; newlines between it and `start` reach the line hook while
// debugging), the token's first byte `start` (where a put-back returns to),
// the position after it `next`; `field` is the signed LocalNum of the field
// reference whose value the read resolves (KZi_NoField: none, or a read that
// steps over fields).
struct KZi_Read {
    uint32_t at = 0;
    uint32_t start = 0;
    uint32_t next = 0;
    int32_t field = KZi_NoField;
};

// What KZi_Expect decides on a token it reads: its text begins with the
// character or not, known when compiling; a field's value decides when read.
enum class KZi_Check : uint8_t { Pass, Fail, Field };

// A token met at a position only the run knows (after a statement whose
// end varies, after an expression whose follow does): decoded when first
// met there and kept, with the position it was met at.
struct KZi_TokenAt {
    uint32_t pos = UINT32_MAX;  // UINT32_MAX: none yet
    bool known = false;         // false: damaged, the token reader must read it
    KZi_Read read;              // (a field's value is read by whoever takes it: see `d`)
    KZi_DecodedToken d;
    char first = 0;             // the first character of its text (0: none)

    bool is(KZi_TokenClass c, int32_t v) const { return d.tokenClass == c && d.value == v; }
    // Whether KZi_Expect of `c` passes on the token once it was taken
    // (a field's value decides).
    bool expects(char c) const;
};

// The token at `pos` of `logic` (newlines before it skipped), decoded into
// `t` unless `t` holds it already. Fields are resolved when it is taken.
void KZi_MeetTokenAt(KZi_TokenAt& t, std::string_view logic, std::size_t pos);

// A compiled expression's root node (CompiledTree.h).
struct KZi_ExprNode;

// ---- taking tokens ---------------------------------------------------------

// The rest of KZi_Take once its step is counted, from where the read
// starts: the bound passed, the debugger watching, or a field's value read.
void KZi_TakeSlow(const KZi_Read& r);

// Takes a token as the token reader takes it: one step of work charged where
// the read starts, the newlines before it shown to the debugger's line hook
// while it watches, the position moved past it, a field's value read. (The
// position stands where the read starts only for what can see it there: the
// bound's error, the line hook, the field's read.)
[[gnu::always_inline]] inline void KZi_Take(const KZi_Read& r)
{
    KZi_InterpreterState& s = KZi_InterpState;
    if ((KZi_Work.used += 1) > KZi_Work.end || s.debug || r.field != KZi_NoField) [[unlikely]] {
        KZi_TakeSlow(r);
        return;
    }
    s.tokenStart = r.start;
    s.pos = r.next;
}

// ---- built-in calls ----------------------------------------------------------

// A token of a compiled built-in call's list ('(' to ')', and the token after
// it): as read in turn and as read again after a put-back.
struct KZi_ListTok {
    KZi_Read read;
    KZi_Read reread;
    KZi_DecodedToken d;
    char first = 0;  // its text's first character as KZi_Expect compares it (0: none)
};

// The readings an argument reader makes (the members of KZi_TokenArgs).
enum class KZi_ArgOp : uint8_t {
    Open,
    Comma,
    Close,
    Follows,
    Text,
    Number,          // flag: texts as decimal
    NumberNoString,
    Field,
    Destination,
    LookupTarget,
    Date,            // flag: variables as text
    Layout,
    Closes,
    UsrArgument,
    StatementEnd,
    Unmade,          // a step not yet worked out
};

// What an argument reader did at one point of a call (CompiledArgs.cpp):
// worked out from the list's tokens when the built-in first asked for it,
// then done alike on every call. A step is what a call reads of it on every
// run, one cache line; the steps of a call stand one after the other.
struct alignas(64) KZi_ArgStep {
    KZi_Read read;  // the token read, when one is
    KZi_ArgOp op = KZi_ArgOp::Unmade;
    bool flag = false;
    KZi_Check check = KZi_Check::Pass;  // Open, Comma, Close, StatementEnd
    bool answer = false;                // Follows, Closes: the token is the one looked for
    bool token = false;                 // a token is read (else the step starts with an expression)
    bool putBack = false;               // the token read is put back after it is read
    // An expression evaluated (after the put-back; its compiled root is
    // `root`), and whether the token after it varies from run to run (then
    // the rest of the list is read by the token reader).
    bool expression = false;
    bool followVaries = false;
    uint8_t tokenClass = 0;             // the read token's KZi_TokenClass
    int16_t error = -1;                 // a syntax error raised once the token is read
    // Number, Date of a string constant: its value; a field: its LocalNum.
    int32_t value = 0;
    uint32_t textStart = 0;             // a string constant's text in the logic
    uint32_t textLength = 0;
    // A string constant read as inlist's list: its read form in the
    // decoded logic (-1: not yet read).
    mutable int32_t codeList = -1;
    const KZi_ExprNode* root = nullptr;  // the expression's compiled root (null: read)

    KZi_TokenClass readClass() const { return static_cast<KZi_TokenClass>(tokenClass); }
};
static_assert(sizeof(KZi_ArgStep) == 64, "a step is a cache line");

// The rest of a step: what making the next step and the rarer readings read.
struct KZi_ArgStepMore {
    const KZi_ListTok* token = nullptr;   // the token read (null: none)
    const std::string* target = nullptr;  // LookupTarget: the name upper-cased
    KZi_VariableName variable;            // Destination: the variable it starts with
    // Where the next step reads: the list token, and whether it was put back.
    uint32_t cursor = 0;
    bool cursorPutBack = false;
};

// A compiled call of a built-in: its list, and the steps its built-in reads
// it in (made as it first reads them: a built-in reads its list alike every
// time, whatever the values). The steps have room for every reading a
// built-in makes of a list of its length; the slot after the last is never
// made. They stay put while others are made, also by a call of the same
// site nested in one of its arguments.
struct KZi_CallSite {
    KZi_CompiledLogic* logic = nullptr;
    std::unique_ptr<KZi_ArgStep[]> steps;
    std::vector<KZi_ArgStepMore> more;  // one per step (not the last slot)
    std::vector<KZi_ListTok> tokens;
    KZi_MatchMemo memo;
    KZi_TableMemo table;  // lookup, rlookup: where the table was found
    // The upper-cased table names of lookups, one per step that reads one.
    std::deque<std::string> targets;
};

// How the compiled expression `id` ends: the token after it (its first
// byte), or a ';' it consumed (an empty expression), or either of those
// only the run tells, or never (it always ends in a syntax error).
struct KZi_RootEnd {
    enum class Kind : uint8_t { Follow, Semicolon, Varies, Never } kind = Kind::Varies;
    uint32_t start = 0;  // Follow: the token's first byte; Semicolon: the ';''s
};
KZi_RootEnd KZi_CompiledRootEnd(KZi_CompiledLogic& logic, int32_t id);

// The compiled expression at `position` (KZi_CompiledLogic::expressionAt;
// -1: the interpreter reads it), for the argument reader.
int32_t KZi_CompiledExpressionAt(KZi_CompiledLogic& logic, std::size_t position);

// ---- running compiled expressions -------------------------------------------

// The root node of the compiled expression `id` (null: `id` is negative),
// and the expression run from it, as KZi_EvalExpressionEx runs it from the
// current position (`empty`: it was an immediate ';').
const KZi_ExprNode* KZi_CompiledRootNode(KZi_CompiledLogic& logic, int32_t id);
int32_t KZi_EvalRootNode(const KZi_ExprNode& root, bool& empty);

} // namespace ketrel
