#pragma once

#include <functional>
#include <optional>
#include <string>

// The abstract editor as the staging windows reach it: the result window's
// OK re-runs the edits, the schema table window hands a picked code to the
// value box and runs the editor's OK. The editor implements it; tests record.
namespace quarnel::staging {

class StagingEditor {
public:
    virtual ~StagingEditor() = default;
    // frmMain.RunEdits: re-runs the edits on the current abstract.
    virtual void RunEdits() = 0;
    // Repaints the editor's frame pannelMain and its field grid.
    virtual void RepaintEditor() = 0;
    // Replaces the whole text of the value box txtValidationVal.
    virtual void SetValueText(const std::string& text) = 0;
    // Clicks frmMain.cmdOk: the editor's accept action.
    virtual void ClickOk() = 0;
};

// A modal input box: prompt, title, default answer; none when cancelled.
using InputBoxFn =
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& title,
                                             const std::string& defaultAnswer)>;

} // namespace quarnel::staging
