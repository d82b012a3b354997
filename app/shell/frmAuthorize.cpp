/*
 * Lets the user pick or type an id, checks it when the focus reaches the password box, and checks
 * the password on OK or Enter. Choosing a list entry or typing a third character moves the focus
 * to the password box; the event filter sees this and queues passwordFocused, which sends an
 * unknown id back. cmdOk_Click passes both texts to logic_, and after a correct password runs
 * onLogin_ before it accepts the dialog. A failed attempt keeps the window open and shows the
 * delay.
 */
#include "frmAuthorize.h"

#include "PasswordHash.h"

#include "MessageBox.h"
#include "ReportedCall.h"
#include "SessionStores.h"
#include "WindowUtils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel::shell {

frmAuthorize::frmAuthorize(const SessionStores& stores, std::function<void(const std::string&)> onLogin,
                           QWidget* parent)
    : QDialog(parent), logic_(stores.gTrackDB), onLogin_(std::move(onLogin))
{
    setObjectName("frmAuthorize");
    setWindowTitle("Enter User ID");
    // CustomizeWindowHint turns off the default title bar buttons, and only the title is asked for
    // again, so leaving goes through the dialog's own controls.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);

    lstUserId_ = new QListWidget(this);
    lstUserId_->setObjectName("lstUserId");
    txtUserId_ = new QLineEdit(this);
    txtUserId_->setObjectName("txtUserId");
    // The same length of 3 is used when an entry is cut to its id and when a full id moves the
    // focus; change them together.
    txtUserId_->setMaxLength(3);
    widgets::UpperCaseTyping(*txtUserId_);
    txtPassword_ = new QLineEdit(this);
    txtPassword_->setObjectName("txtPassword");
    widgets::MaskPasswordBox(*txtPassword_, static_cast<int>(kMaxPasswordLength));
    auto* label1 = new QLabel("[Enter 3 character User ID]", this);
    label1->setObjectName("Label1");
    auto* label2 = new QLabel("[Password: 4-64 characters]", this);
    label2->setObjectName("Label2");
    cmdOk_ = new QPushButton("&Ok", this);
    cmdOk_->setObjectName("cmdOk");
    // Without auto-default buttons, Enter in the password box reaches only its own handler and
    // does not also press a button.
    cmdOk_->setAutoDefault(false);
    auto* cmdCancel = new QPushButton("&Quit", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);
    auto* cmdHelp = new QPushButton("?", this);
    cmdHelp->setObjectName("cmdHelp");
    cmdHelp->setAutoDefault(false);
    cmdHelp->setFixedWidth(28);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("User ID", this), 0, 0);
    fields->addWidget(txtUserId_, 0, 1);
    fields->addWidget(label1, 0, 2);
    fields->addWidget(new QLabel("Password", this), 1, 0);
    fields->addWidget(txtPassword_, 1, 1);
    fields->addWidget(label2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch();
    buttons->addWidget(cmdOk_);
    buttons->addWidget(cmdCancel);
    lblWait_ = new QLabel(this);
    lblWait_->setObjectName("lblWait");
    lblWait_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstUserId_, 1);
    layout->addLayout(fields);
    layout->addWidget(lblWait_);
    layout->addLayout(buttons);

    delay_ = new QTimer(this);
    delay_->setInterval(250);
    connect(delay_, &QTimer::timeout, this, [this] { showDelay(); });

    auto chooseEntry = [this](QListWidgetItem* item) {
        if (!item)
            return;
        // The first three characters of an entry are its id: "ABC Smith" would put "ABC" in the
        // box.
        txtUserId_->setText(item->text().left(3));
        // Needed although a full id moves the focus by itself: choosing the id already in the box
        // changes no text, so textChanged is not sent.
        txtPassword_->setFocus();
    };
    // A click and an activation, such as Enter on an entry, both choose it. Getting both for one
    // action does no harm, as the second sets the same text.
    connect(lstUserId_, &QListWidget::itemClicked, this, chooseEntry);
    connect(lstUserId_, &QListWidget::itemActivated, this, chooseEntry);
    connect(txtUserId_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() == 3)
            txtPassword_->setFocus();
    });
    txtPassword_->installEventFilter(this);
    txtUserId_->installEventFilter(this);
    // Enter during a delay is ignored; what was typed stays in the box.
    connect(txtPassword_, &QLineEdit::returnPressed, this, [this] {
        if (cmdOk_->isEnabled())
            cmdOk_Click();
    });
    connect(cmdOk_, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load: centre, fonts, focus colours of the id box; then the list.
    widgets::SetFormFont(*this);
    // Set after the form font, so that the list keeps its fixed-width one. The style hint lets Qt
    // choose another monospaced font where this one is not installed.
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    lstUserId_->setFont(mono);
    widgets::HighlightControl(*txtUserId_);
    // Read once and kept, so the ids shown in the list and the ids passwordFocused checks against
    // come from the same reading.
    entries_ = logic_.userEntries();
    for (const std::string& e : entries_)
        lstUserId_->addItem(QString::fromStdString(e));
    resize(420, 300);
    widgets::CenterForm(*this);
    txtUserId_->setFocus();
}

