#pragma once

#include "PlatformApi.h"

#include <functional>

// The one seam of the crash and outage tests: the places where a test may
// stop the process (SIGKILL) or cut a server connection. There are two
// kinds: a named point on one of the program's roads (take-in,
// registration, release, ...), and every statement and transaction command
// a connection has carried out (each step of an SQLite statement, each
// statement sent to a server), on either provider. Nothing runs unless a test
// installs a hook; the program never does.
namespace quarnel {

class Connection;

struct CrashPoint {
    // The point's name; null for a statement.
    const char* name = nullptr;
    // The connection that carried out the statement; null for a named point.
    Connection* connection = nullptr;
    // The statement's text as the database was given it ("COMMIT" and the
    // like for a transaction command); null for a named point.
    const char* statement = nullptr;
};

QUARNEL_PLATFORM_API void setCrashPointHook(std::function<void(const CrashPoint&)> hook);

// A named point: runs the installed hook.
QUARNEL_PLATFORM_API void crashPoint(const char* name);

// After a statement or transaction command of `c`; called by the statement
// code of this library.
void statementRan(Connection& c, const char* statement);

} // namespace quarnel
