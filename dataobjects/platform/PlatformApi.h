#pragma once

// The platform library is linked statically into every shared library and
// into the program. Its classes and its process-wide state (message-box
// handler, clock seams) are exported so that the dynamic linker unifies them:
// one handler serves every library, and an exception thrown in one library is
// caught by type in another.
#define QUARNEL_PLATFORM_API __attribute__((visibility("default")))
