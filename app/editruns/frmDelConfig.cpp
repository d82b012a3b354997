/*
 * Puts up the dialog that removes a stored configuration, leaving the removal itself to
 * DelConfigLogic. The constructor builds the widgets, activates the logic and then shows its list;
 * the Remove button and the list's callback both end in remove().
 */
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
    configs_ = addConfigList(*this, *layout, "Configuration name", logic_, [this] { remove(); });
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
    showConfigList(logic_, *configs_.list, *configs_.name);
    widgets::CenterForm(*this);
}

void frmDelConfig::remove()
{
    // The name goes to the logic first, because Remove takes no argument. When it returns false
    // the dialog stays open for another try.
    logic_.setText(latin1(configs_.name->text()));
    if (logic_.Remove())
        accept();
}

} // namespace quarnel::editruns
