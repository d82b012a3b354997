#pragma once

#include "ItemList.h"

#include <cstdint>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionStores;
}

namespace quarnel::editor {

// The project flags of a record: 20 characters at columns 5925 to 5944,
// "1" at position i for project i of PROJECTS.
inline constexpr int32_t kProjectFlagsColumn = 5925;
inline constexpr int32_t kProjectFlagCount = 20;

// The projects tab of the editing window: the list of all projects
// (lstTotProject), the projects of the abstract on screen (lstExistProject)
// and the commands that add, remove and apply them. Only ids 1 to 20 can be
// recorded; Apply rewrites the flags of listed projects and keeps every
// other position of the record as it was.
class RecordProjects {
public:
    RecordProjects(shell::SessionStores& stores, shell::InProcessState& inProcess, ItemList& lstTotProject,
                   ItemList& lstExistProject);

    void clearExistProjects() { exist_.Clear(); }
    // From PROJECTS of the edits database; an empty table keeps the list.
    void FillProjectList();
    // The record's flags as entries of lstExistProject. Fatal on failure.
    void PopulateExistProjectList();
    void cmdMove_Click();
    void cmdRemove_Click();
    // Writes the flags into gCurrentRecord and the in-process store. Fatal on failure.
    void Command1_Click();

    // The record's flags after Apply: listed projects from `existing`,
    // unlisted positions unchanged.
    static std::string appliedFlags(const std::string& currentFlags, const ItemList& allProjects,
                                    const ItemList& existing);

private:
    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    ItemList& total_;
    ItemList& exist_;
};

} // namespace quarnel::editor
