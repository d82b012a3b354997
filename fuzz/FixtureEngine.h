#pragma once

// The engine started once per harness process on the engine tests' standard
// fixture metafile, with layout LAYOUT1 bound to a record holding values, so
// that logic run by a harness reads fields and finds tables.

#include <cstdint>
#include <string_view>

namespace ketrel::fuzz {

// Starts the engine (aborting when it cannot) and lowers the step bound so
// that runaway logic ends quickly under the sanitizers.
void startEngineOnFixture();

// Runs logic read from its bytes and compiled; aborts unless each run ended
// normally or with syntax error 801, left none of its objects in the memory
// table, and the compiled runs ended as the one from the bytes.
void runLogicChecked(std::string_view logic);

} // namespace ketrel::fuzz
