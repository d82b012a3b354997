#pragma once

// Searching the index images of embedded tables, and walking from the key
// found to its neighbours in index order.
//
// An index image is a header followed by 512-byte nodes; every offset is
// relative to the image's start.
//
//   header (1024 bytes)            node (512 bytes)
//   0   root node offset   LE4     0   attributes LE2: bit 0x02 leaf
//   4   free list          LE4     2   key count  LE2
//   8   end of file        LE4     4   left sibling  LE4 (-1 = none)
//   12  key length         LE2     8   right sibling LE4 (-1 = none)
//   14  options: 0x40 compound,    interior, from 12: entries of key length + 8
//       0x20 compact                   bytes: key, record number, child offset (BE4)
//   16.. expressions (not read)    leaf, from 12: free space LE2, record-number
//                                      mask LE4, duplicate mask, trailing mask,
//                                      record-number bits, duplicate bits,
//                                      trailing bits, bytes per key info (I);
//                                      from 24 the key infos (I bytes each, LE),
//                                      and the key bytes packed backwards from
//                                      the node's end
//
// A key info holds, from its low bits up, the record number, the count of
// leading bytes shared with the previous key and the count of trailing blanks
// left out; a leaf key is expanded to the key length with zero bytes in place
// of the trailing blanks. A compound index keeps one compact index per tag;
// its root leaf lists the tag names with the offsets of their headers.
//
// Nothing in an image is trusted: every node offset, key length and count is
// checked against the image, and every walk along the siblings is bounded by
// the number of nodes the image can hold. A damaged image answers "not found".
//
// The search state is engine-wide: one search at a time, and a walk is valid
// only after a search and until the next search or release.

#include "MetafileReader.h"

#include <cstdint>
#include <string_view>

namespace ketrel {

enum KZi_MatchMode : int32_t {
    KZi_MATCH_EXACT = 0,      // the key itself
    KZi_MATCH_PREFIX = 1,     // the first key that begins with the search key
    KZi_MATCH_NOT_LESS = 2,   // the first key not less than the search key
    KZi_MATCH_OR_BEFORE = 3   // the search key, or the key just before it
};

// Results below 1 of a search.
inline constexpr int32_t KZi_INDEX_NOT_FOUND = -1;
inline constexpr int32_t KZi_INDEX_NO_TAG = -2;      // compound: no such tag; mode 3: nothing before
// Results of a walk.
inline constexpr int32_t KZi_WALK_AT_START = -2;
inline constexpr int32_t KZi_WALK_AT_END = -3;
inline constexpr int32_t KZi_WALK_NO_SEARCH = -4;
inline constexpr int32_t KZi_WALK_MAX = 500;          // numbers one walk can deliver

// Searches the index image for the key (cut to 79 characters); in a compound
// index, under the tag (cut to 15 characters, case matters). Answers the
// record number (from 1) or a negative result. Fails with 101, 102 or 108
// when its buffers cannot be had.
int32_t KZi_IndexSearch(const KZi_Span& image, std::string_view tag, std::string_view key, int32_t mode);

// Up to `count` record numbers (at most KZi_WALK_MAX) from the search's
// position on, forward for direction 1 and backward otherwise, delivered in
// index order. With mustMatch a key that no longer matches the search key in
// the search's mode ends the walk. Answers 0, KZi_WALK_AT_START,
// KZi_WALK_AT_END (with the numbers found so far) or KZi_WALK_NO_SEARCH.
int32_t KZi_IndexWalk(int32_t direction, int32_t* numbers, int32_t count, int32_t* found, bool mustMatch);

// Ends the walk and releases the search buffers.
void KZi_IndexRelease();

} // namespace ketrel
