/*
 * Turns each reading a built-in makes of its argument list into a step kept with the call site,
 * and replays that step on later calls. newStep has StepMaker fill the next free slot from the
 * listed tokens; the readers then take the token, raise the step's error or evaluate its
 * expression. Steps are made strictly in order, because each starts at the cursor the one before
 * it left in site_.more. When a step cannot be made or does not match, leaveToTokens hands the
 * rest of the call to KZi_TokenArgs, which works from the shared interpreter state.
 */
#include "CompiledArgs.h"

#include "AsciiCase.h"
#include "CompiledNodes.h"
#include "FieldValue.h"
#include "InterpreterState.h"
#include "RecordLayouts.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>

namespace ketrel {

namespace {

// The limit itself is refused: a name of 39 characters passes, one of 40 is a syntax error.
constexpr std::size_t kTableNameLimit = 40;
constexpr std::size_t kUsrTextLength = 80;

std::size_t capped(std::size_t limit) { return std::min(limit, KZi_ArgTextLength); }

KZi_InterpreterState& S() { return KZi_InterpState; }

// Such a token is a whole argument by itself, taken without evaluating an expression; for fields
// this rests on Compiler::listOf, which accepts them only between separators.
bool isPlain(const KZi_ListTok& t)
{
    return t.d.tokenClass == KZi_TokenClass::String || t.d.tokenClass == KZi_TokenClass::Field;
}

// Works out the reading `op` from the list token at `cursor` (read again
// when `putBack`). False when the list does not reach so far.
class StepMaker {
public:
    StepMaker(KZi_CallSite& site, uint32_t cursor, bool putBack) : site_(site), cursor_(cursor), putBack_(putBack) {}

    // A wrong token does not make this false: it is recorded in `check` or `error`, and the reader
    // raises it on each run. False means that no step could be made.
    bool make(KZi_ArgOp op, bool flag, KZi_ArgStep& s, KZi_ArgStepMore& m)
    {
        m_ = &m;
        s.op = op;
        s.flag = flag;
        // This reading evaluates straight away, so the step has no token and none is charged when
        // it runs.
        if (op == KZi_ArgOp::Number && !flag)
            return expressionHere(s);
        if (!read(s))
            return false;
        const KZi_ListTok& t = *m.token;
        const KZi_TokenClass c = t.d.tokenClass;
        switch (op) {
        case KZi_ArgOp::Open: return expect(s, '(');
        case KZi_ArgOp::Comma: return expect(s, ',');
        case KZi_ArgOp::Close: return expect(s, ')');
        // The order matters: expect moves the cursor past the token, and putBack then sets it back
        // so that the ';' is read again.
        case KZi_ArgOp::StatementEnd:
            expect(s, ';');
            return putBack(s);
        case KZi_ArgOp::Follows:
            s.answer = c == KZi_TokenClass::Operator && t.d.value == KZi_Byte::Comma;
            return s.answer ? after(s) : putBack(s);
        case KZi_ArgOp::Closes:
            s.answer = c == KZi_TokenClass::Punctuation && t.d.value == KZi_Byte::Close;
            return s.answer ? after(s) : putBack(s);
        case KZi_ArgOp::Text:
        case KZi_ArgOp::UsrArgument:
        case KZi_ArgOp::Layout:
            return isPlain(t) ? after(s) : putBackAndEvaluate(s);
        // A constant is converted once, here. A field's value can differ on each run, so number()
        // converts it after taking the token.
        case KZi_ArgOp::Number:
            if (c == KZi_TokenClass::String) {
                s.value = KZi_DecimalValue(text(t));
                return after(s);
            }
            return c == KZi_TokenClass::Field ? after(s) : putBackAndEvaluate(s);
        case KZi_ArgOp::NumberNoString:
            if (c == KZi_TokenClass::String) {
                s.error = KZi_SE::Parameter;
                return after(s);
            }
            return putBackAndEvaluate(s);
        case KZi_ArgOp::Field:
            if (c != KZi_TokenClass::Field)
                s.error = KZi_SE::FieldRequired;
            return after(s);
        case KZi_ArgOp::Destination:
            if (c == KZi_TokenClass::String) {
                s.error = KZi_SE::NotAVariable;
                return after(s);
            }
            if (c == KZi_TokenClass::Field)
                return after(s);
            // The name is kept only for the array lookup in destination(); the value still comes
            // from the expression starting at this token.
            if (c == KZi_TokenClass::Variable)
                m.variable = KZi_VariableName(text(t));
            return putBackAndEvaluate(s);
        case KZi_ArgOp::LookupTarget:
            if (c != KZi_TokenClass::String) {
                s.error = KZi_SE::ClosingQuote;
            } else if (t.d.textLength >= kTableNameLimit) {
                s.error = KZi_SE::Parameter;
            } else {
                // The step keeps a pointer to this element, so `targets` must not move its
                // elements when it grows.
                site_.targets.push_back(quarnel::ascii::upper(text(t)));
                m.target = &site_.targets.back();
            }
            return after(s);
        case KZi_ArgOp::Date:
            if (c == KZi_TokenClass::String) {
                s.value = KZi_DateOfConstant(text(t));
                return after(s);
            }
            return c == KZi_TokenClass::Field ? after(s) : putBackAndEvaluate(s);
        case KZi_ArgOp::Unmade:
            break;
        }
        return false;
    }

private:
    std::string_view text(const KZi_ListTok& t) const { return S().logic.substr(t.d.textStart, t.d.textLength); }

