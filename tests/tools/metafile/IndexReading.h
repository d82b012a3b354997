#pragma once

// A reader of index images for the tests, written from the format alone (it
// shares nothing with the writer): it rebuilds leaf keys, follows sibling
// links and descends the tree as a searching reader does.

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::metafile::test {

struct LeafKey {
    std::uint32_t recordNumber;
    std::string key; // key length bytes; what trailing blanks stood for reads as zero bytes
};

struct NodeView {
    std::uint16_t attributes;
    std::uint16_t keyCount;
    std::uint32_t left;
    std::uint32_t right;
};

NodeView nodeAt(const std::string& image, std::uint32_t offset);
std::vector<LeafKey> leafKeys(const std::string& image, std::uint32_t offset, std::uint16_t keyLength);
// Interior entries: key, child offset.
std::vector<std::pair<std::string, std::uint32_t>> interiorEntries(const std::string& image, std::uint32_t offset,
                                                                  std::uint16_t keyLength);

struct TagView {
    std::uint32_t root;
    std::uint16_t keyLength;
    std::uint8_t options;
};
TagView tagAt(const std::string& image, std::uint32_t headerOffset);

// Offsets of a compound image's tag headers, by tag name.
std::vector<std::pair<std::string, std::uint32_t>> compoundTags(const std::string& image);

// All keys in index order, by going down the leftmost edge and then right
// along the leaf chain. Checks the left links on the way; levels counts the
// nodes passed on the way down (1 = the root is a leaf).
std::vector<LeafKey> walkForward(const std::string& image, std::uint32_t headerOffset, int* levels = nullptr);

// Record number of the first key equal to `key` (zero-padded), found by
// descending through interior entries, or 0.
std::uint32_t searchExact(const std::string& image, std::uint32_t headerOffset, const std::string& key);

} // namespace quarnel::metafile::test
