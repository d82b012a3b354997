#pragma once

#include "EditorSession.h"
#include "ItemList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quarnel {
class Connection;
class NAACCRLayout;
} // namespace quarnel

namespace quarnel::grid {
class VexFlexGrid;
}

namespace quarnel::editor {

// The id of the built-in "ALL FIELDS" entry; never stored.
inline constexpr int32_t kAllFieldsId = 9999;
inline constexpr const char* kAllFieldsName = "ALL FIELDS";
// Display type ids are 16-bit: none above this one.
inline constexpr int32_t kLastDisplayId = 32767;

// The display types of the edits database (DISPLAYTYPES, DISPLAYFIELDS) and
// what applying one does to the record layout's per-field flags and the
// field grid. Every change of the store is one write transaction: a failure
// part-way leaves the store as it was, and the error reaches the caller.
class DisplayTypes {
public:
    DisplayTypes(std::shared_ptr<Connection> editDB, NAACCRLayout& layout);

    // Fills the list with the stored types (text DISPLAYNAME, item data
    // DISPLAYID), after "ALL FIELDS" (9999) when asked. A failure is fatal
    // ("Error in LoadDisplay").
    void LoadDisplay(ItemList& list, bool withAllFields);
    bool DisplayFieldsExist(int32_t displayId);
    // A stored type's rows: each field found by its item number gets the
    // type's protection, invisibility and default (a default fills an empty
    // value); visible fields get grid rows in FieldSequence order. Text
    // fields ("X") never take part. Nothing changes when the type has no rows.
    void ApplyDisplayFields(int32_t displayId, grid::VexFlexGrid& grid);
    // A row for every field prompted "S", "T", "F" or "M", in layout order;
    // protection, invisibility and defaults stay as they were.
    void ApplyAllFieldsDisplay(grid::VexFlexGrid& grid);

    // Stores a new type under the next free id (largest + 1, never 9999)
    // and returns that id. The name is stored as given. Past the last id the
    // type is refused (ComError) and nothing is stored.
    int32_t AddDisplayType(const std::string& name);
    // Removes the type and its fields. The id comes as decimal text (a list
    // entry's item data); anything else is refused with error 13. Returns 0.
    int32_t DeleteDisplayType(const std::string& displayIdText);

private:
    std::shared_ptr<Connection> db_;
    NAACCRLayout& layout_;
};

// How a field-set save reports itself: the window's status text and its
// progress panel.
class FieldSetStatus {
public:
    virtual ~FieldSetStatus() = default;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setProgress(int32_t percent, bool showPercent) = 0;
};

// The store operations of the display-fields window: the field set of one
// type loaded into its lists (lstFrom: fields that can be added, lstTo: the
// type's fields with their flags) and saved back from them. The property
// tables are the session's gDispProtected, gDispInvisible, gDispDefault.
class DisplayFieldSet {
public:
    DisplayFieldSet(std::shared_ptr<Connection> editDB, NAACCRLayout& layout, EditorSession& session);

    void LoadDisplayFieldSet(int32_t displayId, ItemList& lstFrom, ItemList& lstTo);
    // Replaces the type's rows by lstTo's entries in one transaction.
    void SaveDisplayFieldSet(int32_t displayId, const ItemList& lstTo, FieldSetStatus& status);

    // The text of a lstTo entry: description, TAB, then "p," "i," "=default"
    // as the field has them, a final comma dropped.
    static std::string entryText(const std::string& description, bool isProtected, bool invisible,
                                 const std::string& defaultValue);

private:
    void resetTables();

    std::shared_ptr<Connection> db_;
    NAACCRLayout& layout_;
    EditorSession& e_;
};

// Moves the selected entry of `source` into `target` at `position` (-1: back
// in item-data order, its flags after the TAB dropped). Within one list the
// entry ends at `position` as counted before it was taken out. Nothing
// happens without a selection, or within one list for -1 or the entry's own
// index. `hideDragLabel` runs after every move.
void MoveListItem(ItemList& source, ItemList& target, int32_t position,
                  const std::function<void()>& hideDragLabel = {});

} // namespace quarnel::editor
