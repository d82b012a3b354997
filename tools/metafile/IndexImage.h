#pragma once

// Index images in the compact (single key) and compound (several tags) forms.
//
// A tag is a 1024-byte header and a B-tree of 512-byte nodes; every offset is
// counted from the start of the image.
//
//   header:   0 root node   4 free list (-1)   8 end of image   12 key length (LE16)
//             14 options (0x20 compact, 0x40 compound)   15 signature
//             16 key expression   502 order   510 key expression length
//             512 key expression pool
//   node:     0 attributes (1 root, 2 leaf)   2 key count   4 left   8 right (-1 none)
//   interior: from 12, entries of key + record number (BE32) + child (BE32);
//             the key is the highest key below that child, blank-padded.
//   leaf:     12 free bytes   14 record number mask (LE32)   18 duplicate mask
//             19 trailing mask   20-22 bits of each   23 bytes per key info (I)
//             24 key infos, I bytes each, little-endian: record number, then
//             duplicate count, then trailing count; the new bytes of each key
//             are packed backwards from the node's end, the first key's last.
//
// Keys are compared byte by byte; trailing blanks are not stored (the reader
// sees zero bytes there), which is why keys may not hold control characters:
// their order would differ between the blank-padded and the zero-padded form.
//
// A compound image starts with a compact-style header (options 0x60) whose
// root is one leaf listing the tags: key = tag name, record number = offset of
// the tag's header.

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::metafile {

struct IndexEntry {
    std::string key;               // at most the key length; blank-padded
    std::uint32_t recordNumber = 0; // from 1
};

// Upper bounds on keys per node, so that tests get several levels from a few
// keys; 0 means as many as fit into 512 bytes.
struct IndexNodeLimits {
    int maxLeafKeys = 0;
    int maxInteriorKeys = 0;
};

struct IndexTagImage {
    std::string name;        // compound tags: 1 to 10 characters
    std::string expression;  // key expression text (kept for readers of the header)
    std::uint16_t keyLength = 0;
    std::vector<IndexEntry> entries; // any order; written in key order, equal keys by record number
};

std::string buildCompactIndex(const IndexTagImage& tag, IndexNodeLimits limits = {});
std::string buildCompoundIndex(const std::vector<IndexTagImage>& tags, IndexNodeLimits limits = {});

} // namespace quarnel::metafile
