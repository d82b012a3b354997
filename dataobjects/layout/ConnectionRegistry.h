#pragma once

#include "Connection.h"
#include "LayoutApi.h"

#include <array>
#include <memory>
#include <string>

namespace quarnel {

// The library's shared state, one record per process (used from one thread
// at a time, as the edits engine is; docs/ARCHITECTURE.md): the six connection
// slots, the application name, the user id, the preserve-recordsets flag, the
// data-access-type text and the column lists of the split Abstracts tables.
//
// Ownership: a slot holds a shared reference; the caller that wrote a
// connection into it shares that connection with the slot.
struct VEXDATA_API ConnectionRegistry {
    enum Slot { Registry, Control, Catval, Edits, Inprocess, Track, SlotCount };

    // Slot rule: an empty slot that is read first receives a new, unopened
    // connection, which then stays in it.
    std::shared_ptr<Connection> slot(Slot s);
    void setSlot(Slot s, std::shared_ptr<Connection> c) { slots[s] = std::move(c); }

    std::array<std::shared_ptr<Connection>, SlotCount> slots;
    std::string applicationName;
    std::string user;
    bool preserveRecordsets = false;
    std::string dataAccessType;
    // Elements 1 to 3 (element 0 unused): the column lists of Abstracts,
    // Abstracts_2 and Abstracts_3, as the last layout load left them.
    std::array<std::string, 4> absTableColumns;
};

// The process's record.
VEXDATA_API ConnectionRegistry& connectionRegistry();

} // namespace quarnel
