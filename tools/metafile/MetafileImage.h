#pragma once

// A written metafile held in memory, with the positions of its parts and the
// means to damage it on purpose: engine tests need metafiles with a wrong
// version, a broken directory, block numbers that point outside the file or
// memos that claim more bytes than there are.
//
// Only images that the builder wrote are expected here; positions are taken
// from the directory as written, and any position outside the bytes is
// refused with MetafileError rather than followed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::metafile {

class MetafileImage {
public:
    enum class DirectoryField { RecordCount, RecordLength, FileBlock, MemoBlock, IndexBlock };

    struct Entry {
        std::string name;
        std::size_t rowOffset = 0;      // the directory row's deletion flag
        long long recordCount = 0;
        long long recordLength = 0;
        std::uint32_t fileBlock = 0, memoBlock = 0, indexBlock = 0;
        std::size_t filePosition = 0;   // first byte of the embedded file (0: none)
        std::uint32_t fileLength = 0;
        std::size_t memoPosition = 0;   // first byte of its memo file image (0: none)
        std::size_t indexPosition = 0;  // first byte of its index image (0: none)
    };

    explicit MetafileImage(std::string bytes);

    const std::string& bytes() const { return bytes_; }

    std::size_t directoryHeaderLength() const;
    std::size_t directoryRowCount() const;
    std::size_t memoAreaStart() const;
    std::uint16_t memoBlockSize() const;
    std::vector<Entry> entries() const;
    Entry entry(std::string_view name) const; // by directory name; MetafileError when absent

    // Absolute position of the data of block `block` in the memo file image
    // that starts at `memoFilePosition`.
    std::size_t blockDataPosition(std::size_t memoFilePosition, std::uint32_t block) const;

    // For an embedded dBASE table: the position of row `row`'s data bytes (the
    // byte after its deletion flag; rows count from 0), taken from the table's
    // own header; and the position of the memo that the decimal block number
    // at `columnOffset` of that row's data designates (0 when it has none).
    std::size_t rowDataPosition(std::string_view table, std::size_t row) const;
    std::size_t rowMemoPosition(std::string_view table, std::size_t row, std::size_t columnOffset) const;

    void setVersion(std::string_view fourCharacters);
    void setDirectoryKind(std::uint8_t kind);
    void setDirectoryNumber(std::string_view name, DirectoryField field, long long value);
    void renameEntry(std::string_view name, std::string_view newName);
    // Rewrites the big-endian length stored just before the data at `dataPosition`.
    void setBlockLength(std::size_t dataPosition, std::uint32_t length);
    void patch(std::size_t offset, std::string_view bytes);
    void truncate(std::size_t size);

    void write(const std::filesystem::path& path) const;

private:
    std::size_t need(std::size_t offset, std::size_t count) const;

    std::string bytes_;
};

} // namespace quarnel::metafile
