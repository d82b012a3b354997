/*
 * Builds a small widget tree in place of the editor and answers the shell's questions from the
 * hidden flags of two kept controls.
 */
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
    // The panel is its Qt parent and deletes it; the member only points to it.
    cmbSection_ = cmbSection;
    cmbSection->setObjectName("cmbSection");
    cmbSection->addItem("Demographic");
    panelLayout->addWidget(cmbSection);
    auto* nav = new QFrame(pannelMain);
    nav->setObjectName("frameNavigation");
    frameNavigation_ = nav;
    panelLayout->addWidget(nav);
    nav->hide();
    pannelMain->hide();
    layout->addWidget(pannelMain);
}

// isHidden reads the frame's own flag, so the hidden pannelMain around it does not affect the
// answer, as it would with isVisible.
bool PlaceholderEditor::abstractOpen() const { return !frameNavigation_->isHidden(); }

bool PlaceholderEditor::sectionListShown() const { return !cmbSection_->isHidden(); }

bool editorAbstractOpen(const QWidget* editor)
{
    // A cast across to the window's other base class, which gives null for a null editor too.
    const auto* frame = dynamic_cast<const EditorFrameView*>(editor);
    return frame && frame->abstractOpen();
}

} // namespace quarnel::shell
