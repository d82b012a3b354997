// The usr1..usr10 built-ins and the slots behind them.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "EditMessages.h"
#include "EngineFrame.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <array>

namespace ketrel {

namespace {

constexpr int32_t kUsrArguments = 5;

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

// Up to five arguments; those not given pass 0. A string constant or field
// reference passes a reference to a copy of its text.
template <class A>
int32_t callSlot(A& a, int32_t k)
{
    std::array<int32_t, kUsrArguments> args{};
    a.open();
    if (!a.closes()) {
        int32_t given = 0;
        do {
            if (given == kUsrArguments)
                KZi_SyntaxError(KZi_SE::Parentheses);
            args[static_cast<std::size_t>(given++)] = a.usrArgument();
        } while (a.follows());
        a.close();
    }
    const KZi_UsrFunction f = slots[static_cast<std::size_t>(k - 1)];
    if (!f)
        KZi_SyntaxError(KZi_SE::NoUserFunction);
    return f(args[0], args[1], args[2], args[3], args[4]);
}

template <class A> int32_t usr1Body(A& a) { return callSlot(a, 1); }
template <class A> int32_t usr2Body(A& a) { return callSlot(a, 2); }
template <class A> int32_t usr3Body(A& a) { return callSlot(a, 3); }
template <class A> int32_t usr4Body(A& a) { return callSlot(a, 4); }
template <class A> int32_t usr5Body(A& a) { return callSlot(a, 5); }
template <class A> int32_t usr6Body(A& a) { return callSlot(a, 6); }
template <class A> int32_t usr7Body(A& a) { return callSlot(a, 7); }
template <class A> int32_t usr8Body(A& a) { return callSlot(a, 8); }
template <class A> int32_t usr9Body(A& a) { return callSlot(a, 9); }
template <class A> int32_t usr10Body(A& a) { return callSlot(a, 10); }

} // namespace

void KZi_SetUsrFunction(int32_t k, KZi_UsrFunction function)
{
    if (k >= 1 && k <= KZi_UsrSlots)
        slots[static_cast<std::size_t>(k - 1)] = function;
}

KZI_BUILTIN(usr1)
KZI_BUILTIN(usr2)
KZI_BUILTIN(usr3)
KZI_BUILTIN(usr4)
KZI_BUILTIN(usr5)
KZI_BUILTIN(usr6)
KZI_BUILTIN(usr7)
KZI_BUILTIN(usr8)
KZI_BUILTIN(usr9)
KZI_BUILTIN(usr10)

} // namespace ketrel
