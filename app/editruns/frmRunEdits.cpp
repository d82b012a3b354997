#include "frmRunEdits.h"

#include "WindowUtils.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace quarnel::editruns {

frmRunEdits::frmRunEdits(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmRunEdits");
    setWindowTitle("KETREL Processing");
    auto* grid = new QGridLayout(this);
    auto* panelStatus = new QLabel("Running the edits on the abstracts in process", this);
    panelStatus->setObjectName("lblPanelStatus");
    grid->addWidget(panelStatus, 0, 0, 1, 2);
    pnlStatus_ = new QProgressBar(this);
    pnlStatus_->setObjectName("pnlStatus");
    pnlStatus_->setRange(0, 100);
    pnlStatus_->setValue(0);
    pnlStatus_->setFormat("%p%");
    grid->addWidget(pnlStatus_, 1, 0, 1, 2);
    auto* editSet = new QLabel("Edit Set Name", this);
    editSet->setObjectName("lblEditSet");
    grid->addWidget(editSet, 2, 0);
    lblEditsetName_ = new QLabel(this);
    lblEditsetName_->setObjectName("lblEditsetName");
    lblEditsetName_->setTextFormat(Qt::PlainText);
    // 4000 twips at 15 twips a pixel.
    lblEditsetName_->setMinimumWidth(4000 / 15);
    grid->addWidget(lblEditsetName_, 2, 1);
    resize(420, 120);
}

// The run holds the program's one thread from Show to Unload: the window
// is drawn only when pending window events are handled, so each change is
// followed by one pass over them (no user input is taken meanwhile).
void frmRunEdits::paintNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmRunEdits::Show()
{
    widgets::CenterForm(*this);
    show();
    widgets::SetBusyPointer();
    pointerBusy_ = true;
    paintNow();
}

void frmRunEdits::SetEditSetName(const std::string& name)
{
    lblEditsetName_->setText(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    paintNow();
}

int32_t frmRunEdits::Percent() const { return pnlStatus_->value(); }

void frmRunEdits::SetPercent(int32_t percent)
{
    if (percent == pnlStatus_->value())
        return;
    pnlStatus_->setValue(percent);
    paintNow();
}

void frmRunEdits::BringToFront() { raise(); }

void frmRunEdits::Unload()
{
    if (pointerBusy_)
        widgets::SetDefaultPointer();
    pointerBusy_ = false;
    hide();
}

} // namespace quarnel::editruns
