/*
 * Turns lists of keys and record numbers into the bytes of a B-tree index image, either for one
 * tag or for several behind a directory leaf. appendTag does the work for both: it pads and sorts
 * the keys, fixes the bit widths, packs the leaves, stacks interior levels until one root is left,
 * then gives each node an offset and writes it. All offsets must be set before a node is written,
 * since nodes name their siblings and children. The tag header is filled in last because it holds
 * the root. Input that breaks a limit raises MetafileError.
 */
#include "IndexImage.h"

#include "AsciiCase.h"
#include "Bytes.h"

#include <algorithm>

namespace quarnel::metafile {

namespace {

constexpr std::size_t NodeSize = 512;
constexpr std::size_t HeaderSize = 1024;
constexpr std::size_t LeafInfoStart = 24;
constexpr std::size_t LeafRoom = NodeSize - LeafInfoStart; // 488
constexpr std::size_t InteriorRoom = NodeSize - 12;        // 500
constexpr std::uint32_t NoNode = 0xFFFFFFFFu;
constexpr std::uint8_t CompactOption = 0x20;
constexpr std::uint8_t CompoundOption = 0x40;
// At 240 the interior fan-out is still 500 / (240 + 8) = 2, the least with which a level shrinks
// into its parents; from 243 on it would drop to 1.
constexpr std::uint16_t MaxKeyLength = 240;

// Zero still takes one bit, so a mask built from the result is not empty. 10 gives 4, 240 gives 8.
int bitsFor(std::uint32_t value)
{
    int bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits == 0 ? 1 : bits;
}

// One format serves all leaves of a tag. packLeaves counts with infoBytes and leafBytes writes
// with it, so both must be given the same one.
struct LeafFormat {
    int recordBits = 0;
    int countBits = 0; // duplicate and trailing counts use the same width
    int infoBytes = 0;
};

// Either count can reach the full key length, so that length sets their width; the bits left over
// in the whole bytes go to the record number. Key length 10 and highest number 70000 need 17 + 2 *
// 4 = 25 bits, hence 4 bytes, 24 bits of them for the number. Key length 240 leaves 16 bits at
// most, so number 65536 throws.
LeafFormat leafFormat(std::uint16_t keyLength, std::uint32_t highestNumber, const std::string& what)
{
    LeafFormat f;
    f.countBits = bitsFor(keyLength);
    const int needed = bitsFor(highestNumber) + 2 * f.countBits;
    f.infoBytes = std::max(3, (needed + 7) / 8);
    // Readers take a key info as one 32-bit word; wider entries are not written.
    if (f.infoBytes > 4)
        throw MetafileError(what + ": record numbers up to " + std::to_string(highestNumber)
                            + " with keys of " + std::to_string(keyLength)
                            + " bytes need more than 4 bytes per key info");
    f.recordBits = f.infoBytes * 8 - 2 * f.countBits;
    return f;
}

// Filled in stages: entries when the tree is shaped, offset when space is reserved, children once
// the level below has its offsets. children[i] belongs to entries[i].
struct Node {
    bool leaf = true;
    std::vector<IndexEntry> entries;       // leaf: its keys; interior: highest key of each child
    std::vector<std::uint32_t> children;   // interior only
    std::uint32_t offset = 0;
};

std::size_t trailingBlanks(const std::string& key)
{
    std::size_t n = 0;
    while (n < key.size() && key[key.size() - 1 - n] == ' ')
        ++n;
    return n;
}

std::size_t commonPrefix(const std::string& a, const std::string& b)
{
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// Leaves bytes 0 to 11 zero for linkLevel to fill. Key infos grow upwards from 24 and key bytes
// downwards from 512; they do not cross because packLeaves charged the same cost for each key.
std::string leafBytes(const Node& node, std::uint16_t keyLength, const LeafFormat& f)
{
    std::string out(NodeSize, '\0');
    const std::uint32_t recordMask = f.recordBits >= 32 ? 0xFFFFFFFFu : ((1u << f.recordBits) - 1);
    const std::uint32_t countMask = (1u << f.countBits) - 1;
    putLE32(out, 14, recordMask);
    out[18] = static_cast<char>(countMask);
    out[19] = static_cast<char>(countMask);
    out[20] = static_cast<char>(f.recordBits);
    out[21] = static_cast<char>(f.countBits);
    out[22] = static_cast<char>(f.countBits);
    out[23] = static_cast<char>(f.infoBytes);
    std::size_t keyEnd = NodeSize;
    std::string previous; // the previous key as the reader rebuilds it, trailing blanks cut
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
        const std::string& key = node.entries[i].key;
        const std::size_t trail = trailingBlanks(key);
        // Keys arrive padded to keyLength, so trail cannot exceed it. A key of blanks alone
        // becomes empty here and stores no key bytes.
        const std::string stripped = key.substr(0, keyLength - trail);
        // After "AB", the key "AB C" shares 2 bytes, not 3, because the cut key has no blank to
        // match. The first key of a leaf shares nothing, so a leaf can be read without its left
        // neighbour.
        const std::size_t dup = i == 0 ? 0 : commonPrefix(previous, stripped);
        const std::size_t fresh = keyLength - dup - trail;
        keyEnd -= fresh;
        out.replace(keyEnd, fresh, stripped.substr(dup));
        // With key length 10 and 16 record bits, "ABD" with record 5 after "ABC" has dup 2 and
        // trail 7: 5 | 2 << 16 | 7 << 20 = 0x720005, stored as 05 00 72. Its only fresh byte is
        // the D.
        const std::uint32_t info = node.entries[i].recordNumber
            | static_cast<std::uint32_t>(dup) << f.recordBits
            | static_cast<std::uint32_t>(trail) << (f.recordBits + f.countBits);
        for (int b = 0; b < f.infoBytes; ++b)
            out[LeafInfoStart + i * f.infoBytes + b] = static_cast<char>((info >> (8 * b)) & 0xFF);
        previous = stripped;
    }
    const std::size_t used = LeafInfoStart + node.entries.size() * f.infoBytes;
    putLE16(out, 12, static_cast<std::uint16_t>(keyEnd - used));
    return out;
}

// Keys are stored whole, without the prefix and blank savings of a leaf, so each entry takes
// keyLength + 8 bytes. The fan-out in appendTag keeps them inside the node, and children must be
// filled before the call.
std::string interiorBytes(const Node& node, std::uint16_t keyLength)
{
    std::string out(NodeSize, '\0');
    std::size_t at = 12;
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
        out.replace(at, keyLength, node.entries[i].key);
        putBE32(out, at + keyLength, node.entries[i].recordNumber);
        putBE32(out, at + keyLength + 4, node.children[i]);
        at += keyLength + 8u;
    }
    return out;
}

// Splits sorted entries into leaves, respecting both the byte room of a leaf
// and the caller's limit on keys.
std::vector<Node> packLeaves(const std::vector<IndexEntry>& sorted, std::uint16_t keyLength,
                             const LeafFormat& f, int maxKeys)
{
    // Starting with one leaf gives a tag without entries a root that holds no keys.
    std::vector<Node> leaves(1);
    std::size_t used = 0;
    std::string previous;
    for (const auto& e : sorted) {
        const std::size_t trail = trailingBlanks(e.key);
        const std::string stripped = e.key.substr(0, keyLength - trail);
        Node& current = leaves.back();
        std::size_t dup = current.entries.empty() ? 0 : commonPrefix(previous, stripped);
        std::size_t cost = f.infoBytes + (keyLength - dup - trail);
        const bool full = maxKeys > 0 && current.entries.size() >= static_cast<std::size_t>(maxKeys);
        if (!current.entries.empty() && (full || used + cost > LeafRoom)) {
            leaves.emplace_back();
            used = 0;
            // A key that opens a leaf loses its shared prefix, so its cost is worked out anew.
            // With 3-byte infos and key length 10, "ABD" after "ABC" costs 4 bytes, but 6 at the
            // start of a leaf. The largest cost, 4 + 240, fits an empty leaf.
            cost = f.infoBytes + (keyLength - trail);
        }
        leaves.back().entries.push_back(e);
        used += cost;
        previous = stripped;
    }
    return leaves;
}

// The whole level needs its offsets beforehand, since a node also names its right neighbour. The
// root is alone in its level, so both its links are NoNode; a tree of a single leaf gets
// attributes 2 | 1 = 3.
void linkLevel(std::vector<Node>& level, std::string& image, std::uint16_t keyLength,
               const LeafFormat& f, bool isRoot)
{
    for (std::size_t i = 0; i < level.size(); ++i) {
        Node& n = level[i];
        std::string bytes = n.leaf ? leafBytes(n, keyLength, f) : interiorBytes(n, keyLength);
        putLE16(bytes, 0, static_cast<std::uint16_t>((n.leaf ? 2 : 0) | (isRoot ? 1 : 0)));
        putLE16(bytes, 2, static_cast<std::uint16_t>(n.entries.size()));
        putLE32(bytes, 4, i == 0 ? NoNode : level[i - 1].offset);
        putLE32(bytes, 8, i + 1 == level.size() ? NoNode : level[i + 1].offset);
        image.replace(n.offset, NodeSize, bytes);
    }
}

std::string tagHeader(std::uint32_t root, std::uint32_t end, std::uint16_t keyLength, std::uint8_t options,
                      const std::string& expression)
{
    std::string h(HeaderSize, '\0');
    putLE32(h, 0, root);
    putLE32(h, 4, NoNode);
    putLE32(h, 8, end);
    putLE16(h, 12, keyLength);
    h[14] = static_cast<char>(options);
    h[15] = 1;
    h.replace(16, expression.size(), expression);
    // The length counts the zero byte after the text, which the zero-filled buffer supplies; an
    // empty expression gives 1.
    putLE16(h, 510, static_cast<std::uint16_t>(expression.size() + 1));
    h.replace(512, expression.size(), expression);
    return h;
}

void checkTag(const IndexTagImage& tag, const std::string& what)
{
    if (tag.keyLength == 0 || tag.keyLength > MaxKeyLength)
        throw MetafileError(what + ": key length must be 1 to " + std::to_string(MaxKeyLength));
    if (tag.expression.size() > 219)
        throw MetafileError(what + ": key expression longer than 219 characters");
    for (const auto& e : tag.entries) {
        if (e.key.size() > tag.keyLength)
            throw MetafileError(what + ": key \"" + e.key + "\" is longer than " + std::to_string(tag.keyLength));
        for (char c : e.key)
            if (static_cast<unsigned char>(c) < 0x20)
                throw MetafileError(what + ": key \"" + e.key + "\" holds a control character");
        if (e.recordNumber == 0)
            throw MetafileError(what + ": record numbers count from 1");
    }
}

// Appends one tag (header and tree) at the end of `image`, which is kept a
// multiple of 512 bytes; returns the offset of the tag's header.
std::uint32_t appendTag(std::string& image, const IndexTagImage& tag, std::uint8_t options,
                        IndexNodeLimits limits, const std::string& what)
{
    checkTag(tag, what);
    // An interior limit of 1 would give each child a parent of its own, and the loop that adds
    // levels would never get down to one root.
    if (limits.maxLeafKeys < 0 || limits.maxInteriorKeys < 0 || limits.maxInteriorKeys == 1)
        throw MetafileError(what + ": nodes need room for at least 1 leaf key and 2 interior keys");

    // checkTag has to run before the padding: for a key longer than keyLength the unsigned pad
    // count would wrap to a huge number.
    std::vector<IndexEntry> sorted = tag.entries;
    for (auto& e : sorted)
        e.key.append(tag.keyLength - e.key.size(), ' ');
    // std::string compares its characters as unsigned bytes, so keys with bytes from 0x80 up also
    // sort in index order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.key != b.key ? a.key < b.key : a.recordNumber < b.recordNumber;
    });
    std::uint32_t highest = 1;
    for (const auto& e : sorted)
        highest = std::max(highest, e.recordNumber);
    const LeafFormat f = leafFormat(tag.keyLength, highest, what);

    const std::uint32_t headerOffset = static_cast<std::uint32_t>(image.size());
    image.append(HeaderSize, '\0');

    std::vector<std::vector<Node>> levels;
    levels.push_back(packLeaves(sorted, tag.keyLength, f, limits.maxLeafKeys));
    // Key length 10 gives 500 / 18 = 27 children per node; 60 leaves then make parents of 27, 27
    // and 6 entries, with one root above them.
    std::size_t fanOut = InteriorRoom / (tag.keyLength + 8u);
    if (limits.maxInteriorKeys > 0)
        fanOut = std::min(fanOut, static_cast<std::size_t>(limits.maxInteriorKeys));
    while (levels.back().size() > 1) {
        std::vector<Node> parents;
        const auto& children = levels.back();
        for (std::size_t i = 0; i < children.size(); i += fanOut) {
            Node p;
            p.leaf = false;
            for (std::size_t j = i; j < std::min(children.size(), i + fanOut); ++j)
                p.entries.push_back(children[j].entries.back());
            parents.push_back(std::move(p));
        }
        // children refers into levels, whose storage may move here, so it must not be used after
        // this call.
        levels.push_back(std::move(parents));
    }

    for (auto& level : levels)
        for (auto& node : level) {
            if (image.size() > 0xFFFFFFFFu - NodeSize)
                throw MetafileError(what + ": index image larger than 4 GB");
            node.offset = static_cast<std::uint32_t>(image.size());
            image.append(NodeSize, '\0');
        }
    // The running child index repeats the order in which the parents were grouped. Three leaves
    // under a limit of 2 give parents with children 0 and 1, then 2.
    for (std::size_t l = 1; l < levels.size(); ++l) {
        std::size_t child = 0;
        for (auto& p : levels[l])
            for (std::size_t k = 0; k < p.entries.size(); ++k)
                p.children.push_back(levels[l - 1][child++].offset);
    }
    for (std::size_t l = 0; l < levels.size(); ++l)
        linkLevel(levels[l], image, tag.keyLength, f, l + 1 == levels.size());

    image.replace(headerOffset, HeaderSize,
                  tagHeader(levels.back().front().offset, static_cast<std::uint32_t>(image.size()),
                            tag.keyLength, options, tag.expression));
    return headerOffset;
}

} // namespace

