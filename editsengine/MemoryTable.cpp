#include "MemoryTable.h"

#include "Failure.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace ketrel {

KZi_MemoryTableState KZi_MemoryNow;

namespace {

using Entry = KZi_MemoryEntry;

// One object never exceeds this; a larger request (a length read from a
// damaged file, say) is refused like exhausted memory.
constexpr int64_t kLargestObject = int64_t(1) << 30;
constexpr int32_t kEntryBytes = 20;  // the unit in which table sizes are given
constexpr int32_t kGrowth = 10;

Entry*& entries = KZi_MemoryNow.entries;
int32_t& entryCount = KZi_MemoryNow.entryCount;
int32_t entryCapacity = 0;  // entries the storage has room for
int32_t highestInUse = 0;
int32_t classSearchStart = 1;
// The highest entry of class 1 (0: none), kept as entries come and go, so
// that an allocation finds where transient objects start without a walk.
int32_t highestEngineEntry = 0;
int32_t guard = KZi_NOT_STARTED;

// While edit logic runs the table may grow by at most this many entries over
// its size at the run's start; a run that keeps more objects alive is out of
// memory. Legitimate logic holds a few dozen objects at a time.
constexpr int32_t kMostEntriesGrownPerRun = 100'000;
int32_t runStartCount = 0;
bool runBound = false;

// Which entries are free, so that the lowest free entry at or above a start
// is found without walking the table: one bit per entry (set = free), and a
// summary bit per 64-entry word (set = the word has a free entry).
class FreeEntries {
public:
    void reset() { words_.clear(); summary_.clear(); }

    // Entries [from, to) join the set (the table grew or was created).
    void addRange(int32_t from, int32_t to)
    {
        const size_t words = (static_cast<size_t>(to) + 63) / 64;
        if (words_.size() < words) {
            words_.resize(words, 0);
            summary_.resize((words + 63) / 64, 0);
        }
        for (int32_t i = from; i < to; ++i)
            markFree(i);
    }
    void markFree(int32_t i)
    {
        const auto w = static_cast<size_t>(i) >> 6;
        words_[w] |= uint64_t{1} << (i & 63);
        summary_[w >> 6] |= uint64_t{1} << (w & 63);
    }
    void markUsed(int32_t i)
    {
        const auto w = static_cast<size_t>(i) >> 6;
        words_[w] &= ~(uint64_t{1} << (i & 63));
        if (words_[w] == 0)
            summary_[w >> 6] &= ~(uint64_t{1} << (w & 63));
    }
    // The lowest free entry at or above `from`; -1 when there is none.
    int32_t lowestFrom(int32_t from) const
    {
        if (from < 0)
            from = 0;
        size_t w = static_cast<size_t>(from) >> 6;
        if (w >= words_.size())
            return -1;
        const uint64_t here = words_[w] & (~uint64_t{0} << (from & 63));
        if (here != 0)
            return static_cast<int32_t>((w << 6) + static_cast<size_t>(std::countr_zero(here)));
        return lowestAfterWord(w);
    }

private:
    // The lowest free entry in the words after word w; -1 when there is none.
    [[gnu::noinline]] int32_t lowestAfterWord(size_t w) const
    {
        ++w;
        for (size_t s = w >> 6; s < summary_.size(); ++s) {
            uint64_t bits = summary_[s];
            if (s == (w >> 6))
                bits &= (w & 63) ? (~uint64_t{0} << (w & 63)) : ~uint64_t{0};
            if (bits != 0) {
                const size_t word = (s << 6) + static_cast<size_t>(std::countr_zero(bits));
                return static_cast<int32_t>((word << 6) + static_cast<size_t>(std::countr_zero(words_[word])));
            }
        }
        return -1;
    }

