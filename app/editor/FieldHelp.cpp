/*
 * Shows the help topic for an item number, turning negatives into 0.
 */
#include "FieldHelp.h"

#include "ContextHelp.h"

namespace quarnel::editor {

void cmdFldHelp_Click(int32_t itemNo)
{
    shell::ShowHelpTopic(itemNo > 0 ? itemNo : 0);
}

} // namespace quarnel::editor
