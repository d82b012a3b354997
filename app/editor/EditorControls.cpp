/*
 * Makes the named buttons and plain-text labels of the editing window, converts engine text for
 * display, and lets a callback take key presses ahead of a control.
 */
#include "EditorControls.h"

#include "Latin1Text.h"
#include "VbHelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace quarnel::editor {

QPushButton* button(QWidget* parent, const char* name, const char* caption, bool enabled)
{
    auto* b = named(new QPushButton(caption, parent), name);
    b->setEnabled(enabled);
    return b;
}

QLabel* label(QWidget* parent, const char* caption, const char* name)
{
    auto* l = new QLabel(caption, parent);
    // Edit messages, field values and names from the databases are shown
    // as they stand, never taken for markup.
    l->setTextFormat(Qt::PlainText);
    if (name)
        l->setObjectName(name);
    return l;
}

QString engineText(const std::string& s) { return fromLatin1(vb::RTrim(s)); }

// Blanks go first, then the pairs are halved: "Sex && Race  " becomes "Sex & Race".
QString labelText(const std::string& caption) { return engineText(caption).replace("&&", "&"); }

// The watched control is the filter's parent, so it deletes the filter and callers needn't keep
// the pointer.
KeyPressFilter::KeyPressFilter(QWidget* watched, std::function<bool(const QKeyEvent&)> keyPress)
    : QObject(watched), keyPress_(std::move(keyPress))
{
    watched->installEventFilter(this);
}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true swallows the key. Other events never reach keyPress_, and a key it answers
    // false to goes on to the control.
    if (e->type() == QEvent::KeyPress && keyPress_(*static_cast<const QKeyEvent*>(e)))
        return true;
    return QObject::eventFilter(watched, e);
}

} // namespace quarnel::editor
