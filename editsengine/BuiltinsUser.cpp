// The usr1..usr10 built-ins and the slots behind them.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "EditMessages.h"
#include "EngineFrame.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <array>

namespace ketrel {

namespace {

constexpr int32_t kUsrArguments = 5;
constexpr std::size_t kUsrTextLength = 80;

std::array<KZi_UsrFunction, KZi_UsrSlots> slots{};

// KZ_Init: the engine's own flag routines go into the empty slots of usr2
// (set flags with their messages) and usr4 (any flag set?).
void fillEngineSlots()
{
    if (!slots[1])
        slots[1] = KZi_UsrSetFlags;
    if (!slots[3])
        slots[3] = KZi_UsrAnyFlag;
}

KZi_HookRegistrar fillSlots(KZi_Phase::Reset, KZi_ORDER_OTHER, &fillEngineSlots);

int32_t readUsrArgument()
{
    const KZi_TokenClass c = KZi_GetToken();
    if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field)
        return KZi_TemporaryResult(KZi_Cut(KZi_CurrentToken().text, kUsrTextLength));
    KZi_PutBack();
    return KZi_EvalExpression();
}

// Up to five arguments; those not given pass 0. A string constant or field
// reference passes a reference to a copy of its text.
int32_t callSlot(int32_t k)
{
    std::array<int32_t, kUsrArguments> args{};
    KZi_ArgOpen();
    KZi_GetToken();
    const bool none = KZi_CurrentToken().tokenClass == KZi_TokenClass::Punctuation &&
                      KZi_CurrentToken().value == KZi_Byte::Close;
    if (!none) {
        KZi_PutBack();
        int32_t given = 0;
        do {
            if (given == kUsrArguments)
                KZi_SyntaxError(KZi_SE::Parentheses);
            args[static_cast<std::size_t>(given++)] = readUsrArgument();
        } while (KZi_ArgFollows());
        KZi_ArgClose();
    }
    const KZi_UsrFunction f = slots[static_cast<std::size_t>(k - 1)];
    if (!f)
        KZi_SyntaxError(KZi_SE::NoUserFunction);
    return f(args[0], args[1], args[2], args[3], args[4]);
}

} // namespace

void KZi_SetUsrFunction(int32_t k, KZi_UsrFunction function)
{
    if (k >= 1 && k <= KZi_UsrSlots)
        slots[static_cast<std::size_t>(k - 1)] = function;
}

KZi_UsrFunction KZi_GetUsrFunction(int32_t k)
{
    return k >= 1 && k <= KZi_UsrSlots ? slots[static_cast<std::size_t>(k - 1)] : nullptr;
}

int32_t KZi_Lib_usr1() { return callSlot(1); }
int32_t KZi_Lib_usr2() { return callSlot(2); }
int32_t KZi_Lib_usr3() { return callSlot(3); }
int32_t KZi_Lib_usr4() { return callSlot(4); }
int32_t KZi_Lib_usr5() { return callSlot(5); }
int32_t KZi_Lib_usr6() { return callSlot(6); }
int32_t KZi_Lib_usr7() { return callSlot(7); }
int32_t KZi_Lib_usr8() { return callSlot(8); }
int32_t KZi_Lib_usr9() { return callSlot(9); }
int32_t KZi_Lib_usr10() { return callSlot(10); }

} // namespace ketrel
