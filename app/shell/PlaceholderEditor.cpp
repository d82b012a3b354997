#include "PlaceholderEditor.h"

#include <QComboBox>
#include <QFrame>
#include <QVBoxLayout>

namespace quarnel::shell {

PlaceholderEditor::PlaceholderEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmMain");
    setWindowTitle("Quarnel");
    auto* layout = new QVBoxLayout(this);
    auto* pannelMain = new QFrame(this);
    pannelMain->setObjectName("pannelMain");
    auto* panelLayout = new QVBoxLayout(pannelMain);
    auto* cmbSection = new QComboBox(pannelMain);
    cmbSection->setObjectName("cmbSection");
    cmbSection->addItem("Demographic");
    panelLayout->addWidget(cmbSection);
    auto* nav = new QFrame(pannelMain);
    nav->setObjectName("frameNavigation");
    panelLayout->addWidget(nav);
    nav->hide();
    pannelMain->hide();
    layout->addWidget(pannelMain);
}

bool editorAbstractOpen(const QWidget* editor)
{
    const QWidget* nav = editor ? editor->findChild<QWidget*>("frameNavigation") : nullptr;
    return nav && !nav->isHidden();
}

} // namespace quarnel::shell
