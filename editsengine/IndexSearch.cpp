#include "IndexSearch.h"

#include "EngineFrame.h"
#include "Failure.h"
#include "MemoryTable.h"

#include <algorithm>
#include <cstring>

namespace ketrel {

namespace {

constexpr int32_t kNodeSize = 512;
constexpr int32_t kHeaderSize = 1024;
constexpr int32_t kNodeBufferSize = 532;
constexpr int32_t kHeaderBufferSize = 1036;
constexpr int32_t kResultBufferSize = KZi_WALK_MAX * 4;
constexpr int32_t kLeafInfoStart = 24;
constexpr int32_t kInteriorStart = 12;
constexpr size_t kMaxKeyText = 79;
constexpr size_t kMaxTagText = 15;
constexpr uint32_t kNoSibling = 0xFFFFFFFFu;

// Search buffers: objects of the index-search class. Other owners may free
// that class wholesale (a finished run of edit logic frees classes 2 and up),
// so a handle is trusted only while it still names an object of ours.
struct Buffer {
    int32_t handle = 0;
    int32_t tag = 0;

    bool alive() const
    {
        return handle != 0 && KZi_ClassOf(handle) == KZi_Class::IndexSearch &&
               (handle <= 1 || KZi_TagOf(handle) == tag);
    }
    unsigned char* bytes() const { return alive() ? KZi_As<unsigned char>(handle) : nullptr; }
};

struct SearchState {
    int32_t mode = 0;
    int32_t direction = 1;
    KZi_Span image;
    char key[kMaxKeyText + 1] = {};
    size_t keyTextLength = 0;  // strlen(key)
    char tag[kMaxTagText + 1] = {};
    Buffer header{0, KZi_Tag::IndexHeader};
    Buffer node{0, KZi_Tag::IndexNode};
    Buffer keys{0, KZi_Tag::IndexKeys};
    Buffer results{0, KZi_Tag::IndexResults};
    int32_t keyLength = 0;
    int32_t keyCount = 0;
    int32_t cursor = 0;      // keys before it have been passed
    int64_t leaf = -1;       // offset of the leaf in the node buffer, -1 = none
    bool compound = false;
    int32_t lastWalk = 0;
    bool positioned = false; // a search left a leaf to walk from
    int64_t hops = 0;        // sibling steps since the search or the last turn
} st;

void forgetState() { st = SearchState{}; }

KZi_HookRegistrar stopIndex(KZi_Phase::Stop, KZi_ORDER_INDEX, &forgetState);
KZi_HookRegistrar resetIndex(KZi_Phase::Reset, KZi_ORDER_INDEX, &forgetState);

uint32_t le(const unsigned char* p, int width) { return KZi_LittleEndian(p, width); }

void obtain(Buffer& b, int64_t size, int32_t failureCode)
{
    if (b.alive())
        return;
    b.handle = KZi_alloc(KZi_Class::IndexSearch, b.tag, true, size);
    if (b.handle == 0)
        KZi_Fail(failureCode);
}

// The number of nodes the image can hold: the bound of every walk along
// child pointers or siblings.
int64_t nodeBound() { return st.image.length / kNodeSize + 1; }

bool readAt(int64_t offset, unsigned char* out, int32_t size)
{
    if (!out || offset < 0)
        return false;
    return KZi_ReadWithin(st.image, st.image.position + offset, out, static_cast<size_t>(size));
}

bool readNode(int64_t offset) { return readAt(offset, st.node.bytes(), kNodeSize); }

bool nodeIsLeaf() { return (le(st.node.bytes(), 2) & 0x02) != 0; }

// Entries of the key list; `list` is st.keys.bytes(), taken once by loops
// over many keys.
const unsigned char* keyIn(const unsigned char* list, int32_t i)
{
    return list + static_cast<int64_t>(i) * (4 + st.keyLength) + 4;
}
int32_t numberIn(const unsigned char* list, int32_t i)
{
    return static_cast<int32_t>(le(list + static_cast<int64_t>(i) * (4 + st.keyLength), 4));
}
const unsigned char* keyAt(int32_t i) { return keyIn(st.keys.bytes(), i); }
int32_t numberAt(int32_t i) { return numberIn(st.keys.bytes(), i); }

// Expands the keys of the leaf in the node buffer into the key list.
bool expandLeaf()
{
    const unsigned char* n = st.node.bytes();
    if (!n)
        return false;
    const int32_t count = static_cast<int32_t>(le(n + 2, 2));
    const uint32_t recordMask = le(n + 14, 4);
    const uint32_t dupMask = n[18], trailMask = n[19];
    const int recordBits = n[20], dupBits = n[21];
    const int infoBytes = n[23];
    if (infoBytes < 1 || infoBytes > 8 || recordBits + dupBits >= 64)
        return false;
    if (kLeafInfoStart + static_cast<int64_t>(count) * infoBytes > kNodeSize)
        return false;
    const int64_t listSize = std::max<int64_t>(static_cast<int64_t>(count) * (4 + st.keyLength), 1);
    if (!st.keys.alive())
        st.keys.handle = KZi_alloc(KZi_Class::IndexSearch, st.keys.tag, false, listSize);
    else if (KZi_SizeOf(st.keys.handle) < listSize)
        st.keys.handle = KZi_Resize(st.keys.handle, KZi_Class::IndexSearch, st.keys.tag, false, listSize);
    unsigned char* list = st.keys.bytes();

    int64_t packed = kNodeSize;  // key bytes run backwards from the node's end
    const int64_t infoEnd = kLeafInfoStart + static_cast<int64_t>(count) * infoBytes;
    unsigned char* previous = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        uint64_t info = 0;
        for (int b = infoBytes - 1; b >= 0; --b)
            info = info << 8 | n[kLeafInfoStart + i * infoBytes + b];
        const auto number = static_cast<uint32_t>(info & recordMask);
        const auto dup = static_cast<int32_t>((info >> recordBits) & dupMask);
        const auto trail = static_cast<int32_t>((info >> (recordBits + dupBits)) & trailMask);
        const int32_t fresh = st.keyLength - dup - trail;
        if (fresh < 0 || (dup > 0 && !previous) || packed - fresh < infoEnd)
            return false;
        packed -= fresh;
        unsigned char* entry = list + static_cast<int64_t>(i) * (4 + st.keyLength);
        for (int b = 0; b < 4; ++b)
            entry[b] = static_cast<unsigned char>(number >> (8 * b));
        unsigned char* k = entry + 4;
        if (dup > 0)
            std::memmove(k, previous, static_cast<size_t>(dup));
        std::memcpy(k + dup, n + packed, static_cast<size_t>(fresh));
        std::memset(k + dup + fresh, 0, static_cast<size_t>(trail));
        previous = k;
    }
    st.keyCount = count;
    return true;
}

// The search key against an index key, over the key length.
int compareKey(const unsigned char* entry)
{
    const size_t keyLen = st.keyTextLength;
    for (int32_t i = 0; i < st.keyLength; ++i) {
        const unsigned char a = static_cast<size_t>(i) < keyLen ? static_cast<unsigned char>(st.key[i]) : 0;
        if (a != entry[i])
            return a < entry[i] ? -1 : 1;
    }
    return 0;
}

bool notLess(const unsigned char* entry) { return compareKey(entry) <= 0; }

// Equal as texts: the comparison stops where both texts end.
bool exactMatch(const unsigned char* entry)
{
    const size_t keyLen = st.keyTextLength;
    for (int32_t i = 0; i < st.keyLength; ++i) {
        const unsigned char a = static_cast<size_t>(i) < keyLen ? static_cast<unsigned char>(st.key[i]) : 0;
        if (a != entry[i])
            return false;
        if (a == 0)
            return true;
    }
    return true;
}

bool prefixMatch(const unsigned char* entry)
{
    const size_t keyLen = st.keyTextLength;
    if (keyLen > static_cast<size_t>(st.keyLength))
        return false;
    return std::memcmp(entry, st.key, keyLen) == 0;
}

bool matchesInMode(const unsigned char* entry)
{
    switch (st.mode) {
    case KZi_MATCH_EXACT: return exactMatch(entry);
    case KZi_MATCH_PREFIX: return prefixMatch(entry);
    default: return notLess(entry);
    }
}

// Loads the leaf at offset into the node buffer and the key list.
bool loadLeaf(int64_t offset)
{
    if (!readNode(offset) || !nodeIsLeaf() || !expandLeaf())
        return false;
    st.leaf = offset;
    return true;
}

// Puts the leaf and cursor back after a step that went nowhere.
void restore(int64_t leaf, int32_t cursor)
{
    if (st.leaf != leaf && !loadLeaf(leaf)) {
        st.positioned = false;
        return;
    }
    st.cursor = cursor;
}

enum class Step { Ok, AtStart, AtEnd };

// Follows the sibling chain in one direction to the next leaf holding keys.
// Going one way from a search or a turn, a sound chain cannot take more steps
// than the image has nodes; a chain that loops back ends there as at its end,
// however many walks it takes.
bool followSibling(bool forward)
{
    while (st.hops++ < nodeBound()) {
        const uint32_t sibling = le(st.node.bytes() + (forward ? 8 : 4), 4);
        if (sibling == kNoSibling || !loadLeaf(sibling))
            return false;
        if (st.keyCount > 0)
            return true;
    }
    return false;
}

// One step; `current` receives the index of the key stepped onto.
Step step(bool forward, int32_t& current)
{
    const int64_t leaf = st.leaf;
    const int32_t cursor = st.cursor;
    if (forward) {
        if (st.cursor < st.keyCount) {
            current = st.cursor++;
            return Step::Ok;
        }
        if (!followSibling(true)) {
            restore(leaf, cursor);
            return Step::AtEnd;
        }
        st.cursor = 1;
        current = 0;
        return Step::Ok;
    }
    if (st.cursor == 0) {
        if (!followSibling(false)) {
            restore(leaf, cursor);
            return Step::AtStart;
        }
        st.cursor = st.keyCount;
    }
    current = --st.cursor;
    return Step::Ok;
}

// Descends from the header in the header buffer to the leaf holding the
// first key not less than the search key. True when a leaf was reached and
// holds a candidate.
bool compactSearch()
{
    const unsigned char* h = st.header.bytes();
    st.keyLength = static_cast<int32_t>(le(h + 12, 2));
    if (st.keyLength < 1 || st.keyLength + 8 > kNodeSize - kInteriorStart)
        return false;
    int64_t node = le(h, 4);
    for (int64_t depth = 0; depth < nodeBound(); ++depth) {
        if (!readNode(node))
            return false;
        const unsigned char* n = st.node.bytes();
        if (nodeIsLeaf()) {
            if (!expandLeaf())
                return false;
            st.leaf = node;
            st.positioned = true;
            const unsigned char* list = st.keys.bytes();
            for (int32_t i = 0; i < st.keyCount; ++i)
                if (notLess(keyIn(list, i)))
                    return true;
            return st.mode == KZi_MATCH_OR_BEFORE && st.keyCount > 0;
        }
        const int32_t count = static_cast<int32_t>(le(n + 2, 2));
        const int32_t entrySize = st.keyLength + 8;
        if (kInteriorStart + static_cast<int64_t>(count) * entrySize > kNodeSize || count == 0)
            return false;
        int32_t chosen = -1;
        for (int32_t i = 0; i < count && chosen < 0; ++i)
            if (notLess(n + kInteriorStart + i * entrySize))
                chosen = i;
        if (chosen < 0) {
            if (st.mode != KZi_MATCH_OR_BEFORE)
                return false;
            chosen = count - 1;
        }
        node = KZi_BigEndian(n + kInteriorStart + chosen * entrySize + st.keyLength + 4, 4);
    }
    return false;
}

// The tag's header offset from a compound index's root leaf; -1 when none.
int64_t findTag()
{
    const unsigned char* h = st.header.bytes();
    st.keyLength = static_cast<int32_t>(le(h + 12, 2));
    if (st.keyLength < 1 || st.keyLength + 8 > kNodeSize - kInteriorStart)
        return -1;
    if (!readNode(le(h, 4)) || !nodeIsLeaf() || !expandLeaf())
        return -1;
    for (int32_t i = 0; i < st.keyCount; ++i) {
        const auto* k = reinterpret_cast<const char*>(keyAt(i));
        size_t len = strnlen(k, static_cast<size_t>(st.keyLength));
        while (len > 0 && k[len - 1] == ' ')
            --len;
        if (std::string_view(k, len) == std::string_view(st.tag))
            return numberAt(i);
    }
    return -1;
}

// Applies the mode to the leaf reached by the descent.
int32_t scanLeaf()
{
    int32_t remembered = KZi_INDEX_NOT_FOUND;
    const unsigned char* list = st.keys.bytes();
    for (int32_t i = 0; i < st.keyCount; ++i) {
        if (!matchesInMode(keyIn(list, i))) {
            remembered = numberIn(list, i);
            continue;
        }
        st.cursor = i + 1;
        if (st.mode != KZi_MATCH_OR_BEFORE || exactMatch(keyAt(i)))
            return numberAt(i);
        // Mode 3 without the key itself: the key before it in index order.
        if (i > 0) {
            st.cursor = i;
            return numberAt(i - 1);
        }
        st.cursor = 0;
        if (!followSibling(false)) {
            restore(st.leaf, 0);
            return KZi_INDEX_NO_TAG;
        }
        st.cursor = st.keyCount;
        return numberAt(st.keyCount - 1);
    }
    if (st.mode == KZi_MATCH_OR_BEFORE) {
        st.cursor = st.keyCount;
        return remembered;
    }
    return KZi_INDEX_NOT_FOUND;
}

} // namespace

