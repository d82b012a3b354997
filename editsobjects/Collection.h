#pragma once

#include "ComError.h"
#include "VbHelpers.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnel::edits {

// A collection as the program's code walks it: items counted from 1,
// Item/Count/Add/Remove and range-for. Items are shared: a caller that keeps
// an item keeps it alive after the collection is gone. The library adds
// without keys, so there is no look-up by key.
template <typename T>
class Collection {
public:
    using Item_t = std::shared_ptr<T>;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

    // Index 1 to Count; any other index fails with error 9, as the old
    // collection did.
    const Item_t& Item(int32_t index) const
    {
        if (index < 1 || index > Count())
            vb::raise(vb::ErrSubscript, "Collection.Item");
        return items_[static_cast<size_t>(index - 1)];
    }

    void Add(Item_t item) { items_.push_back(std::move(item)); }

    void Remove(int32_t index)
    {
        if (index < 1 || index > Count())
            vb::raise(vb::ErrSubscript, "Collection.Remove");
        items_.erase(items_.begin() + (index - 1));
    }

    void clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Item_t> items_;
};

} // namespace quarnel::edits
