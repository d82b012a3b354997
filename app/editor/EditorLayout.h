#pragma once

#include "EditorSession.h"

#include <memory>
#include <string>

namespace quarnel {
class Connection;
class NAACCRLayout;
} // namespace quarnel

namespace quarnel::editor {

// The editor's share of loading the control table: the field count, the six
// key fields (names compared without regard to case), REPHOSP's blank text
// and the layout indexes of items 80, 1820, 430 and 523. A later field that
// matches overwrites an earlier one; what the layout lacks stays 0 (and the
// blank text empty).
void LoadEditorPositions(EditorSession& e, const NAACCRLayout& layout);

// The control table of a NAACCR version, from the control database's
// NAACCRParameters. A version without a row raises to the caller.
std::string GetControlTableName(const std::shared_ptr<Connection>& controlDB, const std::string& version);

} // namespace quarnel::editor
