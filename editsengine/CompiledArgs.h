#pragma once

// The argument reader of a compiled built-in call (BuiltinArgs.h): each
// reading the built-in makes is worked out once, from the tokens of the
// call's list, when the built-in first makes it at that call (a built-in
// reads its list alike every time, whatever the values), and on every call
// it is done as worked out: the same tokens charged at the same positions,
// the same fields read, the same expressions evaluated (compiled) and the
// same syntax errors at the same positions as the token reader's. A reading
// that cannot be worked out so (an expression whose following token varies
// from run to run, a token beyond the list) is left to the token reader, for
// the rest of that call.
//
// The readings are in line, so that a built-in's body made for compiled
// calls takes its arguments without a call for each.

#include "BuiltinArgs.h"
#include "CompiledNodes.h"
#include "FieldValue.h"

#include <cstdint>
#include <string_view>

namespace ketrel {

class KZi_CompiledArgs {
public:
    KZi_CompiledArgs(KZi_CallSite& site, KZi_ArgStep* steps) : site_(site), next_(steps) {}

    void open() { expect(KZi_ArgOp::Open, '(', KZi_SE::Parentheses); }
    void comma() { expect(KZi_ArgOp::Comma, ',', KZi_SE::Comma); }
    void close() { expect(KZi_ArgOp::Close, ')', KZi_SE::Parentheses); }
    bool follows() { return answer(KZi_ArgOp::Follows); }
    bool closes() { return answer(KZi_ArgOp::Closes); }

    [[gnu::always_inline]] KZi_TextArg text(std::size_t limit = KZi_WorkTextLength)
    {
        const KZi_ArgStep* s = step(KZi_ArgOp::Text);
        if (s == nullptr || s->expression) [[unlikely]]
            return textSlow(s, limit);
        KZi_Take(s->read);
        KZi_TextArg arg;
        const std::size_t cut = limit < KZi_ArgTextLength ? limit : KZi_ArgTextLength;
        if (s->readClass() == KZi_TokenClass::String) {
            arg.kind = KZi_TextArg::Kind::Constant;
            arg.text = KZi_Cut(KZi_InterpState.logic.substr(s->textStart, s->textLength), cut);
            lastConstant_ = s;
        } else {
            arg.kind = KZi_TextArg::Kind::Field;
            arg.text = KZi_Cut(KZi_InterpState.token.text, cut);
            arg.localNum = s->value;
        }
        return arg;
    }

    [[gnu::always_inline]] int32_t number(bool textsAsDecimal)
    {
        const KZi_ArgStep* s = step(KZi_ArgOp::Number, textsAsDecimal);
        if (s == nullptr || s->expression) [[unlikely]]
            return numberSlow(s, textsAsDecimal);
        KZi_Take(s->read);
        return s->readClass() == KZi_TokenClass::Field ? KZi_LastValueDecimal(KZi_InterpState.token.text) : s->value;
    }

    [[gnu::always_inline]] int32_t date(bool variablesAsText)
    {
        const KZi_ArgStep* s = step(KZi_ArgOp::Date, variablesAsText);
        if (s == nullptr || s->expression) [[unlikely]]
            return dateSlow(s, variablesAsText);
        KZi_Take(s->read);
        return s->readClass() == KZi_TokenClass::Field ? KZi_LastValueDecimal(KZi_InterpState.token.text) : s->value;
    }

    int32_t numberNoString();
    int32_t field();
    KZi_Destination destination(std::string_view detail);
    std::string_view lookupTarget();
    int32_t layout();
    int32_t usrArgument();
    void statementEnd();

    const KZi_CodeList* codeList(const KZi_TextArg& list)
    {
        if (list.kind != KZi_TextArg::Kind::Constant)
            return nullptr;
        if (lastConstant_ == nullptr || KZi_InterpState.decoded == nullptr) [[unlikely]]
            return codeListSlow(list);
        return &KZi_InterpState.decoded->codeList(lastConstant_->codeList, list.text);
    }

    KZi_MatchMemo* matchMemo(const KZi_TextArg& pattern)
    {
        return pattern.kind == KZi_TextArg::Kind::Constant ? &site_.memo : nullptr;
    }

    // The call's table target is a constant: where it was found is kept.
    KZi_TableMemo* tableMemo() { return &site_.table; }

private:
    // The step of the reading `op` now (null: the token reader reads it).
    [[gnu::always_inline]] const KZi_ArgStep* step(KZi_ArgOp op, bool flag = false)
    {
        lastConstant_ = nullptr;
        KZi_ArgStep* s = next_;
        // Once the token reader reads the rest, next_ is the step that
        // matches no reading.
        if (s->op != op || s->flag != flag) [[unlikely]]
            return newStep(op, flag);
        ++next_;
        return s;
    }
    const KZi_ArgStep* newStep(KZi_ArgOp op, bool flag);
    // From here on the token reader reads the list.
    void leaveToTokens();
    const KZi_ArgStepMore& more(const KZi_ArgStep* s) const
    {
        return site_.more[static_cast<std::size_t>(s - site_.steps.get())];
    }
    // The text the step's token gives once taken: a field's value, else its text.
    std::string_view textOf(const KZi_ArgStep* s) const;

    [[gnu::always_inline]] void expect(KZi_ArgOp op, char c, int32_t number)
    {
        const KZi_ArgStep* s = step(op);
        if (s == nullptr) [[unlikely]] {
            KZi_Expect(c, number);
            return;
        }
        KZi_Take(s->read);
        if (s->check != KZi_Check::Pass) [[unlikely]]
            checkSlow(*s, c, number);
    }
    void checkSlow(const KZi_ArgStep& s, char c, int32_t number);

    [[gnu::always_inline]] bool answer(KZi_ArgOp op)
    {
        const KZi_ArgStep* s = step(op);
        if (s == nullptr) [[unlikely]]
            return answerByTokens(op);
        KZi_Take(s->read);
        if (!s->answer)
            KZi_InterpState.pos = KZi_InterpState.tokenStart;
        return s->answer;
    }
    bool answerByTokens(KZi_ArgOp op);

    KZi_TextArg textSlow(const KZi_ArgStep* s, std::size_t limit);
    int32_t numberSlow(const KZi_ArgStep* s, bool textsAsDecimal);
    int32_t dateSlow(const KZi_ArgStep* s, bool variablesAsText);
    const KZi_CodeList* codeListSlow(const KZi_TextArg& list);
    // The expression of a step, after the put-back of its token when it has one.
    int32_t expression(const KZi_ArgStep& s);

    KZi_CallSite& site_;
    KZi_ArgStep* next_;                   // the step of the next reading
    bool byTokens_ = false;               // the token reader reads the rest
    const KZi_ArgStep* lastConstant_ = nullptr;  // the step of the string constant the last text was
    // lookupTarget's answer, read by the token reader (written before it is
    // read: not cleared for every call).
    char target_[40];
};

} // namespace ketrel
