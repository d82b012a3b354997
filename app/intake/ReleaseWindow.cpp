/*
 * Shows the step and count of a long release work, redrawing only as often as the logic allows.
 * step() passes its report to ReleaseWindowLogic, which stores it and decides whether to draw;
 * only then is the window made if needed, filled and painted. finish() destroys the window and
 * clears the draw time, so that the next work draws at its first report.
 */
#include "ReleaseWindow.h"

#include "WindowUtils.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace quarnel::intake {

bool ReleaseWindowLogic::report(const std::string& what, int64_t done, int64_t total, Clock::time_point now)
{
    // An unset drawn_ counts as a new step, which keeps *drawn_ below from being read while empty.
    const bool newStep = what != what_ || !drawn_;
    what_ = what;
    done_ = done;
    total_ = total;
    // After a draw at 0 ms, a report of the same step at 60 ms is stored but not drawn, and one at
    // 100 ms is drawn.
    if (!newStep && now - *drawn_ < kRedrawEvery)
        return false;
    drawn_ = now;
    return true;
}

std::string ReleaseWindowLogic::countText() const
{
    if (total_ <= 0)
        return {};
    return std::to_string(done_) + " of " + std::to_string(total_) + " abstracts";
}

int32_t ReleaseWindowLogic::percent() const
{
    if (total_ <= 0)
        return -1;
    // Multiplied before dividing: 1200 of 10000 gives 12, where 1200 / 10000 would be 0.
    return static_cast<int32_t>(std::clamp<int64_t>(done_ * 100 / total_, 0, 100));
}

ReleaseWindow::ReleaseWindow() = default;
ReleaseWindow::~ReleaseWindow() = default;

void ReleaseWindow::make()
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    window_->setObjectName("frmReleaseProgress");
    window_->setWindowTitle("Quarnel Release");
    auto* g = new QGridLayout(window_.get());
    what_ = new QLabel(window_.get());
    what_->setObjectName("lblStep");
    bar_ = new QProgressBar(window_.get());
    bar_->setObjectName("pnlStatus");
    count_ = new QLabel(window_.get());
    count_->setObjectName("lblCount");
    for (QLabel* l : {what_, count_})
        l->setTextFormat(Qt::PlainText);
    g->addWidget(what_, 0, 0);
    g->addWidget(bar_, 1, 0);
    g->addWidget(count_, 2, 0);
    widgets::SetFormFont(*window_);
    // Wide enough for the longest step, so that the window keeps its size.
    window_->setMinimumWidth(480);
    window_->adjustSize();
    widgets::CenterForm(*window_);
    window_->show();
}

void ReleaseWindow::step(const std::string& what, int64_t done, int64_t total)
{
    if (!logic_.report(what, done, total, ReleaseWindowLogic::Clock::now()))
        return;
    if (!window_)
        make();
    what_->setText(QString::fromLatin1(logic_.what().c_str()));
    count_->setText(QString::fromLatin1(logic_.countText().c_str()));
    if (logic_.percent() < 0) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a share.
        bar_->setRange(0, 0);
    } else {
        bar_->setRange(0, 100);
        bar_->setValue(logic_.percent());
    }
    window_->raise();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ReleaseWindow::finish()
{
    logic_.reset();
    if (!window_)
        return;
    window_->hide();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window_.reset();
}

} // namespace quarnel::intake
