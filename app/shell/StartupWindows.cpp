/*
 * Builds the two windows of start-up: a splash that closes itself and a box with one changeable
 * message. In the splash, the timer, a released key and a mouse release on a label all end in
 * closeSplash, which stops the timer before closing.
 */
#include "StartupWindows.h"

#include "ProgramVersion.h"
#include "WindowUtils.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel::shell {

frmBeta::frmBeta(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("frmBeta");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    auto* name = new QLabel("Quarnel", this);
    name->setObjectName("Label1");
    QFont f = name->font();
    f.setPointSize(28);
    f.setBold(true);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QString::fromStdString("Version " + programVersion()), this);
    version->setObjectName("Label2");
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addWidget(version);
    setFrameStyle();
    // The labels receive the mouse events over their own area, so the window watches them through
    // eventFilter.
    for (QLabel* l : {name, version})
        l->installEventFilter(this);
    // The timer repeats until stopped and fires only while an event loop runs, so a blocked thread
    // delays the closing.
    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    timer_->setInterval(5000);
    connect(timer_, &QTimer::timeout, this, [this] { closeSplash(); });
    timer_->start();
    adjustSize();
    widgets::CenterForm(*this);
}

void frmBeta::setFrameStyle()
{
    // The second selector finds the window by the object name set in the constructor; keep the two
    // alike.
    setStyleSheet("frmBeta, QDialog#frmBeta { border: 2px solid #404060; background: #f4f4f8; }");
}

void frmBeta::closeSplash()
{
    timer_->setInterval(0);
    timer_->stop();
    close();
}

void frmBeta::keyReleaseEvent(QKeyEvent*)
{
    closeSplash();
}

bool frmBeta::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        closeSplash();
        // True ends the event here, so the label does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

frmWait::frmWait(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmWait");
    setWindowTitle("Quarnel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    lblMsg_ = new QLabel(this);
    lblMsg_->setObjectName("lblMsg");
    // Plain text keeps a message holding < or & from being read as markup.
    lblMsg_->setTextFormat(Qt::PlainText);
    layout->addWidget(lblMsg_);
    resize(320, 80);
}

void frmWait::setMessage(const QString& text) { lblMsg_->setText(text); }

} // namespace quarnel::shell
