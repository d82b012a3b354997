#pragma once

#include <cstdint>
#include <string>

namespace quarnel::editor {

// What the look-up windows and the doctor search need of the editing window
// (EditorLookups implements it over the window's value panel; tests record
// it).
class LookupHost {
public:
    virtual ~LookupHost() = default;
    // Replaces the whole text of the value box txtValidationVal.
    virtual void setValueBoxText(const std::string& text) = 0;
    // The editor's OK action (cmdOK_Click).
    virtual void runOk() = 0;
    // gCurrentValue: the value the doctor search hands back.
    virtual std::string currentValue() const = 0;
    virtual void setCurrentValue(const std::string& value) = 0;
    // The main window's status text ("" clears it).
    virtual void setStatus(const std::string& text) = 0;
    // gClosing: the program is ending, so closing a window destroys it.
    virtual bool closing() const = 0;
    // Top edge of the editing window, in pixels (look-up windows align to it).
    virtual int32_t editorTop() const = 0;
    // Opens the program's help file at a topic.
    virtual void openHelp(int32_t /*topic*/) {}
};

} // namespace quarnel::editor