int32_t KZi_IndexSearch(const KZi_Span& image, std::string_view tag, std::string_view key, int32_t mode)
{
    st.mode = mode;
    st.direction = 1;
    st.cursor = 0;
    st.lastWalk = 0;
    st.compound = false;
    st.keyCount = 0;
    st.leaf = -1;
    st.positioned = false;
    st.hops = 0;
    st.image = image;
    obtain(st.results, kResultBufferSize, 108);
    obtain(st.node, kNodeBufferSize, 101);
    obtain(st.header, kHeaderBufferSize, 102);
    std::memset(st.results.bytes(), 0, kResultBufferSize);
    std::memset(st.node.bytes(), 0, kNodeBufferSize);

    const size_t tagLen = std::min(strnlen(tag.data(), tag.size()), kMaxTagText);
    std::memcpy(st.tag, tag.data(), tagLen);
    st.tag[tagLen] = '\0';
    const size_t keyLen = std::min(strnlen(key.data(), key.size()), kMaxKeyText);
    std::memcpy(st.key, key.data(), keyLen);
    st.key[keyLen] = '\0';
    st.keyTextLength = std::strlen(st.key);

    if (!readAt(0, st.header.bytes(), kHeaderSize))
        return KZi_INDEX_NOT_FOUND;
    const uint8_t options = st.header.bytes()[14];
    if (options & 0x40) {
        st.compound = true;
        const int64_t tagHeader = findTag();
        if (tagHeader < 0)
            return KZi_INDEX_NO_TAG;
        st.keyCount = 0;
        st.leaf = -1;
        if (!readAt(tagHeader, st.header.bytes(), kHeaderSize))
            return KZi_INDEX_NOT_FOUND;
    } else if (!(options & 0x20)) {
        return KZi_INDEX_NOT_FOUND;
    }
    const bool candidate = compactSearch();
    if (!candidate && !(st.mode == KZi_MATCH_OR_BEFORE && st.positioned))
        return KZi_INDEX_NOT_FOUND;
    return scanLeaf();
}

