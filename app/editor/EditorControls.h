#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

// How the editing window and its tabs make their controls: every control
// the other modules or the tests reach carries its system name as its
// object name.
namespace quarnel::editor {

template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, bool enabled = true);
// A caption; named only where something reads or changes it.
QLabel* label(QWidget* parent, const char* caption, const char* name = nullptr);

// The edits engine pads its texts with blanks to the widths of its old
// tables: the window shows them without the padding.
QString engineText(const std::string& s);
// The same for a label without a buddy, which shows "&" as it is: the
// caption's doubled ampersands are shown once.
QString labelText(const std::string& caption);

// Runs `keyPress` on each key pressed in the control it watches, before the
// control sees it; the control does not see the keys it answers true to.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QWidget* watched, std::function<bool(const QKeyEvent&)> keyPress);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<bool(const QKeyEvent&)> keyPress_;
};

} // namespace quarnel::editor
