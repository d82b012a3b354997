#pragma once

#include "FieldValueGrid.h"
#include "ValueEntry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quarnel::shell {
struct EditSettings;
struct InProcessState;
struct SessionObjects;
}
namespace quarnel::editor {
class PromptCache;
}
namespace quarnel::grid {
class VexFlexGrid;
}
namespace quarnel::staging {
class modCollabStaging;
}

namespace quarnel::editruns {

class EditRuns;
class ErrorPane;
class Navigation;

// The value entry joined to the edit runs: a changed field is passed to the
// edits engine's work record (the option bits of every engine field over the
// changed columns cleared), staging inputs restage the record, and the edits
// are re-run on it with the navigation's offer of the next abstract.
//
// Ownership: EditorEditRuns owns one per attached window; the navigation,
// error pane and staging object are borrowed and outlive it.
class EditorValueEntry : public editor::ValueEntryServices, public staging::FieldValueGrid {
public:
    EditorValueEntry(shell::InProcessState& inProcess, shell::EditSettings& settings, shell::SessionObjects& objects,
                     EditRuns& runs, Navigation& nav, ErrorPane& pane);

    // Staging, while the program has it; null when none.
    void setStaging(staging::modCollabStaging* staging) { staging_ = staging; }
    // The prompting cache whose codes and labels the pick list shows.
    void setPromptCache(const editor::PromptCache* cache) { cache_ = cache; }

    // The editor's field grid, where derived staging values are shown.
    void setGrid(grid::VexFlexGrid* grid) { grid_ = grid; }
    // The program's staging key on the selected field (calculation, result
    // window, write-back of the derived fields), when the staging windows
    // are joined; without it F5 calculates and writes back with no window.
    void setStagingKey(std::function<bool(std::string& record)> key) { stagingKey_ = std::move(key); }

    std::string pickValue(int32_t k) const override;
    std::string pickLabel(int32_t k) const override;

    bool isStagingInput(int32_t itemNo) const override;
    void recalculateStaging() override;
    bool isStagingOutput(int32_t itemNo) const override;
    bool stageForDisplay() override;
    void updateEngineField(int32_t layoutIndex, int32_t start, int32_t length, const std::string& padded,
                           bool isDate) override;
    void rerunEdits() override;

    // staging::FieldValueGrid
    void SetValueCell(int16_t row, const std::string& text) override;

private:
    shell::InProcessState& inProcess_;
    shell::EditSettings& settings_;
    shell::SessionObjects& objects_;
    EditRuns& runs_;
    Navigation& nav_;
    ErrorPane& pane_;
    staging::modCollabStaging* staging_ = nullptr;
    const editor::PromptCache* cache_ = nullptr;
    grid::VexFlexGrid* grid_ = nullptr;
    std::function<bool(std::string&)> stagingKey_;
};

} // namespace quarnel::editruns
