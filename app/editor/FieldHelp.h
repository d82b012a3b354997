#pragma once

#include <cstdint>

namespace quarnel::editor {

// The selected field's help: its topic in the program's help file is
// numbered by the field's NAACCR item number.

// The value panel's help button: the selected field's topic (no field
// selected: the help's contents).
void cmdFldHelp_Click(int32_t itemNo);

} // namespace quarnel::editor
