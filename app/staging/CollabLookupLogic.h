#pragma once

#include "StagingEditor.h"

#include <string>

namespace quarnel::staging {

// The decisions of the schema table window frmCollabLookup: what a pick of
// a grid row does in the editor, and whether the window closes.
class CollabLookupLogic {
public:
    static constexpr const char* kRangePrompt = "Please select a value in the range ";
    static constexpr const char* kTitle = "Olvanta";

    enum class Outcome {
        Nothing,    // the header row: nothing changes
        CodeSet,    // a single code went to the value box; the window stays
        Accepted,   // a range answer went to the value box, OK ran; the window closes
        Cancelled,  // the range question was cancelled: nothing changes, the window stays
    };

    CollabLookupLogic(StagingEditor& editor, InputBoxFn ask) : editor_(editor), ask_(std::move(ask)) {}

    // A click on a row, or the selection moving to it. `code` is the text of
    // the row's first column, as the cell holds it.
    Outcome Pick(int row, const std::string& code);
    // Enter typed in the grid: the pick, then unless it accepted or was
    // cancelled, the editor's OK. True when the window closes.
    bool Enter(int row, const std::string& code);
    // A double click: the editor's OK; the window closes.
    void DoubleClick();

    // Whether `answer` lies within low to high. When both ends and the answer
    // are digits they are compared as numbers and an answer longer than the
    // longer end is refused; otherwise as texts, character by character.
    static bool InRange(const std::string& low, const std::string& high, const std::string& answer);

private:
    StagingEditor& editor_;
    InputBoxFn ask_;
};

} // namespace quarnel::staging
