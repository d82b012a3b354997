/*
 * Sets Qt's wait cursor on construction and restores the previous one on destruction; nested
 * objects stack.
 */
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace quarnel::editor {

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace quarnel::editor
