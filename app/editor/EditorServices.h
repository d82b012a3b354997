#pragma once

#include "DefaultShellServices.h"
#include "EditorLookups.h"
#include "AbstractPrint.h"
#include "EditorSession.h"
#include "StartEditing.h"
#include "frmMain.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace quarnel::editor {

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
    frmMain* editorWindow() const { return window_; }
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