int32_t KZi_IndexWalk(int32_t direction, int32_t* numbers, int32_t count, int32_t* found, bool mustMatch)
{
    if (found)
        *found = 0;
    if (!st.positioned || !st.node.alive() || !st.keys.alive() || !st.results.alive())
        return KZi_WALK_NO_SEARCH;
    const bool forward = direction == 1;
    count = std::clamp(count, 0, KZi_WALK_MAX);
    int32_t current = 0;
    if (forward != (st.direction == 1)) {
        // The key last delivered is the one the cursor stands beside; step
        // over it once so that the reversal does not deliver it again. A walk
        // that ran into its end is turned without that step: the next walk
        // starts with the key at that end, so a list paged back to its top
        // pages forward from its first key.
        const bool stoppedThere = forward ? st.lastWalk == KZi_WALK_AT_START : st.lastWalk == KZi_WALK_AT_END;
        st.hops = 0;
        if (!stoppedThere)
            step(forward, current);
    }
    st.direction = forward ? 1 : -1;

    auto* list = reinterpret_cast<int32_t*>(st.results.bytes());
    std::fill(list, list + KZi_WALK_MAX, -1);
    int32_t n = 0;
    int32_t result = 0;
    while (n < count && st.positioned) {
        const int64_t leaf = st.leaf;
        const int32_t cursor = st.cursor;
        const Step s = step(forward, current);
        if (s != Step::Ok) {
            result = s == Step::AtEnd ? KZi_WALK_AT_END : KZi_WALK_AT_START;
            break;
        }
        if (mustMatch && !matchesInMode(keyAt(current))) {
            restore(leaf, cursor);
            break;
        }
        list[n++] = numberAt(current);
    }
    if (!forward)
        std::reverse(list, list + n);
    if (numbers)
        std::copy(list, list + count, numbers);
    if (found)
        *found = n;
    st.lastWalk = result;
    return result;
}

void KZi_IndexRelease()
{
    // Only our own buffers: the class-wide release would also take the
    // objects of running edit logic, which live in the classes above ours.
    for (Buffer* b : {&st.header, &st.node, &st.keys, &st.results}) {
        if (b->alive())
            KZi_Free(b->handle);
        b->handle = 0;
    }
    st.positioned = false;
    st.leaf = -1;
    st.keyCount = 0;
}

} // namespace ketrel