    bool read(KZi_ArgStep& s)
    {
        if (cursor_ >= site_.tokens.size())
            return false;
        m_->token = &site_.tokens[cursor_];
        s.token = true;
        // A token that was put back is read from its own start, not from where the token before it
        // ended.
        s.read = putBack_ ? m_->token->reread : m_->token->read;
        const KZi_DecodedToken& d = m_->token->d;
        s.tokenClass = static_cast<uint8_t>(d.tokenClass);
        s.textStart = d.textStart;
        s.textLength = d.textLength;
        if (d.tokenClass == KZi_TokenClass::Field)
            s.value = d.operand;
        return true;
    }
    bool after(KZi_ArgStep&)
    {
        m_->cursor = cursor_ + 1;
        m_->cursorPutBack = false;
        return true;
    }
    bool putBack(KZi_ArgStep& s)
    {
        s.putBack = true;
        m_->cursor = cursor_;
        m_->cursorPutBack = true;
        return true;
    }
    // Other tokens are settled now by their first character, but a field stands for its value,
    // known only at run time: checkSlow compares that.
    bool expect(KZi_ArgStep& s, char c)
    {
        const KZi_ListTok& t = *m_->token;
        s.check = t.d.tokenClass == KZi_TokenClass::Field ? KZi_Check::Field
                  : t.first == c                            ? KZi_Check::Pass
                                                            : KZi_Check::Fail;
        return after(s);
    }
    bool putBackAndEvaluate(KZi_ArgStep& s)
    {
        s.putBack = true;
        return evaluate(s, m_->token->d.start);
    }
    // An expression from the current position, with no token read first.
    bool expressionHere(KZi_ArgStep& s)
    {
        if (cursor_ >= site_.tokens.size())
            return false;
        const KZi_ListTok& t = site_.tokens[cursor_];
        return evaluate(s, putBack_ ? t.reread.at : t.read.at);
    }
    // The expression at `position` and where the next reading starts after it.
    bool evaluate(KZi_ArgStep& s, uint32_t position)
    {
        s.expression = true;
        const int32_t expr = KZi_CompiledExpressionAt(*site_.logic, position);
        s.root = KZi_CompiledRootNode(*site_.logic, expr);
        if (expr < 0) {
            s.followVaries = true;
            return true;
        }
        const KZi_RootEnd end = KZi_CompiledRootEnd(*site_.logic, expr);
        const auto at = std::find_if(site_.tokens.begin(), site_.tokens.end(),
                                     [&](const KZi_ListTok& t) { return t.d.start == end.start; });
        if (end.kind == KZi_RootEnd::Kind::Follow && at != site_.tokens.end()) {
            m_->cursor = static_cast<uint32_t>(at - site_.tokens.begin());
            m_->cursorPutBack = true;
        } else if (end.kind == KZi_RootEnd::Kind::Semicolon && at != site_.tokens.end()) {
            m_->cursor = static_cast<uint32_t>(at - site_.tokens.begin()) + 1;
            m_->cursorPutBack = false;
        } else {
            s.followVaries = true;
        }
        return true;
    }

