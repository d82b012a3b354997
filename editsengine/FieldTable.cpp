#include "FieldTable.h"

#include "EngineFrame.h"
#include "MemoryTable.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace ketrel {

void (*KZi_MarkSuppressedEditsHook)() = nullptr;

namespace {
bool editMarksDue = false;
}

void KZi_EditMarksDue()
{
    editMarksDue = true;
}

void KZi_SettleEditMarks()
{
    if (!editMarksDue)
        return;
    editMarksDue = false;
    if (KZi_MarkSuppressedEditsHook)
        KZi_MarkSuppressedEditsHook();
}

void KZi_DropEditMarks()
{
    editMarksDue = false;
}

namespace {

int32_t& fieldTableHandle = KZi_FieldTableNow.handle;
int32_t& fieldTableCount = KZi_FieldTableNow.count;

// What the primary look-up answered for each LocalNum, to spare the scan of
// the whole table for every field reference of every edit run; forgotten
// whenever the table changes. Bounded, as edit logic may name any number.
struct LookupMemory {
    std::unordered_map<int32_t, int32_t> answers;
    uint64_t generation = 1;  // counts the forgettings
    void forget()
    {
        answers.clear();
        ++generation;
    }
} lookupMemory;
constexpr size_t kLookupMemoryLimit = 4096;

// The table's block, as the memory table answered it when the table was made
// or last grown (blocks stay where they are until resized): every field
// read reaches it, and asking the memory table each time was a tenth of
// reading a field.
KZi_Field*& fieldTableAddress = KZi_FieldTableNow.address;

KZi_Field* entries() { return fieldTableAddress; }

void markFree(KZi_Field* first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        KZi_ClearField(first[i]);
}

void forgetTable()
{
    fieldTableHandle = 0;
    fieldTableAddress = nullptr;
    fieldTableCount = 0;
    lookupMemory.forget();
}

void createTable()
{
    const int32_t size = KZi_FieldTableSize() < KZi_MIN_FIELD_TABLE ? KZi_MIN_FIELD_TABLE : KZi_FieldTableSize();
    fieldTableHandle = KZi_alloc(KZi_Class::Engine, KZi_Tag::FieldTable, false,
                                 static_cast<int64_t>(size) * static_cast<int64_t>(sizeof(KZi_Field)));
    fieldTableAddress = KZi_As<KZi_Field>(fieldTableHandle);
    fieldTableCount = size;
    markFree(entries(), size);
    lookupMemory.forget();
}

KZi_HookRegistrar stopFields(KZi_Phase::Stop, KZi_ORDER_RECORDS, &forgetTable);
KZi_HookRegistrar resetFields(KZi_Phase::Reset, KZi_ORDER_RECORDS, &forgetTable);
KZi_HookRegistrar startFields(KZi_Phase::Start, KZi_ORDER_RECORDS, &createTable);

} // namespace

KZi_FieldTableState KZi_FieldTableNow;

void KZi_GrowFieldTable(int32_t extra, int32_t tag)
{
    if (extra <= 0)
        return;
    const int32_t oldCount = KZi_FieldCount();
    const int32_t newCount = oldCount + extra;
    // A refused resize releases the table: until the resize succeeds the
    // engine holds no table at all, so nothing can reach the released block.
    const int32_t handle = fieldTableHandle;
    fieldTableHandle = 0;
    fieldTableAddress = nullptr;
    fieldTableCount = 0;
    KZi_FieldTableChanged();
    fieldTableHandle = KZi_Resize(handle, KZi_Class::Engine, tag, false,
                                  static_cast<int64_t>(newCount) * static_cast<int64_t>(sizeof(KZi_Field)));
    fieldTableAddress = KZi_As<KZi_Field>(fieldTableHandle);
    fieldTableCount = newCount;
    markFree(entries() + oldCount, newCount - oldCount);
}

void KZi_ClearField(KZi_Field& field)
{
    std::memset(&field, 0, sizeof field);
    field.localNum = -1;
    field.start = -1;
    field.layoutId = -1;
}

void KZi_FieldTableChanged() { lookupMemory.forget(); }

uint64_t KZi_FieldLookupGeneration() { return lookupMemory.generation; }

int32_t KZi_FieldByLocalPrimary(int32_t localNum)
{
    if (localNum == INT32_MIN)
        return -1;
    localNum = std::abs(localNum);
    if (const auto known = lookupMemory.answers.find(localNum); known != lookupMemory.answers.end())
        return known->second;
    int32_t answer = -1;
    const int32_t count = KZi_FieldCount();
    for (int32_t i = 0; i < count; ++i) {
        const KZi_Field& f = entries()[i];
        if (f.localNum != localNum)
            continue;
        if (!f.alternate()) {
            answer = i;
            break;
        }
        answer = -2;
    }
    if (lookupMemory.answers.size() >= kLookupMemoryLimit)
        lookupMemory.forget();
    lookupMemory.answers.emplace(localNum, answer);
    return answer;
}

int32_t KZi_FieldByLocalAny(int32_t localNum)
{
    const int32_t count = KZi_FieldCount();
    for (int32_t i = 0; i < count; ++i)
        if (entries()[i].localNum == localNum)
            return i;
    return -1;
}

int32_t KZi_FieldByLocalPreferPrimary(int32_t localNum)
{
    const int32_t primary = KZi_FieldByLocalPrimary(localNum);
    return primary == -2 ? KZi_FieldByLocalAny(std::abs(localNum)) : primary;
}

int32_t KZi_FieldByLocalInLayout(int32_t localNum, int32_t layoutId)
{
    const int32_t count = KZi_FieldCount();
    for (int32_t i = 0; i < count; ++i)
        if (entries()[i].localNum == localNum && entries()[i].layoutId == layoutId)
            return i;
    return -1;
}

void KZi_ApplyFieldOptions(KZi_Field& field, int32_t options)
{
    if (options == 0) {
        field.options &= static_cast<uint8_t>(~(KZi_FIELD_SUPPRESSED | KZi_FIELD_SKIPEMPTY_EXEMPT | 0x80));
        return;
    }
    if (options & 8)
        field.options |= KZi_FIELD_SUPPRESSED;
    else
        field.options &= static_cast<uint8_t>(~KZi_FIELD_SUPPRESSED);
    if (options & 4)
        field.options |= KZi_FIELD_SKIPEMPTY_EXEMPT;
    else
        field.options &= static_cast<uint8_t>(~KZi_FIELD_SKIPEMPTY_EXEMPT);
}

} // namespace ketrel
