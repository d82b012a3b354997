// The compiled form's reads of tokens, as the token reader (TokenReader.cpp)
// makes them: a token decoded where a read meets it, taken with its step of
// work charged, and KZi_Expect's test of its first character.

#include "CompiledTree.h"

#include "Interpreter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ketrel {

bool KZi_TokenAt::expects(char c) const
{
    if (d.tokenClass == KZi_TokenClass::Field) {
        const std::string_view text = KZi_Interp().token.text;
        return !text.empty() && text[0] == c;
    }
    return first == c;
}

namespace compiled_logic {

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

} // namespace compiled_logic

using compiled_logic::decodeFrom;
using compiled_logic::firstOf;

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

namespace compiled_logic {

bool meetAndTake(KZi_TokenAt& t)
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

} // namespace compiled_logic

} // namespace ketrel
