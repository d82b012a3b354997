/*
 * Finds the positions the editor needs in a loaded layout and looks up which control table belongs
 * to a NAACCR version. LoadEditorPositions makes one pass over the layout and writes its results
 * into the session, so it must run again whenever the layout changes.
 */
#include "EditorLayout.h"

#include "ComError.h"
#include "DbErrors.h"
#include "NAACCRLayout.h"
#include "Recordset.h"

#include <algorithm>
#include <cctype>

namespace quarnel::editor {

namespace {

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

} // namespace

void LoadEditorPositions(EditorSession& e, const NAACCRLayout& layout)
{
    // Cleared before the scan, so a field missing from this layout doesn't keep the position it
    // had in the previous one.
    e.gKeyFields = {};
    e.gRepHospBlank.clear();
    e.gDxStateIndex = e.gCurrStateIndex = e.gBehaviorICDO2Index = e.gBehaviorICDO3Index = 0;
    const int32_t count = layout.FieldsCount();
    // Layout indexes start at 1, which leaves 0 free to mean that a field was not found.
    for (int32_t i = 1; i <= count; ++i) {
        const auto idx = static_cast<int16_t>(i);
        switch (layout.FieldNumber(idx)) {
        case 80: e.gDxStateIndex = i; break;
        case 1820: e.gCurrStateIndex = i; break;
        case 430: e.gBehaviorICDO2Index = i; break;
        case 523: e.gBehaviorICDO3Index = i; break;
        default: break;
        }
        const std::string name = upper(layout.FieldName(idx));
        for (size_t k = 0; k < kKeyFieldNames.size(); ++k) {
            if (name != kKeyFieldNames[k])
                continue;
            e.gKeyFields[k] = {layout.FieldStart(idx), layout.FieldLength(idx)};
            // A negative length cast to size_t would ask for an enormous string; the lower bound
            // of 0 gives an empty one.
            if (static_cast<KeyField>(k) == KeyField::REPHOSP)
                e.gRepHospBlank.assign(static_cast<size_t>(std::max<int16_t>(0, layout.FieldLength(idx))), ' ');
        }
    }
    e.gFieldsCount = count;
}

std::string GetControlTableName(const std::shared_ptr<Connection>& controlDB, const std::string& version)
{
    auto rs = Recordset::create();
    rs->open("SELECT ControlTableName FROM NAACCRParameters WHERE NAACCRVersion = ?", controlDB, adOpenForwardOnly,
             adLockReadOnly, adCmdText, {Variant(version)});
    // Without this test a version with no row would go on to read a value where there is no
    // current record.
    if (rs->eof())
        throw ComError(dberr::NoCurrentRecord, "Quarnel",
                       "Either BOF or EOF is True, or the current record has been deleted.");
    return rs->value(0).concatText();
}

} // namespace quarnel::editor
