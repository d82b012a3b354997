// Record layouts from the component table, bound to record buffers; the
// field walks, handle searches, field options and field writes of the host.
//
// A layout's component row ("RL") names a memo block of field rows, one per
// field:
//
//   offset  0  LocalNum (8 digits)      18  not read
//           8  type code (2)            22  length (4 digits)
//          10  layout id (4 digits)     26  flag character
//          14  start column (4 digits)  27  _RE_DDIC row number (7 digits, from 1)

#include "RecordLayouts.h"

#include "AsciiCase.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace ketrel {

namespace {

// Binding reads a layout's row and field rows from the component table, checks them, and copies
// the fields that fit into the shared field table, each pointing into the host's record buffer.
// Bound layouts sit in one growing table in engine memory; a field belongs to its layout through
// the layout id alone. Names are packed into one block per layout and reached by offset through
// KZi_FieldNameOf. The KZ_ functions bind, search, walk, change and release these entries, so a
// layout must be bound before its fields can be found. Growing a table may move it, so indexes are
// kept across growth.
constexpr int32_t kLayoutGrowth = 10;
constexpr int32_t kLayoutTableResizeTag = 24;
constexpr int32_t kNamesPerField = 78;     // room for three names of 25 characters and their NULs
constexpr int32_t kLongestName = 25;
constexpr int32_t kLayoutNameColumns = 30; // compared against the component row
// Answered by the calls that free, walk or set options on a layout when its name is not bound. The
// handle searches answer -1 instead.
constexpr int32_t kCodeLayoutNotBound = 605;
// Answered when a bound layout has no field to act on, when no walk was started or the walk has
// ended, and when KZ_FieldOptions finds no entry for its handle.
constexpr int32_t kCodeNoField = 606;

// 0 until the first binding. Entries are reached through layouts() rather than a kept pointer,
// because a resize can move the block.
int32_t layoutTableHandle = 0;
int32_t layoutTableCount = 0;

// One field walk at a time.
struct Walk {
    bool active = false;
    int32_t layoutId = -1;
    // Index of the field handed out last; -1 makes the next KZ_GetRecordLayoutField start its
    // search at index 0.
    int32_t last = -1;
} walk;

// Only forgets the handle and the walk; no memory is released here. The walk must go too, or it
// would carry on with the id of a layout that is no longer bound.
void forgetLayouts()
{
    layoutTableHandle = 0;
    layoutTableCount = 0;
    walk = {};
}

KZi_HookRegistrar stopLayouts(KZi_Phase::Stop, KZi_ORDER_RECORDS, &forgetLayouts);
KZi_HookRegistrar resetLayouts(KZi_Phase::Reset, KZi_ORDER_RECORDS, &forgetLayouts);

// The stored name of a bound layout is cut to fit its entry; look-ups cut the
// same way.
std::string_view storedName(std::string_view name)
{
    // With a 64-byte name entry, 63 characters are kept. A 70-character name is bound under its
    // first 63, and looking up the same 70 characters is cut alike and still matches.
    return name.substr(0, std::min(name.size(), sizeof(KZi_Layout::name) - 1));
}

// A component row of kind "RL", with its raw bytes.
struct LayoutRow {
    std::string bytes;
    KZi_ComponentRow row;
};

// Calls fn for each "RL" row in table order until it answers true; stops at
// the first row that cannot be read.
bool forEachLayoutRow(const std::function<bool(const LayoutRow&)>& fn)
{
    const KZi_DirEntry& comp = KZi_Tables().comp;
    if (!comp.present())
        return false;
    // One row object is refilled for every row, so a caller that needs the row after the scan has
    // to copy it inside fn.
    LayoutRow r;
    for (int64_t k = 0; k < comp.recordCount; ++k) {
        // An unreadable row gives the same answer as a scan without a match; callers cannot tell
        // the two apart.
        if (!KZi_ReadFixedRow(KZi_FixedTable::Components, k, r.bytes))
            return false;
        if (r.bytes.compare(0, 2, "RL") != 0)
            continue;
        r.row = KZi_DecodeComponentRow(r.bytes);
        // Ids below 0 would read as the free marks of the tables: such a row
        // is not a usable layout.
        if (r.row.layoutId < 0)
            continue;
        if (fn(r))
            return true;
    }
    return false;
}

// Compares 30 columns from byte 7 of the row, with blanks standing in past the end of either side.
// "abc" matches a row holding ABC and 27 blanks, but not one holding ABCD. Characters of name
// after the 30th play no part.
bool rowNamesLayout(const std::string& bytes, std::string_view name)
{
    for (int32_t i = 0; i < kLayoutNameColumns; ++i) {
        const char wanted = i < static_cast<int32_t>(name.size()) ? name[static_cast<size_t>(i)] : ' ';
        const char stored = 7 + static_cast<size_t>(i) < bytes.size() ? bytes[7 + static_cast<size_t>(i)] : ' ';
        if (quarnel::ascii::upper(wanted) != quarnel::ascii::upper(stored))
            return false;
    }
    return true;
}

// The name as the component row holds it: 30 columns, blank-padded.
std::string paddedName(std::string_view name)
{
    std::string padded(name.substr(0, std::min<size_t>(name.size(), kLayoutNameColumns)));
    padded.resize(kLayoutNameColumns, ' ');
    return padded;
}

// start counts from 1: a field at 5 with length 10 ends in column 14 and fits a record of 14 but
// not of 13. The sum is taken in 64 bits so that large values cannot overflow. A start below 1 is
// not caught here.
bool fitsRecord(int64_t start, int64_t length, int64_t recordLength)
{
    return start + length - 1 <= recordLength;
}

struct FieldRow {
    int32_t localNum;
    // One or two characters and a NUL; a blank in the row becomes a NUL, so a one-letter code
    // reads as a string of length 1.
    char typeCode[3];
    int32_t layoutId;
    int32_t start;
    int32_t length;
    char flag;
    int64_t dictionaryRow;
};

// Reads the layout's field rows (at most its declared count, and only those
// that lie wholly inside the memo block) and calls fn for each.
void forEachFieldRow(const KZi_ComponentRow& row, const std::function<void(const FieldRow&)>& fn)
{
    const KZi_DirEntry& comp = KZi_Tables().comp;
    int64_t position = 0, length = 0;
    // A row length of 0 must be turned away here, because the count below divides by it.
    if (row.fieldRowLength <= 0 || row.fieldCount <= 0 || !KZi_MemoBlock(comp, row.memoBlock, position, length))
        return;
    // With 10 rows declared, a block of 300 bytes and rows of 34, 300 / 34 gives 8 whole rows, so
    // 8 are read and the rest of the block is ignored.
    const int64_t rows = std::min<int64_t>(row.fieldCount, length / row.fieldRowLength);
    std::string bytes;
    for (int64_t i = 0; i < rows; ++i) {
        if (!KZi_ReadWithin(comp.memo, position + i * row.fieldRowLength, static_cast<size_t>(row.fieldRowLength),
                            bytes))
            return;
        // The last column read is 33 (7 digits from 27), so shorter rows are padded to 34 and the
        // fixed indexes below stay inside the string.
        bytes.resize(std::max<size_t>(bytes.size(), 34), ' ');
        FieldRow f{};
        f.localNum = static_cast<int32_t>(KZi_ParseNumber(bytes, 0, 8));
        f.typeCode[0] = bytes[8];
        f.typeCode[1] = bytes[9] == ' ' ? '\0' : bytes[9];
        if (f.typeCode[0] == ' ')
            f.typeCode[0] = '\0';
        f.layoutId = static_cast<int32_t>(KZi_ParseNumber(bytes, 10, 4));
        f.start = static_cast<int32_t>(KZi_ParseNumber(bytes, 14, 4));
        // A negative length is raised to 0, so later sums and copies never see one.
        f.length = std::max(static_cast<int32_t>(KZi_ParseNumber(bytes, 22, 4)), 0);
        f.flag = bytes[26];
        const int64_t ddicRow = KZi_ParseNumber(bytes, 27, 7);
        // Row numbers in the field row count from 1 while table rows count from 0, hence the minus
        // 1. The stored result is a position, which buildNamesBlock reads directly.
        f.dictionaryRow = KZi_FixedRowPosition(KZi_FixedTable::Dictionary, ddicRow - 1);
        fn(f);
    }
}

KZi_Layout* layouts() { return KZi_As<KZi_Layout>(layoutTableHandle); }

// Zeroing alone would leave id 0, which counts as a usable id; only -1 marks an entry free. The
// range runs from `from` up to but not including `to`.
void markLayoutsFree(int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        std::memset(&layouts()[i], 0, sizeof(KZi_Layout));
        layouts()[i].layoutId = -1;
    }
}

