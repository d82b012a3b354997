#pragma once

#include "DefaultShellServices.h"
#include "EditorLookups.h"
#include "AbstractPrint.h"
#include "EditorSession.h"
#include "StartEditing.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace quarnel::shell {
class DispositionPanel;
}

namespace quarnel::editor {

class DispositionButtonSeam;
class ErrorListView;
class UserListView;
class frmMain;

// The program's services with the editor joined: the editing window in the
// main window, the editor's share of loading the layout, and the resumption
// of the in-process abstracts. Owns the editor's module state.
class EditorServices : public shell::DefaultShellServices {
public:
    QWidget* createEditorWindow(shell::AppSession& s, QWidget* parent) override;
    void LayoutLoaded(shell::AppSession& s) override;
    void PreloadLookupForms(shell::AppSession& s) override;
    bool provides(shell::ShellCommand c) const override;
    bool run(shell::ShellCommand c, shell::AppSession& s, QWidget* parent, bool printAll = false) override;

    EditorSession& editorSession() { return editor_; }
    // The editing window; null until the main window has made it.
    frmMain* editorWindow() const;

    // The window as the program's other modules reach it, null while there
    // is none: a widget to open windows over, and the parts they drive.
    QWidget* editorWidget() const;
    shell::DispositionPanel* dispositionPanel() const;
    UserListView* userList() const;
    ErrorListView* errorList() const;
    // What they ask of the window as a whole; nothing (false) without one.
    // The disposition tab's buttons run `commands`.
    void setDispositionCommands(DispositionButtonSeam* commands);
    bool abstractShown() const;
    void clearEditingWindow();
    void restoreFieldGrid();
    bool startEditingWork(shell::AppSession& s, const EditingStartSteps& steps);

    EditingStartSteps& startSteps() { return steps_; }
    // Commands other parts of the program join (the edits configuration):
    // provided once set.
    using Command = std::function<bool(shell::AppSession&, QWidget*)>;
    void setCommand(shell::ShellCommand c, Command run) { commands_[c] = std::move(run); }
    // The code look-ups, made on first use (they read the session's connections).
    EditorLookups& lookups(shell::AppSession& s);
    // Where printed abstracts take their code labels from: the look-ups'
    // prompting cache and the code-values database.
    std::unique_ptr<PrintLabels> printLabels(shell::AppSession& s);

private:
    EditorSession editor_;
    EditingStartSteps steps_;
    QPointer<frmMain> window_;
    std::map<shell::ShellCommand, Command> commands_;
    std::unique_ptr<EditorLookups> lookups_;
};

} // namespace quarnel::editor