    std::vector<uint64_t> words_;
    std::vector<uint64_t> summary_;
};
FreeEntries freeEntries;

// The live objects of each transient class (2..99), so that freeing a class
// (at every block end, index search and run end) visits only what it frees.
constexpr uint32_t kFirstBucketClass = KZi_Class::LogicWork;
constexpr uint32_t kLastBucketClass = 99;
std::vector<int32_t> buckets[kLastBucketClass + 1];
// Objects in all buckets together: a run's end, with none left, frees
// nothing and visits no bucket.
std::size_t bucketObjects = 0;
// No bucket above this class holds an object: freeing a class visits the
// buckets up to it, not all 98 (a class is freed twice for every edit run).
uint32_t highestBucketUsed = 0;

bool inBucket(uint32_t ownerClass) { return ownerClass >= kFirstBucketClass && ownerClass <= kLastBucketClass; }

[[gnu::always_inline]] inline void addToBucket(int32_t handle)
{
    highestBucketUsed = std::max(highestBucketUsed, entries[handle].ownerClass);
    std::vector<int32_t>& bucket = buckets[entries[handle].ownerClass];
    entries[handle].bucketPosition = static_cast<int32_t>(bucket.size());
    bucket.push_back(handle);
    ++bucketObjects;
}

void removeFromBucket(int32_t handle)
{
    std::vector<int32_t>& bucket = buckets[entries[handle].ownerClass];
    const auto at = static_cast<size_t>(entries[handle].bucketPosition);
    const int32_t moved = bucket.back();
    bucket[at] = moved;
    entries[moved].bucketPosition = static_cast<int32_t>(at);
    bucket.pop_back();
    --bucketObjects;
}

void clearBuckets()
{
    for (std::vector<int32_t>& bucket : buckets)
        bucket.clear();
    bucketObjects = 0;
}

int64_t failAt = 0;
int64_t requests = 0;

// Every request for memory passes here so that the test hook can refuse it.
bool refusedByHook()
{
    ++requests;
    return failAt > 0 && requests == failAt;
}

// Small blocks of freed objects, kept for the next object of their size
// class. A look-up or a run of edit logic creates and frees the same few
// objects (table descriptors, column values, search buffers, working arrays,
// temporary texts) again and again; taking them from here spares the system
// allocator. A small object's block is as large as its class (16, 32, ...
// 4096 bytes), so that any block of the class serves it. Every request still
// passes the test hook first, and a block handed out again is cleared up to
// the object's size like a new one (nothing reads beyond it). Under the
// address sanitizer blocks go straight back to the system, so that a use
// after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptPerClass = 0;
#else
constexpr size_t kKeptPerClass = 64;
#endif
constexpr int64_t kLargestKeptBlock = 4096;
constexpr int kSmallestClassBits = 4;
constexpr int kBlockClasses = 9;  // 16 .. 4096 bytes
struct KeptBlocks {
    void* blocks[kKeptPerClass > 0 ? kKeptPerClass : 1];
    size_t count = 0;
};
KeptBlocks keptBlocks[kBlockClasses];

// The class of a small object (size at most kLargestKeptBlock) and the
// size of its block.
int blockClass(int64_t size)
{
    const auto n = static_cast<uint64_t>(std::max<int64_t>(size, 1) - 1) >> kSmallestClassBits;
    return n == 0 ? 0 : static_cast<int>(std::bit_width(n));
}
int64_t blockSize(int64_t size)
{
    return size <= kLargestKeptBlock ? int64_t{1} << (blockClass(size) + kSmallestClassBits) : size;
}

void freeBlock(void* block, int64_t size)
{
    if (block && size <= kLargestKeptBlock) {
        KeptBlocks& kept = keptBlocks[blockClass(size)];
        if (kept.count < kKeptPerClass) {
            kept.blocks[kept.count++] = block;
            return;
        }
    }
    std::free(block);
}

void freeKeptBlocks()
{
    for (KeptBlocks& kept : keptBlocks) {
        for (size_t k = 0; k < kept.count; ++k)
            std::free(kept.blocks[k]);
        kept.count = 0;
    }
}

// Clears an object's bytes in a kept block. Up to 128 bytes in line, in
// steps of 16: the block, a multiple of 16 bytes, has room for the last.
inline void clearBlock(void* block, int64_t size)
{
    if (size > 128) {
        std::memset(block, 0, static_cast<size_t>(size));
        return;
    }
    auto* bytes = static_cast<char*>(block);
    static constexpr char kZeros[16] = {};
    for (int64_t i = 0; i < size; i += 16)
        __builtin_memcpy(bytes + i, kZeros, 16);
}

[[gnu::noinline]] void* newBlock(int64_t size)
{
    return std::calloc(1, static_cast<size_t>(blockSize(size)));
}

void* systemAlloc(int64_t size)
{
    if (refusedByHook() || size < 0 || size > kLargestObject)
        return nullptr;
    if (size <= kLargestKeptBlock) {
        KeptBlocks& kept = keptBlocks[blockClass(size)];
        if (kept.count > 0) {
            void* block = kept.blocks[--kept.count];
            clearBlock(block, size);
            return block;
        }
    }
    return newBlock(size);
}

bool validObject(int32_t handle)
{
    return entries && handle > 0 && handle < entryCount && entries[handle].ownerClass != KZi_Class::Free;
}

[[gnu::noinline]] bool growTable()
{
    if (refusedByHook())
        return false;
    if (runBound && entryCount - runStartCount >= kMostEntriesGrownPerRun)
        return false;
    // The table grows by 10 entries at a time, but its storage by half again
    // its size, so that a table grown entry by entry is not copied each time.
    const int32_t newCount = entryCount + kGrowth;
    if (newCount > entryCapacity) {
        const int32_t capacity = std::max(newCount, entryCapacity + entryCapacity / 2);
        auto* grown = static_cast<Entry*>(std::realloc(entries, sizeof(Entry) * static_cast<size_t>(capacity)));
        if (!grown)
            return false;
        entries = grown;
        entryCapacity = capacity;
    }
    std::memset(entries + entryCount, 0, sizeof(Entry) * kGrowth);
    freeEntries.addRange(entryCount, newCount);
    entryCount = newCount;
    return true;
}

void lowerHighestEngineEntry()
{
    while (highestEngineEntry > 0 && entries[highestEngineEntry].ownerClass != KZi_Class::Engine)
        --highestEngineEntry;
}

inline void releaseEntry(int32_t handle)
{
    Entry& e = entries[handle];
    const bool engineObject = e.ownerClass == KZi_Class::Engine;
    if (inBucket(e.ownerClass))
        removeFromBucket(handle);
    freeBlock(e.block, e.size);
    e = Entry{};
    freeEntries.markFree(handle);
    if (engineObject && handle == highestEngineEntry)
        lowerHighestEngineEntry();
}

// Stores an object in entry i, keeping the free set and the class-1 mark.
void occupy(int32_t i, const Entry& e)
{
    const bool wasEngine = entries[i].ownerClass == KZi_Class::Engine;
    if (inBucket(entries[i].ownerClass))
        removeFromBucket(i);
    entries[i] = e;
    if (inBucket(e.ownerClass))
        addToBucket(i);
    if (e.ownerClass == KZi_Class::Free) {
        freeEntries.markFree(i);
    } else {
        freeEntries.markUsed(i);
    }
    if (e.ownerClass == KZi_Class::Engine && i > highestEngineEntry)
        highestEngineEntry = i;
    else if (wasEngine && e.ownerClass != KZi_Class::Engine && i == highestEngineEntry)
        lowerHighestEngineEntry();
}

// Stores a new object in entry i, which is free: occupy() without what only
// an entry in use needs.
inline void place(int32_t i, uint32_t ownerClass, int32_t tag, void* block, int64_t size)
{
    Entry& e = entries[i];
    e.ownerClass = ownerClass;
    e.tag = tag;
    e.lockCount = 1;
    e.block = block;
    e.size = size;
    e.bucketPosition = 0;
    if (inBucket(ownerClass))
        addToBucket(i);
    freeEntries.markUsed(i);
    if (ownerClass == KZi_Class::Engine && i > highestEngineEntry)
        highestEngineEntry = i;
}

void lowerHighestMark()
{
    while (highestInUse > 1 && entries[highestInUse].ownerClass == KZi_Class::Free)
        --highestInUse;
}

// Objects passed (KZi_PassEntry): the entries they were given, in the
// order they were given, not yet written into the table. Whatever changes
// the table first writes them there (settlePassed), so that it then stands
// as if they had been taken one by one (KZi_TakeEntry).
struct Passed {
    int32_t handle;
    uint32_t ownerClass;
    int32_t tag;
    int64_t size;
};
constexpr int kMostPassed = 40;
Passed passed[kMostPassed];
int passedCount = 0;

[[gnu::noinline]] void writePassed()
{
    const int n = passedCount;
    passedCount = 0;
    for (int k = 0; k < n; ++k)
        place(passed[k].handle, passed[k].ownerClass, passed[k].tag, nullptr, passed[k].size);
}

[[gnu::always_inline]] inline void settlePassed()
{
    if (passedCount > 0) [[unlikely]]
        writePassed();
}

// Releases every object of a transient class's bucket, last first (as
// releaseEntry one by one would), and empties the bucket. No object of a
// bucket is of class 1.
void releaseBucket(std::vector<int32_t>& bucket)
{
    for (std::size_t k = bucket.size(); k-- > 0;) {
        const int32_t handle = bucket[k];
        Entry& e = entries[handle];
        freeBlock(e.block, e.size);
        e = Entry{};
        freeEntries.markFree(handle);
    }
    bucketObjects -= bucket.size();
    bucket.clear();
}

// Releases the objects of the buckets from class c up.
[[gnu::noinline]] void releaseBuckets(uint32_t from)
{
    for (uint32_t c = from; c <= highestBucketUsed && bucketObjects > 0; ++c)
        releaseBucket(buckets[c]);
}

// KZi_FreeClass of class 1, 100 or 200 and above: a walk over the table.
[[gnu::noinline]] void freeClassByWalk(uint32_t ownerClass)
{
    // The walk starts at entry 1 for every class. Transient objects usually
    // sit above the last engine object, but one allocated before a later
    // engine object took a higher entry sits below it, and starting the walk
    // above would keep it until KZ_Exit.
    int32_t lastKept = 0;
    for (int32_t i = 1; i <= highestInUse && i < entryCount; ++i) {
        uint32_t c = entries[i].ownerClass;
        if (c == KZi_Class::Free)
            continue;
        bool inBand = c < 100 || ownerClass == KZi_Class::InterfaceVariable || ownerClass == KZi_Class::Above200;
        if (c >= ownerClass && inBand)
            releaseEntry(i);
        else
            lastKept = i;
    }
    highestInUse = lastKept > 0 ? lastKept : 1;
    lowerHighestMark();
}

} // namespace

