#pragma once

// The memory handle table: every engine object lives in a zero-filled heap
// block registered here and is named by a small integer handle (the index of
// its entry). Handles cross the exported interface (an EditSetHnd is one).
//
// Ownership: the table owns every block. An object is released by KZi_Free
// (or with its whole owner class by KZi_FreeClass); whoever keeps a handle
// must forget it then, because a freed index is reused by later allocations.
// Object addresses stay valid until the object is freed or resized.
//
// The table's existence is the engine's started state: its own handle
// (0xFFFD) is the value of the started-state guard; before it exists the
// guard reads 0xFFFE.

#include <cstdint>
#include <string_view>

namespace ketrel {

constexpr int32_t KZi_TABLE_HANDLE = 0xFFFD;
constexpr int32_t KZi_NOT_STARTED = 0xFFFE;

// Owner classes. Freeing a class c frees every object of class c or above,
// within the band below 100 or from 100 (resp. 200) up.
namespace KZi_Class {
constexpr uint32_t Free = 0;
constexpr uint32_t Engine = 1;          // kept until KZ_Exit
constexpr uint32_t LogicWork = 2;       // working arrays of running edit logic
constexpr uint32_t Table = 3;           // open-table descriptors
constexpr uint32_t IndexSearch = 5;     // index-search buffers
constexpr uint32_t Block = 10;          // 10..99: objects of a block of running logic, by nesting level
constexpr uint32_t InterfaceVariable = 100;  // variables made through the exported interface
constexpr uint32_t Above200 = 200;
} // namespace KZi_Class

// Allocation-site tags; an out-of-memory failure answers 31000 + tag
// (32000 + tag for a resize).
namespace KZi_Tag {
constexpr int32_t LayoutTable = 1;
constexpr int32_t FieldTable = 2;
constexpr int32_t RecordBuffer = 3;
constexpr int32_t Variable = 9;
constexpr int32_t EditSet = 10;
constexpr int32_t EditSetEdits = 11;
constexpr int32_t EditSetReferences = 12;
constexpr int32_t EditSetNames = 13;
constexpr int32_t EditSetByteCode = 14;
constexpr int32_t EditSetRowNumbers = 34;
constexpr int32_t Directory = 15;
constexpr int32_t TableDescriptor = 35;
constexpr int32_t TableColumns = 36;
constexpr int32_t TableColumnValue = 37;
constexpr int32_t TableRecord = 38;
constexpr int32_t IndexNode = 46;
constexpr int32_t IndexHeader = 47;
constexpr int32_t IndexResults = 48;
constexpr int32_t IndexKeys = 50;
constexpr int32_t NamesBlock = 914;
} // namespace KZi_Tag

// The guard value: KZi_TABLE_HANDLE while the table exists, else KZi_NOT_STARTED.
int32_t KZi_StartedGuard();

// Creates the table with room for bytes / 20 entries (KZ_Init asks for 8000:
// 400 entries) and answers its handle 0xFFFD. An existing table is released
// first, with every object in it.
int32_t KZi_CreateTable(int64_t bytes);

// Releases every object and the table itself; the guard returns to 0xFFFE.
void KZi_DestroyTable();

// Allocates a zero-filled object of `size` bytes and answers its handle.
// Fails with 31000 + tag when memory is refused; when the table cannot grow,
// answers 0 instead if noFail is set.
int32_t KZi_alloc(uint32_t ownerClass, int32_t tag, bool noFail, int64_t size);

// KZi_alloc of an object of text.size() + 1 bytes holding `text` and a
// terminating NUL (the same entry, the same memory request, the same
// failures), written at once instead of cleared first.
int32_t KZi_AllocText(uint32_t ownerClass, int32_t tag, std::string_view text);

// KZi_alloc of an object that is released again before anything reads or
// writes it (a table a look-up opens and closes): the entry KZi_alloc would
// give it, with its class, tag and size, the same memory request counted
// (and refused where KZi_alloc's would be), but no block: its address is
// null. Released with KZi_Free or its class like any object.
int32_t KZi_TakeEntry(uint32_t ownerClass, int32_t tag, int64_t size);

// KZi_TakeEntry of a transient object (classes 2..99) whose entry is not
// even written into the table until something else changes the table (an
// object made, resized or released: it is then written as KZi_TakeEntry
// would have written it); KZi_DropPassedEntries releases the objects passed
// since so, before anything changed the table, at once. Meanwhile the
// inspections and addresses see the entry free. Where its entry could be
// given otherwise (the test hook armed, the table full) it is taken by
// KZi_TakeEntry.
int32_t KZi_PassEntry(uint32_t ownerClass, int32_t tag, int64_t size);
// Releases the `count` objects passed last as KZi_Free of each would; false
// (nothing done) when they are not all still unwritten.
bool KZi_DropPassedEntries(int32_t count);
// Writes the objects passed into the table now.
void KZi_SettlePassedEntries();

// KZi_alloc without the no-fail answer, then the object's address.
void* KZi_AllocAddress(uint32_t ownerClass, int32_t tag, int64_t size);

// The object's address: the table for 0xFFFD, null for 0 and for a handle
// that names no object (in line, below).
inline void* KZi_Address(int32_t handle);

// Typed convenience over KZi_Address.
template <class T>
T* KZi_As(int32_t handle)
{
    return static_cast<T*>(KZi_Address(handle));
}

// Resizes the object to `size` bytes, keeping its contents up to the smaller
// size (added bytes read as zero) and storing class and tag. Handle 0 or one
// beyond the table allocates a new object; 0xFFFE creates the table. A refused
// resize frees the object and fails with 32000 + tag.
int32_t KZi_Resize(int32_t handle, uint32_t ownerClass, int32_t tag, bool noFail, int64_t size);

// Resize by address; an address not in the table (or null) allocates anew.
void* KZi_ResizeAddress(void* address, uint32_t ownerClass, int32_t tag, int64_t size);

// Releases the object; 0 does nothing, 0xFFFD releases the table.
void KZi_Free(int32_t handle);
void KZi_FreeAddress(void* address);

// Releases every object of class c and above (below 100 unless c is 100 or
// 200): class 1 frees 1..99, 5 frees 5..99, 100 frees 100 and up.
void KZi_FreeClass(uint32_t ownerClass);

// The object's tag for 1 < handle < entry count, else 0.
int32_t KZi_TagOf(int32_t handle);

// Inspection.
int32_t KZi_EntryCount();
int32_t KZi_HighestInUse();
uint32_t KZi_ClassOf(int32_t handle);
int64_t KZi_SizeOf(int32_t handle);
// In one look, for 0 < handle < entry count: KZi_TagOf(handle),
// KZi_Address(handle) and KZi_SizeOf(handle) (all empty for other handles).
struct KZi_Block {
    int32_t tag = 0;
    void* address = nullptr;
    int64_t size = 0;
};

// An entry of the table, and the table as MemoryTable.cpp keeps it, for the
// look-up below that every text and array element read makes (in line).
struct KZi_MemoryEntry {
    uint32_t ownerClass;  // 0 = free
    int32_t tag;
    int32_t lockCount;
    void* block;
    int64_t size;
    int32_t bucketPosition;  // within its class's bucket (classes 2..99)
};
struct KZi_MemoryTableState {
    KZi_MemoryEntry* entries = nullptr;
    int32_t entryCount = 0;
};
extern KZi_MemoryTableState KZi_MemoryNow;

inline KZi_Block KZi_BlockOf(int32_t handle)
{
    KZi_Block b;
    KZi_MemoryEntry* const entries = KZi_MemoryNow.entries;
    if (!entries || handle <= 0 || handle >= KZi_MemoryNow.entryCount)
        return b;
    KZi_MemoryEntry& e = entries[handle];
    if (handle > 1)
        b.tag = e.tag;
    if (e.ownerClass != KZi_Class::Free) {
        b.size = e.size;
        if (handle != KZi_TABLE_HANDLE) {
            e.lockCount = 1;
            b.address = e.block;
        }
    }
    if (handle == KZi_TABLE_HANDLE)
        b.address = entries;
    return b;
}

inline void* KZi_Address(int32_t handle)
{
    KZi_MemoryEntry* const entries = KZi_MemoryNow.entries;
    if (handle == KZi_TABLE_HANDLE)
        return entries;
    if (!entries || handle <= 0 || handle >= KZi_MemoryNow.entryCount)
        return nullptr;
    KZi_MemoryEntry& e = entries[handle];
    if (e.ownerClass == KZi_Class::Free)
        return nullptr;
    e.lockCount = 1;
    return e.block;
}

// From now until KZi_EndGrowthBound the table grows by a bounded number of
// entries; past it an allocation fails as when memory is exhausted. A run of
// edit logic is bounded so: objects it keeps alive cannot grow the table
// without end.
void KZi_BoundGrowthFromHere();
void KZi_EndGrowthBound();

// Test hook: the n-th memory request from now on (object allocation, resize
// or table growth; 1 = the next one) is refused. 0 switches it off.
void KZi_FailNthMemoryRequest(int64_t n);
// Number of memory requests made since the hook was last set.
int64_t KZi_MemoryRequests();

} // namespace ketrel