// Returns the first free entry, creating the table with 10 entries or growing it by 10 when all
// are taken: a full table of 10 becomes 20 and entry 10 is returned. The entry is still marked
// free, so the caller must set its id. The reference lasts only until the next resize.
KZi_Layout& freeLayoutEntry()
{
    if (layoutTableHandle == 0) {
        layoutTableHandle = KZi_alloc(KZi_Class::Engine, KZi_Tag::LayoutTable, false,
                                      kLayoutGrowth * static_cast<int64_t>(sizeof(KZi_Layout)));
        layoutTableCount = kLayoutGrowth;
        markLayoutsFree(0, layoutTableCount);
    }
    for (int32_t i = 0; i < layoutTableCount; ++i)
        if (layouts()[i].layoutId == -1)
            return layouts()[i];
    const int32_t old = layoutTableCount;
    // A refused resize releases the table; forget it first.
    const int32_t handle = layoutTableHandle;
    layoutTableHandle = 0;
    layoutTableCount = 0;
    layoutTableHandle = KZi_Resize(handle, KZi_Class::Engine, kLayoutTableResizeTag, false,
                                   (old + kLayoutGrowth) * static_cast<int64_t>(sizeof(KZi_Layout)));
    layoutTableCount = old + kLayoutGrowth;
    markLayoutsFree(old, layoutTableCount);
    return layouts()[old];
}

