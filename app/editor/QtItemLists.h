#pragma once

#include "ItemList.h"

class QComboBox;
class QListWidget;

namespace quarnel::editor {

// ItemList over a list box: the text shown, the item data in Qt::UserRole.
// Texts are 8-bit (Latin-1) on the ItemList side.
class ListWidgetItems : public ItemList {
public:
    explicit ListWidgetItems(QListWidget& list) : list_(list) {}
    int32_t ListCount() const override;
    std::string List(int32_t index) const override;
    int32_t ItemData(int32_t index) const override;
    void AddItem(const std::string& text, int32_t itemData, int32_t index = -1) override;
    void setList(int32_t index, const std::string& text) override;
    void RemoveItem(int32_t index) override;
    void Clear() override;
    int32_t ListIndex() const override;
    void setListIndex(int32_t index) override;

private:
    QListWidget& list_;
};

// ItemList over a combo box. Changing it in code never fires the handlers
// meant for the user's choice: those listen to QComboBox::activated.
class ComboBoxItems : public ItemList {
public:
    explicit ComboBoxItems(QComboBox& combo) : combo_(combo) {}
    int32_t ListCount() const override;
    std::string List(int32_t index) const override;
    int32_t ItemData(int32_t index) const override;
    void AddItem(const std::string& text, int32_t itemData, int32_t index = -1) override;
    void setList(int32_t index, const std::string& text) override;
    void RemoveItem(int32_t index) override;
    void Clear() override;
    int32_t ListIndex() const override;
    void setListIndex(int32_t index) override;

private:
    QComboBox& combo_;
};

} // namespace quarnel::editor
