#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::editor {

// The key fields whose positions the editor finds in the layout once.
enum class KeyField : int { LASTNAME, FIRSTNAME, MIDDLENAME, SOCSEC, REPHOSP, MEDRECNUM };
inline constexpr std::array<const char*, 6> kKeyFieldNames{"LASTNAME", "FIRSTNAME", "MIDDLENAME",
                                                          "SOCSEC",   "REPHOSP",   "MEDRECNUM"};

struct FieldPosition {
    int32_t start = 0;
    int32_t length = 0;
};

// The editor's module state: the layout positions found at start-up, the
// abstract on screen and the selected field. The program owns one beside its
// AppSession (which holds gCurrentRecord, the layout and the connections);
// tests build one directly. Counters are full-size integers.
struct EditorSession {
    // Found once, after the record layout is loaded.
    int32_t gFieldsCount = 0;
    std::array<FieldPosition, 6> gKeyFields{};
    std::string gRepHospBlank;
    int32_t gDxStateIndex = 0, gCurrStateIndex = 0, gBehaviorICDO2Index = 0, gBehaviorICDO3Index = 0;

    // The abstract on screen.
    int32_t gCurrentAbsRefID = 0;
    int32_t gGridRowCount = 0;

    // The selected field and what was cached when it was selected.
    int32_t gCurrentField = 0;
    int32_t gCurrentItemNo = 0;
    std::string gCurrentFieldName, gCurrentFieldType, gCurrentPromptingValue, gCurrentJustification, gCurrentValue;
    int32_t gCurrentFieldLength = 0;
    int32_t gCurrentRow = 0;
    int32_t gPickStart = -1, gPickCount = -1;

    // The display property tables of the field set being edited, indexed by
    // layout field index; they grow with the layout (no fixed bound).
    std::vector<bool> gDispProtected, gDispInvisible;
    std::vector<std::string> gDispDefault;
    // A field's default value was set or changed in the properties window
    // since the display fields window last asked about saving.
    bool gDisplayFieldsChanged = false;

    const FieldPosition& keyField(KeyField k) const { return gKeyFields[static_cast<size_t>(k)]; }
};

} // namespace quarnel::editor
