/*
 * Shows progress in a window that is built on demand. bringToFront creates it hidden, showModeless
 * puts it on screen, and the setters do nothing while it doesn't exist. unload destroys it and
 * then calls onUnload_, whereas the destructor destroys it without that call.
 */
#include "frmUDF.h"

#include "WindowUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace quarnel::intake {

frmUDFProgress::~frmUDFProgress()
{
    delete window_.data();
}

void frmUDFProgress::bringToFront()
{
    if (!window_) {
        auto* w = new QWidget(parent_, Qt::Dialog);
        w->setObjectName("frmUDF");
        w->setWindowTitle("User-defined Functions");
        auto* g = new QGridLayout(w);
        pnlStatus_ = new QProgressBar(w);
        pnlStatus_->setObjectName("pnlStatus");
        pnlStatus_->setRange(0, 100);
        pnlStatus_->setValue(0);
        auto* status = new QLabel("Checking the abstracts", w);
        status->setObjectName("lblPanelStatus");
        auto* version = new QLabel("Number of UDFs", w);
        version->setObjectName("lblVersion");
        lblNoUDF_ = new QLabel(w);
        lblNoUDF_->setObjectName("lblNoUDF");
        g->addWidget(status, 0, 0, 1, 2);
        g->addWidget(pnlStatus_, 1, 0, 1, 2);
        g->addWidget(version, 2, 0);
        g->addWidget(lblNoUDF_, 2, 1);
        widgets::CenterForm(*w);
        widgets::SetFormFont(*w);
        window_ = w;
    }
    if (window_->isVisible())
        window_->raise();
}

void frmUDFProgress::showModeless()
{
    if (window_ && !window_->isVisible()) {
        window_->show();
        // Lets the new window paint while the caller keeps the thread busy; clicks and keys stay
        // queued.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// The bar belongs to the window, which its parent may delete. window_ then turns null but
// pnlStatus_ does not, so both are tested.
int32_t frmUDFProgress::percent() const { return pnlStatus_ && window_ ? pnlStatus_->value() : 0; }

void frmUDFProgress::setPercent(int32_t p)
{
    if (pnlStatus_ && window_)
        pnlStatus_->setValue(p);
}

void frmUDFProgress::setFunctionCount(const std::string& text)
{
    if (lblNoUDF_ && window_)
        lblNoUDF_->setText(QString::fromLatin1(text.c_str()));
}

void frmUDFProgress::unload()
{
    // A second unload stops here, so onUnload_ runs once for each window made.
    if (!window_)
        return;
    window_->hide();
    delete window_.data();
    // The pointers are cleared before the callback, which already finds loaded() false.
    pnlStatus_ = nullptr;
    lblNoUDF_ = nullptr;
    if (onUnload_)
        onUnload_();
}

} // namespace quarnel::intake
