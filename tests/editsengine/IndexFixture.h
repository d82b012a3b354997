#pragma once

// Index images assembled node by node for the index-search tests. Every
// count, offset and key info is given by the test itself (nothing is worked
// out from the keys), so that these images and the metafile writer's cannot
// share one misreading of the format.
//
// The sample tree ("names"), key length 4, three levels counted with the
// header:
//
//   root (interior):  "BOB " -> L1   "EVE " -> L2   "FRED" -> L3
//   L1: ANNA 5, BOB 2, BOB 7     L2: CARL 1, DORA 4, EVE 3     L3: EVE 8, FRED 6
//
// so BOB repeats inside one leaf and EVE across two.

#include <cstdint>
#include <string>
#include <vector>

namespace ketrel::test {

// One key of a leaf: record number, bytes shared with the previous key,
// trailing blanks left out, and the bytes stored for it.
struct LeafKey {
    uint32_t record;
    int dup;
    int trail;
    std::string fresh;
};

// A leaf with 3-byte key infos: 12 record-number bits, 6 duplicate bits and
// 6 trailing bits.
std::string leafNode(int32_t left, int32_t right, const std::vector<LeafKey>& keys, uint16_t attributes = 2);

// An interior node: each entry is a key of `keyLength` bytes and the child's
// offset.
struct InteriorEntry {
    std::string key;
    uint32_t child;
};
std::string interiorNode(int keyLength, const std::vector<InteriorEntry>& entries, uint16_t attributes = 1);

// A 1024-byte index header.
std::string indexHeader(uint32_t root, uint16_t keyLength, uint8_t options);

// Places parts at their offsets in an image of at least `size` bytes.
struct Part {
    int64_t offset;
    std::string bytes;
};
std::string assemble(const std::vector<Part>& parts, int64_t size = 0);

// The sample tree's nodes with the root at `rootAt` and the leaves in the
// three nodes after it (the first leaf written out byte by byte).
std::vector<Part> namesTree(uint32_t rootAt);
// The sample tree as a compact index: header at 0, root at 1024.
std::string namesCompactIndex();
// A compound index with the tags "CODE" (one leaf: "A1" record 10, "B2"
// record 11) and "NAME" (the sample tree).
std::string namesCompoundIndex();

// Offsets of the sample tree's nodes in namesCompactIndex().
inline constexpr uint32_t kNamesRootAt = 1024;
inline constexpr uint32_t kNamesLeaf1At = 1536;
inline constexpr uint32_t kNamesLeaf2At = 2048;
inline constexpr uint32_t kNamesLeaf3At = 2560;
// Offset of a leaf's right sibling within its node.
inline constexpr uint32_t kRightSiblingAt = 8;

// Overwrites four bytes of an image, little- or big-endian (damaged copies).
void putLE32(std::string& s, size_t at, uint32_t v);
void putBE32(std::string& s, size_t at, uint32_t v);

// The table the sample index belongs to: columns NAME (4) and INFO (10),
// record n holding the key that the index gives record number n.
std::string namesTable();
inline constexpr int kNamesRecords = 8;
inline constexpr int kNamesRecordLength = 15;

} // namespace ketrel::test
