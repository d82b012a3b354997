#pragma once

#include "EditorFrameView.h"

#include <QWidget>

namespace quarnel::shell {

// What the main window shows in place of the editor window frmMain when its
// services make none (the shell built and tested without the editor): an
// empty frame named "frmMain" holding, hidden, the controls the shell asks
// about: the navigation frame frameNavigation (an abstract is open), the
// main panel pannelMain and the section list cmbSection.
class PlaceholderEditor : public QWidget, public EditorFrameView {
    Q_OBJECT
public:
    explicit PlaceholderEditor(QWidget* parent = nullptr);

    bool abstractOpen() const override;
    bool sectionListShown() const override;

private:
    QWidget *frameNavigation_ = nullptr, *cmbSection_ = nullptr;
};

// Whether the editor window has an abstract open. False when the window is
// missing or is no editor frame.
bool editorAbstractOpen(const QWidget* editor);

} // namespace quarnel::shell
