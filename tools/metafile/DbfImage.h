#pragma once

// Image of a dBASE table as the metafile embeds it:
//
//   0    kind byte (0x03 plain, 0xF5 with memo file)
//   1-3  date of last update (year - 1900, month, day)
//   4    record count (LE32)    8  header length (LE16)   10 record length (LE16)
//   28   table flags            32 field descriptors, 32 bytes each, then 0x0D
//   then the records (deletion flag ' ' or '*' and the columns), then 0x1A.
//
// Field descriptor: name (11, zero-padded), type letter, position in the
// record (LE32, 1 for the first column), width, decimals, 14 zero bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::metafile {

struct TableColumn {
    std::string name;  // at most 10 characters, stored upper case
    char type = 'C';   // C text, N number, M memo block number, D date, L logical
    int width = 1;     // 1 to 255
    int decimals = 0;
};

struct DbfDate {
    int year = 2026;
    int month = 1;
    int day = 1;
};

class DbfImage {
public:
    static constexpr std::uint8_t PlainKind = 0x03;
    static constexpr std::uint8_t MemoKind = 0xF5;

    DbfImage(std::uint8_t kindByte, std::vector<TableColumn> columns);

    // One row from cell texts, one per column: C columns are left-aligned and
    // blank-padded, N and M columns right-aligned; too long a cell is refused.
    void addRow(const std::vector<std::string>& cells, bool deleted = false);
    // One row from its data bytes (everything after the deletion flag), which
    // must be exactly recordLength() - 1 bytes.
    void addRawRow(std::string_view data, bool deleted = false);

    void setTableFlags(std::uint8_t flags) { tableFlags_ = flags; }
    void setDate(DbfDate date);

    std::size_t headerLength() const { return 32 + 32 * columns_.size() + 1; }
    std::size_t recordLength() const { return recordLength_; }
    std::size_t rowCount() const { return rowCount_; }
    const std::vector<TableColumn>& columns() const { return columns_; }
    // Position of a column's first byte in the record (deletion flag is 0).
    std::size_t columnPosition(std::size_t column) const { return positions_.at(column); }

    std::string image() const;

private:
    std::uint8_t kindByte_;
    std::uint8_t tableFlags_ = 0;
    DbfDate date_;
    std::vector<TableColumn> columns_;
    std::vector<std::size_t> positions_;
    std::size_t recordLength_ = 1;
    std::size_t rowCount_ = 0;
    std::string records_;
};

// The text of a cell formatted for its column (shared with the writers that
// lay rows out by hand).
std::string formatCell(const TableColumn& column, std::string_view cell);

} // namespace quarnel::metafile
