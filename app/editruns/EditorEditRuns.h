#pragma once

#include "EditRuns.h"
#include "EditorValueEntry.h"
#include "ErrorPane.h"
#include "Navigation.h"
#include "StagingEditor.h"
#include "modCollabStaging.h"

#include <QPointer>

#include <memory>

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::editor {
class EditorServices;
class frmMain;
}

namespace quarnel::staging {
class StagingWindows;
}

namespace quarnel::editruns {

// The edit runs joined to the program: the start of editing work runs the
// edits set-up, the run over the store with its progress window and the
// first re-run; the editing window's error list, erring and absolute
// buttons and record-number box are joined to the error pane and the
// navigation (the window's seams), which fill the window through its views.
// It also owns the program's staging windows over the one staging module
// that the value entry uses, and is the editor they act on.
//
// Ownership: the program owns one beside its EditorServices; the editing
// window belongs to the main window and is only watched here.
class EditorEditRuns : public EditRunHost,
                       public ErrorPaneView,
                       public NavigationView,
                       public editor::InvolvedFieldSeam,
                       public editor::ErrorListSeam,
                       public staging::StagingEditor {
public:
    EditorEditRuns(shell::AppSession& s, editor::EditorServices& services);
    ~EditorEditRuns() override;

    EditRunSession& runSession() { return run_; }
    EditRuns& runs() { return runs_; }
    // Both need the loaded layout and the window: made on the first attach.
    ErrorPane* errorPane() { return pane_.get(); }
    // The error pane's header as the stored failures now say.
    void ShowResultHeader()
    {
        if (pane_)
            pane_->ShowResultHeader();
    }
    Navigation* navigation() { return nav_.get(); }
    EditorValueEntry* valueEntry() { return entry_.get(); }
    staging::StagingWindows* stagingWindows() { return stagingWindows_.get(); }
    EditTexts& editTexts() { return *texts_; }
    void setEditTexts(std::unique_ptr<EditTexts> texts);

    // Wires the window (once per window).
    void attach(editor::frmMain& window);
    // The run over the store with its progress window in front of the
    // editor; `erringOnly` after held abstracts are pulled back.
    void RunEditsScr(bool erringOnly);

    // EditRunHost
    void PopulateRecord(const std::string& record, bool show) override;
    void ShowEditResults() override;

    // ErrorPaneView (the error list is the window's)
    std::string recordNumber() const override;
    void setGridRow(int32_t row) override;
    void showGridRowOnTop(int32_t row) override;
    void selectInvolvedField(int32_t itemNo) override;

    // NavigationView (the buttons, counters and AbsRefID box are the window's)
    void setDefaultPointer() override;
    int32_t currentAbsRefId() const override;
    void showEditingPanel() override;
    void selectGridRow() override;
    void refreshMenus() override;
    void offerReports() override;
    void showUserStatus(const std::string& text) override;

    // InvolvedFieldSeam: the item number of an involved field of a message.
    int32_t InvolvedItemNo(int32_t errorPosition, int32_t fieldPosition) override;
    // ErrorListSeam
    void cmbErrors_Click(int32_t index) override;

    // StagingEditor
    void RunEdits() override;
    void RepaintEditor() override;
    void SetValueText(const std::string& text) override;
    void ClickOk() override;

private:
    // The attached window; none is "Object required" (424).
    editor::frmMain& window() const;
    void installStartSteps();
    void endOfBundle();

    shell::AppSession& s_;
    editor::EditorServices& services_;
    EditRunSession run_;
    EditRuns runs_;
    std::unique_ptr<EditTexts> texts_;
    std::unique_ptr<ErrorPane> pane_;
    std::unique_ptr<Navigation> nav_;
    std::unique_ptr<staging::modCollabStaging> staging_;
    std::unique_ptr<EditorValueEntry> entry_;
    // Borrows staging_ and this; goes before them.
    std::unique_ptr<staging::StagingWindows> stagingWindows_;
    QPointer<editor::frmMain> window_;
};

} // namespace quarnel::editruns
