// Field and record built-ins: getfield putfield copyrecord recordempty.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "DateForms.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "MetafileReader.h"
#include "EngineVariables.h"
#include "RecordLayouts.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ketrel {

namespace {

// Edit logic marks the records it writes: element n of the engine array
// _BUFDIRTY is "Y" once the record of the layout with id n was written.
void markWritten(int32_t layoutId)
{
    KZi_SetEngineVarIndex("_BUFDIRTY", "Y", layoutId);
}

// The field of a local number: in the layout with that id when one is
// given, else the first field that is not an alternate layout's. -1: none.
int32_t fieldFor(int32_t localNum, bool inLayout, int32_t layoutId)
{
    // The sign of a local number is ignored: -12 and 12 find the same field.
    const int32_t n = std::abs(localNum);
    // The flag decides, not the id, so an explicit layout id of 0 is still looked up as a layout.
    if (inLayout)
        return KZi_FieldByLocalInLayout(n, layoutId);
    const int32_t found = KZi_FieldByLocalPrimary(n);
    return found >= 0 ? found : -1;
}

// Collects the handles of the fields in use that belong to a layout, in ascending order. The
// result is empty when no field has that layout id.
std::vector<int32_t> fieldsOfLayout(int32_t layoutId)
{
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < KZi_FieldCount(); ++i) {
        const KZi_Field* f = KZi_FieldAt(i);
        if (f && !f->isFree() && f->layoutId == layoutId)
            handles.push_back(i);
    }
    return handles;
}

// True when each of the first n bytes is one of `allowed`. It is also true for n of zero or less,
// and a NUL byte counts as content because the scan goes by length.
bool holdsOnly(const char* p, int32_t n, std::string_view allowed)
{
    for (int32_t i = 0; i < n; ++i)
        if (allowed.find(p[i]) == std::string_view::npos)
            return false;
    return true;
}


// Decides emptiness by field type from the stored bytes, for recordempty.
bool fieldIsEmpty(const KZi_Field& f)
{
    if (!f.value)
        return true;
    switch (f.typeLetter()) {
    case 'C': case 'R': case 'S': case 'T': case 'Z':
        return holdsOnly(f.value, f.length, " \t");
    case 'D':
        // A date is empty when it decodes to 0. The max keeps a negative length from becoming a
        // huge size.
        return KZi_DecodeDate(f.dateForm(), std::string_view(f.value, static_cast<std::size_t>(std::max(f.length, 0))),
                              KZi_Marks().blankFirstMonthDigit)
                   .ymd == 0;
    case 'I': case 'L': {
        unsigned char b[4] = {0, 0, 0, 0};
        // At most four bytes are copied over zeros, so shorter numbers are filled up with zero
        // high bytes: 05 00 reads as 5, and 00 00 as 0. A stored zero therefore counts as empty.
        std::memcpy(b, f.value, static_cast<std::size_t>(std::clamp(f.length, 0, 4)));
        return KZi_LittleEndian(b, 4) == 0;
    }
    // Types not listed above never stop a record from counting as empty.
    default:
        return true;
    }
}

} // namespace

namespace {

// Accepts (field) or (field, layout id). A field that is not found yields an empty text, the same
// as a field without a value.
template <class A>
int32_t getfieldBody(A& a)
{
    a.open();
    const int32_t localNum = a.field();
    const bool inLayout = a.follows();
    const int32_t layoutId = inLayout ? a.number(false) : 0;
    a.close();
    const int32_t handle = fieldFor(localNum, inLayout, layoutId);
    const char* value = handle >= 0 ? KZi_FieldValue(handle) : nullptr;
    return KZi_TemporaryResult(value ? std::string_view(value) : std::string_view());
}

// Accepts (field, text) or (field, text, layout). It yields 0 whether or not anything was written,
// so logic cannot tell from the result.
template <class A>
int32_t putfieldBody(A& a)
{
    a.open();
    const int32_t localNum = a.field();
    a.comma();
    const KZi_TextArg value = a.text();
    bool inLayout = false;
    int32_t layoutId = 0;
    if (a.follows()) {
        inLayout = true;
        layoutId = a.layout();
    }
    a.close();
    // Tested only after close(), so the whole argument list has been consumed even when nothing is
    // written.
    if (inLayout && layoutId < 1)
        return 0;
    const int32_t handle = fieldFor(localNum, inLayout, layoutId);
    if (handle < 0)
        return 0;
    KZi_PutField(handle, value.text, {}, KZi_FROM_YMD_TEXT);
    // The id comes from the field itself, because layoutId is still 0 when the call named no
    // layout.
    if (const KZi_Field* f = KZi_FieldAt(handle))
        markWritten(f->layoutId);
    return 0;
}

// Copies from the second record to the first, matching fields by local number.
template <class A>
int32_t copyrecordBody(A& a)
{
    a.open();
    const KZi_TextArg nameA = a.text();
    a.comma();
    const KZi_TextArg nameB = a.text();
    a.close();
    // Both names must be bound to a layout; otherwise nothing is copied or marked.
    const KZi_Layout* la = KZi_BoundLayout(nameA.text);
    const KZi_Layout* lb = KZi_BoundLayout(nameB.text);
    if (!la || !lb)
        return 0;
    const int32_t idA = la->layoutId;
    const std::vector<int32_t> fieldsA = fieldsOfLayout(idA);
    const std::vector<int32_t> fieldsB = fieldsOfLayout(lb->layoutId);
    // Each destination field is compared with each source field. If several source fields share
    // its local number, the last one wins; a destination field without a match keeps its value.
    for (int32_t ha : fieldsA) {
        for (int32_t hb : fieldsB) {
            const KZi_Field* fa = KZi_FieldAt(ha);
            const KZi_Field* fb = KZi_FieldAt(hb);
            if (!fa || !fb || fa->localNum != fb->localNum)
                continue;
            const char* value = KZi_FieldValue(hb);
            // The text is copied into its own string before the write, and a missing value is
            // written as empty text. The source handle goes where putfield passes
            // KZi_FROM_YMD_TEXT.
            KZi_PutField(ha, value ? std::string(value) : std::string(), {}, hb);
        }
    }
    // The destination is marked once after the loops, even if no local number matched.
    markWritten(idA);
    return 0;
}

// Yields 0 at the first field with content, else 1. A layout id without any fields also yields 1.
template <class A>
int32_t recordemptyBody(A& a)
{
    a.open();
    const int32_t layoutId = a.number(false);
    a.close();
    for (int32_t handle : fieldsOfLayout(layoutId)) {
        const KZi_Field* f = KZi_FieldAt(handle);
        if (f && !fieldIsEmpty(*f))
            return 0;
    }
    return 1;
}

} // namespace

KZI_BUILTIN(getfield)
KZI_BUILTIN(putfield)
KZI_BUILTIN(copyrecord)
KZI_BUILTIN(recordempty)

} // namespace ketrel
