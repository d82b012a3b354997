/*
 * Holds a written metafile as one byte string, works out where its parts lie and overwrites chosen
 * bytes in place. Positions form a chain: the directory header and row count give the start of the
 * memo area, and block numbers in the rows lead from there to the embedded files. Nothing is
 * cached, so a change by one setter shows in the next lookup. entry() reads the whole directory,
 * so one row whose file block leads outside the bytes makes lookups of other names throw too; make
 * such a change last.
 */
#include "MetafileImage.h"

#include "AsciiCase.h"
#include "AtomicFile.h"
#include "Bytes.h"

namespace quarnel::metafile {

namespace {

constexpr std::size_t DirectoryStart = 512;
constexpr std::size_t RowLength = 56;

struct FieldPlace {
    std::size_t offset;
    int width;
};

// Offsets count from the row's deletion flag and must agree with the columns entries() reads: flag
// at 0, name at 1 to 12, a blank at 13, then the numbers.
FieldPlace place(MetafileImage::DirectoryField field)
{
    switch (field) {
    case MetafileImage::DirectoryField::RecordCount: return {14, 6};
    case MetafileImage::DirectoryField::RecordLength: return {20, 6};
    case MetafileImage::DirectoryField::FileBlock: return {26, 10};
    case MetafileImage::DirectoryField::MemoBlock: return {36, 10};
    case MetafileImage::DirectoryField::IndexBlock: return {46, 10};
    }
    return {0, 0};
}

// Skips blanks, takes an optional minus and stops at the first character that is no digit. An
// all-blank column therefore gives 0, which entries() takes as no block.
long long number(std::string_view text)
{
    long long v = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + (text[i] - '0');
    return negative ? -v : v;
}

} // namespace

MetafileImage::MetafileImage(std::string bytes)
    : bytes_(std::move(bytes))
{
}

std::size_t MetafileImage::need(std::size_t offset, std::size_t count) const
{
    // Comparing with the bytes left, instead of adding offset and count, keeps a huge count from
    // wrapping past the test. With 100 bytes, offset 98 and count 4 are refused because 4 is more
    // than 2.
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        throw MetafileError("metafile image: " + std::to_string(count) + " bytes at " + std::to_string(offset)
                            + " lie outside its " + std::to_string(bytes_.size()) + " bytes");
    return offset;
}

std::size_t MetafileImage::directoryHeaderLength() const
{
    need(DirectoryStart, 32);
    // Little-endian, low byte first: 0x21 0x01 gives 33 + 256 = 289. The casts keep a byte of 0x80
    // or more from turning negative where char is signed.
    return static_cast<std::uint8_t>(bytes_[DirectoryStart + 8]) | static_cast<std::uint8_t>(bytes_[DirectoryStart + 9]) << 8;
}

std::size_t MetafileImage::directoryRowCount() const
{
    need(DirectoryStart, 32);
    return readLE32(bytes_, DirectoryStart + 4);
}

std::size_t MetafileImage::memoAreaStart() const
{
    // The extra 1 is the end mark after the last row. A header of 289 bytes and 10 rows put the
    // memo area at 512 + 289 + 560 + 1 = 1362.
    return DirectoryStart + directoryHeaderLength() + RowLength * directoryRowCount() + 1;
}

std::uint16_t MetafileImage::memoBlockSize() const
{
    return readBE16(bytes_, need(memoAreaStart() + 6, 2));
}

std::size_t MetafileImage::blockDataPosition(std::size_t memoFilePosition, std::uint32_t block) const
{
    // The block size comes from the memo file at hand, since an embedded one has its own header.
    // Data follows the block's 8-byte header: with 64-byte blocks, block 3 has its data 64 * 3 + 8
    // = 200 bytes in.
    const std::uint16_t size = readBE16(bytes_, need(memoFilePosition + 6, 2));
    return memoFilePosition + std::size_t(size) * block + 8;
}

std::vector<MetafileImage::Entry> MetafileImage::entries() const
{
    std::vector<Entry> out;
    const std::size_t first = DirectoryStart + directoryHeaderLength();
    const std::size_t area = memoAreaStart();
    for (std::size_t k = 0; k < directoryRowCount(); ++k) {
        const std::size_t at = need(first + RowLength * k, RowLength);
        const std::string_view row(bytes_.data() + at, RowLength);
        Entry e;
        e.name = trimRight(row.substr(1, 12));
        e.rowOffset = at;
        e.recordCount = number(row.substr(14, 6));
        e.recordLength = number(row.substr(20, 6));
        e.fileBlock = static_cast<std::uint32_t>(number(row.substr(26, 10)));
        e.memoBlock = static_cast<std::uint32_t>(number(row.substr(36, 10)));
        e.indexBlock = static_cast<std::uint32_t>(number(row.substr(46, 10)));
        if (e.fileBlock != 0) {
            e.filePosition = blockDataPosition(area, e.fileBlock);
            // The length is the second half of the 8-byte block header, so it ends right where the
            // data begins.
            e.fileLength = readBE32(bytes_, need(e.filePosition - 4, 4));
        }
        if (e.memoBlock != 0)
            e.memoPosition = blockDataPosition(area, e.memoBlock);
        if (e.indexBlock != 0)
            e.indexPosition = blockDataPosition(area, e.indexBlock);
        out.push_back(std::move(e));
    }
    return out;
}

MetafileImage::Entry MetafileImage::entry(std::string_view name) const
{
    // Only the wanted name is upper-cased, not the stored one, so an entry renamed to lower case
    // is no longer found by any spelling.
    const std::string wanted = ascii::upper(name);
    for (auto& e : entries())
        if (e.name == wanted)
            return e;
    throw MetafileError("metafile image: no directory entry " + wanted);
}

std::size_t MetafileImage::rowDataPosition(std::string_view table, std::size_t row) const
{
    const Entry e = entry(table);
    if (e.filePosition == 0)
        throw MetafileError("metafile image: " + e.name + " has no image");
    need(e.filePosition, 12);
    const std::size_t headerLength = static_cast<std::uint8_t>(bytes_[e.filePosition + 8])
        | static_cast<std::uint8_t>(bytes_[e.filePosition + 9]) << 8;
    const std::size_t recordLength = static_cast<std::uint8_t>(bytes_[e.filePosition + 10])
        | static_cast<std::uint8_t>(bytes_[e.filePosition + 11]) << 8;
    if (row >= readLE32(bytes_, e.filePosition + 4))
        throw MetafileError("metafile image: " + e.name + " has no row " + std::to_string(row));
    // The 1 steps over the deletion flag, which the record length includes. With a header of 65
    // and records of 20 bytes, row 2 has its data at 65 + 40 + 1 = 106 from the table's start.
    return need(e.filePosition + headerLength + recordLength * row + 1, recordLength - 1);
}

std::size_t MetafileImage::rowMemoPosition(std::string_view table, std::size_t row, std::size_t columnOffset) const
{
    const std::size_t at = need(rowDataPosition(table, row) + columnOffset, 10);
    // This number counts blocks of the table's own memo file, not of the metafile's memo area, so
    // it is resolved from memoPosition below.
    const long long block = number(std::string_view(bytes_).substr(at, 10));
    if (block <= 0)
        return 0;
    const Entry e = entry(table);
    if (e.memoPosition == 0)
        throw MetafileError("metafile image: " + e.name + " has no memo file");
    return blockDataPosition(e.memoPosition, static_cast<std::uint32_t>(block));
}

void MetafileImage::setVersion(std::string_view fourCharacters)
{
    patch(41, padded(fourCharacters, 4, "version"));
}

void MetafileImage::setDirectoryKind(std::uint8_t kind)
{
    bytes_[need(DirectoryStart, 1)] = static_cast<char>(kind);
}

void MetafileImage::setDirectoryNumber(std::string_view name, DirectoryField field, long long value)
{
    const FieldPlace p = place(field);
    patch(entry(name).rowOffset + p.offset, decimal(value, p.width, false, "directory field"));
}

void MetafileImage::renameEntry(std::string_view name, std::string_view newName)
{
    // Names are written as given: a lower-case name is a damage some tests want.
    patch(entry(name).rowOffset + 1, padded(newName, 12, "file name"));
}

void MetafileImage::setBlockLength(std::size_t dataPosition, std::uint32_t length)
{
    // Without this test the unsigned subtraction below would wrap to a huge offset.
    if (dataPosition < 4)
        throw MetafileError("metafile image: no block length before position " + std::to_string(dataPosition));
    putBE32(bytes_, need(dataPosition - 4, 4), length);
}

void MetafileImage::patch(std::size_t offset, std::string_view bytes)
{
    // As many bytes go out as come in, so the image keeps its size and the positions behind the
    // patch stay valid.
    bytes_.replace(need(offset, bytes.size()), bytes.size(), bytes);
}

void MetafileImage::truncate(std::size_t size)
{
    // Refuses a size beyond the present one, so resize can only shorten the image and never pads
    // it with NULs.
    need(0, size);
    bytes_.resize(size);
}

void MetafileImage::write(const std::filesystem::path& path) const
{
    writeFileAtomically(path, bytes_);
}

} // namespace quarnel::metafile
