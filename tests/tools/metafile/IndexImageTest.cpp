/*
 * Checks the index writer in two ways. Small indexes are compared byte by byte with nodes worked
 * out by hand, while larger ones are read back with the functions of IndexReading, which walk the
 * leaf chain and search from the root. The remaining tests cover compound images, the empty index
 * and input that must be refused.
 */
#include "IndexImage.h"

#include "Bytes.h"
#include "IndexReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace quarnel::metafile;
using namespace quarnel::metafile::test;

namespace {

std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
// Interior entries store record numbers and child offsets high byte first, unlike the header and
// the sibling links, hence two helpers.
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// All bits set stands for no node: no sibling on that side, or an empty free list.
const std::string none = le32(0xFFFFFFFFu);

} // namespace

// Three keys of length 4: "AB", "ABC", "B". Counts take 3 bits (up to 4), the
// key info 3 bytes, the record number the remaining 18 bits.
TEST(IndexImage, CompactLeafMatchesTheHandComputedNode)
{
    // The entries are passed in descending order on purpose; the builder has to sort them. The
    // size is a 1024-byte header plus one 512-byte node.
    const std::string img = buildCompactIndex({"CODE", "CODE", 4, {{"B", 3}, {"ABC", 2}, {"AB", 1}}});
    ASSERT_EQ(img.size(), 1536u);

    EXPECT_EQ(img.substr(0, 4), le32(1024));    // root
    EXPECT_EQ(img.substr(4, 4), none);          // free list
    EXPECT_EQ(img.substr(8, 4), le32(1536));    // end of image
    EXPECT_EQ(img.substr(12, 2), std::string("\x04\x00", 2));
    EXPECT_EQ(img[14], 0x20);
    EXPECT_EQ(img.substr(16, 5), std::string("CODE\0", 5));

    const std::string node = img.substr(1024, 512);
    EXPECT_EQ(node.substr(0, 12), std::string("\x03\x00\x03\x00", 4) + none + none);
    // 488 is what a 512-byte node leaves after its 24 leading bytes, so 475 bytes (0x01DB) are
    // free.
    EXPECT_EQ(node.substr(12, 2), std::string("\xDB\x01", 2));             // 488 - 9 info - 4 key bytes
    // The record mask has 18 bits, the two count masks 3 bits each; then come the widths 18, 3 and
    // 3 and the 3 bytes per key info. For "ABC" the info is 2 | 2 << 18 | 1 << 21 = 0x280002,
    // stored low byte first as 02 00 28.
    EXPECT_EQ(node.substr(14, 10), le32(0x3FFFF) + std::string("\x07\x07\x12\x03\x03\x03", 6));
    // "AB": dup 0, trail 2; "ABC": dup 2, trail 1; "B": dup 0, trail 3.
    EXPECT_EQ(node.substr(24, 9), std::string("\x01\x00\x40" "\x02\x00\x28" "\x03\x00\x60", 9));
    EXPECT_EQ(node.substr(33, 508 - 33), std::string(508 - 33, '\0'));
    // Key bytes fill the node from its end backwards: "AB" last, before it the "C" that "ABC"
    // adds, then "B".
    EXPECT_EQ(node.substr(508), "BCAB");
}

TEST(IndexImage, InteriorEntriesHoldTheHighestKeyOfEachChild)
{
    // One key per leaf gives leaves at 1024 and 1536 and puts the root behind them at 2048.
    const std::string img = buildCompactIndex({"K", "K", 2, {{"A", 1}, {"B", 2}}}, {1, 0});
    ASSERT_EQ(img.size(), 1024u + 3 * 512);
    EXPECT_EQ(img.substr(0, 4), le32(2048));

    const std::string root = img.substr(2048, 512);
    EXPECT_EQ(root.substr(0, 12), std::string("\x01\x00\x02\x00", 4) + none + none);
    // An entry is the key padded with blanks, the record number and the child offset: 2 + 4 + 4 =
    // 10 bytes.
    EXPECT_EQ(root.substr(12, 20), "A " + be32(1) + be32(1024) + "B " + be32(2) + be32(1536));

    // Attribute 2 marks a leaf and 1 the root; the two leaves point at each other and end the
    // chain on the outside.
    EXPECT_EQ(img.substr(1024, 12), std::string("\x02\x00\x01\x00", 4) + none + le32(1536));
    EXPECT_EQ(img.substr(1536, 12), std::string("\x02\x00\x01\x00", 4) + le32(1024) + none);
}

