#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::editor {

// What the editor's procedures need of a list or combo box: entries with a
// text (8-bit) and a number beside it (item data), and one selected entry
// (-1 for none). Entries are found by text or item data, not by position.
class ItemList {
public:
    virtual ~ItemList() = default;
    virtual int32_t ListCount() const = 0;
    virtual std::string List(int32_t index) const = 0;
    virtual int32_t ItemData(int32_t index) const = 0;
    // Inserts at `index`, or appends when index is -1.
    virtual void AddItem(const std::string& text, int32_t itemData, int32_t index = -1) = 0;
    virtual void setList(int32_t index, const std::string& text) = 0;
    virtual void RemoveItem(int32_t index) = 0;
    virtual void Clear() = 0;
    virtual int32_t ListIndex() const = 0;
    virtual void setListIndex(int32_t index) = 0;

    // The position of the first entry with that item data, or -1.
    int32_t findData(int32_t itemData) const;
    // The position of the first entry with exactly that text, or -1.
    int32_t findText(const std::string& text) const;
};

// An ItemList held in memory: the lists of a window not shown, and tests.
class MemoryItemList : public ItemList {
public:
    struct Entry {
        std::string text;
        int32_t data = 0;
    };

    int32_t ListCount() const override { return static_cast<int32_t>(entries_.size()); }
    std::string List(int32_t index) const override;
    int32_t ItemData(int32_t index) const override;
    void AddItem(const std::string& text, int32_t itemData, int32_t index = -1) override;
    void setList(int32_t index, const std::string& text) override;
    void RemoveItem(int32_t index) override;
    void Clear() override;
    int32_t ListIndex() const override { return selected_; }
    void setListIndex(int32_t index) override;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    const Entry& at(int32_t index) const;
    std::vector<Entry> entries_;
    int32_t selected_ = -1;
};

} // namespace quarnel::editor
