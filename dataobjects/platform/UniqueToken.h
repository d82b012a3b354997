#pragma once

#include "PlatformApi.h"

#include <string>

namespace quarnel {

// A name no other process draws, on this workstation or another: 128 random
// bits as 32 hexadecimal digits. The crash safety's notes and journals name
// their work by it.
QUARNEL_PLATFORM_API std::string uniqueToken();

} // namespace quarnel
