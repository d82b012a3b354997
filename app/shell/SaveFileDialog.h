#pragma once

#include <QString>

class QWidget;

namespace quarnel::shell {

// A Save As dialog (Qt's own file dialog, object name "dlgSaveAs") that
// takes the name in its file-name box as one name, whatever it holds. Qt's
// dialog reads a name with double quotes in it as a list of quoted names and
// would give back one of them; a bundle file may well be called
// `Bundle "A".TXT`. An existing file is replaced only when the user says so.
// Returns the chosen path, empty when the dialog is cancelled.
QString GetSaveFileNameAsTyped(QWidget* parent, const QString& caption, const QString& proposedPath);

} // namespace quarnel::shell