int32_t KZi_StartedGuard()
{
    return guard;
}

int32_t KZi_CreateTable(int64_t bytes)
{
    passedCount = 0;
    KZi_DestroyTable();
    int32_t count = static_cast<int32_t>(bytes / kEntryBytes);
    if (count < 2)
        count = 2;
    if (refusedByHook())
        KZi_FailF(KZ_ERR_NO_MEMORY, "Failed: Out of memory (needed %ld)\n", static_cast<long>(bytes));
    entries = static_cast<Entry*>(std::calloc(static_cast<size_t>(count), sizeof(Entry)));
    if (!entries)
        KZi_FailF(KZ_ERR_NO_MEMORY, "Failed: Out of memory (needed %ld)\n", static_cast<long>(bytes));
    entryCount = count;
    entryCapacity = count;
    highestInUse = 0;
    classSearchStart = 1;
    highestEngineEntry = 0;
    freeEntries.reset();
    freeEntries.addRange(1, count);
    clearBuckets();
    guard = KZi_TABLE_HANDLE;
    return KZi_TABLE_HANDLE;
}

void KZi_DestroyTable()
{
    passedCount = 0;
    if (entries) {
        for (int32_t i = 1; i < entryCount; ++i)
            std::free(entries[i].block);
        std::free(entries);
    }
    freeKeptBlocks();
    entries = nullptr;
    entryCount = 0;
    entryCapacity = 0;
    highestInUse = 0;
    classSearchStart = 1;
    highestEngineEntry = 0;
    freeEntries.reset();
    clearBuckets();
    runBound = false;
    guard = KZi_NOT_STARTED;
}

