/*
 * Builds the dialog in which the user picks or types the edit to debug. The constructor loads the
 * choices from logic_ and shows the current one, then reports each change of the text to logic_
 * and hands over the final text when Close is pressed.
 */
#include "frmEdSetRslt.h"

#include "ConfigWidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quarnel::editruns {

frmEdSetRslt::frmEdSetRslt(EditRunSession& run, QWidget* parent) : QDialog(parent), logic_(run)
{
    setObjectName("frmEdSetRslt");
    setWindowTitle("Review Latest Edit Activity");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFrame(this);
    top->setObjectName("SSPanel1");
    top->setFrameShape(QFrame::Panel);
    auto* row = new QHBoxLayout(top);
    auto* label = new QLabel("Edit to Debug", top);
    label->setObjectName("Label1");
    cbDebugEdit_ = new QComboBox(top);
    cbDebugEdit_->setObjectName("cbDebugEdit");
    // Editable, so a name that is not among the choices can be typed too.
    cbDebugEdit_->setEditable(true);
    for (const std::string& choice : logic_.choices())
        cbDebugEdit_->addItem(qtext(choice));
    // With no edit set loaded, or none of its edits chosen for debugging, the name is empty and
    // the box shows kNone.
    const std::string current = run.gEditSet ? run.gEditSet->DebugEdit() : std::string();
    cbDebugEdit_->setCurrentText(qtext(current.empty() ? EdSetRsltLogic::kNone : current));
    row->addWidget(label);
    row->addWidget(cbDebugEdit_, 1);
    layout->addWidget(top);

    auto* panel = new QFrame(this);
    panel->setObjectName("pnlESRslt");
    panel->setFrameShape(QFrame::Panel);
    auto* inner = new QVBoxLayout(panel);
    auto* grid = new QTableWidget(panel);
    grid->setObjectName("grdEdSet");
    inner->addWidget(grid);
    layout->addWidget(panel, 1);

    QPushButton* close = namedButton("cmdClose", "Close", this);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(520, 360);

    // Connected only after the box has been filled, so loading the choices and the current name is
    // not reported as a change.
    connect(cbDebugEdit_, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { logic_.debugEditChanged(latin1(t)); });
    connect(close, &QPushButton::clicked, this, [this] {
        logic_.Close(latin1(cbDebugEdit_->currentText()));
        accept();
    });
}

} // namespace quarnel::editruns
