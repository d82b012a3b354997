#pragma once

#include "EditSettings.h"
#include "InProcessState.h"
#include "SessionFolders.h"
#include "SessionStores.h"

#include <string>

namespace quarnel::shell {

// The program's module state that start-up fills: one object the program
// owns, so tests build it from fixtures. Members keep the system's names.
//
// It is made of parts, and a part of the program is handed the parts it
// uses (its stores, its folders, the in-process state, the edit settings),
// never the whole: a change to one part rebuilds only the units that use
// it. The parts' accessors name them at a call: `Lists(s.stores(), s.inProcess())`.
struct ShellSession : SessionFolders, SessionStores, InProcessState, EditSettings {
    // The Quarnel.ini in use.
    std::string gIniFile;

    // Settings read by InitDbs.
    std::string gControlDbPath;
    std::string gCatvalsDbPath;
    std::string gEditDbPath;
    std::string gTrackConnectString;
    std::string gBitmapsDir;
    std::string gHelpFile;

    SessionFolders& folders() { return *this; }
    const SessionFolders& folders() const { return *this; }
    SessionStores& stores() { return *this; }
    const SessionStores& stores() const { return *this; }
    InProcessState& inProcess() { return *this; }
    const InProcessState& inProcess() const { return *this; }
    EditSettings& editSettings() { return *this; }
    const EditSettings& editSettings() const { return *this; }
};

} // namespace quarnel::shell
