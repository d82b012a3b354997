/*
 * Provides the searches shared by all item lists and an in-memory list that keeps its selection on
 * the same entry as others come and go. The searches use only the virtual accessors, so they work
 * on any implementation. Bad indexes raise ComError before anything changes.
 */
#include "ItemList.h"

#include "ComError.h"

namespace quarnel::editor {

int32_t ItemList::findData(int32_t itemData) const
{
    for (int32_t i = 0; i < ListCount(); ++i)
        if (ItemData(i) == itemData)
            return i;
    return -1;
}

int32_t ItemList::findText(const std::string& text) const
{
    for (int32_t i = 0; i < ListCount(); ++i)
        if (List(i) == text)
            return i;
    return -1;
}

const MemoryItemList::Entry& MemoryItemList::at(int32_t index) const
{
    if (index < 0 || index >= ListCount())
        throw ComError(381, "Quarnel", "Invalid property array index");
    return entries_[static_cast<size_t>(index)];
}

std::string MemoryItemList::List(int32_t index) const
{
    return at(index).text;
}

int32_t MemoryItemList::ItemData(int32_t index) const
{
    return at(index).data;
}

void MemoryItemList::AddItem(const std::string& text, int32_t itemData, int32_t index)
{
    if (index < -1 || index > ListCount())
        throw ComError(5, "Quarnel", "Invalid procedure call or argument");
    const auto pos = index == -1 ? entries_.end() : entries_.begin() + index;
    entries_.insert(pos, Entry{text, itemData});
    // Inserting at 1 while entry 2 is selected moves the selection to 3; appending leaves it
    // alone.
    if (index != -1 && selected_ >= index)
        ++selected_;
}

void MemoryItemList::setList(int32_t index, const std::string& text)
{
    // Called only for its range check, which throws before the write.
    at(index);
    entries_[static_cast<size_t>(index)].text = text;
}

void MemoryItemList::RemoveItem(int32_t index)
{
    at(index);
    entries_.erase(entries_.begin() + index);
    // Removing the selected entry leaves none selected; removing entry 2 while 4 is selected makes
    // it 3.
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
}

void MemoryItemList::Clear()
{
    entries_.clear();
    selected_ = -1;
}

void MemoryItemList::setListIndex(int32_t index)
{
    if (index < -1 || index >= ListCount())
        throw ComError(380, "Quarnel", "Invalid property value");
    selected_ = index;
}

} // namespace quarnel::editor
