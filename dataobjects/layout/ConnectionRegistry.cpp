/*
 * Serves the process's one registry, created on first use, and fills empty connection slots when
 * read.
 */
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
    static ConnectionRegistry registry;
    return registry;
}

} // namespace quarnel
