#pragma once

#include "EditRuns.h"
#include "EditorValueEntry.h"
#include "ErrorPane.h"
#include "Navigation.h"
#include "StagingEditor.h"
#include "modCollabStaging.h"

#include <QObject>
#include <QPointer>

#include <memory>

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
// buttons and record-number box are wired to the error pane and the
// navigation. The window's controls are reached by their names. It also
// owns the program's staging windows over the one staging module that the
// value entry uses, and is the editor they act on.
//
// Ownership: the program owns one beside its EditorServices; the editing
// window belongs to the main window and is only watched here.
class EditorEditRuns : public QObject,
                       public EditRunHost,
                       public ErrorPaneView,
                       public NavigationView,
                       public editor::InvolvedFieldSeam,
                       public staging::StagingEditor {
    Q_OBJECT
public:
    EditorEditRuns(shell::AppSession& s, editor::EditorServices& services);
    ~EditorEditRuns() override;

    EditRunSession& runSession() { return run_; }
    EditRuns& runs() { return runs_; }
    // Both need the loaded layout and the window: made on the first attach.
    ErrorPane* errorPane() { return pane_.get(); }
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

    // ErrorPaneView
    void clearErrors() override;
    void addError(const std::string& text) override;
    int32_t errorCount() const override;
    void selectError(int32_t index) override;
    void clearFields() override;
    void addField(const std::string& text) override;
    int32_t fieldCount() const override;
    void selectField(int32_t index) override;
    void setResultHeader(const std::string& caption) override;
    void setMessageCaption(const std::string& caption) override;
    void setEditNameLabel(const std::string& caption) override;
    void setDescription(const std::string& text) override;
    void setCorrection(const std::string& text) override;
    std::string recordNumber() const override;
    void setGridRow(int32_t row) override;
    void showGridRowOnTop(int32_t row) override;
    void selectInvolvedField(int32_t itemNo) override;

    // NavigationView
    void setButtonEnabled(const std::string& controlName, bool enabled) override;
    void setFailureRecRemaining(const std::string& text) override;
    void setFailureMsgRemaining(const std::string& text) override;
    void showErrorTabs() override;
    void setDefaultPointer() override;
    void setRecordNumber(const std::string& text) override;
    int32_t currentAbsRefId() const override;
    void showEditingPanel() override;
    void selectGridRow() override;
    void refreshMenus() override;
    void offerReports() override;
    void showUserStatus(const std::string& text) override;

    // InvolvedFieldSeam: the item number of an involved field of a message.
    int32_t InvolvedItemNo(int32_t errorPosition, int32_t fieldPosition) override;

    // StagingEditor
    void RunEdits() override;
    void RepaintEditor() override;
    void SetValueText(const std::string& text) override;
    void ClickOk() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename W>
    W* control(const char* name) const;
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
    // The program is choosing an entry of cmbErrors (its selection raises
    // the list's handler, as the user's choice does).
    bool selectingError_ = false;
};

} // namespace quarnel::editruns
