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
    auto* grid = new QFrame(pannelMain);
    grid->setObjectName("grdFieldValue");
    panelLayout->addWidget(grid, 1);
    auto* nav = new QFrame(pannelMain);
    nav->setObjectName("frameNavigation");
    panelLayout->addWidget(nav);
    grid->hide();
    nav->hide();
    pannelMain->hide();
    layout->addWidget(pannelMain);
}

namespace {

bool childShown(const QWidget* editor, const char* name)
{
    if (!editor)
        return false;
    const QWidget* w = editor->findChild<QWidget*>(name);
    return w && !w->isHidden();
}

} // namespace

bool editorGridVisible(const QWidget* editor)
{
    return childShown(editor, "grdFieldValue");
}

bool editorAbstractOpen(const QWidget* editor)
{
    return childShown(editor, "frameNavigation");
}

} // namespace quarnel::shell