// Many keys, duplicates among them, and tiny nodes: the tree gets several
// levels; the leaf chain must give every key in order (equal keys by record
// number) and a descent must find the first of equal keys.
TEST(IndexImage, MultiLevelTreesKeepKeyOrderSiblingLinksAndSearchPaths)
{
    // A fixed seed gives the same keys on every run. Non-multiples of 7 make 258 keys from 120
    // values, so duplicates are certain, and the longest possible key, "119X Y", just fits length
    // 6.
    std::mt19937 random(7);
    std::vector<IndexEntry> entries;
    for (std::uint32_t r = 1; r <= 300; ++r) {
        std::string key = std::to_string(random() % 120);
        if (r % 7 == 0)
            key += "X Y"; // an inner blank must survive the compression
        entries.push_back({key, r});
    }
    const IndexTagImage tag{"NUM", "NUM", 6, entries};

    struct Limits {
        int leaf, interior, minLevels;
    };
    // With 5 keys a leaf, 300 keys need at least 60 leaves. At 2 children a node, five interior
    // levels reach only 32 leaves, so six are needed, and 7 levels with the leaves.
    for (const Limits l : {Limits{3, 3, 5}, Limits{0, 0, 1}, Limits{5, 2, 7}}) {
        const std::string img = buildCompactIndex(tag, {l.leaf, l.interior});
        int levels = 0;
        const auto keys = walkForward(img, 0, &levels);
        EXPECT_GE(levels, l.minLevels) << "leaf " << l.leaf;

        auto expected = entries;
        for (auto& e : expected)
            e.key.resize(6, ' ');
        std::stable_sort(expected.begin(), expected.end(), [](const IndexEntry& a, const IndexEntry& b) {
            return a.key != b.key ? a.key < b.key : a.recordNumber < b.recordNumber;
        });
        ASSERT_EQ(keys.size(), expected.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::string stored = keys[i].key;
            // Trailing blanks come back as zero bytes, while the expected keys are padded with
            // blanks.
            std::replace(stored.begin(), stored.end(), '\0', ' ');
            ASSERT_EQ(stored, expected[i].key) << i;
            ASSERT_EQ(keys[i].recordNumber, expected[i].recordNumber) << i;
        }
        for (const auto& e : entries) {
            // Equal keys are sorted by record number, so the first match has the lowest one, and
            // that is what the search must return.
            const auto first = std::find_if(expected.begin(), expected.end(), [&](const IndexEntry& x) {
                return x.key.substr(0, x.key.find_last_not_of(' ') + 1) == e.key;
            });
            ASSERT_EQ(searchExact(img, 0, e.key), first->recordNumber) << e.key;
        }
        // The numbers stay below 120, so this key is absent.
        EXPECT_EQ(searchExact(img, 0, "999"), 0u);
    }
}

TEST(IndexImage, CompoundImageListsItsTagsInOneDirectoryLeaf)
{
    const std::string img = buildCompoundIndex(
        {{"NUM", "NUM", 4, {{"  12", 1}, {"   3", 2}}}, {"NAME", "UPPER(NAME)", 8, {{"ZED", 1}, {"ADA", 2}}}},
        {1, 2});
    EXPECT_EQ(img[14], 0x60);
    EXPECT_EQ(img.substr(0, 4), le32(1024));
    // Both tags share one leaf that is also the root, although the limit of 1 key per leaf was
    // given; the limits do not shape the directory.
    EXPECT_EQ(nodeAt(img, 1024).attributes, 3);

    const auto tags = compoundTags(img);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].first, "NAME"); // directory keys are in order
    EXPECT_EQ(tags[1].first, "NUM");
    // The directory's record numbers are offsets of tag headers. Each tag is a compact index
    // (0x20) in its own right; the image's 0x60 adds the compound bit 0x40.
    for (const auto& [name, offset] : tags) {
        EXPECT_EQ(offset % 512, 0u);
        EXPECT_EQ(tagAt(img, offset).options, 0x20);
    }
    const auto names = walkForward(img, tags[0].second);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].recordNumber, 2u);
    EXPECT_EQ(searchExact(img, tags[1].second, "   3"), 2u);
    EXPECT_EQ(searchExact(img, tags[1].second, "  12"), 1u);
}

TEST(IndexImage, EmptyIndexHasOneEmptyRootLeaf)
{
    const std::string img = buildCompactIndex({"K", "K", 4, {}});
    // 3 = root (1) + leaf (2); even without keys there is a node for readers to land on.
    EXPECT_EQ(nodeAt(img, 1024).attributes, 3);
    EXPECT_EQ(nodeAt(img, 1024).keyCount, 0);
    EXPECT_TRUE(walkForward(img, 0).empty());
}

TEST(IndexImage, RefusesKeysAndShapesItCannotWrite)
{
    struct Case {
        const char* name;
        IndexTagImage tag;
        IndexNodeLimits limits;
    };
    // In the last case a key length of 240 needs 8 bits for each of the two counts and the record
    // number needs 24, in all 40 bits against the 32 available. Interior nodes of one key are
    // refused because a level would have as many nodes as the one below and the tree would never
    // narrow to a root.
    const Case cases[] = {
        {"key longer than the key length", {"K", "K", 2, {{"ABC", 1}}}, {}},
        {"control character in a key", {"K", "K", 4, {{"A\tB", 1}}}, {}},
        {"record number 0", {"K", "K", 4, {{"A", 0}}}, {}},
        {"key length 0", {"K", "K", 0, {}}, {}},
        {"interior node of one key", {"K", "K", 4, {{"A", 1}}}, {1, 1}},
        {"record numbers beyond 4-byte key infos", {"K", "K", 240, {{"A", 0xFFFFFF}}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(buildCompactIndex(c.tag, c.limits), MetafileError) << c.name;

    EXPECT_THROW(buildCompoundIndex({{"lower", "K", 4, {}}}), MetafileError);
    EXPECT_THROW(buildCompoundIndex({{"A", "K", 4, {}}, {"A", "K", 4, {}}}), MetafileError);
    EXPECT_THROW(buildCompoundIndex({}), MetafileError);
}
