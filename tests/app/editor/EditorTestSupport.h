#pragma once

#include "AppSession.h"
#include "EditorSeams.h"
#include "EditorSession.h"
#include "ShellTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::editor::test {

// The demo abstracts of layout version 10, each stamped with an AbsRefID
// from `firstId` on, stored in the in-process store as intake would leave
// them. Returns the records as stored.
std::vector<std::string> placeDemoBundle(shell::AppSession& s, int32_t firstId = 1001);

// The stored fields of a display type, in FieldSequence order, each as
// "item:sequence:protected:invisible:default" (NULL for no default).
std::vector<std::string> storedDisplayFields(const std::shared_ptr<Connection>& editDB, int32_t id);

// A logged-in session on a fresh installation with the record layout loaded
// and the editor's positions found.
class EditorFixture {
public:
    EditorFixture();
    shell::AppSession& session() { return *session_; }
    EditorSession& editor() { return editor_; }
    NAACCRLayout& layout() { return *session_->gNAACCRLayout; }
    shell::test::ShellInstallation& installation() { return inst_; }

private:
    shell::test::ShellInstallation inst_;
    shell::test::FakeServices services_;
    std::unique_ptr<shell::AppSession> session_;
    EditorSession editor_;
};

// The window side of the record display, recorded for tests.
class RecordingView : public RecordDisplayView {
public:
    void setRecordNumber(const std::string& text) override { recordNumber = text; }
    void clearValueEntry() override { ++valueEntryCleared; }
    void clearErrorList() override { ++errorListCleared; }
    void clearErrorPane() override { ++errorPaneCleared; }
    void setPanelCaption(const std::string& c) override { caption = c; }
    void setValueAreaEnabled(bool e) override { valueAreaEnabled = e; }
    bool valueBoxEnabled() const override { return valueBoxOn; }
    bool valueBoxVisible() const override { return true; }
    void enableValueBox() override { valueBoxOn = true; }
    void focusValueBox() override { focus = "txtValidationVal"; }
    void focusOk() override { focus = "cmdOk"; }
    void showMainPanel(bool shown) override { mainPanelShown = shown; }
    void setDefaultPointer() override {}

    std::string recordNumber = "unset", caption, focus;
    int valueEntryCleared = 0, errorListCleared = 0, errorPaneCleared = 0;
    bool valueAreaEnabled = true, valueBoxOn = false, mainPanelShown = true;
};

} // namespace quarnel::editor::test
