#pragma once

#include "MainWindowLogic.h"

#include <QMainWindow>

#include <map>
#include <string>

class QAction;
class QLabel;
class QMdiArea;
class QToolBar;
class QToolButton;

namespace quarnel::shell {

struct AppSession;

// The main window: menus, tool bar and status bar around the editor window.
// Which commands are available comes from the logged-in user's permission
// string (SetMnuStatus); the commands of the editor and intake modules run
// through the session's services and stay disabled until a module provides
// them. The decisions are MainWindowLogic's; the window applies them.
class frmMainMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMainMDI(AppSession& session, QWidget* parent = nullptr);
    ~frmMainMDI() override;

    // Applies the logged-in user's permission string to menus and tool bar.
    // A picture that cannot be loaded is fatal ("Error in SetMnuStatus").
    void SetMnuStatus();
    void setStatusText(const std::string& text);
    // The status text painted at once, for work that keeps the event loop waiting.
    void showStatusNow(const std::string& text);

    QWidget* editorWindow() const { return editor_; }
    QAction* action(const std::string& name) const;
    QToolButton* button(const std::string& name) const;
    const MainWindowLogic& logic() const { return logic_; }

    // Commands, as the menus and buttons call them.
    void mnuResumeInProcess_Click();
    void mnuHeldAbs_Click();
    void cmdPrintAbs_Click();
    void showAdmin(bool userAdminMode);
    void mnuAbout_Click();
    void mnuCredits_Click();
    void mnuExit_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addEntry(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {});
    QToolButton* addButton(const char* name, const char* tip);
    // A guarded click: the command when the permissions allow it, else its refusal.
    void guardedClick(MainWindowLogic::Guarded command, const std::function<void()>& act);
    bool provided(ShellCommand c) const { return logic_.provided(c); }
    void runCommand(ShellCommand c, bool printAll = false);
    // After a start of editing: permissions, held flag, caption, status.
    void editingStarted(bool resumed);
    // Unload: offers to release an open abstract, closes the connections.
    void unloadMainWindow();

    AppSession& s_;
    MainWindowLogic logic_;
    QMdiArea* mdi_ = nullptr;
    QWidget* editor_ = nullptr;
    QLabel *pnlLogo_ = nullptr, *pnlStatus_ = nullptr, *pnlUserID_ = nullptr, *pnlDate_ = nullptr;
    QToolBar* toolBar_ = nullptr;   // pnlAbsToolBar
    std::map<std::string, QAction*> actions_;
    std::map<std::string, QToolButton*> buttons_;
    bool unloaded_ = false;
};

} // namespace quarnel::shell
