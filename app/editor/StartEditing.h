#pragma once

#include <functional>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionStores;
}

namespace quarnel::editor {

class frmMain;

// The steps of the start of editing work that belong to other parts of the
// program (look-up cache, edits objects, the edit run over the store, the
// first edit run of the abstract shown, the choice of the first abstract).
// The first four are required: StartEditingWork refuses to begin without
// them. displayName and firstAbstract have the editor's own rule when unset.
struct EditingStartSteps {
    std::function<void()> LoadPromptingTables;
    std::function<void()> InitEditsEngine;
    std::function<void()> RunEditsScr;
    std::function<void()> afterFirstAbstract;
    // The display type of the active edit configuration. Default: the
    // DisplayName of the default row of EditConfigOptions.
    std::function<std::string()> displayName;
    // The record of the first abstract to show, "" when there is none.
    // Default: the first abstract in process in the working order.
    std::function<std::string()> firstAbstract;
    // After an intake the section box shows its first section.
    bool selectFirstSection = false;
};

// The display name of the default edit configuration ("" when none).
std::string defaultDisplayName(shell::SessionStores& stores);
// The first in-process abstract in the editor's order ("" when none).
std::string firstInProcessAbstract(shell::SessionStores& stores);

// Starts editing the in-process abstracts: display types, sections, the
// configuration's display type applied, the first abstract shown. False
// when the store holds none (the user is told). A required step missing, or
// a seam of the window still missing once the edits objects are set up,
// raises MissingSeam before anything is shown.
bool StartEditingWork(shell::SessionStores& stores, shell::InProcessState& inProcess, frmMain& editor,
                      const EditingStartSteps& steps);

} // namespace quarnel::editor
