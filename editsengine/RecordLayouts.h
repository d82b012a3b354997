#pragma once

// Record buffers and the record layouts bound to them.
//
// The host owns nothing here: it names a buffer by its RecordHnd (slot 0 to
// 255) and a bound layout by the name it gave when binding. Binding copies a
// layout's field rows from the metafile's component table into the shared
// field table (FieldTable.h), pointing every field at its columns of the
// bound buffer.
//
// Ownership: each buffer is an engine object (class 1, tag 3) owned by its
// slot until KZ_FreeRecord; each bound layout owns its names block (tag 914).
// Freeing a buffer detaches the layouts bound to it: their fields then have
// no place in a record.

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

inline constexpr int32_t KZi_RECORD_SLOTS = 256;

struct KZi_RecordSlot {
    char* buffer;     // length + 1 bytes, the last one always 0
    int32_t length;   // in use when above 0
    int32_t handle;   // memory handle; 0 = slot free
};
// The slot when it is in use, else null.
KZi_RecordSlot* KZi_UsedSlot(int32_t recordHnd);

struct KZi_Layout {
    char name[64];     // as the caller gave it at binding; empty when free
    int32_t fieldCount;  // declared by the component row
    int32_t layoutId;  // -1 = entry free
    char* buffer;      // the bound record, null when detached
    int32_t bufferLength;
    int32_t namesBlock;  // memory handle of the packed field names, 0 = none
};

// Bound layouts, in table order (free entries included).
int32_t KZi_LayoutCount();
KZi_Layout* KZi_LayoutAt(int32_t index);
// The bound layout of that name (case ignored) or id; null when none.
KZi_Layout* KZi_BoundLayout(std::string_view name);
KZi_Layout* KZi_BoundLayoutById(int32_t layoutId);

// A name of a field from its layout's names block; kind 'S', 'L' or 'T'
// (case ignored). Empty when the field's layout is not bound.
std::string_view KZi_FieldNameOf(int32_t fieldHnd, char kind);

// The id of a layout by name: its id when bound, minus its id when only the
// component table holds it, 0 when the component table does not hold it.
int32_t KZi_LayoutIdForName(std::string_view name);

} // namespace ketrel
