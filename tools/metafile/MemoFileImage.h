#pragma once

// Image of a memo file: a 512-byte header (next free block, big-endian, at 0;
// block size, big-endian, at 6), then blocks of `blockSize` bytes. A memo
// starts at a block boundary: 4 bytes block type and 4 bytes data length
// (both big-endian), then the data, padded with zeros to the next boundary.
// Block numbers count from the start of the file, header included, so the
// first usable block is the one just past the header.
//
//   0        4    6    8                          512
//   | next   |    |size|  ...zero...              | block n: type|len|data...

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::metafile {

class MemoFileImage {
public:
    static constexpr std::size_t HeaderSize = 512;
    static constexpr std::uint32_t TextBlock = 1;
    static constexpr std::uint32_t BinaryBlock = 0;

    explicit MemoFileImage(std::uint16_t blockSize = 64);

    // Stores `data` as a new memo and returns its block number.
    std::uint32_t add(std::string_view data, std::uint32_t blockType = TextBlock);

    std::uint16_t blockSize() const { return blockSize_; }
    bool empty() const { return image_.size() == headerEnd(); }
    // Offset of a block's data within the image (block start + 8).
    std::size_t dataOffset(std::uint32_t block) const { return std::size_t(block) * blockSize_ + 8; }

    const std::string& image() const { return image_; }

private:
    std::size_t headerEnd() const;

    std::uint16_t blockSize_;
    std::string image_;
};

} // namespace quarnel::metafile
