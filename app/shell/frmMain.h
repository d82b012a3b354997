#pragma once

#include <QWidget>

namespace quarnel::shell {

// The editor window's frame inside the main window. The editor part fills it;
// until then it holds, hidden, the controls the shell asks about: the field
// grid grdFieldValue (an abstract is shown), the navigation frame
// frameNavigation (an abstract is open), the main panel pannelMain and the
// section list cmbSection.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
};

// Whether the editor window shows an abstract (its field grid is visible) or
// has one open (its navigation frame is visible). False when the window or
// the control is missing.
bool editorGridVisible(const QWidget* editor);
bool editorAbstractOpen(const QWidget* editor);

} // namespace quarnel::shell
