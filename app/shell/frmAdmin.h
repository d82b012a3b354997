#pragma once

#include "AdminPasswordLogic.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quarnel::shell {

struct AppSession;

// "Administrator's Password": checks the password before the user
// administration or the edits configuration opens (gUserAdminMode says
// which), and changes it.
class frmAdmin : public QDialog {
    Q_OBJECT
public:
    frmAdmin(AppSession& session, QWidget* parent = nullptr);
    // Shows the window modal (not at all when no password is set), then the
    // protected window after a correct password.
    int exec() override;

    void cmdOk_Click();

private:
    void checkPassword();
    void changePassword();
    void showDelay();

    AppSession& s_;
    AdminPasswordLogic logic_;
    bool loaded_ = false;
    bool openProtected_ = false;
    QTabWidget* tabOperation_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QLineEdit* txtChangePassword_ = nullptr;
    QLabel* pnlMsg_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QLabel* lblWait_ = nullptr;
    QTimer* delay_ = nullptr;   // ticks while a failed check's delay runs
};

} // namespace quarnel::shell
