/*
 * Builds a small metafile in memory for the tests and can write it to disk. The image is a
 * 512-byte lead, a directory in dBase table format with one row per embedded file, and then an
 * area of numbered blocks holding the files' contents. MemoImage makes that area and also the memo
 * files inside it, so block numbers link rows to data at both levels. standard() fills the list of
 * files, which a test may change through find and remove before bytes() lays everything out.
 */
#include "MetafileFixture.h"

#include <fstream>
#include <stdexcept>

namespace ketrel::test {

namespace {

// Lowest byte first: 400 in four bytes becomes 90 01 00 00. The string must already be long
// enough.
void putLittle(std::string& b, size_t at, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Highest byte first, as the memo headers need it: 32 in two bytes becomes 00 20.
void putBig(std::string& b, size_t at, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xFF);
}

// The directory's own columns: read by nobody, present for the format.
const std::vector<DbfColumn>& directoryColumns()
{
    // The widths must match the row that bytes() writes: 12 + 1 + 6 + 6 + 10 + 10 + 10 = 55, after
    // the one-byte deletion mark.
    static const std::vector<DbfColumn> columns = {
        {"FILENAME", 'C', 12}, {"FILLER", 'C', 1}, {"RECCOUNT", 'N', 6}, {"RECLEN", 'N', 6},
        {"IMAGE", 'N', 10},    {"MEMO", 'N', 10},  {"INDEX", 'N', 10},
    };
    return columns;
}

std::string dbfHeader(const std::vector<DbfColumn>& columns, uint32_t records, uint16_t recordLength,
                      uint8_t kindByte)
{
    // 32 bytes of table header, 32 for each column and one end byte; the seven directory columns
    // give 257.
    uint16_t headerLength = static_cast<uint16_t>(32 + 32 * columns.size() + 1);
    std::string h(headerLength, '\0');
    h[0] = static_cast<char>(kindByte);
    h[1] = 124;  // last update: an invented date
    h[2] = 1;
    h[3] = 2;
    putLittle(h, 4, records, 4);
    putLittle(h, 8, headerLength, 2);
    putLittle(h, 10, recordLength, 2);
    // Counts from 1 because byte 0 of a record is its deletion mark.
    uint32_t position = 1;
    for (size_t i = 0; i < columns.size(); ++i) {
        size_t at = 32 + 32 * i;
        // Replaces as many bytes as it inserts, so the header keeps its length; a shorter name
        // stays followed by zeros.
        h.replace(at, std::min<size_t>(columns[i].name.size(), 11), columns[i].name.substr(0, 11));
        h[at + 11] = columns[i].type;
        putLittle(h, at + 12, position, 4);
        // The width has a single byte here, so a column can be at most 255 wide.
        h[at + 16] = static_cast<char>(columns[i].width);
        position += static_cast<uint32_t>(columns[i].width);
    }
    h[headerLength - 1] = 0x0D;
    return h;
}

} // namespace

// Block 0 is the header, with the block size at offset 6. Data therefore starts at block 1, which
// leaves 0 free to mean "none".
MemoImage::MemoImage(uint16_t blockSize) : blockSize_(blockSize), bytes_(blockSize, '\0')
{
    putBig(bytes_, 6, blockSize, 2);
}

int64_t MemoImage::add(const std::string& data)
{
    // The image is a whole number of blocks at all times, so this is the number of the block about
    // to be added.
    int64_t block = static_cast<int64_t>(bytes_.size() / blockSize_);
    std::string b(8, '\0');
    putBig(b, 0, 1, 4);
    // The length counts the data without the eight header bytes.
    putBig(b, 4, static_cast<uint32_t>(data.size()), 4);
    b += data;
    // Rounds up to whole blocks: 102 bytes of data and 8 of header make 110, which takes 128
    // bytes, or four blocks of 32.
    size_t padded = (b.size() + blockSize_ - 1) / blockSize_ * blockSize_;
    b.resize(padded, '\0');
    bytes_ += b;
    return block;
}

std::string text(const std::string& s, size_t width)
{
    std::string t = s.substr(0, width);
    t.resize(width, ' ');
    return t;
}

// Right-aligned with blanks. A number that is too wide throws, since cutting it or letting it run
// over would shift the columns after it.
std::string number(int64_t n, size_t width)
{
    std::string digits = std::to_string(n);
    if (digits.size() > width)
        throw std::invalid_argument("number too wide for its column");
    return std::string(width - digits.size(), ' ') + digits;
}

std::string dbfImage(const std::vector<DbfColumn>& columns, const std::vector<std::string>& records, uint8_t kindByte)
{
    size_t dataLength = 0;
    for (const DbfColumn& c : columns)
        dataLength += static_cast<size_t>(c.width);
    std::string image = dbfHeader(columns, static_cast<uint32_t>(records.size()),
                                  static_cast<uint16_t>(dataLength + 1), kindByte);
    // The leading blank marks the record as not deleted. Padding to the full data length keeps the
    // records aligned even when a caller leaves out trailing columns.
    for (const std::string& r : records)
        image += " " + text(r, dataLength);
    image += '\x1A';
    return image;
}

size_t directoryHeaderLength()
{
    return 32 + 32 * directoryColumns().size() + 1;
}

std::string MetafileFixture::bytes() const
{
    std::string lead(512, '\0');
    lead.replace(0, 24, "Quarnel test metafile   ");
    lead.replace(41, 4, text(version, 4));

    // Filled before the directory is put together, because the rows need the block numbers. These
    // count from the start of the area, not of the whole file.
    MemoImage area(directoryBlockSize);
    std::string rows;
    for (const EmbeddedFile& f : files) {
        // An empty part takes no block and is entered as 0.
        int64_t image = f.image.empty() ? 0 : area.add(f.image);
        int64_t memo = f.memo.empty() ? 0 : area.add(f.memo);
        int64_t index = f.index.empty() ? 0 : area.add(f.index);
        rows += " " + text(f.name, 12) + " " + number(f.recordCount, 6) + number(f.recordLength, 6) +
                number(image, 10) + number(memo, 10) + number(index, 10);
    }
    std::string directory = dbfHeader(directoryColumns(), static_cast<uint32_t>(files.size()),
                                      static_cast<uint16_t>(kDirectoryRow), directoryKind);
    return lead + directory + rows + "\x1A" + area.bytes();
}

void MetafileFixture::write(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string b = bytes();
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The pointer leads into the vector, so it is good only until files are added or removed.
EmbeddedFile* MetafileFixture::find(const std::string& name)
{
    for (EmbeddedFile& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

void MetafileFixture::remove(const std::string& name)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->name == name) {
            // Erasing invalidates the iterator, so the loop must end here. An unknown name changes
            // nothing.
            files.erase(it);
            return;
        }
    }
}

MetafileFixture MetafileFixture::standard(int64_t bufferRows)
{
    MetafileFixture m;

    // _RE_DDIC: three items. Data: S name 25, numbers, L name 25, ..., lookup
    // 50 at 76, T name 25 at 126, flag at 151.
    const std::vector<DbfColumn> ddicColumns = {
        {"SNAME", 'C', 25},  {"NUM1", 'N', 4},   {"NUM2", 'N', 8}, {"LNAME", 'C', 25}, {"NUM3", 'N', 4},
        {"CODE", 'C', 2},    {"CLOCAL_NUM", 'N', 8}, {"LOOKUP", 'C', 50}, {"TNAME", 'C', 25}, {"FLAG", 'C', 1},
        {"PAD1", 'C', 7},    {"PAD2", 'C', 7},   {"PAD3", 'C', 6},
    };
    // Fills the first 152 of 172 data bytes; dbfImage pads the rest. The local number is written
    // twice, as NUM2 and as CLOCAL_NUM.
    auto ddicRow = [](const std::string& s, int64_t localNum, const std::string& l, const std::string& lookup,
                      const std::string& t) {
        return text(s, 25) + number(1, 4) + number(localNum, 8) + text(l, 25) + number(0, 4) + "AB" +
               number(localNum, 8) + text(lookup, 50) + text(t, 25) + "Y";
    };
    std::vector<std::string> ddicRows = {
        ddicRow("SITE", 400, "Primary Site", "CODES.ASC", "Site"),
        ddicRow("DXDATE", 390, "Date of Diagnosis", "", "Dx Date"),
        ddicRow("SEX", 220, "Sex", "", "Sex"),
    };
    // The last two values are the row count and the record length, 172 data bytes plus the
    // deletion mark. They are typed by hand and must follow any change of the columns.
    m.files.push_back({"_RE_DDIC.DBF", dbfImage(ddicColumns, ddicRows), "", "", 3, 173});

    // _RE_CEDI: two compiled edits with logic, description and field list
    // in its memo file.
    MemoImage cediMemo(32);
    const std::vector<DbfColumn> cediColumns = {
        {"EDIT_NAME", 'C', 50}, {"MSGNUM", 'N', 4}, {"LOGIC", 'N', 10},
        {"DESCRIPT", 'N', 10},  {"HELP", 'N', 10},  {"FIELDS", 'N', 10},
    };
    std::vector<std::string> cediRows;
    for (int i = 1; i <= 2; ++i) {
        int64_t logic = cediMemo.add("logic of edit " + std::to_string(i));
        int64_t descr = cediMemo.add("Edit " + std::to_string(i) + " checks a field.");
        // Field number 400 (SITE), lowest byte first. The length is given because the literal
        // contains zero bytes.
        int64_t fields = cediMemo.add(std::string("\x90\x01\x00\x00", 4));
        cediRows.push_back(text("Edit " + std::to_string(i), 50) + number(i, 4) + number(logic, 10) +
                           number(descr, 10) + number(0, 10) + number(fields, 10));
    }
    m.files.push_back({"_RE_CEDI.DBF", dbfImage(cediColumns, cediRows), cediMemo.bytes(), "", 2, 95});

    // _RE_EDSE: one set of both edits (row numbers into _RE_CEDI).
    MemoImage edseMemo(32);
    std::string setEdits("\x01\x00\x00\x00\x02\x00\x00\x00", 8);
    int64_t setBlock = edseMemo.add(setEdits);
    m.files.push_back({"_RE_EDSE.DBF",
                       dbfImage({{"NAME", 'C', 50}, {"EDITS", 'N', 10}}, {text("SET1", 50) + number(setBlock, 10)}),
                       edseMemo.bytes(), "", 1, 61});

    // _RE_COMP: one layout of three fields (field rows in its memo) and the set.
    MemoImage compMemo(32);
    // One row is 34 characters long, and its last number is the field's row in _RE_DDIC, counted
    // from 1.
    auto fieldRow = [](int64_t localNum, const std::string& type, int64_t start, int64_t length, int64_t ddicRow) {
        return number(localNum, 8) + text(type, 2) + number(7, 4) + number(start, 4) + number(0, 4) +
               number(length, 4) + " " + number(ddicRow, 7);
    };
    std::string fieldRows = fieldRow(400, "C", 1, 4, 1) + fieldRow(390, "D1", 5, 8, 2) + fieldRow(220, "C", 13, 1, 3);
    int64_t layoutBlock = compMemo.add(fieldRows);
    int64_t setListBlock = compMemo.add(setEdits);
    const std::vector<DbfColumn> compColumns = {
        {"CTYPE", 'C', 2}, {"CID", 'C', 4}, {"CFILL", 'C', 1}, {"CNAME", 'C', 45}, {"CNUMS", 'C', 100}, {"CMEMO", 'C', 30},
    };
    // 34 and 3 are the length and the number of the field rows, so the memo block holds 102
    // characters.
    std::string rl = "RL" + number(7, 4) + " " + text("LAYOUT1", 45) + number(34, 4) + number(3, 4);
    // Padding to 152 (2 + 4 + 1 + 45 + 100) puts the block number at the start of CMEMO.
    rl = text(rl, 152) + number(layoutBlock, 10);
    std::string es = "ES" + text("SET1", 50) + number(16, 8) + number(0, 8) + number(2, 8);
    es = text(es, 152) + number(setListBlock, 10);
    m.files.push_back({"_RE_COMP.DBF", dbfImage(compColumns, {rl, es}), compMemo.bytes(), "", 2, 183});

    // _RE_BUFF: only its row count matters.
    m.files.push_back({"_RE_BUFF.DBF", dbfImage({{"DUMMY", 'C', 1}}, {}), "", "", bufferRows, 2});

    // _RE_ERMS: message texts.
    m.files.push_back({"_RE_ERMS.DBF",
                       dbfImage({{"NUM", 'N', 5}, {"MESSAGE", 'C', 60}},
                                {number(1, 5) + text("Site is not valid", 60),
                                 number(2, 5) + text("Date of diagnosis is not valid", 60)}),
                       "", "", 2, 66});

    // Plain embedded files.
    std::string lines = "C000 Lip   \r\nC100 Oropharynx\r\nC509 Breast\r\n";
    m.files.push_back({"CODES.ASC", lines, "", "", 3, 20});
    // Two records of four bytes; the explicit length matches the eight bytes given.
    m.files.push_back({"DATA.BIN", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), "", "", 2, 4});
    return m;
}

} // namespace ketrel::test