namespace {

// The entry a new object of the class takes (the table grown when it is
// full); 0 when the table cannot grow and noFail is set.
inline int32_t entryForNew(uint32_t ownerClass, int32_t tag, bool noFail)
{
    if (!entries)
        KZi_FailF(KZ_ERR_NO_MEMORY + tag, "Memory full - could not enlarge KZi_alloc\n");

    // Engine objects (class 1) take the lowest free entries; transient
    // objects start above the last of them, so that both stay clustered.
    int32_t i;
    if (ownerClass == KZi_Class::Engine) {
        i = freeEntries.lowestFrom(1);
    } else {
        classSearchStart = highestEngineEntry + 1;
        i = freeEntries.lowestFrom(classSearchStart);
    }
    if (i < 0 || i >= entryCount) {
        i = entryCount;
        if (!growTable()) {
            if (noFail)
                return 0;
            KZi_FailF(KZ_ERR_NO_MEMORY + tag, "Memory full - could not enlarge KZi_alloc\n");
        }
    }
    if (i > highestInUse)
        highestInUse = i;
    return i;
}

[[noreturn]] void refused(int64_t size, int32_t tag)
{
    lowerHighestMark();
    KZi_FailF(KZ_ERR_NO_MEMORY + tag, "Failed: Out of memory (needed %ld)\n", static_cast<long>(size));
}

} // namespace

