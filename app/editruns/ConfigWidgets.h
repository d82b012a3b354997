#pragma once

#include <QString>

#include <functional>
#include <string>

class QLayout;
class QPushButton;
class QWidget;

namespace quarnel::editruns {

// 8-bit texts of the configuration windows to and from Qt.
inline QString qtext(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string latin1(const QString& s) { return s.toLatin1().toStdString(); }
// A caption with CR LF line ends, as a widget shows it.
inline QString qlines(const std::string& s) { return qtext(s).replace("\r\n", "\n"); }

// A push button with its control name.
QPushButton* namedButton(const char* name, const char* caption, QWidget* parent);

} // namespace quarnel::editruns

class QListWidget;
class QLineEdit;

namespace quarnel::editruns {

class ConfigListLogic;

// Shows the dialog's list and text box as the logic holds them.
void showConfigList(const ConfigListLogic& logic, QListWidget& list, QLineEdit& name);
// The configuration list and name box of a dialog (children of the dialog).
struct ConfigListControls {
    QListWidget* list = nullptr;   // Configs
    QLineEdit* name = nullptr;     // ConfigName
};

// The list, text box and note both configuration dialogs lay out, wired to
// the logic: a click names the item, a double click names it and runs
// `accept` (OK or Remove).
ConfigListControls addConfigList(QWidget& dialog, QLayout& layout, const char* label, ConfigListLogic& logic,
                                 const std::function<void()>& accept);

} // namespace quarnel::editruns
