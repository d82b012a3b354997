#pragma once

// The platform library is one shared library in the process. Its classes and
// its process-wide state (message-box handler, debugger presenter, clock
// seams) are exported from it, so every library and the program use the
// same handler, and an exception thrown in one library is caught by type in
// another.
#define QUARNEL_PLATFORM_API __attribute__((visibility("default")))
