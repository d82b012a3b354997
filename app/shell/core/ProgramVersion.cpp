/*
 * Gives callers the QUARNEL_VERSION macro as a string through one function.
 */
#include "ProgramVersion.h"

#include "QuarnelVersion.h"

namespace quarnel::shell {

std::string programVersion() { return QUARNEL_VERSION; }

} // namespace quarnel::shell
