/*
 * Asks for the administrator's password on one tab and changes it on the other, leaving every
 * decision to logic_. OK and Enter lead to the same two steps, and each step acts on the outcome
 * logic_ returns: close the window, or stay open and show the delay. A correct password only sets
 * openProtected_; exec opens the protected window once the modal loop has ended. The constructor
 * must have loaded the password data first, or exec shows nothing.
 */
#include "frmAdmin.h"

#include "PasswordHash.h"

#include "ReportedCall.h"
#include "ShellServices.h"
#include "AppSession.h"
#include "WindowUtils.h"
#include "frmTavUserID.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel::shell {

namespace {

// Both password boxes are made here, so they share the masking and the length limit.
QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    widgets::MaskPasswordBox(*box, static_cast<int>(kMaxPasswordLength));
    return box;
}

} // namespace

frmAdmin::frmAdmin(AppSession& session, QWidget* parent)
    : QDialog(parent), s_(session), logic_(session.gTrackDB, session.adminFailedChecks)
{
    setObjectName("frmAdmin");
    setWindowTitle("Administrator's Password");
    setModal(true);

    tabOperation_ = new QTabWidget(this);
    tabOperation_->setObjectName("tabOperation");
    // The pages and their labels start without a parent; addTab and the layouts take ownership of
    // them.
    auto* check = new QWidget;
    auto* checkLayout = new QVBoxLayout(check);
    checkLayout->addWidget(new QLabel("Enter Password"));
    txtPassword_ = passwordBox(check, "txtPassword");
    checkLayout->addWidget(txtPassword_);
    checkLayout->addStretch();
    // This page must be added first: cmdOk_Click and the focus handler take index 0 as the
    // password check.
    tabOperation_->addTab(check, "Check Password");
    auto* change = new QWidget;
    auto* changeLayout = new QVBoxLayout(change);
    pnlMsg_ = new QLabel("Enter Old Password", change);
    pnlMsg_->setObjectName("pnlMsg");
    pnlMsg_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    changeLayout->addWidget(pnlMsg_);
    txtChangePassword_ = passwordBox(change, "txtChangePassword");
    changeLayout->addWidget(txtChangePassword_);
    changeLayout->addStretch();
    tabOperation_->addTab(change, "Change Password");

    cmdOk_ = new QPushButton("&Ok", this);
    cmdOk_->setObjectName("cmdOk");
    auto* cmdClose = new QPushButton("&Close", this);
    cmdClose->setObjectName("cmdClose");
    auto* cmdHelp = new QPushButton("&Help", this);
    cmdHelp->setObjectName("cmdHelp");
    // Enter in a box runs that box's step once: no button also takes it as
    // the dialog's default.
    for (QPushButton* b : {cmdOk_, cmdClose, cmdHelp})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk_);
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdHelp);
    lblWait_ = new QLabel(this);
    lblWait_->setObjectName("lblWait");
    lblWait_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabOperation_);
    layout->addWidget(lblWait_);
    layout->addLayout(buttons);

    delay_ = new QTimer(this);
    // Each tick asks logic_ again for the time left, so the text and the OK button are refreshed
    // four times a second while the timer runs.
    delay_->setInterval(250);
    connect(delay_, &QTimer::timeout, this, [this] { showDelay(); });

    connect(cmdOk_, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // Enter during a delay is ignored; what was typed stays in the box.
    connect(txtPassword_, &QLineEdit::returnPressed, this, [this] {
        if (cmdOk_->isEnabled())
            checkPassword();
    });
    connect(txtChangePassword_, &QLineEdit::returnPressed, this, [this] {
        if (cmdOk_->isEnabled())
            changePassword();
    });
    // Connected after both tabs are added, so that building the window does not already move the
    // focus.
    connect(tabOperation_, &QTabWidget::currentChanged, this, [this](int tab) {
        (tab == 0 ? txtPassword_ : txtChangePassword_)->setFocus();
    });

    widgets::SetFormFont(*this);
    resize(340, 180);
    widgets::CenterForm(*this);
    // A missing tracking connection stops the test before load() is called, and loaded_ stays
    // false.
    loaded_ = s_.gTrackDB && logic_.load();
    // A delay may already be due when the window opens, so it is shown before the first attempt.
    if (loaded_)
        showDelay();
}

// The return value tells only how the password window closed. A finished password change also
// gives Accepted but leaves openProtected_ false, so nothing opens after it.
int frmAdmin::exec()
{
    if (!loaded_)
        return Rejected;
    txtPassword_->setFocus();
    const int r = QDialog::exec();
    if (openProtected_) {
        // The password window is already closed here, so the next window gets this one's parent as
        // its own. The edits configuration opens only when the services say they provide it;
        // otherwise nothing follows.
        if (s_.gUserAdminMode)
            UserAdmin_Scr(s_.stores(), parentWidget());
        else if (s_.services && s_.services->provides(ShellCommand::EditsConfiguration))
            s_.services->run(ShellCommand::EditsConfiguration, s_, parentWidget());
    }
    return r;
}

void frmAdmin::cmdOk_Click()
{
    if (tabOperation_->currentIndex() == 0)
        checkPassword();
    else
        changePassword();
}

void frmAdmin::checkPassword()
{
    AdminPasswordLogic::Result r;
    ReportedCall("frmAdmin", "txtPassword_KeyPress", "Error in checking the administrator password.",
                 [&] { r = logic_.check(txtPassword_->text().toStdString()); });
    // The flag has to be set as well as accept() called, because exec looks at the flag and not at
    // the result code.
    if (r.outcome == AdminPasswordLogic::Outcome::OpenProtected) {
        openProtected_ = true;
        accept();
    } else if (r.outcome == AdminPasswordLogic::Outcome::Close) {
        reject();
    } else {
        // The window stays open on any other outcome, and the typed text is left in the box.
        showDelay();
    }
}

// One box serves the whole change. Each call hands its text to logic_, whose answer supplies the
// next prompt for the panel.
void frmAdmin::changePassword()
{
    AdminPasswordLogic::Result r;
    ReportedCall("frmAdmin", "txtChangePassword_KeyPress", "Error in changing the administrator password.",
                 [&] { r = logic_.change(txtChangePassword_->text().toStdString()); });
    pnlMsg_->setText(QString::fromStdString(r.panelText));
    // Emptied after every step, whatever the outcome, so that the next entry does not start with
    // the previous password.
    txtChangePassword_->clear();
    // Any outcome but Close keeps the window open for another entry, with OK held back if a delay
    // is due.
    if (r.outcome == AdminPasswordLogic::Outcome::Close)
        accept();
    else
        showDelay();
}

void frmAdmin::showDelay()
{
    // OK waits out the delay and the window says how long; the boxes stay
    // open, so that what is typed meanwhile is kept.
    widgets::ShowPasswordDelay(logic_.waitBeforeNextCheck(), *lblWait_, *cmdOk_, *delay_);
}

} // namespace quarnel::shell
