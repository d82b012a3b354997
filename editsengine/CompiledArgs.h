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

#include "BuiltinArgs.h"

#include <cstdint>
#include <string_view>

namespace ketrel {

struct KZi_CallSite;
struct KZi_ArgStep;
struct KZi_DecodedToken;
enum class KZi_ArgOp : uint8_t;

class KZi_CompiledArgs {
public:
    explicit KZi_CompiledArgs(KZi_CallSite& site);

    void open();
    void comma();
    void close();
    bool follows();
    KZi_TextArg text(std::size_t limit = KZi_WorkTextLength);
    int32_t number(bool textsAsDecimal);
    int32_t numberNoString();
    int32_t field();
    KZi_Destination destination(std::string_view detail);
    std::string_view lookupTarget();
    int32_t date(bool variablesAsText);
    int32_t layout();
    bool closes();
    int32_t usrArgument();
    void statementEnd();
    const KZi_CodeList* codeList(const KZi_TextArg& list);
    KZi_MatchMemo* matchMemo(const KZi_TextArg& pattern);

private:
    // The step of the reading `op` now (null: the token reader reads it).
    const KZi_ArgStep* step(KZi_ArgOp op, bool flag = false);
    const KZi_ArgStep* newStep(KZi_ArgOp op, bool flag);
    // Takes the step's token (with its field's value) and, when it ends in
    // an expression, its put-back.
    void takeToken(const KZi_ArgStep& s);
    int32_t expression(const KZi_ArgStep& s);
    void expect(KZi_ArgOp op, char c, int32_t number);

    KZi_CallSite& site_;
    KZi_ArgStep** link_;                  // where the step of the next reading hangs
    const KZi_ArgStep* last_ = nullptr;   // the step before it (where it reads from)
    bool byTokens_ = false;               // the token reader reads the rest
    KZi_TokenArgs tokens_;
    const KZi_DecodedToken* lastConstant_ = nullptr;  // the string constant the last text was
    bool lastByTokens_ = false;  // the last text was read by the token reader
};

} // namespace ketrel
