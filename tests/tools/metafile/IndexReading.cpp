/*
 * Decodes index images held in a string. The small byte readers feed nodeAt, leafKeys,
 * interiorEntries and tagAt, which decode one structure at a given offset; compoundTags,
 * walkForward and searchExact combine these to list tags, run through the leaves or look up a key.
 * Nothing is kept between calls, and an offset of a tag header selects the index to read, 0 being
 * the start of the image.
 */
#include "IndexReading.h"

#include <stdexcept>

namespace quarnel::metafile::test {

namespace {

// Reads up to 4 bytes, low byte first. The at() call makes a read beyond the image throw
// std::out_of_range; the cast keeps bytes above 0x7F from being sign-extended.
std::uint32_t le(const std::string& s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
    return v;
}

std::uint32_t be32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
    return v;
}

std::string padZero(std::string key, std::uint16_t keyLength)
{
    // A key longer than the key length is cut here, not refused.
    key.resize(keyLength, '\0');
    return key;
}

} // namespace

NodeView nodeAt(const std::string& image, std::uint32_t offset)
{
    return {static_cast<std::uint16_t>(le(image, offset, 2)), static_cast<std::uint16_t>(le(image, offset + 2, 2)),
            le(image, offset + 4, 4), le(image, offset + 8, 4)};
}

// Keys are stored as differences, so they must be decoded from the first one on: each takes its
// leading bytes from the key before it and its new bytes from the end of the node.
std::vector<LeafKey> leafKeys(const std::string& image, std::uint32_t offset, std::uint16_t keyLength)
{
    const NodeView n = nodeAt(image, offset);
    const std::uint32_t recMask = le(image, offset + 14, 4);
    const std::uint8_t dupMask = static_cast<std::uint8_t>(image.at(offset + 18));
    const std::uint8_t trailMask = static_cast<std::uint8_t>(image.at(offset + 19));
    const int recBits = image.at(offset + 20);
    const int dupBits = image.at(offset + 21);
    const int infoBytes = image.at(offset + 23);
    std::vector<LeafKey> keys;
    // Key bytes are read downwards from the end of the 512-byte node, while the infos grow upwards
    // from byte 24.
    std::size_t end = offset + 512;
    std::string previous(keyLength, '\0');
    for (int i = 0; i < n.keyCount; ++i) {
        const std::uint32_t info = le(image, offset + 24 + static_cast<std::size_t>(i) * infoBytes, infoBytes);
        // With 18 record bits and 3-bit counts, info 0x280002 gives record 2, dup 2 and trail 1;
        // at key length 4 that leaves 1 fresh byte.
        const std::uint32_t dup = (info >> recBits) & dupMask;
        const std::uint32_t trail = (info >> (recBits + dupBits)) & trailMask;
        const std::size_t fresh = keyLength - dup - trail;
        end -= fresh;
        std::string key = previous.substr(0, dup) + image.substr(end, fresh);
        // Restores the trailing bytes that were only counted, so that keys have full length for
        // comparison.
        key.resize(keyLength, '\0');
        keys.push_back({info & recMask, key});
        previous = key;
    }
    return keys;
}

std::vector<std::pair<std::string, std::uint32_t>> interiorEntries(const std::string& image, std::uint32_t offset,
                                                                  std::uint16_t keyLength)
{
    const NodeView n = nodeAt(image, offset);
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (int i = 0; i < n.keyCount; ++i) {
        // Entries follow the 12-byte node head; each is the key, 4 bytes of record number, which
        // are skipped here, and 4 bytes of child offset.
        const std::size_t at = offset + 12 + static_cast<std::size_t>(i) * (keyLength + 8u);
        out.emplace_back(image.substr(at, keyLength), be32(image, at + keyLength + 4));
    }
    return out;
}

TagView tagAt(const std::string& image, std::uint32_t headerOffset)
{
    return {le(image, headerOffset, 4), static_cast<std::uint16_t>(le(image, headerOffset + 12, 2)),
            static_cast<std::uint8_t>(image.at(headerOffset + 14))};
}

std::vector<std::pair<std::string, std::uint32_t>> compoundTags(const std::string& image)
{
    const TagView dir = tagAt(image, 0);
    if (!(dir.options & 0x40))
        throw std::runtime_error("not a compound index");
    std::vector<std::pair<std::string, std::uint32_t>> tags;
    // The directory is an ordinary leaf whose keys are tag names. A name that fills the whole key
    // has no zero byte; find then returns npos and substr keeps all of it.
    for (const auto& k : leafKeys(image, dir.root, dir.keyLength))
        tags.emplace_back(k.key.substr(0, k.key.find('\0')), k.recordNumber);
    return tags;
}

std::vector<LeafKey> walkForward(const std::string& image, std::uint32_t headerOffset, int* levels)
{
    const TagView tag = tagAt(image, headerOffset);
    std::uint32_t node = tag.root;
    int depth = 1;
    while (!(nodeAt(image, node).attributes & 2)) {
        node = interiorEntries(image, node, tag.keyLength).at(0).second;
        ++depth;
        // Stops on a damaged image whose child offsets form a loop.
        if (depth > 64)
            throw std::runtime_error("index deeper than 64 levels");
    }
    if (levels)
        *levels = depth;
    std::vector<LeafKey> keys;
    // The first leaf must have no left neighbour, so the check starts from the same value that
    // marks a missing link.
    std::uint32_t previous = 0xFFFFFFFFu;
    for (int guard = 0; node != 0xFFFFFFFFu; ++guard) {
        if (guard > 100000)
            throw std::runtime_error("leaf chain does not end");
        const NodeView n = nodeAt(image, node);
        if (n.left != previous)
            throw std::runtime_error("left link of leaf " + std::to_string(node) + " is wrong");
        for (auto& k : leafKeys(image, node, tag.keyLength))
            keys.push_back(k);
        previous = node;
        node = n.right;
    }
    return keys;
}

std::uint32_t searchExact(const std::string& image, std::uint32_t headerOffset, const std::string& key)
{
    const TagView tag = tagAt(image, headerOffset);
    const std::string wanted = padZero(key, tag.keyLength);
    std::uint32_t node = tag.root;
    for (int depth = 0; depth < 64; ++depth) {
        if (nodeAt(image, node).attributes & 2) {
            for (const auto& k : leafKeys(image, node, tag.keyLength))
                if (k.key >= wanted)
                    return k.key == wanted ? k.recordNumber : 0;
            return 0;
        }
        bool descended = false;
        // An entry holds the highest key of its child, so the first entry not below the wanted key
        // leads to the leftmost child that can contain it. Interior keys are padded with blanks
        // and the wanted key with zero bytes, yet "A " still compares above "A\0", so the right
        // child is taken.
        for (const auto& [entryKey, child] : interiorEntries(image, node, tag.keyLength))
            if (entryKey >= wanted) {
                node = child;
                descended = true;
                break;
            }
        // The wanted key is above the highest key in this node, so it cannot be in the index.
        if (!descended)
            return 0;
    }
    return 0;
}

} // namespace quarnel::metafile::test
