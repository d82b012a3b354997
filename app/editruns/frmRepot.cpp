/*
 * Shows a progress window while edit reports are written, hands finished reports to a viewer and
 * makes the date and time text for their header. showProgress builds the window and keeps a bare
 * pointer to its bar; setProgress and progress work through that pointer until closeProgress
 * clears it. With no window up, setProgress does nothing and progress gives 0. The viewer, the
 * busy pointer and the date text need no window.
 */
#include "frmRepot.h"

#include "Clock.h"
#include "WindowUtils.h"
#include "frmTextViewer.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QWidget>

#include <chrono>

namespace quarnel::editruns {

frmRepot::frmRepot(std::function<void(const std::filesystem::path&)> openViewer) : viewer_(std::move(openViewer)) {}
frmRepot::~frmRepot() = default;

void frmRepot::showProgress(const std::string& bundleName, const std::string& editSetName)
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    window_->setObjectName("frmRepot");
    window_->setWindowTitle("Edit Report Creation Status");
    auto* g = new QGridLayout(window_.get());
    g->addWidget(new QLabel("Report being generated with following Parameters:", window_.get()), 0, 0, 1, 2);
    const std::pair<const char*, std::pair<const char*, std::string>> rows[] = {
        {"Import File Name", {"lblFileName", bundleName}},
        {"Default Edit", {"LblValEditProj", editSetName}},
        {"Project Associated", {"lblProject", std::string()}}};
    // Row 0 holds the heading, so the captions take rows 1 to 3, and r is 4 when the status label
    // and the bar are placed.
    int r = 1;
    for (const auto& [caption, value] : rows) {
        g->addWidget(new QLabel(caption, window_.get()), r, 0);
        auto* label = new QLabel(QString::fromLatin1(value.second.c_str()), window_.get());
        label->setObjectName(value.first);
        // Plain text, so that a name with angle brackets in it shows as it is and is not taken for
        // markup.
        label->setTextFormat(Qt::PlainText);
        g->addWidget(label, r++, 1);
    }
    auto* status = new QLabel("Edit Report Completed:", window_.get());
    status->setObjectName("lblPanelStatus");
    pnlStatus_ = new QProgressBar(window_.get());
    pnlStatus_->setObjectName("pnlStatus");
    pnlStatus_->setRange(0, 100);
    pnlStatus_->setValue(0);
    g->addWidget(status, r, 0);
    g->addWidget(pnlStatus_, r, 1);
    widgets::CenterForm(*window_);
    widgets::SetFormFont(*window_);
    window_->show();
    // One pass over the pending window events lets the window be drawn before the caller goes on;
    // clicks and keys are not handled in it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmRepot::setProgress(int percent)
{
    if (pnlStatus_)
        pnlStatus_->setValue(percent);
}

int frmRepot::progress() const { return pnlStatus_ ? pnlStatus_->value() : 0; }

void frmRepot::closeProgress()
{
    // The bar is a child of the window and is deleted with it, so the pointer is cleared too: a
    // later setProgress or progress finds null, not a deleted bar.
    pnlStatus_ = nullptr;
    window_.reset();
}

void frmRepot::setBusy(bool busy) { busy ? widgets::SetBusyPointer() : widgets::SetDefaultPointer(); }

void frmRepot::openViewer(const std::filesystem::path& path)
{
    if (viewer_)
        viewer_(path);
    else
        frmTextViewer::open(path);
}

std::string frmRepot::dateTimeText()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(quarnel::clock().now().time_since_epoch());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms.count());
    return reportDateTime(now, QLocale::system()).toStdString();
}

QString frmRepot::reportDateTime(const QDateTime& when, const QLocale& locale)
{
    // The long time format ends (or in some locales starts) with the zone
    // name; the report shows the clock time alone.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // For example "h:mm:ss AP tttt" becomes "h:mm:ss AP"; a run of t is taken only at either end,
    // with the blanks around it.
    static const QRegularExpression zone(QStringLiteral("^\\s*t+\\s*|\\s*t+\\s*$"));
    timeFormat.remove(zone);
    return locale.toString(when.date(), QLocale::ShortFormat) + locale.toString(when.time(), timeFormat);
}

} // namespace quarnel::editruns
