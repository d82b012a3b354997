/*
 * Lets code that knows only ItemList work with a Qt list box or combo box, using 8-bit strings,
 * integer item data and positions counted from 0. Text passes through q on the way into a widget
 * and s8 on the way out. Reads, renames and removals by position go through checkIndex first,
 * while a negative position means "append" to AddItem and "no selection" to setListIndex. Both
 * classes hold only a reference to their widget, so the widget must outlive them.
 */
#include "QtItemLists.h"

#include "ComError.h"

#include <QComboBox>
#include <QListWidget>

namespace quarnel::editor {

namespace {

QString q(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string s8(const QString& s)
{
    return s.toLatin1().toStdString();
}

void checkIndex(int32_t index, int32_t count)
{
    // Valid positions run from 0 to count - 1: with three entries 2 passes and 3 throws, and an
    // empty list refuses every index.
    if (index < 0 || index >= count)
        throw ComError(381, "Quarnel", "Invalid property array index");
}

} // namespace

int32_t ListWidgetItems::ListCount() const
{
    return static_cast<int32_t>(list_.count());
}

std::string ListWidgetItems::List(int32_t index) const
{
    checkIndex(index, ListCount());
    return s8(list_.item(index)->text());
}

int32_t ListWidgetItems::ItemData(int32_t index) const
{
    checkIndex(index, ListCount());
    return list_.item(index)->data(Qt::UserRole).toInt();
}

void ListWidgetItems::AddItem(const std::string& text, int32_t itemData, int32_t index)
{
    auto* item = new QListWidgetItem(q(text));
    item->setData(Qt::UserRole, itemData);
    // A negative index appends, as the count is the position just past the last entry. The list
    // widget owns the item from here on.
    list_.insertItem(index < 0 ? ListCount() : index, item);
}

void ListWidgetItems::setList(int32_t index, const std::string& text)
{
    checkIndex(index, ListCount());
    list_.item(index)->setText(q(text));
}

void ListWidgetItems::RemoveItem(int32_t index)
{
    checkIndex(index, ListCount());
    // takeItem only detaches the item and hands its ownership back, so without the delete it would
    // leak.
    delete list_.takeItem(index);
}

void ListWidgetItems::Clear()
{
    list_.clear();
}

int32_t ListWidgetItems::ListIndex() const
{
    const QListWidgetItem* item = list_.currentItem();
    // Qt can keep a current item that is not selected, so the item counts as chosen only when it
    // is both.
    return item && item->isSelected() ? static_cast<int32_t>(list_.row(item)) : -1;
}

void ListWidgetItems::setListIndex(int32_t index)
{
    if (index < 0) {
        list_.setCurrentRow(-1);
        list_.clearSelection();
        return;
    }
    checkIndex(index, ListCount());
    list_.setCurrentRow(index);
}

int32_t ComboBoxItems::ListCount() const
{
    return static_cast<int32_t>(combo_.count());
}

std::string ComboBoxItems::List(int32_t index) const
{
    checkIndex(index, ListCount());
    return s8(combo_.itemText(index));
}

int32_t ComboBoxItems::ItemData(int32_t index) const
{
    checkIndex(index, ListCount());
    return combo_.itemData(index).toInt();
}

void ComboBoxItems::AddItem(const std::string& text, int32_t itemData, int32_t index)
{
    combo_.insertItem(index < 0 ? ListCount() : index, q(text), itemData);
}

void ComboBoxItems::setList(int32_t index, const std::string& text)
{
    checkIndex(index, ListCount());
    combo_.setItemText(index, q(text));
}

void ComboBoxItems::RemoveItem(int32_t index)
{
    checkIndex(index, ListCount());
    combo_.removeItem(index);
}

void ComboBoxItems::Clear()
{
    combo_.clear();
    combo_.setCurrentIndex(-1);
}

int32_t ComboBoxItems::ListIndex() const
{
    return static_cast<int32_t>(combo_.currentIndex());
}

void ComboBoxItems::setListIndex(int32_t index)
{
    // A negative index skips the check because it clears the choice rather than naming an entry.
    if (index >= 0)
        checkIndex(index, ListCount());
    combo_.setCurrentIndex(index);
}

} // namespace quarnel::editor
