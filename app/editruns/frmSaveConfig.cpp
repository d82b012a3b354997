/*
 * Puts a window around the logic that opens or saves a named configuration. The constructor builds
 * the controls, activates the logic and then fills the controls from it; ok() carries the entries
 * back and closes the window only when the logic accepts them. The logic holds the state, so the
 * controls are copied to it before each decision.
 */
#include "frmSaveConfig.h"

#include "ConfigWidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel::editruns {

frmSaveConfig::frmSaveConfig(std::shared_ptr<Connection> editDB, edits::EditSet& es, QWidget* parent)
    : QDialog(parent), logic_(std::move(editDB), es)
{
    setObjectName("frmSaveConfig");
    auto* layout = new QVBoxLayout(this);
    configs_ = addConfigList(*this, *layout, "Configuration Name", logic_, [this] { ok(); });
    makeDefault_ = new QCheckBox("Save as Default Configuration", this);
    makeDefault_->setObjectName("MakeDefault");
    layout->addWidget(makeDefault_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* okButton = namedButton("cmdOK", "OK", this);
    okButton->setDefault(true);
    QPushButton* cancel = namedButton("cmdCancel", "Cancel", this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel, &QPushButton::clicked, this, &frmSaveConfig::reject);

    // The window is made for one showing: what activation does happens here.
    logic_.Activate();
    setWindowTitle(qtext(logic_.caption()));
    makeDefault_->setVisible(!logic_.openMode());
    makeDefault_->setChecked(logic_.makeDefault());
    showConfigList(logic_, *configs_.list, *configs_.name);
}

// The logic records the cancel before the dialog closes, so the caller finds it done when it goes
// on.
void frmSaveConfig::reject()
{
    logic_.Cancel();
    QDialog::reject();
}

// When Ok() returns false the dialog stays open with the entries as typed, for another try.
void frmSaveConfig::ok()
{
    logic_.setText(latin1(configs_.name->text()));
    logic_.setMakeDefault(makeDefault_->isChecked());
    if (logic_.Ok())
        accept();
}

} // namespace quarnel::editruns
