/*
 * Builds a memo file in one growing string: the constructor lays down the header, and add()
 * appends memos padded to whole blocks, then refreshes the next-free-block number, so image() is
 * complete after each call.
 */
#include "MemoFileImage.h"

#include "Bytes.h"

namespace quarnel::metafile {

MemoFileImage::MemoFileImage(std::uint16_t blockSize)
    : blockSize_(blockSize)
{
    if (blockSize_ == 0)
        throw MetafileError("memo block size must be at least 1");
    image_.assign(headerEnd(), '\0');
    putBE32(image_, 0, static_cast<std::uint32_t>(image_.size() / blockSize_));
    putBE16(image_, 6, blockSize_);
}

std::size_t MemoFileImage::headerEnd() const
{
    // The header is rounded up to whole blocks so that every memo starts on a
    // boundary that its block number can express.
    return (HeaderSize + blockSize_ - 1) / blockSize_ * blockSize_;
}

std::uint32_t MemoFileImage::add(std::string_view data, std::uint32_t blockType)
{
    // Leaves room for the 8-byte block header within 31 bits.
    if (data.size() > 0x7FFFFFFFu - 8)
        throw MetafileError("memo of " + std::to_string(data.size()) + " bytes is too large");
    const std::size_t start = image_.size();
    const std::uint64_t block = start / blockSize_;
    if (block > 0xFFFFFFFFu)
        throw MetafileError("memo file grew beyond the reach of a block number");
    appendBE32(image_, blockType);
    appendBE32(image_, static_cast<std::uint32_t>(data.size()));
    image_.append(data);
    const std::size_t used = image_.size() - start;
    // With 64-byte blocks, 5 data bytes use 13 with the block header, so 51 zeros follow and the
    // next memo starts one block later.
    const std::size_t rounded = (used + blockSize_ - 1) / blockSize_ * blockSize_;
    image_.append(rounded - used, '\0');
    putBE32(image_, 0, static_cast<std::uint32_t>(image_.size() / blockSize_));
    return static_cast<std::uint32_t>(block);
}

} // namespace quarnel::metafile
