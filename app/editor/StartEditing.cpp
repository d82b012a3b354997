/*
 * Takes the editing window from its set-up to the first abstract on show, in a fixed order: steps
 * checked, look-ups and edits engine prepared, window lists filled, display type applied, edit run
 * made, record chosen and shown. The steps of other parts come in as callables; the display name
 * and the first record fall back on the session's edit and in-process databases.
 */
#include "StartEditing.h"

#include "Connection.h"
#include "DispositionTab.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "SessionStores.h"
#include "ShellUtilities.h"
#include "frmMain.h"

namespace quarnel::editor {

std::string defaultDisplayName(shell::SessionStores& stores)
{
    if (!shell::ColumnExists("DisplayName", "EditConfigOptions", *stores.gEditDB))
        return {};
    // Rows with a non-zero QNDefault sort first and the lowest rowid breaks ties; when every flag
    // is 0, the row with the lowest rowid is taken.
    return stores.gEditDB
        ->scalar("SELECT DisplayName FROM EditConfigOptions ORDER BY (QNDefault <> 0) DESC, rowid LIMIT 1")
        .concatText();
}

std::string firstInProcessAbstract(shell::SessionStores& stores)
{
    return inprocess::InProcessTables(*stores.gInProcessDB).firstInWorkingOrder();
}

namespace {

void requireSteps(const EditingStartSteps& steps)
{
    // An unset std::function converts to false; the first one found unset, in this order, is named
    // in the exception.
    const std::pair<bool, const char*> required[] = {
        {bool(steps.LoadPromptingTables), "LoadPromptingTables"},
        {bool(steps.InitEditsEngine), "InitEditsEngine"},
        {bool(steps.RunEditsScr), "RunEditsScr"},
        {bool(steps.afterFirstAbstract), "first edit run"},
    };
    for (const auto& [joined, name] : required)
        if (!joined)
            throw MissingSeam(std::string("start-of-editing step ") + name);
}

} // namespace

bool StartEditingWork(shell::SessionStores& stores, shell::InProcessState& inProcess, frmMain& editor,
                      const EditingStartSteps& steps)
{
    requireSteps(steps);
    steps.LoadPromptingTables();
    steps.InitEditsEngine();
    editor.requireSeams();
    editor.LoadDisplayTypes();
    editor.FillSectionCombo();
    if (steps.selectFirstSection)
        editor.SelectFirstSection();
    editor.SelectDisplayType(steps.displayName ? steps.displayName() : defaultDisplayName(stores));
    steps.RunEditsScr();
    const std::string record = steps.firstAbstract ? steps.firstAbstract() : firstInProcessAbstract(stores);
    if (record.empty()) {
        // Applying the display type refilled the grid with the last record
        // shown: with nothing in process the window shows no abstract.
        editor.ClearMainForm();
        showMessageBox("No abstract found in the inprocess database", "Quarnel", MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
    // Set before the window is filled, because TextFields::ShowTextField reads the text from this
    // record.
    inProcess.gCurrentRecord = record;
    editor.PopulateRecord(record, true);
    editor.showMainPanel(true);
    steps.afterFirstAbstract();
    editor.dispositionTab().SetDisTabStatus();
    return true;
}

} // namespace quarnel::editor
