#pragma once

#include "UserAdminLogic.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quarnel::shell {

struct AppSession;
struct SessionStores;

// "Edit User ID and Password": adds users, changes a user's password and
// deletes users of the tracking database's user table.
class frmTavUserID : public QDialog {
    Q_OBJECT
public:
    // The help topic of the user administration.
    static constexpr int32_t kHelpTopic = 5005;

    frmTavUserID(const SessionStores& stores, QWidget* parent = nullptr);
    // Reads the list again and empties the boxes; false when there is no user.
    bool refresh();

private:
    // Runs one step of the logic and carries out its reply.
    void apply(const std::function<UserAdminLogic::Reply()>& step);

    UserAdminLogic logic_;
    QListWidget* lstName_ = nullptr;
    QLineEdit *txtUser_ = nullptr, *txtName_ = nullptr, *txtPass_ = nullptr;
    QLabel* lblPassword_ = nullptr;
    QPushButton *cmdAdd_ = nullptr, *cmdChange_ = nullptr, *cmdDelete_ = nullptr;
};

// Fills and shows the user administration window (modal); nothing when the
// user table is empty.
void UserAdmin_Scr(const SessionStores& stores, QWidget* parent);

// Fills the editor's list of users to hold abstracts for with the user ids,
// in the order of the user names; only the first call of a run does.
void FillUserList(AppSession& session, QListWidget& lstUsers);

} // namespace quarnel::shell
