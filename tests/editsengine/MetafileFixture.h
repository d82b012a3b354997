#pragma once

// Byte-level builder of small metafiles for the engine tests, independent of
// the metafile writer in tools/, so that writer and reader cannot share one
// misreading of the container.
//
// A fixture metafile: 512-byte lead-in with the version at 41, a directory
// table with memo, and the directory's memo area, whose blocks hold each
// embedded file's image, memo image and index image.

#include <cstdint>
#include <string>
#include <vector>

namespace ketrel::test {

// A memo file image: 8-byte header with the block size at 6 (big-endian),
// then blocks of `blockSize` bytes; block B holds type (4), length (4,
// big-endian) and data, padded to whole blocks.
class MemoImage {
public:
    explicit MemoImage(uint16_t blockSize = 32);
    // Appends a block and answers its number.
    int64_t add(const std::string& data);
    const std::string& bytes() const { return bytes_; }
    uint16_t blockSize() const { return blockSize_; }

private:
    uint16_t blockSize_;
    std::string bytes_;
};

struct DbfColumn {
    std::string name;
    char type = 'C';
    int width = 1;
};

// A table image: 32-byte header, 32-byte column descriptors, terminator
// 0x0D, records (deletion flag + data, blank-padded to the column widths'
// sum), then 0x1A. Records are given as their data without the flag.
std::string dbfImage(const std::vector<DbfColumn>& columns, const std::vector<std::string>& records,
                     uint8_t kindByte = 0xF5);

// Left-justified text of `width` characters (blank-padded, cut to fit);
// right-justified number of `width` characters.
std::string text(const std::string& s, size_t width);
std::string number(int64_t n, size_t width);

struct EmbeddedFile {
    std::string name;          // "_RE_EDSE.DBF"
    std::string image;         // empty: no image (block 0)
    std::string memo;          // empty: none
    std::string index;         // empty: none
    int64_t recordCount = 0;
    int64_t recordLength = 0;
};

class MetafileFixture {
public:
    std::string version = "2.00";
    uint16_t directoryBlockSize = 64;
    uint8_t directoryKind = 0xF5;
    std::vector<EmbeddedFile> files;

    // The metafile's bytes.
    std::string bytes() const;
    // Writes them to a file.
    void write(const std::string& path) const;

    EmbeddedFile* find(const std::string& name);
    void remove(const std::string& name);

    // A complete small metafile: the six engine tables (one edit set "SET1"
    // with two edits, one layout "LAYOUT1" of three fields, three dictionary
    // items, two messages), an ASC table "CODES.ASC" and a BIN table
    // "DATA.BIN". `bufferRows` is _RE_BUFF's record count.
    static MetafileFixture standard(int64_t bufferRows = 30);
};

// Where the directory rows start in bytes() (for doctoring copies), and the
// row's width.
constexpr size_t kDirectoryAt = 512;
constexpr size_t kDirectoryRow = 56;
size_t directoryHeaderLength();

} // namespace ketrel::test
