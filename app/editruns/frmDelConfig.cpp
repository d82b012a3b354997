#include "frmDelConfig.h"

#include "ConfigWidgets.h"
#include "WindowUtils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel::editruns {

frmDelConfig::frmDelConfig(std::shared_ptr<Connection> editDB, edits::EditSet& es, QWidget* parent)
    : QDialog(parent), logic_(std::move(editDB), es)
{
    setObjectName("frmDelConfig");
    setWindowTitle(DelConfigLogic::kCaption);
    auto* layout = new QVBoxLayout(this);
    addConfigList(*this, *layout, "Configuration name", logic_, [this] { remove(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* removeButton = namedButton("cmdOK", "Remove", this);
    removeButton->setDefault(true);
    QPushButton* cancel = namedButton("cmdCancel", "Cancel", this);
    buttons->addWidget(removeButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(removeButton, &QPushButton::clicked, this, [this] { remove(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    logic_.Activate();
    showConfigList(logic_, *findChild<QListWidget*>("Configs"), *findChild<QLineEdit*>("ConfigName"));
    widgets::CenterForm(*this);
}

void frmDelConfig::remove()
{
    logic_.setText(latin1(findChild<QLineEdit*>("ConfigName")->text()));
    if (logic_.Remove())
        accept();
}

} // namespace quarnel::editruns
