/*
 * Holds one pointer state for the whole program and passes each change on to the installed
 * handler, if there is one.
 */
#include "WindowUtilities.h"

namespace quarnel::shell {

namespace {

struct PointerState {
    PointerHandler handler;
    MousePointer current = MousePointer::Default;
};

PointerState& state()
{
    static PointerState s;
    return s;
}

void show(MousePointer p)
{
    // Recorded before the handler runs, so currentPointer already gives the new pointer inside it.
    state().current = p;
    if (state().handler)
        state().handler(p);
}

} // namespace

PointerHandler setPointerHandler(PointerHandler handler)
{
    PointerHandler old = std::move(state().handler);
    state().handler = std::move(handler);
    return old;
}

void SetBusyPointer() { show(MousePointer::Hourglass); }
void SetDefaultPointer() { show(MousePointer::Default); }
MousePointer currentPointer() { return state().current; }

} // namespace quarnel::shell