int32_t freeFieldEntries()
{
    int32_t n = 0;
    for (int32_t i = 0; i < KZi_FieldCount(); ++i)
        n += KZi_FieldAt(i)->isFree() ? 1 : 0;
    return n;
}

// Packs the S, L and T names of the layout's fields, read from their
// dictionary rows, into one block; a name equal to an earlier one of the same
// field shares its offset.
void buildNamesBlock(KZi_Layout& layout)
{
    // Must run after the layout's fields are in the field table, since it finds them there by
    // layout id and stores the name offsets in them. Dropping the old block first makes earlier
    // offsets of this layout meaningless until they are rewritten.
    KZi_Free(layout.namesBlock);
    layout.namesBlock = 0;
    // Each field may need three names of 25 characters plus NUL, 3 * 26 = 78 bytes. Two fields
    // give 2 * 78 + 1 = 157, the extra byte being the empty name at offset 0. A negative count is
    // taken as 0.
    const int64_t size = kNamesPerField * static_cast<int64_t>(std::max(layout.fieldCount, 0)) + 1;
    const int32_t handle = KZi_alloc(KZi_Class::Engine, KZi_Tag::NamesBlock, false, size);
    layout.namesBlock = handle;
    char* block = KZi_As<char>(handle);
    int64_t used = 1; // byte 0 is the empty name
    // Appends one name, cut to 25 characters, and returns its offset. It does not check the space
    // itself; an empty name costs nothing and gets offset 0. Starting from used = 1, "AGE" goes to
    // offset 1 and the next name to 5.
    const auto add = [&](const std::string& name) -> int32_t {
        if (name.empty())
            return 0;
        const int32_t at = static_cast<int32_t>(used);
        const size_t n = std::min<size_t>(name.size(), kLongestName);
        std::memcpy(block + used, name.data(), n);
        block[used + static_cast<int64_t>(n)] = '\0';
        used += static_cast<int64_t>(n) + 1;
        return at;
    };
    // True while a name of full length and its NUL still fit. It is asked before every append,
    // because more fields can carry this layout's id than the declared count the block was sized
    // for.
    const auto roomLeft = [&] { return size - used >= kLongestName + 1; };

    std::string bytes;
    for (int32_t i = 0; i < KZi_FieldCount() && roomLeft(); ++i) {
        KZi_Field* f = KZi_FieldAt(i);
        if (f->layoutId != layout.layoutId || f->isFree())
            continue;
        // A field whose dictionary row cannot be read keeps the offsets KZi_ClearField gave it and
        // takes no room in the block.
        if (!KZi_ReadFixedRowAt(KZi_FixedTable::Dictionary, f->dictionaryRow, bytes))
            continue;
        const KZi_DictionaryRow d = KZi_DecodeDictionaryRow(bytes);
        f->sName = add(d.sName);
        if (d.lName == d.sName)
            f->lName = f->sName;
        else if (roomLeft())
            f->lName = add(d.lName);
        if (d.tName == d.sName)
            f->tName = f->sName;
        else if (d.tName == d.lName)
            f->tName = f->lName;
        else if (roomLeft())
            f->tName = add(d.tName);
    }
    // A refused resize releases the block; the layout must not keep it.
    layout.namesBlock = 0;
    // The block was sized for the longest names and is now cut to what was used. Names are kept as
    // offsets, so they stay valid if the resize moves the block.
    layout.namesBlock = KZi_Resize(handle, KZi_Class::Engine, KZi_Tag::NamesBlock, false, used + 1);
}

