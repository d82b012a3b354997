/*
 * Builds the widgets the configuration dialogs share and ties them to a ConfigListLogic that holds
 * the real state. Typing goes into the logic; a click goes there too, and the name box is then
 * refilled from the logic's text.
 */
#include "ConfigWidgets.h"

#include <QPushButton>

namespace quarnel::editruns {

QPushButton* namedButton(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Qt gives buttons in a dialog autoDefault, so Enter in a text box could press one; this turns
    // that off.
    b->setAutoDefault(false);
    return b;
}

} // namespace quarnel::editruns

#include "ConfigDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace quarnel::editruns {

void showConfigList(const ConfigListLogic& logic, QListWidget& list, QLineEdit& name)
{
    list.clear();
    for (const std::string& item : logic.items())
        list.addItem(qtext(item));
    list.setCurrentRow(logic.selected());
    // setText does not emit textEdited, so this does not write back into the logic.
    name.setText(qtext(logic.text()));
}

ConfigListControls addConfigList(QWidget& dialog, QLayout& layout, const char* label, ConfigListLogic& logic,
                                 const std::function<void()>& accept)
{
    layout.addWidget(new QLabel(QString::fromLatin1(label), &dialog));
    auto* name = new QLineEdit(&dialog);
    name->setObjectName("ConfigName");
    layout.addWidget(name);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("Configs");
    layout.addWidget(list);
    layout.addWidget(new QLabel("* Denotes default application configuration.", &dialog));
    // The logic is captured by reference and must outlive the dialog, whose end also drops these
    // connections.
    QObject::connect(name, &QLineEdit::textEdited, &dialog, [&logic](const QString& t) { logic.setText(latin1(t)); });
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&logic, list, name](QListWidgetItem* item) {
        logic.Click(list->row(item));
        name->setText(qtext(logic.text()));
    });
    // accept is copied into the lambda, as the caller's function may be gone by the time of a
    // double click.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&logic, list, name, accept](QListWidgetItem* item) {
        logic.Click(list->row(item));
        name->setText(qtext(logic.text()));
        accept();
    });
    return {list, name};
}

} // namespace quarnel::editruns
