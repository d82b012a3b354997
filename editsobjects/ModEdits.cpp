#include "ModEdits.h"

#include "ComError.h"
#include "KetrelBinding.h"
#include "MessageBox.h"
#include "ShellText.h"
#include "VbHelpers.h"

#include <cstring>
#include <limits>

namespace quarnel::edits {

namespace {

thread_local std::unique_ptr<SharedState> state;

constexpr int32_t kErrObjectNotSet = 91;

} // namespace

SharedState& shared()
{
    if (!state)
        state = std::make_unique<SharedState>();
    return *state;
}

void resetShared()
{
    state.reset();
}

std::string fixedWidth(const std::string& s, size_t width)
{
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string dateBoundText(const std::string& lower, const std::string& upperDx, const std::string& upperFu)
{
    return fixedWidth(lower, 8) + fixedWidth(upperDx, 8) + fixedWidth(upperFu, 8);
}

int16_t toInt16Checked(int32_t v, const char* source)
{
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        vb::raise(vb::ErrOverflow, source);
    return static_cast<int16_t>(v);
}

std::string bufferText(const char* buf, size_t size)
{
    return std::string(buf, ::strnlen(buf, size));
}

NAACCRLayout& requireLayout(const char* source)
{
    const auto& layout = shared().layout;
    if (!layout)
        throw ComError(kErrObjectNotSet, source, "Object variable or With block variable not set");
    return *layout;
}

void ReportError(const std::string& module, const std::string& procedure, const std::string& message,
                 const std::string& systemError)
{
    const std::string text = "Application Error Message: (" + message + ")\r" + "Module: (" + module + ")\r" +
                             "Function: (" + procedure + ")\r" + "System Error Message: " + systemError;
    showMessageBox(text, "Error Message from Module" + module, MsgButtons::OK, MsgIcon::None);
}

int16_t StrtToFieldNum(int16_t column)
{
    NAACCRLayout& layout = requireLayout("vexEdits.StrtToFieldNum");
    const int16_t count = layout.FieldsCount();
    for (int16_t i = 1; i <= count; ++i)
        if (layout.FieldStart(i) == column)
            return layout.FieldNumber(i);
    showMessageBox("Wrong Column Start Position (" + std::to_string(column) +
                       ") specified in StrtToFieldNum function.\r\nApplication cannot continue.",
                   "Quarnel", MsgButtons::OK, MsgIcon::Stop);
    return -1;
}

void SetFieldOptions(int16_t start, int16_t length)
{
    const std::vector<EngineField>& table = shared().fieldTable;
    if (table.size() <= 2)
        return;
    const KetrelApi& kz = ketrel();
    const int32_t end = int32_t{start} + length;
    for (size_t i = 1; i < table.size(); ++i) {
        const EngineField& f = table[i];
        if (f.start < end && start < int32_t{f.start} + f.length) {
            int32_t open = 0;
            kz.KZ_FieldOptions(f.FieldHnd, &open);
        }
    }
    // The one field that multi-field edits may find empty without being
    // skipped for it: option 4 opens it and exempts it from that test.
    int32_t exempt = 4;
    kz.KZ_FieldOptions(kz.KZ_FieldHandle("EOD--Extension Prost Path", "S", ""), &exempt);
}

} // namespace quarnel::edits