// The bound layout that a binding of this row would duplicate: one bound
// under a name the row's look-up also matches (case and trailing blanks
// aside), or one with the row's id. Either would point the fields of that id
// into a second buffer.
const KZi_Layout* alreadyBound(const LayoutRow& row, std::string_view name)
{
    // Compares 30 padded columns where KZi_BoundLayout compares whole stored names. Two names that
    // differ only after column 30 pass that look-up as different, yet both lead to the same
    // component row; this catches them.
    for (int32_t i = 0; i < KZi_LayoutCount(); ++i) {
        const KZi_Layout& l = layouts()[i];
        if (l.layoutId == -1)
            continue;
        if (l.layoutId == row.row.layoutId || quarnel::ascii::equalsNoCase(paddedName(l.name), paddedName(name)))
            return &l;
    }
    return nullptr;
}

// Binds one layout to the record in a slot and returns 0, or -1 when the slot is not in use. All
// checks and the reading of the field rows come before an entry is taken, so a refusal there
// leaves both tables as they were. What follows each KZi_Fail relies on it not returning.
int32_t bindLayout(int32_t recordHnd, const char* layoutName, bool alternate)
{
    KZi_RecordSlot* slot = KZi_UsedSlot(recordHnd);
    if (!slot)
        return -1;
    if (!KZi_Tables().comp.present())
        KZi_Fail(601);
    const std::string_view name = KZi_Text(layoutName);
    if (KZi_BoundLayout(name))
        KZi_Fail(607);
    LayoutRow found;
    if (!forEachLayoutRow([&](const LayoutRow& r) {
            if (!rowNamesLayout(r.bytes, name))
                return false;
            // The scan reuses its row, so the match is copied out before the scan ends.
            found = r;
            return true;
        }))
        KZi_Fail(602);
    if (alreadyBound(found, name))
        KZi_Fail(607);

    // Every field row belongs to its layout: a row naming another layout's id
    // would join that layout's fields and be pointed into its buffer. Such a
    // metafile is damaged; nothing is bound.
    std::vector<FieldRow> rows;
    // The rows are collected first and checked as a whole; copying them while reading could leave
    // half a layout in the field table when a later row turns out wrong.
    forEachFieldRow(found.row, [&](const FieldRow& row) { rows.push_back(row); });
    for (const FieldRow& row : rows)
        if (row.layoutId != found.row.layoutId)
            KZi_MetafileCorrupted();

    KZi_Layout& entry = freeLayoutEntry();
    // The index outlives a move of engine memory, which the reference may not; the entry is taken
    // again through it once the field table has grown.
    const int32_t layoutIndex = static_cast<int32_t>(&entry - layouts());
    entry.layoutId = found.row.layoutId;
    entry.buffer = slot->buffer;
    entry.bufferLength = slot->length;
    entry.fieldCount = std::max(found.row.fieldCount, 0);
    const std::string_view kept = storedName(name);
    std::memcpy(entry.name, kept.data(), kept.size());
    entry.name[kept.size()] = '\0';

    // Room for the declared fields first, so that most bindings grow the
    // table once.
    const int32_t freeEntries = freeFieldEntries();
    // Asks for the shortfall plus 5 spare entries: with 12 declared fields and 4 free entries the
    // table grows by 12 - 4 + 5 = 13.
    if (freeEntries < entry.fieldCount)
        KZi_GrowFieldTable(entry.fieldCount - freeEntries + 5, KZi_TAG_FIELDS_FOR_LAYOUT);

    const int32_t recordLength = slot->length;
    int32_t next = 0;
    for (const FieldRow& row : rows) {
        if (!fitsRecord(row.start, row.length, recordLength))
            continue; // the field does not fit the buffer
        // next only moves forward. Entries before it are in use, so each row continues the search
        // where the last one stopped.
        while (next < KZi_FieldCount() && !KZi_FieldAt(next)->isFree())
            ++next;
        if (next >= KZi_FieldCount())
            KZi_GrowFieldTable(5, KZi_TAG_FIELDS_ONE_MORE);
        // Taken only after the table had its chance to grow, because growing may move the entries.
        KZi_Field& f = *KZi_FieldAt(next);
        KZi_ClearField(f);
        f.start = row.start;
        std::memcpy(f.typeCode, row.typeCode, sizeof f.typeCode);
        f.length = row.length;
        const char letter = row.typeCode[0];
        // strchr also finds the terminating NUL, so an empty type code would count as one of the
        // letters without the second test.
        const bool widened = std::strchr("DdLlIi", letter) != nullptr && letter != '\0';
        // Fields of these types are shown at least 9 wide: length 6 gives 9, length 12 stays 12.
        f.displayWidth = widened ? std::max(row.length, 9) : row.length;
        f.localNum = row.localNum;
        f.layoutId = row.layoutId;
        // An alternate binding replaces the flag from the field row altogether; the two are not
        // combined.
        f.options = alternate ? KZi_FIELD_ALTERNATE : static_cast<uint8_t>(row.flag);
        f.dictionaryRow = row.dictionaryRow;
        ++next;
    }
    KZi_FieldTableChanged();

    // The field table may have moved: take the entry again.
    KZi_Layout& bound = layouts()[layoutIndex];
    for (int32_t i = 0; i < KZi_FieldCount(); ++i) {
        KZi_Field* f = KZi_FieldAt(i);
        if (f->isFree() || f->layoutId != bound.layoutId)
            continue;
        // Starts below 1 have no place in the record; nothing outside the
        // record is ever pointed at.
        const bool inside = f->start >= 1 && bound.buffer && fitsRecord(f->start, f->length, bound.bufferLength);
        // Column 1 is byte 0 of the buffer. A field that is not inside keeps its entry but gets a
        // null value pointer.
        f->value = inside ? bound.buffer + (f->start - 1) : nullptr;
        KZi_FieldValue(i);
    }
    buildNamesBlock(bound);
    return 0;
}

