/*
 * Dialog for adding users, changing passwords and deleting users. Each button or box event calls
 * one step of logic_ through apply(), which then carries the step's Reply over to the boxes, the
 * password caption and the focus. refresh() reloads the list and puts the dialog into its starting
 * state, so UserAdmin_Scr calls it before showing the window. FillUserList is separate and fills a
 * list owned by its caller from the same user table.
 */
#include "frmTavUserID.h"

#include "PasswordHash.h"

#include "ContextHelp.h"
#include "MessageBox.h"
#include "ErrorReporter.h"
#include "AppSession.h"
#include "ShellServices.h"
#include "ReportedCall.h"
#include "VbHelpers.h"
#include "WindowUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel::shell {

namespace {

std::string text(const QLineEdit* e)
{
    return e->text().toStdString();
}

} // namespace

// Leaves the list empty and the Delete and Change buttons enabled; refresh() must run before the
// dialog is shown to load the one and disable the others.
frmTavUserID::frmTavUserID(const SessionStores& stores, QWidget* parent) : QDialog(parent), logic_(stores.gTrackDB)
{
    setObjectName("frmTavUserID");
    setWindowTitle("Edit User ID and Password");
    setModal(true);

    lstName_ = new QListWidget(this);
    lstName_->setObjectName("lstName");
    // The widget sorts for itself, so a row number need not match the position in
    // logic_.entries(). The click handler therefore passes on the item's text, not its row.
    lstName_->setSortingEnabled(true);
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);

    auto box = [this](const char* name, int max) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(max);
        widgets::UpperCaseTyping(*e);
        return e;
    };
    txtUser_ = box("txtUser", 3);
    txtName_ = box("txtName", 25);
    txtPass_ = box("txtPass", static_cast<int>(kMaxPasswordLength));
    widgets::MaskPasswordBox(*txtPass_, static_cast<int>(kMaxPasswordLength));

    auto label = [this](const char* name, const char* caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(name);
        return l;
    };
    lblPassword_ = label("lblPassword", "Password");
    auto* fields = new QGridLayout;
    fields->addWidget(label("lblUserName", "User Name"), 0, 0);
    fields->addWidget(txtName_, 0, 1);
    fields->addWidget(new QLabel("[5 - 25 characters]  e.g. SMITH, JOHN", this), 0, 2);
    fields->addWidget(label("lblUserId", "User ID"), 1, 0);
    fields->addWidget(txtUser_, 1, 1);
    fields->addWidget(new QLabel("[3 characters long]", this), 1, 2);
    fields->addWidget(lblPassword_, 2, 0);
    fields->addWidget(txtPass_, 2, 1);
    fields->addWidget(new QLabel("[4 - 64 characters]", this), 2, 2);

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // In a QDialog, Return in a text box would otherwise press an auto-default button. Here
        // Return in the name and password boxes has to reach the returnPressed handlers alone.
        b->setAutoDefault(false);
        return b;
    };
    cmdAdd_ = button("cmdAdd", "&Add New");
    cmdChange_ = button("cmdChange", "Change &Password");
    cmdDelete_ = button("cmdDelete", "&Delete");
    auto* cmdCancel = button("cmdCancel", "&Close");
    auto* cmdHelp = button("cmdHelp", "&Help");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAdd_, cmdChange_, cmdDelete_, cmdCancel, cmdHelp})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstName_, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // logic_ takes the clicked entry apart into user and name. The password box is emptied so that
    // nothing typed for another user stays in it, and Delete and Change become available now that
    // a user is chosen.
    connect(lstName_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const auto sel = logic_.select(item->text().toStdString());
        txtUser_->setText(QString::fromStdString(sel.user));
        txtName_->setText(QString::fromStdString(sel.name));
        txtPass_->clear();
        cmdDelete_->setEnabled(true);
        cmdChange_->setEnabled(true);
    });
    connect(cmdAdd_, &QPushButton::clicked, this, [this] {
        // Delete and Change act on a chosen user, so they are off while a new one is entered,
        // until an entry is clicked again.
        cmdDelete_->setEnabled(false);
        cmdChange_->setEnabled(false);
        apply([&] { return logic_.startAdd(); });
    });
    connect(cmdChange_, &QPushButton::clicked, this, [this] { apply([&] { return logic_.startChange(); }); });
    connect(cmdDelete_, &QPushButton::clicked, this,
            [this] { apply([&] { return logic_.deleteSelected(text(txtUser_)); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [cmdHelp] {
        SetHelpContext(cmdHelp, kHelpTopic);
        ShowContextHelp(cmdHelp);
    });
    connect(txtName_, &QLineEdit::returnPressed, this,
            [this] { apply([&] { return logic_.nameEntered(text(txtName_)); }); });
    // editingFinished comes on Return and also when the box loses focus. The mode test keeps
    // merely tabbing through the box from running the step outside of adding.
    connect(txtUser_, &QLineEdit::editingFinished, this, [this] {
        if (logic_.mode() == UserAdminLogic::Mode::Adding)
            apply([&] { return logic_.userLeft(text(txtUser_), text(txtName_)); });
    });
    connect(txtPass_, &QLineEdit::returnPressed, this,
            [this] {
                apply([&] { return logic_.passwordEntered(text(txtPass_), text(txtUser_), text(txtName_)); });
            });

    widgets::SetFormFont(*this);
    // Set after SetFormFont so that the list keeps its fixed-width font whatever the form uses.
    lstName_->setFont(mono);
    resize(560, 380);
    widgets::CenterForm(*this);
}

// On failure the list stays empty while the boxes and buttons keep their state, and the caller
// gets false. On success the boxes are emptied and the buttons that need a chosen user are
// disabled.
bool frmTavUserID::refresh()
{
    lstName_->clear();
    if (!logic_.refresh())
        return false;
    for (const std::string& e : logic_.entries())
        lstName_->addItem(QString::fromStdString(e));
    txtPass_->clear();
    txtName_->clear();
    txtUser_->clear();
    cmdDelete_->setEnabled(false);
    cmdChange_->setEnabled(false);
    return true;
}

void frmTavUserID::apply(const std::function<UserAdminLogic::Reply()>& step)
{
    // Declared outside the call, so if the step does not get as far as returning, r is still a
    // default Reply.
    UserAdminLogic::Reply r;
    ReportedCall(kAppModule, "UserAdmin_Scr", "Error in creating user.", [&] { r = step(); });
    // Reloading comes first because refresh() empties all three boxes; the single clears, the
    // caption and the focus then follow the reply. An empty passLabel keeps the present caption.
    if (r.refreshed)
        refresh();
    if (r.clearName)
        txtName_->clear();
    if (r.clearUser)
        txtUser_->clear();
    if (r.clearPass)
        txtPass_->clear();
    if (!r.passLabel.empty())
        lblPassword_->setText(QString::fromStdString(r.passLabel));
    switch (r.focus) {
    case UserAdminLogic::Focus::Name: txtName_->setFocus(); break;
    case UserAdminLogic::Focus::User: txtUser_->setFocus(); break;
    case UserAdminLogic::Focus::Pass: txtPass_->setFocus(); break;
    case UserAdminLogic::Focus::Add: cmdAdd_->setFocus(); break;
    case UserAdminLogic::Focus::Unchanged: break;
    }
}

// Fills the list once per session. Rows are added without clearing, so the flag also prevents
// duplicates, and it is set only after the loop: an exception while reading leaves it false and a
// later call tries again.
void FillUserList(AppSession& session, QListWidget& lstUsers)
{
    if (session.userListFilled)
        return;
    for (const UserRow& r : ListUsers(*session.gTrackDB, true))
        lstUsers.addItem(QString::fromStdString(vb::Trim(r.userid)));
    session.userListFilled = true;
}

void UserAdmin_Scr(const SessionStores& stores, QWidget* parent)
{
    // The wrapper covers building the window, loading the list and the whole modal run. If the
    // list cannot be loaded, the window is never shown.
    ReportedCall(kAppModule, "UserAdmin_Scr", "Error in creating user.", [&] {
        frmTavUserID window(stores, parent);
        if (!window.refresh())
            return;
        window.exec();
    });
}

} // namespace quarnel::shell
