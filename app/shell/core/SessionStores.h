#pragma once

#include "Connection.h"
#include "OpenFolder.h"

#include <memory>

namespace quarnel::shell {

// The five connections start-up opens: the tracking database the
// registrars share, the user's in-process store, the edits database, the
// control table and the code values. They are shared with the libraries
// they are lent to (layout, bundle engine, edits objects) and stay open
// until exit.
struct SessionStores {
    std::shared_ptr<Connection> gTrackDB;
    std::shared_ptr<Connection> gControlDB;
    std::shared_ptr<Connection> gCatvalsDB;
    std::shared_ptr<Connection> gEditDB;
    std::shared_ptr<Connection> gInProcessDB;
    // The user's in-process folder as the login checked it, held open until
    // the program ends: its lock, the in-process database with its log and
    // shared memory, and the notes beside it are reached through it, never
    // by its name again (gInProcessDB is named by the path through it).
    std::shared_ptr<const OpenFolder> gInProcessFolder;
};

} // namespace quarnel::shell