// The receiving buffer must hold 26 bytes, 25 characters and a NUL.
void copyName(char* out, std::string_view name)
{
    KZi_CopyOut(out, kLongestName + 1, name);
}

// Renewed once before the next engine work that is not an option change.
void remarkEdits()
{
    KZi_EditMarksDue();
}

char kindLetter(const char* kind)
{
    return kind ? quarnel::ascii::upper(kind[0]) : '\0';
}

// Handle searches: with a layout name only that bound layout counts (first
// match, alternate or not); without one every bound layout is searched and a
// primary field wins over the last alternate match.
int32_t searchFields(const char* layoutName, const std::function<bool(int32_t)>& matches)
{
    const std::string_view name = KZi_Text(layoutName);
    if (!name.empty()) {
        const KZi_Layout* layout = KZi_BoundLayout(name);
        if (!layout)
            return -1;
        // Free entries are tested as well as ids, and matches is asked last, so it is called only
        // for fields in use.
        for (int32_t i = 0; i < KZi_FieldCount(); ++i)
            if (KZi_FieldAt(i)->layoutId == layout->layoutId && !KZi_FieldAt(i)->isFree() && matches(i))
                return i;
        return -1;
    }
    int32_t alternateMatch = -1;
    for (int32_t l = 0; l < KZi_LayoutCount(); ++l) {
        const KZi_Layout* layout = KZi_LayoutAt(l);
        if (layout->layoutId == -1)
            continue;
        for (int32_t i = 0; i < KZi_FieldCount(); ++i) {
            const KZi_Field* f = KZi_FieldAt(i);
            if (f->isFree() || f->layoutId != layout->layoutId || !matches(i))
                continue;
            if (!f->alternateForSearch())
                return i;
            // The scan goes on after an alternate match in case a primary field follows; each
            // further alternate replaces the one before. With alternates at 3 and 7 and no
            // primary, the answer is 7.
            alternateMatch = i;
        }
    }
    return alternateMatch;
}

constexpr const char* kDirtyMarks = "_BUFDIRTY";

} // namespace

int32_t KZi_LayoutCount() { return layoutTableHandle ? layoutTableCount : 0; }

// Returns free entries too, so callers have to test for layoutId -1 themselves. The pointer holds
// until the table is resized.
KZi_Layout* KZi_LayoutAt(int32_t index)
{
    if (index < 0 || index >= KZi_LayoutCount())
        return nullptr;
    return &layouts()[index];
}

