#pragma once

#include <QString>

class QWidget;

namespace quarnel::shell {

// A Save As dialog (Qt's own file dialog, object name "dlgSaveAs") that
// takes the name in its file-name box as one name, whatever it holds. Qt's
// dialog reads a name with double quotes in it as a list of quoted names and
// would give back one of them; a bundle file may well be called
// `Bundle "A".TXT`. An existing file is replaced only when the user says so:
// the dialog asks, or with `Overwrite::CallerAsks` the caller asks its own
// question (which can say whose the file is) once the dialog has given the
// name. Returns the chosen path, empty when the dialog is cancelled.
enum class Overwrite { DialogAsks, CallerAsks };
QString GetSaveFileNameAsTyped(QWidget* parent, const QString& caption, const QString& proposedPath,
                               Overwrite overwrite = Overwrite::DialogAsks);

} // namespace quarnel::shell
