#include "ConnectionRegistry.h"

namespace quarnel {

std::shared_ptr<Connection> ConnectionRegistry::slot(Slot s)
{
    if (!slots[s])
        slots[s] = Connection::create();
    return slots[s];
}

ConnectionRegistry& connectionRegistry()
{
    thread_local ConnectionRegistry registry;
    return registry;
}

} // namespace quarnel
