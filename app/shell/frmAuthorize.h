#pragma once

#include "Login.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace quarnel::shell {

struct SessionStores;

// "Enter User ID": the login window. Accepted once a user id and its password
// have been checked and the login completed (folders, user, in-process
// database); Quit rejects it.
class frmAuthorize : public QDialog {
    Q_OBJECT
public:
    // onLogin: what a correct password leads to, before the window closes.
    frmAuthorize(const SessionStores& stores, std::function<void(const std::string&)> onLogin,
                 QWidget* parent = nullptr);

    void cmdOk_Click();
    const LoginLogic& logic() const { return logic_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void passwordFocused();
    void showDelay();

    LoginLogic logic_;
    std::function<void(const std::string&)> onLogin_;
    std::vector<std::string> entries_;
    QListWidget* lstUserId_ = nullptr;
    QLineEdit* txtUserId_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QLabel* lblWait_ = nullptr;
    QTimer* delay_ = nullptr;   // ticks while a failed check's delay runs
    bool checkingFocus_ = false;
};

// Fills the login window and shows it modal; true when a user logged in.
bool ShowLogin(const SessionStores& stores, const std::function<void(const std::string&)>& onLogin);

} // namespace quarnel::shell
