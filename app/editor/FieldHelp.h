#pragma once

#include <cstdint>

class QWidget;

namespace quarnel::editor {

// The selected field's help: its topic in the program's help file is
// numbered by the field's NAACCR item number.

// When a field is selected: the value box, the pick list, OK and Cancel of
// the editing window take the item number as their help context, so that F1
// in any of them opens the field's topic.
void SetFieldHelpContext(QWidget& editorWindow, int32_t itemNo);

// The value panel's help button: the selected field's topic (no field
// selected: the help's contents).
void cmdFldHelp_Click(int32_t itemNo);

} // namespace quarnel::editor