int32_t KZi_alloc(uint32_t ownerClass, int32_t tag, bool noFail, int64_t size)
{
    settlePassed();
    const int32_t i = entryForNew(ownerClass, tag, noFail);
    if (i == 0)
        return 0;
    void* block = systemAlloc(size);
    if (!block)
        refused(size, tag);
    place(i, ownerClass, tag, block, size);
    return i;
}

int32_t KZi_AllocText(uint32_t ownerClass, int32_t tag, std::string_view text)
{
    settlePassed();
    const int64_t size = static_cast<int64_t>(text.size()) + 1;
    // As KZi_alloc, the block's bytes written whole instead of cleared. The
    // table growing, and the engine's own objects, take KZi_alloc's way.
    int32_t i = -1;
    if (entries != nullptr && ownerClass != KZi_Class::Engine) {
        classSearchStart = highestEngineEntry + 1;
        i = freeEntries.lowestFrom(classSearchStart);
    }
    if (i < 0 || i >= entryCount) [[unlikely]] {
        const int32_t handle = KZi_alloc(ownerClass, tag, false, size);
        auto* data = static_cast<char*>(entries[handle].block);
        std::memcpy(data, text.data(), text.size());
        data[text.size()] = '\0';
        return handle;
    }
    if (i > highestInUse)
        highestInUse = i;
    if (refusedByHook() || size > kLargestObject)
        refused(size, tag);
    char* block = nullptr;
    KeptBlocks& kept = keptBlocks[blockClass(std::min(size, kLargestKeptBlock))];
    if (size <= kLargestKeptBlock && kept.count > 0)
        block = static_cast<char*>(kept.blocks[--kept.count]);
    else if (!(block = static_cast<char*>(newBlock(size))))
        refused(size, tag);
    if (!text.empty())
        std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    place(i, ownerClass, tag, block, size);
    return i;
}

int32_t KZi_TakeEntry(uint32_t ownerClass, int32_t tag, int64_t size)
{
    settlePassed();
    const int32_t i = entryForNew(ownerClass, tag, false);
    // The request the block would have been, refused where it would have been.
    if (refusedByHook() || size < 0 || size > kLargestObject)
        refused(size, tag);
    place(i, ownerClass, tag, nullptr, size);
    return i;
}

int32_t KZi_PassEntry(uint32_t ownerClass, int32_t tag, int64_t size)
{
    // Where the entry could go otherwise (the test hook armed, the table to
    // grow, a request to refuse), it is taken the usual way.
    if (failAt > 0 || passedCount == kMostPassed || !entries || !inBucket(ownerClass) || size < 0 ||
        size > kLargestObject)
        return KZi_TakeEntry(ownerClass, tag, size);
    classSearchStart = highestEngineEntry + 1;
    // Every free entry from the start up to the last one passed was passed:
    // each was the lowest free one when it was given, and nothing changed
    // the table since.
    const int32_t i = freeEntries.lowestFrom(passedCount > 0 ? passed[passedCount - 1].handle + 1 : classSearchStart);
    if (i < 0 || i >= entryCount)
        return KZi_TakeEntry(ownerClass, tag, size);
    ++requests;
    if (i > highestInUse)
        highestInUse = i;
    highestBucketUsed = std::max(highestBucketUsed, ownerClass);
    passed[passedCount++] = Passed{i, ownerClass, tag, size};
    return i;
}

