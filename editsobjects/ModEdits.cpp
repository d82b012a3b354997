/*
 * Holds the process's one shared state and works out from it which engine fields a run may look
 * at. setFieldTable indexes the fields by start column, openFieldRanges searches that index for
 * fields overlapping the given columns, remembers their handles and sets their options in the
 * engine. The table must therefore be set before ranges are opened. The remaining helpers convert
 * text and numbers, show errors and guard the lent objects.
 */
#include "ModEdits.h"

#include "ComError.h"
#include "KetrelBinding.h"
#include "MessageBox.h"
#include "ShellText.h"
#include "VbHelpers.h"

#include <algorithm>
#include <limits>

namespace quarnel::edits {

namespace {

std::unique_ptr<SharedState> state;

constexpr int32_t kErrObjectNotSet = 91;

} // namespace

SharedState& shared()
{
    if (!state)
        state = std::make_unique<SharedState>();
    return *state;
}

// References obtained from shared() dangle after this; the next call to it starts again from
// default values.
void resetShared()
{
    state.reset();
}

void setFieldTable(std::vector<EngineField> table)
{
    SharedState& s = shared();
    s.fieldTable = std::move(table);
    s.fieldsByStart.clear();
    s.widestField = 0;
    forgetOpenedFields();
    for (size_t i = 1; i < s.fieldTable.size(); ++i) {
        s.fieldsByStart.push_back(i);
        s.widestField = std::max<int32_t>(s.widestField, s.fieldTable[i].length);
    }
    // Sorts indices, not entries, so the table keeps its own order; fields with equal starts stay
    // in table order.
    std::stable_sort(s.fieldsByStart.begin(), s.fieldsByStart.end(),
                     [&](size_t a, size_t b) { return s.fieldTable[a].start < s.fieldTable[b].start; });
}

void forgetOpenedFields()
{
    SharedState& s = shared();
    // Empty ranges never match a request that gets past openFieldRanges' early return, so its next
    // search is done afresh.
    s.openedRanges.clear();
    s.openedFields.clear();
    s.exemptField = -1;
}

std::string fixedWidth(const std::string& s, size_t width)
{
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string dateBoundText(const std::string& lower, const std::string& upperDx, const std::string& upperFu)
{
    // The result is 24 characters whatever the input, so an empty upperDx leaves columns 9 to 16
    // blank and upperFu still starts at 17.
    return fixedWidth(lower, 8) + fixedWidth(upperDx, 8) + fixedWidth(upperFu, 8);
}

int16_t toInt16Checked(int32_t v, const char* source)
{
    // Without this test the cast would turn 70000 into 4464.
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        vb::raise(vb::ErrOverflow, source);
    return static_cast<int16_t>(v);
}

std::string bufferText(const char* buf, size_t size)
{
    return StripNulls(std::string(buf, size));
}

template <typename T>
T& requireObject(const std::shared_ptr<T>& object, const char* source)
{
    if (!object)
        throw ComError(kErrObjectNotSet, source, "Object variable or With block variable not set");
    return *object;
}

NAACCRLayout& requireLayout(const char* source)
{
    return requireObject(shared().layout, source);
}

Connection& requireEditDB(const char* source)
{
    return requireObject(shared().editDB, source);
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
    // Layout fields count from 1, and the column must equal a field's start; one inside a field
    // does not match.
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
    openFieldRanges({{start, length}});
}

void openFieldRanges(const std::vector<std::pair<int16_t, int16_t>>& ranges)
{
    SharedState& st = shared();
    const std::vector<EngineField>& table = st.fieldTable;
    if (table.size() <= 2 || ranges.empty())
        return;
    const KetrelApi& kz = ketrel();
    if (ranges != st.openedRanges) {
        st.openedRanges.clear();
        st.openedFields.clear();
        std::vector<char> opened(table.size(), 0);
        const auto& order = st.fieldsByStart;
        for (const auto& [start, length] : ranges) {
            const int32_t end = int32_t{start} + length;
            // No entry starting before start - widest can reach the range.
            auto it = std::lower_bound(order.begin(), order.end(), int32_t{start} - st.widestField,
                                       [&](size_t i, int32_t column) { return table[i].start < column; });
            // With widest 40, a range at 100 of length 10 looks at starts 60 to 109: a field at 80
            // of length 25 overlaps, one of length 15 does not.
            for (; it != order.end() && table[*it].start < end; ++it) {
                const EngineField& f = table[*it];
                if (!opened[*it] && start < int32_t{f.start} + f.length) {
                    st.openedFields.push_back(f.FieldHnd);
                    opened[*it] = 1;
                }
            }
        }
        // The one field that multi-field edits may find empty without being
        // skipped for it.
        st.exemptField = kz.KZ_FieldHandle("EOD--Extension Prost Path", "S", "");
        // Stored last, so an exception during the search leaves no ranges that would pass for a
        // finished result.
        st.openedRanges = ranges;
    }
    // Runs even when the ranges are unchanged: only the search is remembered, not the options set
    // in the engine.
    for (const int32_t handle : st.openedFields) {
        int32_t open = 0;
        kz.KZ_FieldOptions(handle, &open);
    }
    // Option 4 opens the exempt field and exempts it from that test.
    int32_t exempt = 4;
    // Comes after the loop so that option 4 replaces the 0 set there if a range also covers this
    // field.
    kz.KZ_FieldOptions(st.exemptField, &exempt);
}

} // namespace quarnel::edits
