#pragma once

// The shared field table: one entry per field of every bound record layout.
// An entry's index is the FieldHnd by which the host, the edit sets and the
// edit language address the field.
//
// Ownership: the table is one engine object (class 1, tag 2) created at
// KZ_Init with the size the metafile asks for and grown by binding; an entry
// belongs to the layout whose id it carries until that layout is unbound.
// Entry addresses change when the table grows: never keep a KZi_Field*
// across a binding.

#include <cstdint>
#include <string_view>

namespace ketrel {

// Option flags of a field.
inline constexpr uint8_t KZi_FIELD_SUPPRESSED = 0x02;
inline constexpr uint8_t KZi_FIELD_SKIPEMPTY_EXEMPT = 0x04;
inline constexpr uint8_t KZi_FIELD_ALTERNATE = 0x41;  // set whole by an alternate binding

struct KZi_Field {
    int32_t localNum;        // data item number; -1 = entry free
    char typeCode[3];        // type letter, then the date form for dates
    int32_t layoutId;        // -1 after unbinding
    int32_t start;           // first column in the record, from 1
    int32_t length;
    int64_t dictionaryRow;   // metafile position of the field's _RE_DDIC row
    uint8_t options;
    int32_t displayWidth;    // the length, at least 9 for binary and date types
    int32_t runStatus;       // marks of single-field runs
    int32_t sName, lName, tName;  // offsets in the layout's names block (0 = empty)
    char* value;             // the field's bytes in the bound record; null when none

    bool isFree() const { return localNum == -1; }
    char typeLetter() const { return typeCode[0]; }
    char dateForm() const { return typeCode[1]; }
    // Alternate as the handle searches see it (any of the bits).
    bool alternateForSearch() const { return (options & KZi_FIELD_ALTERNATE) != 0; }
    // Alternate as the engine's own LocalNum look-ups see it (all of the bits).
    bool alternate() const { return (options & KZi_FIELD_ALTERNATE) == KZi_FIELD_ALTERNATE; }
};

// The table's block as FieldTable.cpp keeps it, for the look-ups below that
// every field read makes (in line).
struct KZi_FieldTableState {
    int32_t handle = 0;
    int32_t count = 0;
    KZi_Field* address = nullptr;
};
extern KZi_FieldTableState KZi_FieldTableNow;

// Number of entries, free ones included.
inline int32_t KZi_FieldCount() { return KZi_FieldTableNow.handle ? KZi_FieldTableNow.count : 0; }
// The entry, or null for an index outside the table.
inline KZi_Field* KZi_FieldAt(int32_t index)
{
    if (index < 0 || index >= KZi_FieldCount())
        return nullptr;
    return KZi_FieldTableNow.address + index;
}

// Grows the table by `extra` free entries (tag selects the failure code:
// 32000 + tag when memory is refused).
void KZi_GrowFieldTable(int32_t extra, int32_t tag);
// Resizing tags of the two growth steps of a binding.
inline constexpr int32_t KZi_TAG_FIELDS_FOR_LAYOUT = 25;
inline constexpr int32_t KZi_TAG_FIELDS_ONE_MORE = 26;

// Marks the entry free: all bytes 0, then LocalNum, start and layout id -1.
void KZi_ClearField(KZi_Field& field);

// Called whenever entries are added, removed or rebound, so that the
// LocalNum look-up memory is never stale.
void KZi_FieldTableChanged();

// LocalNum look-ups (the engine's own: a field is alternate when all the
// alternate bits are set).
// The first non-alternate entry with |localNum|; -2 when only alternate
// entries carry it; -1 when none does.
int32_t KZi_FieldByLocalPrimary(int32_t localNum);
// Changes whenever an answer of KZi_FieldByLocalPrimary may have changed
// (never 0), so that a caller may keep an answer while it stays the same.
uint64_t KZi_FieldLookupGeneration();
// The first entry with that LocalNum; -1 when none.
int32_t KZi_FieldByLocalAny(int32_t localNum);
// The primary one, else the first alternate one; -1 when none.
int32_t KZi_FieldByLocalPreferPrimary(int32_t localNum);
// The first entry with both; -1 when none.
int32_t KZi_FieldByLocalInLayout(int32_t localNum, int32_t layoutId);

// Applies an options word to one field: 0 clears suppression, the SKIPEMPTY
// exemption and bit 0x80; any other value sets suppression from its bit 8
// and the exemption from its bit 4.
void KZi_ApplyFieldOptions(KZi_Field& field, int32_t options);

// Renews the suppressed-field status of every loaded edit after field
// options changed. The edit-set unit installs it; null until then.
extern void (*KZi_MarkSuppressedEditsHook)();

// Field options are mostly set for many fields in a row (every field of a
// layout suppressed, then the chosen ones opened one by one), and renewing
// the marks walks every field reference of every loaded edit. The option
// exports therefore only note that the marks are due (KZi_EditMarksDue);
// they are renewed once, before any other engine work runs: every other
// export, KZi_Catch and an edit run settle them first (KZi_SettleEditMarks).
// Nothing reads or changes the marks, the edit statuses or the loaded sets in
// between, so the outcome is that of renewing them after every change.
void KZi_EditMarksDue();
void KZi_SettleEditMarks();
// Forgets marks that are due without renewing them (the sets are gone).
void KZi_DropEditMarks();

} // namespace ketrel