bool KZi_DropPassedEntries(int32_t count)
{
    if (passedCount != count || count == 0)
        return false;
    // As releasing them one by one, in any order: the highest mark, raised
    // to the last of them when it was given, comes down when it stands there.
    const int32_t last = passed[passedCount - 1].handle;
    passedCount = 0;
    if (highestInUse == last)
        lowerHighestMark();
    return true;
}

void KZi_SettlePassedEntries()
{
    settlePassed();
}

void* KZi_AllocAddress(uint32_t ownerClass, int32_t tag, int64_t size)
{
    return KZi_Address(KZi_alloc(ownerClass, tag, false, size));
}

int32_t KZi_Resize(int32_t handle, uint32_t ownerClass, int32_t tag, bool noFail, int64_t size)
{
    settlePassed();
    if (handle == KZi_NOT_STARTED)
        return KZi_CreateTable(size);
    if (!validObject(handle))
        return KZi_alloc(ownerClass, tag, noFail, size);

    Entry& e = entries[handle];
    occupy(handle, Entry{ownerClass, tag, e.lockCount, e.block, e.size, 0});
    void* grown = nullptr;
    if (!refusedByHook() && size >= 0 && size <= kLargestObject)
        grown = std::realloc(e.block, static_cast<size_t>(blockSize(size)));
    if (!grown) {
        // The object is gone either way: its holder learns it from the failure.
        releaseEntry(handle);
        lowerHighestMark();
        KZi_FailF(KZ_ERR_NO_MEMORY_RESIZE + tag, "Failed: Out of memory (needed %ld)\n", static_cast<long>(size));
    }
    if (size > e.size)
        std::memset(static_cast<char*>(grown) + e.size, 0, static_cast<size_t>(size - e.size));
    e.block = grown;
    e.size = size;
    return handle;
}

void* KZi_ResizeAddress(void* address, uint32_t ownerClass, int32_t tag, int64_t size)
{
    settlePassed();
    if (address && entries) {
        for (int32_t i = 1; i < entryCount; ++i) {
            if (entries[i].ownerClass != KZi_Class::Free && entries[i].block == address)
                return KZi_Address(KZi_Resize(i, ownerClass, tag, false, size));
        }
    }
    return KZi_AllocAddress(ownerClass, tag, size);
}

void KZi_Free(int32_t handle)
{
    settlePassed();
    if (handle == 0)
        return;
    if (handle == KZi_TABLE_HANDLE) {
        KZi_DestroyTable();
        return;
    }
    if (!validObject(handle))
        return;
    releaseEntry(handle);
    if (handle == highestInUse)
        lowerHighestMark();
}

void KZi_FreeAddress(void* address)
{
    settlePassed();
    if (!address || !entries)
        return;
    for (int32_t i = 1; i <= highestInUse && i < entryCount; ++i) {
        if (entries[i].ownerClass != KZi_Class::Free && entries[i].block == address) {
            KZi_Free(i);
            return;
        }
    }
}

void KZi_FreeClass(uint32_t ownerClass)
{
    settlePassed();
    if (ownerClass == 0 || !entries)
        return;
    if (inBucket(ownerClass)) {
        // Classes c..99: only their own objects are visited (most often none).
        if (ownerClass <= highestBucketUsed && bucketObjects > 0)
            releaseBuckets(ownerClass);
        highestBucketUsed = std::min(highestBucketUsed, ownerClass - 1);
        lowerHighestMark();
        return;
    }
    freeClassByWalk(ownerClass);
}


int32_t KZi_TagOf(int32_t handle)
{
    if (entries && handle > 1 && handle < entryCount)
        return entries[handle].tag;
    return 0;
}

int32_t KZi_EntryCount()
{
    return entryCount;
}

int32_t KZi_HighestInUse()
{
    return highestInUse;
}

uint32_t KZi_ClassOf(int32_t handle)
{
    return validObject(handle) ? entries[handle].ownerClass : KZi_Class::Free;
}

int64_t KZi_SizeOf(int32_t handle)
{
    return validObject(handle) ? entries[handle].size : 0;
}

void KZi_BoundGrowthFromHere()
{
    runStartCount = entryCount;
    runBound = true;
}

void KZi_EndGrowthBound()
{
    runBound = false;
}

void KZi_FailNthMemoryRequest(int64_t n)
{
    failAt = n;
    requests = 0;
}

int64_t KZi_MemoryRequests()
{
    return requests;
}

} // namespace ketrel
