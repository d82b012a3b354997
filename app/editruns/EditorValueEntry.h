#pragma once

#include "ValueEntry.h"

#include <cstdint>
#include <string>

namespace quarnel::shell {
struct AppSession;
}
namespace quarnel::editor {
class PromptCache;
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
class EditorValueEntry : public editor::ValueEntryServices {
public:
    EditorValueEntry(shell::AppSession& s, EditRuns& runs, Navigation& nav, ErrorPane& pane);

    // Staging, while the program has it; null when none.
    void setStaging(staging::modCollabStaging* staging) { staging_ = staging; }
    // The prompting cache whose codes and labels the pick list shows.
    void setPromptCache(const editor::PromptCache* cache) { cache_ = cache; }

    std::string pickValue(int32_t k) const override;
    std::string pickLabel(int32_t k) const override;

    bool isStagingInput(int32_t itemNo) const override;
    void recalculateStaging() override;
    void updateEngineField(int32_t layoutIndex, int32_t start, int32_t length, const std::string& padded,
                           bool isDate) override;
    void rerunEdits() override;

private:
    shell::AppSession& s_;
    EditRuns& runs_;
    Navigation& nav_;
    ErrorPane& pane_;
    staging::modCollabStaging* staging_ = nullptr;
    const editor::PromptCache* cache_ = nullptr;
};

} // namespace quarnel::editruns
