/*
 * Shows a bundle's facts, a status text and a progress bar while the calling thread does the work.
 * show() builds the window, setStatus() updates it and finish() destroys it; the last two do
 * nothing without a window. Each processes Qt's events itself, so that the window is painted
 * without a return to the event loop.
 */
#include "RegistrationWindow.h"

#include "WindowUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <string>
#include <utility>

namespace quarnel::intake {

// Defined here, where QWidget is a complete type, as unique_ptr needs that to delete it.
RegistrationWindow::RegistrationWindow() = default;
RegistrationWindow::~RegistrationWindow() = default;

void RegistrationWindow::show(const BundleInformation& info)
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    window_->setObjectName("frmRegistration");
    window_->setWindowTitle("Registering Bundle and Abstracts");
    auto* g = new QGridLayout(window_.get());
    auto* frame = new QGroupBox("Bundle Information", window_.get());
    auto* fg = new QGridLayout(frame);
    const std::pair<const char*, std::string> rows[] = {
        {"Reporting Hospital", info.reportingHospital},
        {"Record Type", info.recordType},
        {"No of Abstracts", std::to_string(info.numberOfAbstracts)},
        {"NAACCR Version", info.naaccrVersion}};
    int r = 0;
    // The bundle's own values, shown as they stand.
    for (const auto& [label, value] : rows) {
        fg->addWidget(new QLabel(label, frame), r, 0);
        auto* shown = new QLabel(QString::fromLatin1(value.c_str()), frame);
        // Stops QLabel from showing a value that looks like markup as rich text.
        shown->setTextFormat(Qt::PlainText);
        fg->addWidget(shown, r++, 1);
    }
    g->addWidget(frame, 0, 0);
    status_ = new QLabel(window_.get());
    status_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(window_.get());
    bar_->setObjectName("pnlStatus");
    bar_->setRange(0, 100);
    g->addWidget(status_, 1, 0);
    g->addWidget(bar_, 2, 0);
    // Sized by its contents in the window's own font before it is centred,
    // so that it is centred by the size it opens with.
    widgets::SetFormFont(*window_);
    window_->adjustSize();
    widgets::CenterForm(*window_);
    window_->show();
    // Paints the window now. Clicks and keys stay queued, so they can't start other work in the
    // middle of the registration.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RegistrationWindow::setStatus(const std::string& text, int32_t percent)
{
    if (!window_)
        return;
    status_->setText(QString::fromLatin1(text.c_str()));
    bar_->setValue(percent);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RegistrationWindow::finish()
{
    if (!window_)
        return;
    window_->hide();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Deletes the labels and the bar with their parent, so status_ and bar_ may be used only while
    // window_ is set.
    window_.reset();
}

} // namespace quarnel::intake
