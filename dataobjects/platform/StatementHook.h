#pragma once

#include "PlatformApi.h"

#include <functional>

namespace quarnel {

// A function run after every statement a connection has carried out (each
// step of an SQLite statement, each statement sent to a server) and after
// every transaction command, on either provider. Tests that stop the process
// at the n-th database call install one; nothing runs unless one is set.
QUARNEL_PLATFORM_API void setStatementHook(std::function<void()> hook);

// Runs the installed hook; called by the statement code of this library.
void statementRan();

} // namespace quarnel
