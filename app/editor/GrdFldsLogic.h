#pragma once

#include "DispTypeLogic.h"
#include "DisplayTypes.h"
#include "EditorSession.h"
#include "ItemList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quarnel {
class NAACCRLayout;
}

namespace quarnel::editor {

// The lists of the display fields window: the stored types, the fields that
// can be added, the chosen type's fields in their order.
struct GrdFldsLists {
    ItemList& lstDisplays;
    ItemList& lstFrom;
    ItemList& lstTo;
};

// The decisions of the display fields window frmGrdFlds and its properties
// window frmDispProp: choosing a type, moving fields between and within the
// lists, a field's properties, saving and closing. The property tables and
// gDisplayFieldsChanged are the editor session's and outlive the windows.
class GrdFldsLogic {
public:
    GrdFldsLogic(DisplayTypes& store, DisplayFieldSet& fieldSet, NAACCRLayout& layout, EditorSession& session,
                 GrdFldsLists lists, std::function<void()> hideDragLabel = {});

    // Opening: every field but text ("X") and edit ("E") fields offered, no
    // type chosen, the stored types listed.
    void Open();
    // A click on a type: its fields loaded; returns lblProject's caption.
    std::string ChooseDisplay(int32_t index, FieldSetStatus& status);
    int32_t displayId() const { return displayId_; }

    void Add();     // cmdAdd, a double click in lstFrom
    void Del();     // cmdDel, a double click in lstTo
    void Up();
    void Down();
    void Clear();
    // A drop of the entry selected in the list where the drag began (lstTo
    // or lstFrom): into lstTo before `row` (clamped to the list), or back
    // into lstFrom in field order.
    void DropOnTo(bool fromLstTo, int32_t row);
    void DropOnFrom(bool fromLstTo);

    // cmdProperties: false (with its message) when no field of lstTo is selected.
    bool CanOpenProperties();
    // frmDispProp's activation: the field's properties as the tables hold them.
    struct Properties {
        std::string caption;
        bool isProtected = false;
        bool invisible = false;
        std::string defaultValue;
    };
    Properties PropertiesOfSelected();
    // frmDispProp's OK: false (with its message) when the window stays open.
    bool PropertiesOk(bool isProtected, bool invisible, const std::string& defaultText);

    // cmdApply.
    void Save(FieldSetStatus& status);
    // cmdCancel: asks to save a pending properties change first.
    void CloseButton(FieldSetStatus& status);

private:
    void move(ItemList& source, ItemList& target, int32_t position);

    DisplayTypes& store_;
    DisplayFieldSet& fieldSet_;
    NAACCRLayout& layout_;
    EditorSession& e_;
    GrdFldsLists l_;
    std::function<void()> hideDragLabel_;
    int32_t displayId_ = 0;
    // The field the properties window was opened on, and where it stands.
    int32_t propField_ = 0, propListIndex_ = -1;
    bool propHadDefault_ = false;
};

} // namespace quarnel::editor
