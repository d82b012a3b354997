#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

class PromptCache;

// The value panel's pick list without the window: what LoadListRtn puts into
// ValidationList for the selected field, the county list, the type-ahead
// that follows the value box and the code a click takes. The window shows
// the entries and wires its handlers here.

struct PickEntry {
    std::string text;
    int32_t itemData = 0;
};

struct PickList {
    std::vector<PickEntry> entries;
    int32_t selected = -1;    // position in entries, -1 for none
    int32_t maxLength = 0;    // the value box's maximum length
};

// The selected field as the editor cached it when it was selected.
struct SelectedField {
    int32_t itemNo = 0;
    std::string fieldType;         // the control table's Prompting code
    std::string promptingValue;
    int32_t fieldLength = 0;
    std::string justification;
    std::string value;             // the record's value of the field
};

// What the pick list reads besides the field.
struct PickListSources {
    Connection& control;
    Connection& codeValues;
    PromptCache& cache;
    // A staging output field while staging calculation is configured: the
    // list holds only the F5 hint.
    bool stagingOutput = false;
    std::string dxState;     // value of item 80
    std::string currState;   // value of item 1820
};

inline constexpr const char* kHintF4 = "Press F4 for pick list.";
inline constexpr const char* kHintF5 = "Press F5 to calculate collaborative staging derived fields";
inline constexpr const char* kHintNoChoice = "No Choice List for This Field";

// LoadListRtn: the pick list of the selected field. Every failure is caught
// and shown ("Error occurred in LoadListRtn." ...); the list then keeps what
// was added before it.
PickList LoadListRtn(const SelectedField& field, PickListSources& sources);

// LoadCountyList: the counties of the state of the field's address (the
// state at diagnosis for item 90, the current state otherwise), by name,
// the field's value selected when both are the same number. A blank state
// gives two hint lines; a state without counties shows "No counties are
// associated with ..." and leaves the list empty.
PickList LoadCountyList(Connection& codeValues, int32_t itemNo, const std::string& dxState,
                        const std::string& currState, const std::string& fieldValue);

// The type-ahead of the value box: the position to select for the typed
// text (-1 for none), or nothing when the list is left as it is.
// Table-prompted fields compare the cached codes and labels; "F" fields the
// entries' texts and the parts after their first Tab.
std::optional<int32_t> typeAheadSelection(const PickList& list, const std::string& fieldType,
                                          const PromptCache& cache, const std::string& typed);

// The code a click on an entry takes: the text before its first Tab. Hint
// lines hold no Tab and take nothing.
std::optional<std::string> pickedCode(const PickEntry& entry);

} // namespace quarnel::editor