KZi_Layout* KZi_BoundLayout(std::string_view name)
{
    name = storedName(name);
    // Free entries have an empty name, so without the id test an empty name would find one of
    // them.
    for (int32_t i = 0; i < KZi_LayoutCount(); ++i)
        if (layouts()[i].layoutId != -1 && quarnel::ascii::equalsNoCase(layouts()[i].name, name))
            return &layouts()[i];
    return nullptr;
}

KZi_Layout* KZi_BoundLayoutById(int32_t layoutId)
{
    // -1 marks free entries; searching for it would return one as if it were a bound layout.
    if (layoutId == -1)
        return nullptr;
    for (int32_t i = 0; i < KZi_LayoutCount(); ++i)
        if (layouts()[i].layoutId == layoutId)
            return &layouts()[i];
    return nullptr;
}

// The view points into the layout's names block, so it ends when that layout is freed or its block
// is rebuilt. An unknown kind, a free field and a name that was not stored all give an empty view.
std::string_view KZi_FieldNameOf(int32_t fieldHnd, char kind)
{
    const KZi_Field* f = KZi_FieldAt(fieldHnd);
    if (!f || f->isFree())
        return {};
    const KZi_Layout* layout = KZi_BoundLayoutById(f->layoutId);
    if (!layout || layout->namesBlock == 0)
        return {};
    int32_t offset = 0;
    switch (quarnel::ascii::upper(kind)) {
    case 'S': offset = f->sName; break;
    case 'L': offset = f->lName; break;
    case 'T': offset = f->tName; break;
    default: return {};
    }
    const int64_t size = KZi_SizeOf(layout->namesBlock);
    // Offset 0 is the shared empty name. The bound on the block size, here and in strnlen, keeps
    // the read inside the block even for an offset that does not belong to it.
    if (offset <= 0 || offset >= size)
        return {};
    const char* block = KZi_As<char>(layout->namesBlock);
    return std::string_view(block + offset, strnlen(block + offset, static_cast<size_t>(size - offset)));
}

int32_t KZi_LayoutIdForName(std::string_view name)
{
    if (const KZi_Layout* layout = KZi_BoundLayout(name))
        return layout->layoutId;
    int32_t id = 0;
    forEachLayoutRow([&](const LayoutRow& r) {
        if (!rowNamesLayout(r.bytes, name))
            return false;
        // The minus sign tells the caller the layout is in the component table but not bound: a
        // layout with id 12 gives 12 when bound and -12 when not.
        id = -r.row.layoutId;
        return true;
    });
    return id;
}

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_InitRecordLayout(int32_t recordHnd, const char* layoutName)
{
    return KZi_Guarded([&] { return bindLayout(recordHnd, layoutName, false); });
}

// Differs from KZ_InitRecordLayout only in the options given to the fields, which let a primary
// field win over these in a search without a layout name.
KZ_API int32_t KZ_InitAltRecordLayout(int32_t recordHnd, const char* layoutName)
{
    return KZi_Guarded([&] { return bindLayout(recordHnd, layoutName, true); });
}

// Releases the entry even when no field was in use for it; the result is then 606 rather than 0. A
// running walk over this layout is ended so that it cannot go on with a later layout under the
// same id.
KZ_API int32_t KZ_FreeRecordLayout(const char* layoutName)
{
    return KZi_Guarded([&]() -> int32_t {
        KZi_Layout* layout = KZi_BoundLayout(KZi_Text(layoutName));
        if (!layout)
            return kCodeLayoutNotBound;
        int32_t cleared = 0;
        for (int32_t i = 0; i < KZi_FieldCount(); ++i) {
            KZi_Field* f = KZi_FieldAt(i);
            if (!f->isFree() && f->layoutId == layout->layoutId) {
                KZi_ClearField(*f);
                ++cleared;
            }
        }
        if (walk.active && walk.layoutId == layout->layoutId)
            walk = {};
        // The handle is saved before the entry is wiped; afterwards the entry no longer holds it
        // and the block could not be freed.
        const int32_t names = layout->namesBlock;
        std::memset(layout, 0, sizeof *layout);
        layout->layoutId = -1;
        KZi_Free(names);
        KZi_FieldTableChanged();
        return cleared > 0 ? 0 : kCodeNoField;
    });
}

