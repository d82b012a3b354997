/*
 * Checks the byte layout of a memo file image: a 512-byte header, then blocks that each hold a
 * big-endian kind, a big-endian length and the data. add returns the number of the first block
 * used, and dataOffset turns that number into the position of the data.
 */
#include "MemoFileImage.h"

#include "Bytes.h"

#include <gtest/gtest.h>

using namespace quarnel::metafile;

namespace {

std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

} // namespace

TEST(MemoFileImage, HeaderAndBlocksAreLaidOutAtBlockBoundaries)
{
    MemoFileImage memo(64);
    EXPECT_EQ(memo.add("Hello"), 8u); // 512-byte header = blocks 0 to 7
    const std::string sixty(60, 'x');
    EXPECT_EQ(memo.add(sixty, MemoFileImage::BinaryBlock), 9u); // 8 + 60 bytes need two blocks
    EXPECT_EQ(memo.add("z"), 11u);

    const std::string& img = memo.image();
    // Twelve blocks of 64 bytes: 8 for the header, then 1 + 2 + 1.
    ASSERT_EQ(img.size(), 512u + 64 * 4);
    EXPECT_EQ(img.substr(0, 4), be32(12)); // next free block
    EXPECT_EQ(img.substr(6, 2), std::string("\x00\x40", 2));
    EXPECT_EQ(img.substr(512, 13), be32(1) + be32(5) + "Hello");
    // "Hello" uses 8 + 5 = 13 bytes of its block, and the other 51 are zero.
    EXPECT_EQ(img.substr(525, 51), std::string(51, '\0'));
    EXPECT_EQ(img.substr(576, 8), be32(0) + be32(60));
    EXPECT_EQ(img.substr(584, 60), sixty);
    EXPECT_EQ(memo.dataOffset(11), 11u * 64 + 8);
    EXPECT_EQ(img.substr(memo.dataOffset(11) - 4, 5), be32(1) + "z");
}

TEST(MemoFileImage, BlockSizesThatDoNotDivideTheHeaderRoundItUp)
{
    MemoFileImage memo(1000);
    EXPECT_EQ(memo.add("a"), 1u);
    EXPECT_EQ(memo.image().size(), 2000u);
    EXPECT_EQ(readBE16(memo.image(), 6), 1000);

    // With one-byte blocks nothing is padded: 8 + 3 = 11 bytes follow the header.
    MemoFileImage tiny(1);
    EXPECT_EQ(tiny.add("abc"), 512u);
    EXPECT_EQ(tiny.image().size(), 512u + 11);

    EXPECT_THROW(MemoFileImage(0), MetafileError);
}
