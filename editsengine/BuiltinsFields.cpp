// Field and record built-ins: getfield putfield copyrecord recordempty.

#include "BuiltinArgs.h"
#include "BuiltinLibrary.h"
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
    const int32_t n = std::abs(localNum);
    if (inLayout)
        return KZi_FieldByLocalInLayout(n, layoutId);
    const int32_t found = KZi_FieldByLocalPrimary(n);
    return found >= 0 ? found : -1;
}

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

bool holdsOnly(const char* p, int32_t n, std::string_view allowed)
{
    for (int32_t i = 0; i < n; ++i)
        if (allowed.find(p[i]) == std::string_view::npos)
            return false;
    return true;
}


bool fieldIsEmpty(const KZi_Field& f)
{
    if (!f.value)
        return true;
    switch (f.typeLetter()) {
    case 'C': case 'R': case 'S': case 'T': case 'Z':
        return holdsOnly(f.value, f.length, " \t");
    case 'D':
        return KZi_DecodeDate(f.dateForm(), std::string_view(f.value, static_cast<std::size_t>(std::max(f.length, 0))),
                              KZi_Marks().blankFirstMonthDigit)
                   .ymd == 0;
    case 'I': case 'L': {
        unsigned char b[4] = {0, 0, 0, 0};
        std::memcpy(b, f.value, static_cast<std::size_t>(std::clamp(f.length, 0, 4)));
        return KZi_LittleEndian(b, 4) == 0;
    }
    default:
        return true;
    }
}

} // namespace

int32_t KZi_Lib_getfield()
{
    KZi_ArgOpen();
    const int32_t localNum = KZi_ArgField();
    const bool inLayout = KZi_ArgFollows();
    const int32_t layoutId = inLayout ? KZi_ArgNumber(false) : 0;
    KZi_ArgClose();
    const int32_t handle = fieldFor(localNum, inLayout, layoutId);
    const char* value = handle >= 0 ? KZi_FieldValue(handle) : nullptr;
    return KZi_TemporaryResult(value ? std::string_view(value) : std::string_view());
}

int32_t KZi_Lib_putfield()
{
    KZi_ArgOpen();
    const int32_t localNum = KZi_ArgField();
    KZi_ArgComma();
    const KZi_TextArg value = KZi_ArgText();
    bool inLayout = false;
    int32_t layoutId = 0;
    if (KZi_ArgFollows()) {
        inLayout = true;
        const KZi_TokenClass c = KZi_GetToken();
        if (c == KZi_TokenClass::String || c == KZi_TokenClass::Field) {
            const KZi_Layout* layout = KZi_BoundLayout(KZi_CurrentToken().text);
            layoutId = layout ? layout->layoutId : 0;
        } else {
            KZi_PutBack();
            layoutId = KZi_ArgNumber(false);
        }
    }
    KZi_ArgClose();
    if (inLayout && layoutId < 1)
        return 0;
    const int32_t handle = fieldFor(localNum, inLayout, layoutId);
    if (handle < 0)
        return 0;
    KZi_PutField(handle, value.text, {}, KZi_FROM_YMD_TEXT);
    if (const KZi_Field* f = KZi_FieldAt(handle))
        markWritten(f->layoutId);
    return 0;
}

int32_t KZi_Lib_copyrecord()
{
    KZi_ArgOpen();
    const KZi_TextArg nameA = KZi_ArgText();
    KZi_ArgComma();
    const KZi_TextArg nameB = KZi_ArgText();
    KZi_ArgClose();
    const KZi_Layout* a = KZi_BoundLayout(nameA.text);
    const KZi_Layout* b = KZi_BoundLayout(nameB.text);
    if (!a || !b)
        return 0;
    const int32_t idA = a->layoutId;
    const std::vector<int32_t> fieldsA = fieldsOfLayout(idA);
    const std::vector<int32_t> fieldsB = fieldsOfLayout(b->layoutId);
    for (int32_t ha : fieldsA) {
        for (int32_t hb : fieldsB) {
            const KZi_Field* fa = KZi_FieldAt(ha);
            const KZi_Field* fb = KZi_FieldAt(hb);
            if (!fa || !fb || fa->localNum != fb->localNum)
                continue;
            const char* value = KZi_FieldValue(hb);
            KZi_PutField(ha, value ? std::string(value) : std::string(), {}, hb);
        }
    }
    markWritten(idA);
    return 0;
}

int32_t KZi_Lib_recordempty()
{
    KZi_ArgOpen();
    const int32_t layoutId = KZi_ArgNumber(false);
    KZi_ArgClose();
    for (int32_t handle : fieldsOfLayout(layoutId)) {
        const KZi_Field* f = KZi_FieldAt(handle);
        if (f && !fieldIsEmpty(*f))
            return 0;
    }
    return 1;
}

} // namespace ketrel