// Counts usable "RL" rows, bound or not, by a scan whose function never stops it. With a row that
// cannot be read, the count covers the rows before it.
KZ_API int32_t KZ_GetRecordLayoutCount(int32_t* count)
{
    return KZi_Guarded([&]() -> int32_t {
        int32_t n = 0;
        forEachLayoutRow([&](const LayoutRow&) {
            ++n;
            return false;
        });
        if (count)
            *count = n;
        return 0;
    });
}

// n counts usable rows from 1; below 1 or past the last row the answer is -1 and the outputs stay
// untouched. name must hold 31 bytes.
KZ_API int32_t KZ_GetRecordLayoutName(int32_t n, char* name, int32_t* recordLength)
{
    return KZi_Guarded([&]() -> int32_t {
        int32_t seen = 0;
        LayoutRow found;
        if (n < 1 || !forEachLayoutRow([&](const LayoutRow& r) {
                if (++seen < n)
                    return false;
                found = r;
                return true;
            }))
            return -1;
        int64_t needed = 0;
        forEachFieldRow(found.row, [&](const FieldRow& row) {
            // The record must reach the last column of its furthest field: fields at 1 for 10 and
            // at 41 for 8 end in 10 and 48, so 48 is reported.
            needed = std::max<int64_t>(needed, static_cast<int64_t>(row.start) + row.length - 1);
        });
        KZi_CopyOut(name, kLayoutNameColumns + 1, found.row.layoutName);
        if (recordLength)
            *recordLength = static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX));
        return 0;
    });
}

// Starts the single walk and drops any walk in progress. The count given is the declared one, so
// KZ_GetRecordLayoutField may deliver fewer: rows that did not fit the record were never bound.
KZ_API int32_t KZ_GetRecordLayoutInit(const char* layoutName, int32_t* fieldCount)
{
    return KZi_Guarded([&]() -> int32_t {
        const KZi_Layout* layout = KZi_BoundLayout(KZi_Text(layoutName));
        if (!layout)
            return kCodeLayoutNotBound;
        if (fieldCount)
            *fieldCount = layout->fieldCount;
        walk = {true, layout->layoutId, -1};
        return 0;
    });
}

// Hands out the next field of the walk in field table order, which need not be column order. The
// name buffers need 26 bytes each and typeCode 3.
KZ_API int32_t KZ_GetRecordLayoutField(int32_t* start, int32_t* localNum, char* sName, char* lName, char* typeCode,
                                       char* tName, int32_t* length, int32_t* fieldHnd)
{
    return KZi_Guarded([&]() -> int32_t {
        if (!walk.active)
            return kCodeNoField;
        for (int32_t i = walk.last + 1; i < KZi_FieldCount(); ++i) {
            const KZi_Field* f = KZi_FieldAt(i);
            if (f->isFree() || f->layoutId != walk.layoutId)
                continue;
            walk.last = i;
            if (start)
                *start = f->start;
            if (localNum)
                *localNum = f->localNum;
            copyName(sName, KZi_FieldNameOf(i, 'S'));
            copyName(lName, KZi_FieldNameOf(i, 'L'));
            KZi_CopyOut(typeCode, sizeof f->typeCode, std::string_view(f->typeCode, strnlen(f->typeCode, 2)));
            copyName(tName, KZi_FieldNameOf(i, 'T'));
            if (length)
                *length = f->length;
            if (fieldHnd)
                *fieldHnd = i;
            return 0;
        }
        // Left past the last entry, so repeated calls keep answering 606 without searching the
        // entries again.
        walk.last = KZi_FieldCount();
        return kCodeNoField;
    });
}

// Applies the same value to all fields of the layout, with a null pointer read as 0. The edit
// marks are asked for even when nothing was changed.
KZ_API int32_t KZ_RecordLayoutOptions(const char* layoutName, int32_t* options)
{
    return KZi_GuardedNegMarksDue([&]() -> int32_t {
        const KZi_Layout* layout = KZi_BoundLayout(KZi_Text(layoutName));
        int32_t result = kCodeLayoutNotBound;
        if (layout) {
            const int32_t value = options ? *options : 0;
            result = kCodeNoField;
            for (int32_t i = 0; i < KZi_FieldCount(); ++i) {
                KZi_Field* f = KZi_FieldAt(i);
                if (f->isFree() || f->layoutId != layout->layoutId)
                    continue;
                KZi_ApplyFieldOptions(*f, value);
                result = 0;
            }
        }
        remarkEdits();
        return result;
    });
}

