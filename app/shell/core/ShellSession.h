#pragma once

#include "Connection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::shell {

// The program's module state that start-up fills and every module reads:
// one object the program owns and passes by reference, so tests build it
// from fixtures. Members keep the system's names.
//
// Ownership: the five connections are shared with the libraries they are
// lent to (layout, bundle engine, edits objects) and stay open until exit.
struct ShellSession {
    // The program folder: the installation that holds Edits/, Mdbs/, the
    // pictures and the help. No trailing separator; a relative setting is
    // appended to it exactly as written.
    std::string gAppPath;
    // The Quarnel.ini in use.
    std::string gIniFile;

    // Settings read by InitDbs.
    std::string gControlDbPath;
    std::string gCatvalsDbPath;
    std::string gEditDbPath;
    std::string gTrackConnectString;
    std::string gBitmapsDir;
    std::string gHelpFile;

    // The five connections.
    std::shared_ptr<Connection> gTrackDB;
    std::shared_ptr<Connection> gControlDB;
    std::shared_ptr<Connection> gCatvalsDB;
    std::shared_ptr<Connection> gEditDB;
    std::shared_ptr<Connection> gInProcessDB;

    // Switches of the first edit configuration.
    int16_t gCSCalculation = 0;
    int16_t gErrorOption = 1;

    // The logged-in user's id (set at login): the user's in-process store
    // is this session's, and so are the user's rows of the stored failures
    // the installation's registrars share.
    std::string gUserId;

    // In-process store state.
    bool gHeldMode = false;
    std::string gSortField;
    int16_t gTextEditMode = 0;
    // The record of the abstract on screen.
    std::string gCurrentRecord;
};

} // namespace quarnel::shell
