#pragma once

#include "EditorViews.h"
#include "DispositionPanel.h"

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::editor {

class DispositionButtonSeam;

// The "&Disposition" tab of the editing window: the commands on the abstract
// on screen (cmdHeldAbs), on all of them (cmdAllRecs), their undo buttons
// (Command3 to Command5), Release and cmdAbort; the counts txtCount(0) to
// txtCount(2) and txtInpro, which SetDisTabStatus fills; and the frame
// pnlUsers over the tab, whose list lstUsers names the user a hold is for.
// Each button runs its command through the DispositionButtonSeam; no button
// runs anything until one is joined (the editor's own tests join none).
class DispositionTab : public QWidget, public shell::DispositionPanel, public UserListView {
    Q_OBJECT
public:
    DispositionTab(shell::AppSession& session, QWidget* parent);

    // What the buttons run; null: nothing.
    void setCommands(DispositionButtonSeam* commands) { commands_ = commands; }
    // The counts and commands as the stores stand, decided where the
    // commands are (nothing while none are joined).
    void SetDisTabStatus();
    // The commands that start from the abstract on screen (cmdHeldAbs and
    // cmdAllRecs).
    void setAbstractCommandsEnabled(bool enabled);

    // DispositionPanel
    void setTxtCount(int index, const std::string& text) override;
    std::string txtCount(int index) const override;
    void setTxtInpro(const std::string& text) override;
    void setButtonEnabled(disposition::DispositionButton button, bool enabled) override;

    // UserListView
    void fillUserList() override;
    void showUsersPanel(bool shown) override;
    std::string selectedUser() const override;

private:
    QPushButton* command(QWidget* parent, disposition::DispositionButton button, bool enabled);
    QGroupBox* buildUsersPanel();

    shell::AppSession& s_;
    DispositionButtonSeam* commands_ = nullptr;
    QPushButton* buttons_[disposition::kDispositionButtons] = {};   // by DispositionButton
    QLineEdit* txtCount_[3] = {};
    QLineEdit* txtInpro_ = nullptr;
    QGroupBox* pnlUsers_ = nullptr;
    QListWidget* lstUsers_ = nullptr;
};

} // namespace quarnel::editor