// tag.name goes into error messages only; the image does not hold it.
std::string buildCompactIndex(const IndexTagImage& tag, IndexNodeLimits limits)
{
    std::string image;
    appendTag(image, tag, CompactOption, limits, "index " + tag.name);
    putLE32(image, 8, static_cast<std::uint32_t>(image.size()));
    return image;
}

std::string buildCompoundIndex(const std::vector<IndexTagImage>& tags, IndexNodeLimits limits)
{
    if (tags.empty())
        throw MetafileError("a compound index needs at least one tag");
    // The directory is an ordinary tag whose record numbers are header offsets. Key length 10
    // leaves at most 24 bits for them, so a tag header beyond 0xFFFFFF makes leafFormat throw.
    IndexTagImage directory;
    directory.name = "tag directory";
    directory.keyLength = 10;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const auto& name = tags[i].name;
        if (name.empty() || name.size() > directory.keyLength || name != ascii::upper(name)
            || name.find(' ') != std::string::npos)
            throw MetafileError("index tag \"" + name + "\": names have 1 to 10 upper-case characters, no blank");
        for (std::size_t j = 0; j < i; ++j)
            if (tags[j].name == name)
                throw MetafileError("index tag " + name + " is declared twice");
    }

    // The directory header and its single leaf come first; the tags follow,
    // and the directory leaf is written last, once their offsets are known.
    std::string image(HeaderSize + NodeSize, '\0');
    for (const auto& tag : tags) {
        const std::uint32_t at = appendTag(image, tag, CompactOption, limits, "index tag " + tag.name);
        directory.entries.push_back({tag.name, at});
    }
    std::string dirImage;
    // The caller's limits are not passed on, as a small leaf limit would split the directory. How
    // many tags fit depends on their names: with 3-byte infos and ten new bytes each, 37 tags take
    // 481 of the 488 bytes.
    appendTag(dirImage, directory, CompactOption | CompoundOption, {}, "tag directory");
    if (dirImage.size() != HeaderSize + NodeSize)
        throw MetafileError("too many index tags for one directory node");
    // The directory was laid out at offset 0 by itself, so its node offsets
    // already match; only the end of the image changes.
    image.replace(0, dirImage.size(), dirImage);
    // The directory's header still gives 1536, its own size, as the end; readers need the end of
    // the whole image.
    putLE32(image, 8, static_cast<std::uint32_t>(image.size()));
    return image;
}

} // namespace quarnel::metafile