// Watches the focus of both boxes without consuming anything: each event still goes on to QDialog
// and the box.
bool frmAuthorize::eventFilter(QObject* watched, QEvent* e)
{
    // Queued rather than called directly, so the focus change is complete before a message box can
    // open. With this dialog as the context, the call is dropped if the dialog is destroyed first.
    if (watched == txtPassword_ && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] { passwordFocused(); });
    if (e->type() == QEvent::FocusOut && (watched == txtPassword_ || watched == txtUserId_))
        widgets::UnhighlightControl(*static_cast<QWidget*>(watched));
    if (watched == txtUserId_ && e->type() == QEvent::FocusIn)
        widgets::HighlightControl(*txtUserId_);
    return QDialog::eventFilter(watched, e);
}

void frmAuthorize::passwordFocused()
{
    // The focus may have moved on before the queued call runs, and the message box below can bring
    // it back to the password box. Either case would otherwise repeat the check or the message.
    if (checkingFocus_ || !txtPassword_->hasFocus())
        return;
    if (logic_.CheckUserId(txtUserId_->text().toStdString(), entries_)) {
        // The password box takes the focus colours only after the id has passed, unlike the id
        // box, which takes them at once.
        widgets::HighlightControl(*txtPassword_);
        return;
    }
    // The message box runs its own event loop, in which queued focus checks can arrive; the flag
    // makes them return at once.
    checkingFocus_ = true;
    showMessageBox("Invalid Userid.", std::nullopt, MsgButtons::OK, MsgIcon::Stop);
    txtUserId_->setFocus();
    checkingFocus_ = false;
}

void frmAuthorize::showDelay()
{
    // OK waits out the delay and the window says how long; the boxes stay
    // open, so that what is typed meanwhile is kept.
    widgets::ShowPasswordDelay(logic_.waitBeforeNextCheck(), *lblWait_, *cmdOk_, *delay_);
}

void frmAuthorize::cmdOk_Click()
{
    // Taken once, so that the id checked with the password is the same one handed to onLogin_.
    const std::string id = txtUserId_->text().toStdString();
    bool ok = false;
    ReportedCall("frmAuthorize", "cmdOk_Click", "Error in checking the password.",
                 [&] { ok = logic_.attempt(id, txtPassword_->text().toStdString()); });
    if (!ok) {
        // A wrong password ends here: onLogin_ is not run, and both boxes keep their text.
        showDelay();
        return;
    }
    if (onLogin_)
        onLogin_(id);
    accept();
}

bool ShowLogin(const SessionStores& stores, const std::function<void(const std::string&)>& onLogin)
{
    frmAuthorize login(stores, onLogin);
    // Runs until the dialog closes. Quit and Escape both reject it and give false; only accept()
    // in cmdOk_Click gives true.
    return login.exec() == QDialog::Accepted;
}

} // namespace quarnel::shell