    KZi_CallSite& site_;
    uint32_t cursor_;
    bool putBack_;
    KZi_ArgStepMore* m_ = nullptr;
};

} // namespace

namespace {
// The step of a call whose list the token reader reads: never made, so it
// matches no reading.
KZi_ArgStep unmadeStep;
} // namespace

void KZi_CompiledArgs::leaveToTokens()
{
    byTokens_ = true;
    next_ = &unmadeStep;
}

const KZi_ArgStep* KZi_CompiledArgs::newStep(KZi_ArgOp op, bool flag)
{
    // Must come before the index is computed: next_ then points at unmadeStep, which is not in
    // site_.steps.
    if (byTokens_)
        return nullptr;
    KZi_ArgStep* s = next_;
    const auto index = static_cast<std::size_t>(s - site_.steps.get());
    // Compiler::site gives `steps` one slot more than `more`, so the slot past the room can be
    // looked at here but is never filled.
    if (s->op != KZi_ArgOp::Unmade || index >= site_.more.size()) {
        // A built-in reads its list alike every time; one that does not (or
        // reads more than the room) is left to the token reader.
        leaveToTokens();
        return nullptr;
    }
    const KZi_ArgStepMore* last = index > 0 ? &site_.more[index - 1] : nullptr;
    const uint32_t cursor = last != nullptr ? last->cursor : 0;
    const bool putBack = last != nullptr && last->cursorPutBack;
    // Made in locals first, so that a failure leaves the slot unmade.
    KZi_ArgStep made;
    KZi_ArgStepMore madeMore;
    if (!StepMaker(site_, cursor, putBack).make(op, flag, made, madeMore)) {
        leaveToTokens();
        return nullptr;
    }
    site_.more[index] = madeMore;
    *s = made;
    ++next_;
    return s;
}

// Reached only for Fail and Field. A field passes when its value begins with the separator; an
// empty value is an error.
void KZi_CompiledArgs::checkSlow(const KZi_ArgStep& s, char c, int32_t number)
{
    if (s.check == KZi_Check::Fail)
        KZi_SyntaxError(number);
    const std::string_view text = S().token.text;  // a field's value
    if (text.empty() || text[0] != c)
        KZi_SyntaxError(number);
}

bool KZi_CompiledArgs::answerByTokens(KZi_ArgOp op)
{
    KZi_TokenArgs tokens;
    return op == KZi_ArgOp::Follows ? tokens.follows() : tokens.closes();
}

// The put-back must precede the evaluation, which starts at `pos`. A step without a compiled root
// is evaluated by the interpreter's own expression reader.
int32_t KZi_CompiledArgs::expression(const KZi_ArgStep& s)
{
    KZi_InterpreterState& st = S();
    if (s.putBack)
        st.pos = st.tokenStart;
    bool empty = false;
    const int32_t value = s.root != nullptr ? KZi_EvalRootNode(*s.root, empty) : KZi_EvalExpressionEx(empty);
    // The token after it varies from run to run: the token reader reads on.
    if (s.followVaries)
        leaveToTokens();
    return value;
}

// Call it only after KZi_Take of this step: a field's value is that of the token last taken.
std::string_view KZi_CompiledArgs::textOf(const KZi_ArgStep* s) const
{
    if (s->readClass() == KZi_TokenClass::Field)
        return S().token.text;
    return S().logic.substr(s->textStart, s->textLength);
}

KZi_TextArg KZi_CompiledArgs::textSlow(const KZi_ArgStep* s, std::size_t limit)
{
    if (s == nullptr)
        return KZi_TokenArgs().text(limit);
    if (s->token)
        KZi_Take(s->read);
    KZi_TextArg arg;
    arg.value = expression(*s);
    arg.text = KZi_Cut(KZi_TextOf(arg.value), capped(limit));
    return arg;
}

int32_t KZi_CompiledArgs::numberSlow(const KZi_ArgStep* s, bool textsAsDecimal)
{
    if (s == nullptr)
        return KZi_TokenArgs().number(textsAsDecimal);
    if (s->token)
        KZi_Take(s->read);
    return expression(*s);
}

int32_t KZi_CompiledArgs::dateSlow(const KZi_ArgStep* s, bool variablesAsText)
{
    if (s == nullptr)
        return KZi_TokenArgs().date(variablesAsText);
    KZi_Take(s->read);
    // Looks at the first token only, so an expression such as d+1 counts as a variable too.
    const bool variable = s->readClass() == KZi_TokenClass::Variable;
    return KZi_DateOfValue(expression(*s), variablesAsText && variable);
}

const KZi_CodeList* KZi_CompiledArgs::codeListSlow(const KZi_TextArg& list)
{
    return byTokens_ ? KZi_TokenArgs().codeList(list) : nullptr;
}

// Leaves `pos` before the ';', whether a step or the token reader checked it, so that the caller
// reads it again.
void KZi_CompiledArgs::statementEnd()
{
    expect(KZi_ArgOp::StatementEnd, ';', KZi_SE::Semicolon);
    S().pos = S().tokenStart;
}

int32_t KZi_CompiledArgs::numberNoString()
{
    const KZi_ArgStep* s = step(KZi_ArgOp::NumberNoString);
    if (s == nullptr)
        return KZi_TokenArgs().numberNoString();
    KZi_Take(s->read);
    // Raised after the take, so the token is charged before the error. A negative `error` means
    // none.
    if (s->error >= 0)
        KZi_SyntaxError(s->error);
    return expression(*s);
}

int32_t KZi_CompiledArgs::field()
{
    const KZi_ArgStep* s = step(KZi_ArgOp::Field);
    if (s == nullptr)
        return KZi_TokenArgs().field();
    KZi_Take(s->read);
    if (s->error >= 0)
        KZi_SyntaxError(s->error);
    return s->value;
}

KZi_Destination KZi_CompiledArgs::destination(std::string_view detail)
{
    const KZi_ArgStep* s = step(KZi_ArgOp::Destination);
    if (s == nullptr)
        return KZi_TokenArgs().destination(detail);
    KZi_Destination d;
    KZi_Take(s->read);
    if (s->error >= 0)
        KZi_SyntaxError(s->error, detail);
    if (!s->expression) {
        KZi_FieldDestination(d, textOf(s), detail);
        return d;
    }
    // The step outlives the variables of one call, so the name is looked up on every run; -1
    // stands for no array.
    const int32_t array = s->readClass() == KZi_TokenClass::Variable
                              ? KZi_DestinationArray(KZi_FindVariable(more(s).variable, false))
                              : -1;
    d.value = expression(*s);
    KZi_CheckDestination(d, array, detail);
    return d;
}

std::string_view KZi_CompiledArgs::lookupTarget()
{
    const KZi_ArgStep* s = step(KZi_ArgOp::LookupTarget);
    if (s == nullptr) {
        // The name is copied into target_, at most 40 characters, so the view returned does not
        // depend on the token reader's text. A step's name lives in the site instead.
        const std::string_view name = KZi_TokenArgs().lookupTarget();
        const std::size_t n = std::min(name.size(), sizeof target_);
        std::copy_n(name.data(), n, target_);
        return {target_, n};
    }
    KZi_Take(s->read);
    if (s->error >= 0)
        KZi_SyntaxError(s->error);
    return *more(s).target;
}

int32_t KZi_CompiledArgs::layout()
{
    const KZi_ArgStep* s = step(KZi_ArgOp::Layout);
    if (s == nullptr)
        return KZi_TokenArgs().layout();
    KZi_Take(s->read);
    if (s->expression)
        return expression(*s);
    // The name is looked up on every run; one without a bound layout gives 0.
    const KZi_Layout* layout = KZi_BoundLayout(textOf(s));
    return layout ? layout->layoutId : 0;
}

int32_t KZi_CompiledArgs::usrArgument()
{
    const KZi_ArgStep* s = step(KZi_ArgOp::UsrArgument);
    if (s == nullptr)
        return KZi_TokenArgs().usrArgument();
    KZi_Take(s->read);
    if (s->expression)
        return expression(*s);
    // Plain text is cut to 80 characters and made a temporary result, so both paths return a value
    // of the same sort.
    return KZi_TemporaryResult(KZi_Cut(textOf(s), kUsrTextLength));
}

} // namespace ketrel