KZ_API int32_t KZ_FieldHandle(const char* fieldName, const char* nameKind, const char* layoutName)
{
    return KZi_GuardedNegMarksDue([&]() -> int32_t {
        const char kind = kindLetter(nameKind);
        const std::string_view wanted = KZi_Text(fieldName);
        return searchFields(layoutName, [&](int32_t i) {
            const std::string_view name = KZi_FieldNameOf(i, kind);
            // A field without a name of this kind never matches; otherwise an empty search name,
            // or an unknown kind, would find the first such field.
            return !name.empty() && quarnel::ascii::equalsNoCase(name, wanted);
        });
    });
}

KZ_API int32_t KZ_FieldHandleByLocal(int32_t localNum, const char* layoutName)
{
    return KZi_GuardedNeg([&]() -> int32_t {
        return searchFields(layoutName, [&](int32_t i) { return KZi_FieldAt(i)->localNum == localNum; });
    });
}

// A kind other than S, L or T still answers 0 but leaves name as it was.
KZ_API int32_t KZ_FieldName(int32_t fieldHnd, const char* nameKind, char* name)
{
    return KZi_Guarded([&]() -> int32_t {
        const KZi_Field* f = KZi_FieldAt(fieldHnd);
        if (!f || f->isFree() || !KZi_BoundLayoutById(f->layoutId))
            return -1;
        const char kind = kindLetter(nameKind);
        if (kind == 'S' || kind == 'L' || kind == 'T')
            copyName(name, KZi_FieldNameOf(fieldHnd, kind));
        return 0;
    });
}

KZ_API int32_t KZ_LocalNumFromHnd(int32_t fieldHnd)
{
    return KZi_GuardedNeg([&]() -> int32_t {
        const KZi_Field* f = KZi_FieldAt(fieldHnd);
        return f && !f->isFree() ? f->localNum : -1;
    });
}

KZ_API int32_t KZ_FieldOptions(int32_t fieldHnd, int32_t* options)
{
    return KZi_GuardedNegMarksDue([&]() -> int32_t {
        KZi_Field* f = KZi_FieldAt(fieldHnd);
        if (!f)
            return kCodeNoField;
        KZi_ApplyFieldOptions(*f, options ? *options : 0);
        remarkEdits();
        return 0;
    });
}

KZ_API int32_t KZ_UpdateField(int32_t fieldHnd, const char* value, const char* formatCode)
{
    return KZi_Guarded([&]() -> int32_t {
        const KZi_Field* f = KZi_FieldAt(fieldHnd);
        if (!f || f->isFree())
            return -1;
        // Only the first two characters count, and case matters: "D10" is read as "D1", while "d1"
        // is no date code and is dropped in the other branch.
        const std::string_view code = KZi_Text(formatCode).substr(0, 2);
        static constexpr std::string_view kDateCodes[] = {"D1", "D2", "D3", "D4", "D5",
                                                           "D6", "D7", "D8", "D9", "DA"};
        const bool dateCode = std::find(std::begin(kDateCodes), std::end(kDateCodes), code) != std::end(kDateCodes);
        if (dateCode)
            KZi_PutField(fieldHnd, KZi_Text(value), code, KZi_FROM_DATE_FORM);
        else
            KZi_PutField(fieldHnd, KZi_Text(value), {}, KZi_FROM_YMD_TEXT);
        return 0;
    });
}

// An unbound layout is looked up under its negative id, as KZi_LayoutIdForName returns it. written
// becomes 1 only for the exact text "Y"; value starts empty, so it is 0 if the call writes
// nothing.
KZ_API int32_t KZ_RecWritten(const char* layoutName, int32_t* written)
{
    return KZi_Guarded([&]() -> int32_t {
        const int32_t n = KZi_LayoutIdForName(KZi_Text(layoutName));
        // Values of engine variables are at most 511 characters.
        char value[512] = {};
        const int32_t result = KZ_GetVarIndex(kDirtyMarks, n, value);
        if (written)
            *written = std::strcmp(value, "Y") == 0 ? 1 : 0;
        return result;
    });
}

// Sets the mark to empty text under the same index KZ_RecWritten reads. When the layout look-up
// gives 0, the variable is set without an index.
KZ_API int32_t KZ_RecWriteClear(const char* layoutName)
{
    return KZi_Guarded([&]() -> int32_t {
        const int32_t n = KZi_LayoutIdForName(KZi_Text(layoutName));
        if (n == 0)
            return KZ_SetVar(kDirtyMarks, "");
        return KZ_SetVarIndex(kDirtyMarks, "", n);
    });
}
