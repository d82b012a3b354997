/*
 * Builds a dBASE table in memory. The constructor checks the columns and fixes their positions and
 * the record length, on which the later steps rely. Rows are then appended to one growing byte
 * string, already in their final form, while a counter follows along. image() writes the header
 * and descriptors from the current state and puts the collected records behind them; it changes
 * nothing, so more rows can be added and the image taken again.
 */
#include "DbfImage.h"

#include "AsciiCase.h"
#include "Bytes.h"

namespace quarnel::metafile {

static void checkColumn(const TableColumn& c)
{
    // The descriptor has 11 bytes for the name, so 10 characters leave room for a closing zero
    // byte.
    if (c.name.empty() || c.name.size() > 10)
        throw MetafileError("column name \"" + c.name + "\" must have 1 to 10 characters");
    for (char ch : c.name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            throw MetafileError("column name \"" + c.name + "\" may hold only letters, digits and '_'");
    // The descriptor stores the width in a single byte.
    if (c.width < 1 || c.width > 255)
        throw MetafileError("column " + c.name + ": width must be 1 to 255");
    if (c.decimals < 0 || c.decimals > 15 || c.decimals >= c.width)
        throw MetafileError("column " + c.name + ": bad number of decimals");
    switch (c.type) {
    case 'C': case 'N': case 'M': case 'D': case 'L': case 'F':
        break;
    default:
        throw MetafileError("column " + c.name + ": unknown type letter '" + std::string(1, c.type) + "'");
    }
}

std::string formatCell(const TableColumn& column, std::string_view cell)
{
    const std::string what = "column " + column.name;
    if (cell.size() > static_cast<std::size_t>(column.width))
        throw MetafileError(what + ": \"" + std::string(cell) + "\" is longer than "
                            + std::to_string(column.width) + " characters");
    const std::size_t pad = static_cast<std::size_t>(column.width) - cell.size();
    // Numbers and memo block numbers are right-aligned, the remaining types left-aligned. "42" in
    // an N column of width 5 becomes "   42".
    switch (column.type) {
    case 'N': case 'F': case 'M':
        return std::string(pad, ' ') + std::string(cell);
    default:
        return std::string(cell) + std::string(pad, ' ');
    }
}

DbfImage::DbfImage(std::uint8_t kindByte, std::vector<TableColumn> columns)
    : kindByte_(kindByte)
    , columns_(std::move(columns))
{
    if (columns_.empty() || columns_.size() > 255)
        throw MetafileError("a table has 1 to 255 columns");
    for (auto& c : columns_) {
        checkColumn(c);
        // Names are upper-cased before the duplicate check below, so "Name" and "NAME" count as
        // the same column.
        c.name = ascii::upper(c.name);
        // recordLength_ starts at 1 for the deletion flag. Widths 4 and 10 therefore give
        // positions 1 and 5 and a record length of 15.
        positions_.push_back(recordLength_);
        recordLength_ += static_cast<std::size_t>(c.width);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (columns_[i].name == columns_[j].name)
                throw MetafileError("column " + columns_[i].name + " is declared twice");
    // The header has only 16 bits for the record length, and image() casts to that size without a
    // further check.
    if (recordLength_ > 0xFFFF)
        throw MetafileError("record length above 65535 bytes");
}

void DbfImage::setDate(DbfDate date)
{
    // The header keeps the year as an offset from 1900 in one byte.
    if (date.year < 1900 || date.year > 2155 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
        throw MetafileError("table date " + std::to_string(date.year) + "-" + std::to_string(date.month) + "-"
                            + std::to_string(date.day) + " cannot be stored");
    date_ = date;
}

void DbfImage::addRow(const std::vector<std::string>& cells, bool deleted)
{
    if (cells.size() != columns_.size())
        throw MetafileError("row " + std::to_string(rowCount_ + 1) + " has " + std::to_string(cells.size())
                            + " cells for " + std::to_string(columns_.size()) + " columns");
    // The whole row is formatted before anything is stored, so a refused cell leaves the table as
    // it was.
    std::string data;
    for (std::size_t i = 0; i < cells.size(); ++i)
        data += formatCell(columns_[i], cells[i]);
    addRawRow(data, deleted);
}

void DbfImage::addRawRow(std::string_view data, bool deleted)
{
    // The record length counts the deletion flag, which is added below and is not part of `data`.
    if (data.size() != recordLength_ - 1)
        throw MetafileError("row data of " + std::to_string(data.size()) + " bytes for a record of "
                            + std::to_string(recordLength_ - 1) + " data bytes");
    // The header's record count has 32 bits.
    if (rowCount_ == 0xFFFFFFFFu)
        throw MetafileError("too many rows");
    records_.push_back(deleted ? '*' : ' ');
    records_.append(data);
    ++rowCount_;
}

std::string DbfImage::image() const
{
    // Starts out as zeros, so the header bytes not set below stay zero.
    std::string out(32, '\0');
    out[0] = static_cast<char>(kindByte_);
    out[1] = static_cast<char>(date_.year - 1900);
    out[2] = static_cast<char>(date_.month);
    out[3] = static_cast<char>(date_.day);
    putLE32(out, 4, static_cast<std::uint32_t>(rowCount_));
    // Two columns give 32 + 64 + 1 = 97. The limit of 255 columns gives 8193, which still fits 16
    // bits.
    putLE16(out, 8, static_cast<std::uint16_t>(headerLength()));
    putLE16(out, 10, static_cast<std::uint16_t>(recordLength_));
    out[28] = static_cast<char>(tableFlags_);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::string d(32, '\0');
        // Replaces as many bytes as the name has, so the descriptor stays 32 bytes long and the
        // zeros behind the name serve as its padding.
        d.replace(0, columns_[i].name.size(), columns_[i].name);
        d[11] = columns_[i].type;
        putLE32(d, 12, static_cast<std::uint32_t>(positions_[i]));
        d[16] = static_cast<char>(columns_[i].width);
        d[17] = static_cast<char>(columns_[i].decimals);
        out += d;
    }
    out.push_back('\x0D');
    out += records_;
    out.push_back('\x1A');
    return out;
}

} // namespace quarnel::metafile
