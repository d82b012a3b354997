/*
 * Builds index images as byte strings: nodes and headers are filled field by field, gathered as
 * parts with offsets, and laid over a zero-filled image. One sample tree serves both a compact and
 * a compound index, so its root offset decides where its child and sibling links point. Values are
 * little-endian except the child offsets of interior nodes, which are big-endian. Field writes do
 * not grow a string, so a buffer needs its full size first.
 */
#include "IndexFixture.h"

#include "MetafileFixture.h"

#include <algorithm>

namespace ketrel::test {

namespace {

void putLE(std::string& s, size_t at, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putBE(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

} // namespace

void putLE32(std::string& s, size_t at, uint32_t v) { putLE(s, at, v, 4); }
void putBE32(std::string& s, size_t at, uint32_t v) { putBE(s, at, v); }

std::string leafNode(int32_t left, int32_t right, const std::vector<LeafKey>& keys, uint16_t attributes)
{
    std::string n(512, '\0');
    putLE(n, 0, attributes, 2);
    putLE(n, 2, static_cast<uint32_t>(keys.size()), 2);
    putLE(n, 4, static_cast<uint32_t>(left), 4);
    putLE(n, 8, static_cast<uint32_t>(right), 4);
    putLE(n, 14, 0x0FFF, 4);
    n[18] = 0x3F;
    n[19] = 0x3F;
    n[20] = 12;
    n[21] = 6;
    n[22] = 6;
    n[23] = 3;
    size_t end = 512;
    for (size_t i = 0; i < keys.size(); ++i) {
        const LeafKey& k = keys[i];
        // The record must stay below 4096 and dup and trail below 64, or they run into the next
        // field. BOB record 2 with one trailing blank packs to 0x040002, stored as 02 00 04.
        putLE(n, 24 + 3 * i, k.record | uint32_t(k.dup) << 12 | uint32_t(k.trail) << 18, 3);
        // `end` moves down before the copy, so the first key finishes at the node's last byte and
        // later ones sit below it.
        end -= k.fresh.size();
        n.replace(end, k.fresh.size(), k.fresh);
    }
    // The free space between infos and key bytes is known only after the loop: for keys like L1's,
    // 505 - 24 - 9 = 472.
    putLE(n, 12, static_cast<uint32_t>(end - 24 - 3 * keys.size()), 2);
    return n;
}

std::string interiorNode(int keyLength, const std::vector<InteriorEntry>& entries, uint16_t attributes)
{
    std::string n(512, '\0');
    putLE(n, 0, attributes, 2);
    putLE(n, 2, static_cast<uint32_t>(entries.size()), 2);
    putLE(n, 4, 0xFFFFFFFF, 4);
    putLE(n, 8, 0xFFFFFFFF, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 12 + i * (keyLength + 8);
        n.replace(at, keyLength, text(entries[i].key, keyLength));
        // The four bytes between key and child offset stay zero; with 4-byte keys the first child
        // offset is at 12 + 8 = 20.
        putBE(n, at + keyLength + 4, entries[i].child);
    }
    return n;
}

std::string indexHeader(uint32_t root, uint16_t keyLength, uint8_t options)
{
    std::string h(1024, '\0');
    putLE(h, 0, root, 4);
    putLE(h, 4, 0xFFFFFFFF, 4);
    putLE(h, 12, keyLength, 2);
    h[14] = static_cast<char>(options);
    h.replace(16, 4, "NAME");
    return h;
}

std::string assemble(const std::vector<Part>& parts, int64_t size)
{
    // The image grows to the furthest part end, so `size` is a minimum. Where parts overlap, the
    // later one wins.
    for (const Part& p : parts)
        size = std::max<int64_t>(size, p.offset + static_cast<int64_t>(p.bytes.size()));
    std::string image(static_cast<size_t>(size), '\0');
    for (const Part& p : parts)
        image.replace(static_cast<size_t>(p.offset), p.bytes.size(), p.bytes);
    return image;
}

std::vector<Part> namesTree(uint32_t rootAt)
{
    const uint32_t l1 = rootAt + 512, l2 = rootAt + 1024, l3 = rootAt + 1536;
    // L1 written out from the format: attributes 2 (leaf), 3 keys, no left
    // sibling, right sibling L2; free space; masks 0x0FFF, 0x3F, 0x3F; bits
    // 12, 6, 6; 3 bytes per key info. Infos: ANNA rec 5; BOB rec 2 with one
    // trailing blank; BOB rec 7 sharing 3 bytes with one trailing blank.
    // Key bytes from the node's end backwards: "ANNA", then "BOB".
    std::string first(
        "\x02\x00\x03\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xD8\x01\xFF\x0F\x00\x00\x3F\x3F\x0C\x06\x06\x03"
        "\x05\x00\x00"
        "\x02\x00\x04"
        "\x07\x30\x04",
        33);
    // The literal's length is passed as 33 because its zero bytes would end it early. Padding to
    // 505 puts the seven key bytes at the node's end.
    first += std::string(505 - first.size(), '\0') + "BOBANNA";
    // The right sibling depends on rootAt, so it is written over the literal's zeros.
    putLE(first, 8, l2, 4);
    return {
        {rootAt, interiorNode(4, {{"BOB", l1}, {"EVE", l2}, {"FRED", l3}})},
        {l1, first},
        {l2, leafNode(static_cast<int32_t>(l1), static_cast<int32_t>(l3),
                      {{1, 0, 0, "CARL"}, {4, 0, 0, "DORA"}, {3, 0, 1, "EVE"}})},
        {l3, leafNode(static_cast<int32_t>(l2), -1, {{8, 0, 1, "EVE"}, {6, 0, 0, "FRED"}})},
    };
}

std::string namesCompactIndex()
{
    std::vector<Part> parts = namesTree(1024);
    parts.push_back({0, indexHeader(1024, 4, 0x20)});
    return assemble(parts);
}

std::string namesCompoundIndex()
{
    std::vector<Part> parts = namesTree(4096);
    // Key length 10 is a tag's four letters plus six trailing blanks; the tag list's record
    // numbers are header offsets.
    parts.push_back({0, indexHeader(1024, 10, 0x60)});
    // The tag list: "CODE" -> header at 1536, "NAME" -> header at 2560.
    parts.push_back({1024, leafNode(-1, -1, {{1536, 0, 6, "CODE"}, {2560, 0, 6, "NAME"}}, 3)});
    parts.push_back({1536, indexHeader(3584, 4, 0x20)});
    parts.push_back({3584, leafNode(-1, -1, {{10, 0, 2, "A1"}, {11, 0, 2, "B2"}}, 3)});
    parts.push_back({2560, indexHeader(4096, 4, 0x20)});
    return assemble(parts);
}

std::string namesTable()
{
    const char* names[kNamesRecords] = {"CARL", "BOB", "EVE", "DORA", "ANNA", "FRED", "BOB", "EVE"};
    std::vector<std::string> rows;
    for (int i = 0; i < kNamesRecords; ++i)
        rows.push_back(text(names[i], 4) + text("row " + std::to_string(i + 1), 10));
    return dbfImage({{"NAME", 'C', 4}, {"INFO", 'C', 10}}, rows);
}

} // namespace ketrel::test
