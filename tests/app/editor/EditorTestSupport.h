#pragma once

#include "EditorServices.h"
#include "EditorSeams.h"
#include "EditorSession.h"
#include "RecordDisplay.h"
#include "StartEditing.h"
#include "ShellTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::shell {
struct AppSession;
class frmMainMDI;
}

namespace quarnel::editor {
class frmMain;
}

namespace quarnel::editor::test {

// The demo abstracts of layout version 10, each stamped with an AbsRefID
// from `firstId` on, stored in the in-process store as intake would leave
// them. Returns the records as stored.
std::vector<std::string> placeDemoBundle(shell::AppSession& s, int32_t firstId = 1001);

// The stored fields of a display type, in FieldSequence order, each as
// "item:sequence:protected:invisible:default" (NULL for no default).
std::vector<std::string> storedDisplayFields(const std::shared_ptr<Connection>& editDB, int32_t id);

// The text of a PDF file as pdftotext lays it out: page `page` only, or the
// whole file when `page` is 0.
std::string pdfText(const std::filesystem::path& pdf, int page = 0);

// A logged-in session on a fresh installation with the record layout loaded
// and the editor's positions found.
class EditorFixture {
public:
    EditorFixture();
    ~EditorFixture();
    shell::AppSession& session() { return *session_; }
    EditorSession& editor() { return editor_; }
    NAACCRLayout& layout();
    shell::test::ShellInstallation& installation() { return inst_; }

private:
    shell::test::ShellInstallation inst_;
    shell::test::FakeServices services_;
    std::unique_ptr<shell::AppSession> session_;
    EditorSession editor_;
};

// The seams the edit runs and look-ups join in the program, doing nothing,
// for tests of the editor without those modules.
class QuietSeams : public NavigationSeam,
                   public TextListSeam,
                   public PromptSeam,
                   public InvolvedFieldSeam,
                   public ErrorListSeam {
public:
    void UpdateErringNavButtons() override {}
    void UpdateAllNavButtons() override {}
    void cmdFwd_Click() override {}
    void cmdBkd_Click() override {}
    void cmdErrRecFwd_Click() override {}
    void cmdErrRecBwd_Click() override {}
    void txtRecordNum_KeyPress(int32_t&) override {}
    void ClearTextMarks() override {}
    void MarkTextLists() override {}
    void RecordShown(const std::string&) override {}
    void LoadListRtn() override {}
    int32_t FindPromptList(int32_t) override { return 0; }
    void ValueTyped(const std::string&) override {}
    void ValueEntered() override {}
    bool F4Lookup() override { return false; }
    void ValidationList_Click() override {}
    void ValidationList_DblClick() override {}
    void cmdTables_Click() override {}
    int32_t InvolvedItemNo(int32_t, int32_t) override { return -1; }
    void cmbErrors_Click(int32_t) override {}

    void join(RecordDisplay& display)
    {
        display.setNavigation(this);
        display.setTextLists(this);
        display.setPrompter(this);
    }
    // The window's navigation, involved-field and error lists, and the start
    // steps the edit runs provide.
    void join(frmMain& window, EditingStartSteps& steps);
};

// The window side of the record display, recorded for tests.
class RecordingView : public RecordDisplayView {
public:
    void setRecordNumber(const std::string& text) override { recordNumber = text; }
    void clearValueEntry() override { ++valueEntryCleared; }
    void clearErrorList() override { ++errorListCleared; }
    void clearErrorPane() override { ++errorPaneCleared; }
    void setPanelCaption(const std::string& c) override { caption = c; }
    void showSection(int32_t position) override { section = position; }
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
    int32_t section = -2;
};

// The program's main window with the editor joined, on a fresh installation
// whose in-process store holds the demo bundle, logged in as TST with the
// NAACCR parameters and the control table loaded. With `preloadLookups` the
// look-up windows are preloaded as start-up does.
class EditorMainWindow {
public:
    explicit EditorMainWindow(bool preloadLookups = false);
    ~EditorMainWindow();

    // Resume In-Process, and the layouts settled as the event loop would.
    void resume();

    shell::test::ShellInstallation inst;
    QuietSeams seams;
    EditorServices services;
    std::unique_ptr<shell::AppSession> session;
    std::vector<std::string> records;
    std::unique_ptr<shell::frmMainMDI> main;
    frmMain* editor = nullptr;
};

} // namespace quarnel::editor::test
