// Record buffers: the fixed-width records the host hands to the engine.
// A RecordHnd is a slot number 0 to 255; each buffer is record length + 1
// zero-filled bytes, so it always reads as a terminated text.

#include "RecordLayouts.h"

#include "EngineFrame.h"
#include "Failure.h"
#include "FieldTable.h"
#include "Ketrel32.h"
#include "MemoryTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ketrel {

namespace {

KZi_RecordSlot slots[KZi_RECORD_SLOTS];

void forgetSlots() { std::fill(std::begin(slots), std::end(slots), KZi_RecordSlot{nullptr, 0, 0}); }

KZi_HookRegistrar stopSlots(KZi_Phase::Stop, KZi_ORDER_RECORDS, &forgetSlots);
KZi_HookRegistrar resetSlots(KZi_Phase::Reset, KZi_ORDER_RECORDS, &forgetSlots);

// A freed buffer must not stay reachable through the layouts bound to it:
// their fields lose their place in a record (they read as missing).
void detachLayouts(const char* buffer)
{
    for (int32_t i = 0; i < KZi_LayoutCount(); ++i) {
        KZi_Layout* layout = KZi_LayoutAt(i);
        if (layout->layoutId == -1 || layout->buffer != buffer)
            continue;
        layout->buffer = nullptr;
        layout->bufferLength = 0;
        for (int32_t f = 0; f < KZi_FieldCount(); ++f) {
            KZi_Field* field = KZi_FieldAt(f);
            if (field->layoutId == layout->layoutId)
                field->value = nullptr;
        }
    }
}

// Copies at most `room` bytes of a caller's text (null reads as empty) and
// blanks the rest of the room: each byte is written once.
void copyText(char* dst, const char* text, size_t room)
{
    // A text inside the room itself is read after the blanking, as it always was.
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto from = reinterpret_cast<uintptr_t>(dst);
    if (text && at + room > from && at < from + room) {
        std::memset(dst, ' ', room);
        std::memmove(dst, text, strnlen(text, room));
        return;
    }
    const size_t n = text ? strnlen(text, room) : 0;
    if (n > 0)
        std::memcpy(dst, text, n);
    std::memset(dst + n, ' ', room - n);
}

} // namespace

KZi_RecordSlot* KZi_UsedSlot(int32_t recordHnd)
{
    if (recordHnd < 0 || recordHnd >= KZi_RECORD_SLOTS || slots[recordHnd].length <= 0)
        return nullptr;
    return &slots[recordHnd];
}

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_AllocRecord(int32_t length, int32_t* recordHnd)
{
    return KZi_Guarded([&]() -> int32_t {
        for (int32_t i = 0; i < KZi_RECORD_SLOTS; ++i) {
            if (slots[i].handle != 0)
                continue;
            const int64_t size = static_cast<int64_t>(std::max(length, 0)) + 1;
            const int32_t handle = KZi_alloc(KZi_Class::Engine, KZi_Tag::RecordBuffer, false, size);
            slots[i] = {KZi_As<char>(handle), length, handle};
            if (recordHnd)
                *recordHnd = i;
            return 0;
        }
        return -1;
    });
}

KZ_API int32_t KZ_FreeRecord(int32_t recordHnd)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
        if (!slot)
            return -1;
        detachLayouts(slot->buffer);
        KZi_Free(slot->handle);
        *slot = {nullptr, 0, 0};
        return 0;
    });
}

KZ_API int32_t KZ_SetRecord(int32_t recordHnd, int32_t byteValue)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
        if (!slot)
            return -1;
        std::memset(slot->buffer, byteValue & 0xFF, static_cast<size_t>(slot->length));
        return 0;
    });
}

KZ_API int32_t KZ_UpdateRecord(int32_t recordHnd, const char* text)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
        if (!slot)
            return -1;
        copyText(slot->buffer, text, static_cast<size_t>(slot->length));
        return 0;
    });
}

KZ_API int32_t KZ_UpdateRecordEx(int32_t recordHnd, const char* text, int32_t start, int32_t length)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
        if (!slot)
            return -1;
        if (start < 1 || length < 1 || static_cast<int64_t>(start) + length - 1 > slot->length)
            return -2;
        char* dst = slot->buffer + (start - 1);
        copyText(dst, text, static_cast<size_t>(length));
        return 0;
    });
}

KZ_API int32_t KZ_RetrieveRecord(int32_t recordHnd, char* record)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
        if (!slot || !record)
            return -1;
        std::memcpy(record, slot->buffer, static_cast<size_t>(slot->length));
        return 0;
    });
}

KZ_API char* KZ_GetRecordPtr(int32_t recordHnd)
{
    return KZi_GuardedPointer([&]() -> char* {
        KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
        return slot ? slot->buffer : nullptr;
    });
}
