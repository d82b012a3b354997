/*
 * Turns the collected items, layouts, edits, edit sets, messages and extra tables into one
 * metafile image. build() compiles edits given as source, then checkModel validates the model and
 * fills the two row maps in Context. The table functions refer to each other's records by number,
 * so they must run after checkModel and write rows in model order. Each returns an Embedded with
 * its table, memo and index images; build() stores those as memos in one area, listed by a
 * directory table that precedes it. Failed checks throw MetafileError before write() touches the
 * file.
 */
#include "MetafileBuilder.h"

#include "AsciiCase.h"
#include "AtomicFile.h"
#include "Bytes.h"
#include "MemoFileImage.h"

#include <algorithm>
#include <map>

namespace quarnel::metafile {

namespace {

constexpr std::size_t LeadInSize = 512;
// The version fills bytes 41 to 44 and the title starts right behind it at 45, which is why
// build() insists on exactly 4 version characters.
constexpr std::size_t VersionOffset = 41;
constexpr std::size_t TitleOffset = 45;
constexpr std::size_t MaxTitle = 80;
// The largest length that the four-digit logic length in compiledEditList can express;
// descriptions and help texts share the limit.
constexpr std::size_t MaxMemoText = 9999;
constexpr std::size_t MaxEditFields = 99;
constexpr std::size_t MaxAscLine = 1023; // a line and its line feed fit the reader's 1024 bytes
// Sum of the fixed parts that fieldRows writes: 8 + 2 + 4 + 4 + 4 + 4 + 1 + 7 = 34 bytes.
constexpr int MinFieldRow = 34;

// One file of the directory with its images.
struct Embedded {
    std::string name;
    std::size_t recordCount = 0;
    std::size_t recordLength = 0;
    std::string image;
    std::string memoImage;  // empty: none
    std::string indexImage; // empty: none
};

std::string num(long long v, int width, std::string_view what)
{
    return decimal(v, width, true, what);
}

// Memo block number in a memo column: right-aligned, blank when there is none.
std::string memoCell(std::uint32_t block, int width = 10)
{
    return block == 0 ? std::string(width, ' ') : decimal(block, width, false, "memo block");
}

// Block 0 can stand for "no memo" because the header of a MemoFileImage fills at least that block;
// with 64-byte blocks the first memo is block 8. Empty data adds nothing and ends as a blank cell
// through memoCell.
std::uint32_t addMemo(MemoFileImage& memo, std::string_view data, std::uint32_t type = MemoFileImage::TextBlock)
{
    return data.empty() ? 0 : memo.add(data, type);
}

// Bit 0x01 announces a compound index and bit 0x02 a memo file, so a table with both gets 3. A
// compact index sets no bit.
std::uint8_t tableFlags(bool hasMemo, bool hasCompoundIndex)
{
    return static_cast<std::uint8_t>((hasCompoundIndex ? 0x01 : 0) | (hasMemo ? 0x02 : 0));
}

// An empty result means no index, and build() then leaves the INDEX cell blank.
std::string indexImage(IndexForm form, std::vector<IndexTagImage> tags, IndexNodeLimits limits,
                       const std::string& table)
{
    switch (form) {
    case IndexForm::None:
        return {};
    case IndexForm::Compact:
        if (tags.size() != 1)
            throw MetafileError(table + ": a compact index holds exactly one key");
        return buildCompactIndex(tags.front(), limits);
    case IndexForm::Compound:
        return buildCompoundIndex(tags, limits);
    }
    return {};
}

// References into the builder and into build()'s local edits, valid only while build() runs. The
// two maps start empty and are filled by checkModel; their row numbers hold only if the table
// functions write items and edits in the order of the vectors.
struct Context {
    const MetafileOptions& options;
    const std::vector<DataItem>& items;
    const std::vector<RecordLayout>& layouts;
    const std::vector<Edit>& edits;
    const std::vector<EditSet>& sets;
    const std::vector<MessageText>& messages;
    std::map<long, std::size_t> itemRow;       // LocalNum -> dictionary row, from 1
    std::map<std::string, std::size_t> editRow; // upper-case name -> compiled-edit row, from 1
};

void checkText(const std::string& text, std::size_t width, const std::string& what)
{
    if (text.size() > width)
        throw MetafileError(what + " \"" + text + "\" is longer than " + std::to_string(width) + " characters");
}

// ---- the six engine tables -------------------------------------------------

Embedded editSetTable(const Context& c)
{
    // One record per set; its memo lists the compiled-edit rows of its edits as 4-byte
    // little-endian numbers in set order. Edits at rows 3 and 1 give 03 00 00 00 01 00 00 00. A
    // set without edits gets a blank memo cell.
    DbfImage dbf(DbfImage::MemoKind, {{"SET_NAME", 'C', 50}, {"EDITS", 'M', 10}});
    MemoFileImage memo(c.options.memoBlockSize);
    for (const auto& set : c.sets) {
        std::string rows;
        // at() finds the name because checkModel looked it up with the same trimming and
        // upper-casing; a key form changed in one place only would make it throw here.
        for (const auto& name : set.edits)
            appendLE32(rows, static_cast<std::uint32_t>(c.editRow.at(ascii::upper(trimRight(name)))));
        const std::uint32_t block = addMemo(memo, rows, MemoFileImage::BinaryBlock);
        dbf.addRawRow(padded(set.name, 50, "edit set name") + memoCell(block));
    }
    dbf.setTableFlags(tableFlags(true, false));
    dbf.setDate(c.options.date);
    return {"_RE_EDSE.DBF", dbf.rowCount(), dbf.recordLength(), dbf.image(), memo.image(), {}};
}

// Flattens the layouts to one record per field, in layout order. LocalNums are formatted just as
// the dictionary's CLOCAL_NUM key is, so the two columns compare equal as text.
Embedded bufferTable(const Context& c)
{
    DbfImage dbf(DbfImage::PlainKind, {{"LAYOUT_ID", 'N', 4},
                                       {"CLOCAL_NUM", 'C', 8},
                                       {"START_COL", 'N', 4},
                                       {"FLD_LENGTH", 'N', 4},
                                       {"TYPE", 'C', 2}});
    for (const auto& layout : c.layouts)
        for (const auto& f : layout.fields)
            dbf.addRow({std::to_string(layout.id), decimal(f.localNum, 8, false, "LocalNum"),
                        std::to_string(f.start), std::to_string(f.length), f.type});
    dbf.setDate(c.options.date);
    return {"_RE_BUFF.DBF", dbf.rowCount(), dbf.recordLength(), dbf.image(), {}, {}};
}

// Builds the memo text of one layout as rows of equal length, without separators. With
// fieldRowLength 40 the 34 fixed bytes get 6 blanks, and row n starts at 40 * n, counted from 0.
std::string fieldRows(const Context& c, const RecordLayout& layout)
{
    std::string rows;
    for (const auto& f : layout.fields) {
        std::string row = num(f.localNum, 8, "LocalNum") + padded(f.type, 2, "type code")
            + num(layout.id, 4, "layout id") + num(f.start, 4, "start column")
            + num(f.itemNumber, 4, "item number") + num(f.length, 4, "field length") + std::string(1, f.flag)
            + num(static_cast<long long>(c.itemRow.at(f.localNum)), 7, "dictionary row");
        // The subtraction is unsigned: checkModel's lower bound of 34 keeps it from wrapping to a
        // huge count.
        row.append(static_cast<std::size_t>(layout.fieldRowLength) - row.size(), ' ');
        rows += row;
    }
    return rows;
}

// The list of one set's edits as the loader reads it: per edit a 4-digit
// header length, then name length, name, message number, field count, the
// LocalNums and the logic length, then the byte code itself.
std::string compiledEditList(const Context& c, const EditSet& set, long long& namePool, long long& codePool,
                             long long& references)
{
    // For edit "AB" with message 7, one field and 3 bytes of code, the header is 2 + 2 + 4 + 2 + 8
    // + 4 = 22 bytes, so the list grows by 4 + 22 + 3 = 29. An edit named twice in the set is
    // written and counted twice.
    std::string list;
    for (const auto& name : set.edits) {
        const Edit& e = c.edits[c.editRow.at(ascii::upper(trimRight(name))) - 1];
        const std::string editName = trimRight(e.name);
        std::string header = num(static_cast<long long>(editName.size()), 2, "edit name length") + editName
            + num(e.messageNumber, 4, "message number") + num(static_cast<long long>(e.fields.size()), 2, "field count");
        for (long f : e.fields)
            header += num(f, 8, "LocalNum");
        header += num(static_cast<long long>(e.byteCode.size()), 4, "logic length");
        list += num(static_cast<long long>(header.size()), 4, "edit header length") + header + e.byteCode;
        // Names and byte codes count one byte extra in the pool sizes, the length of a closing
        // NUL, which the list itself does not store: "AB" adds 3.
        namePool += static_cast<long long>(editName.size()) + 1;
        codePool += static_cast<long long>(e.byteCode.size()) + 1;
        references += static_cast<long long>(e.fields.size());
    }
    return list;
}

// Writes record layouts first, then edit sets, told apart by "RL" and "ES" in TYPE. The two kinds
// use the columns differently, so the rows are assembled by hand; both must reach the MEMO column
// at offset 2 + 50 + 24 + 76 = 152.
Embedded componentTable(const Context& c)
{
    DbfImage dbf(DbfImage::MemoKind, {{"TYPE", 'C', 2},
                                      {"NAME", 'C', 50},
                                      {"SIZES", 'C', 24},
                                      {"DESCRIPT", 'C', 76},
                                      {"MEMO", 'M', 10},
                                      {"SPARE", 'C', 20}});
    MemoFileImage memo(c.options.memoBlockSize);
    for (const auto& layout : c.layouts) {
        const std::uint32_t block = addMemo(memo, fieldRows(c, layout), MemoFileImage::TextBlock);
        std::string row = "RL" + num(layout.id, 4, "layout id") + " " + padded(layout.name, 30, "layout name");
        // The row has 2 + 4 + 1 + 30 = 37 bytes so far; padding to 52 puts the two counts at the
        // start of SIZES.
        row.append(52 - row.size(), ' ');
        row += num(layout.fieldRowLength, 4, "field row length")
            + num(static_cast<long long>(layout.fields.size()), 4, "field count");
        row.append(152 - row.size(), ' ');
        row += memoCell(block) + std::string(20, ' ');
        dbf.addRawRow(row);
    }
    for (const auto& set : c.sets) {
        long long namePool = 0, codePool = 0, references = 0;
        const std::string list = compiledEditList(c, set, namePool, codePool, references);
        const std::uint32_t block = addMemo(memo, list, MemoFileImage::TextBlock);
        std::string row = "ES" + padded(set.name, 50, "edit set name") + num(namePool, 8, "name pool size")
            + num(codePool, 8, "byte-code pool size") + num(references, 8, "field reference count");
        row.append(152 - row.size(), ' ');
        row += memoCell(block) + std::string(20, ' ');
        dbf.addRawRow(row);
    }
    dbf.setTableFlags(tableFlags(true, false));
    dbf.setDate(c.options.date);
    return {"_RE_COMP.DBF", dbf.rowCount(), dbf.recordLength(), dbf.image(), memo.image(), {}};
}

// Writes the edits in vector order so that record n is the edit whose editRow is n; _RE_EDSE
// refers to them by that number. Empty logic, description, help or field list leaves a blank memo
// cell.
Embedded compiledEditTable(const Context& c)
{
    DbfImage dbf(DbfImage::MemoKind, {{"EDIT_NAME", 'C', 50},
                                      {"MSG_NUM", 'N', 4},
                                      {"LOGIC", 'M', 10},
                                      {"DESCRIPT", 'M', 10},
                                      {"HELP", 'M', 10},
                                      {"FIELDS", 'M', 10}});
    MemoFileImage memo(c.options.memoBlockSize);
    IndexTagImage tag{"EDIT_NAME", "UPPER(EDIT_NAME)", 50, {}};
    std::uint32_t row = 0;
    for (const auto& e : c.edits) {
        std::string fieldList;
        for (long f : e.fields)
            appendLE32(fieldList, static_cast<std::uint32_t>(f));
        const std::uint32_t logic = addMemo(memo, e.byteCode, MemoFileImage::BinaryBlock);
        const std::uint32_t descript = addMemo(memo, e.description);
        const std::uint32_t help = addMemo(memo, e.help);
        const std::uint32_t fields = addMemo(memo, fieldList, MemoFileImage::BinaryBlock);
        dbf.addRawRow(padded(e.name, 50, "edit name") + decimal(e.messageNumber, 4, false, "message number")
                      + memoCell(logic) + memoCell(descript) + memoCell(help) + memoCell(fields));
        // The key is trimmed and upper-cased like the editRow key, so checkModel's duplicate test
        // also keeps the index keys distinct.
        tag.entries.push_back({ascii::upper(trimRight(e.name)), ++row});
    }
    const IndexForm form = c.options.engineIndexForm;
    dbf.setTableFlags(tableFlags(true, form == IndexForm::Compound));
    dbf.setDate(c.options.date);
    return {"_RE_CEDI.DBF", dbf.rowCount(), dbf.recordLength(), dbf.image(), memo.image(),
            indexImage(form, {tag}, c.options.engineNodeLimits, "_RE_CEDI.DBF")};
}

// Record n must stay item n, because fieldRows stores itemRow numbers that point here.
Embedded dictionaryTable(const Context& c)
{
    DbfImage dbf(DbfImage::PlainKind, {{"SNAME", 'C', 25},
                                       {"ITEM_NUM", 'N', 4},
                                       {"CLOCAL_NUM", 'C', 8},
                                       {"LNAME", 'C', 25},
                                       {"FLD_LENGTH", 'N', 4},
                                       {"TYPE", 'C', 2},
                                       {"DEF_START", 'N', 8},
                                       {"LOOKUP", 'C', 50},
                                       {"TNAME", 'C', 25},
                                       {"FLAG", 'C', 1},
                                       {"CATEGORY", 'C', 10},
                                       {"FORMAT", 'C', 6},
                                       {"SPARE", 'C', 4}});
    // The start column of the item in the first layout that carries it, kept
    // for people reading the dictionary.
    std::map<long, int> firstStart;
    // emplace keeps an existing entry: an item at column 10 in the first layout and 25 in the
    // second stays at 10.
    for (const auto& layout : c.layouts)
        for (const auto& f : layout.fields)
            firstStart.emplace(f.localNum, f.start);
    IndexTagImage tag{"CLOCAL_NUM", "CLOCAL_NUM", 8, {}};
    std::uint32_t row = 0;
    for (const auto& item : c.items) {
        // Right-aligned keys of equal width sort as text in numeric order: 9 comes before 10, as a
        // blank sorts below '1'.
        const std::string key = decimal(item.localNum, 8, false, "LocalNum");
        const auto start = firstStart.find(item.localNum);
        // An item in no layout gets start 0, which no field can have since checkModel makes starts
        // begin at 1.
        dbf.addRow({item.sName, std::to_string(item.itemNumber), key, item.lName, std::to_string(item.length),
                    item.type, std::to_string(start == firstStart.end() ? 0 : start->second), item.lookup,
                    item.tName, std::string(1, item.flag), "", "", ""});
        tag.entries.push_back({key, ++row});
    }
    const IndexForm form = c.options.engineIndexForm;
    dbf.setTableFlags(tableFlags(false, form == IndexForm::Compound));
    dbf.setDate(c.options.date);
    return {"_RE_DDIC.DBF", dbf.rowCount(), dbf.recordLength(), dbf.image(), {},
            indexImage(form, {tag}, c.options.engineNodeLimits, "_RE_DDIC.DBF")};
}

Embedded messageTable(const Context& c)
{
    // The MESSAGE column is as wide as the longest text, so the record length varies with the
    // messages. Starting at 1 gives the column a width even when there are no messages or only
    // empty ones; checkModel caps it at 250.
    std::size_t width = 1;
    for (const auto& m : c.messages)
        width = std::max(width, m.text.size());
    DbfImage dbf(DbfImage::PlainKind, {{"NUM", 'C', 4}, {"MESSAGE", 'C', static_cast<int>(width)}});
    IndexTagImage tag{"NUM", "NUM", 4, {}};
    std::uint32_t row = 0;
    for (const auto& m : c.messages) {
        const std::string key = decimal(m.number, 4, false, "message number");
        dbf.addRow({key, m.text});
        tag.entries.push_back({key, ++row});
    }
    const IndexForm form = c.options.engineIndexForm;
    dbf.setTableFlags(tableFlags(false, form == IndexForm::Compound));
    dbf.setDate(c.options.date);
    return {"_RE_ERMS.DBF", dbf.rowCount(), dbf.recordLength(), dbf.image(), {},
            indexImage(form, {tag}, c.options.engineNodeLimits, "_RE_ERMS.DBF")};
}

// ---- extra tables ------------------------------------------------------------

std::string extensionOf(const std::string& name)
{
    // Cuts at the first dot: A.B.C passes validatedFileName but yields "B.C" here, which
    // extraTable refuses.
    const auto dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Formats each cell once and keeps the result in `stored`, so that index keys are cut from the
// same bytes the records hold. Tags are therefore built after all rows.
Embedded dbfTable(const EmbeddedTable& t, const MetafileOptions& options)
{
    bool hasMemo = false;
    for (const auto& col : t.columns)
        hasMemo = hasMemo || col.type == 'M';
    DbfImage dbf(hasMemo ? DbfImage::MemoKind : DbfImage::PlainKind, t.columns);
    MemoFileImage memo(options.memoBlockSize);
    const auto& columns = dbf.columns();

    std::vector<std::vector<std::string>> stored; // cells as they sit in the record
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& cells = t.rows[r];
        if (cells.size() != columns.size())
            throw MetafileError(t.fileName + ": row " + std::to_string(r + 1) + " has " + std::to_string(cells.size())
                                + " cells for " + std::to_string(columns.size()) + " columns");
        std::vector<std::string> row;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (columns[i].type == 'M') {
                const std::uint32_t block = addMemo(memo, cells[i]);
                row.push_back(memoCell(block, columns[i].width));
            } else {
                row.push_back(formatCell(columns[i], cells[i]));
            }
        }
        std::string data;
        for (const auto& cell : row)
            data += cell;
        dbf.addRawRow(data);
        stored.push_back(std::move(row));
    }

    std::vector<IndexTagImage> tags;
    for (const auto& spec : t.tags) {
        IndexTagImage tag;
        tag.name = ascii::upper(spec.name);
        std::vector<std::size_t> keyColumns;
        std::size_t keyLength = 0;
        for (const auto& name : spec.keyColumns) {
            const auto it = std::find_if(columns.begin(), columns.end(),
                                         [&](const TableColumn& col) { return ascii::equalsNoCase(col.name, name); });
            if (it == columns.end())
                throw MetafileError(t.fileName + ": index tag " + spec.name + " names no column \"" + name + "\"");
            // A memo cell holds a block number, so a key over it would sort by storage place, not
            // by text.
            if (it->type == 'M')
                throw MetafileError(t.fileName + ": index tag " + spec.name + " cannot use memo column " + it->name);
            keyColumns.push_back(static_cast<std::size_t>(it - columns.begin()));
            keyLength += static_cast<std::size_t>(it->width);
            // Columns NAME and CODE of widths 20 and 4 give the expression NAME+CODE and a key
            // length of 24.
            tag.expression += (tag.expression.empty() ? "" : "+") + it->name;
        }
        if (keyColumns.empty())
            throw MetafileError(t.fileName + ": index tag " + spec.name + " has no key column");
        if (keyLength > 240)
            throw MetafileError(t.fileName + ": index tag " + spec.name + " has a key longer than 240 bytes");
        if (spec.upperCase)
            tag.expression = "UPPER(" + tag.expression + ")";
        tag.keyLength = static_cast<std::uint16_t>(keyLength);
        for (std::size_t r = 0; r < stored.size(); ++r) {
            // Whole stored cells are joined, padding included, so the key agrees with the
            // expression for that record.
            std::string key;
            for (std::size_t col : keyColumns)
                key += stored[r][col];
            tag.entries.push_back({spec.upperCase ? ascii::upper(key) : key, static_cast<std::uint32_t>(r + 1)});
        }
        tags.push_back(std::move(tag));
    }
    // Without this check the tags would be dropped silently, since indexImage returns nothing for
    // None.
    if (t.indexForm == IndexForm::None && !tags.empty())
        throw MetafileError(t.fileName + ": index tags given without an index form");
    if (t.indexForm != IndexForm::None && tags.empty())
        throw MetafileError(t.fileName + ": index form given without a tag");
    dbf.setTableFlags(tableFlags(hasMemo, t.indexForm == IndexForm::Compound));
    dbf.setDate(options.date);
    return {t.fileName, dbf.rowCount(), dbf.recordLength(), dbf.image(), hasMemo ? memo.image() : std::string(),
            indexImage(t.indexForm, tags, t.nodeLimits, t.fileName)};
}

// Lines "AB" and "ABCDE" give an 9-byte image with 2 records and record length 5; the line feeds
// are not counted in the length. A table without lines has an empty image and so a blank FILE
// cell.
Embedded ascTable(const EmbeddedTable& t)
{
    Embedded e{t.fileName, t.lines.size(), 0, {}, {}, {}};
    for (const auto& line : t.lines) {
        if (line.size() > MaxAscLine)
            throw MetafileError(t.fileName + ": line longer than " + std::to_string(MaxAscLine) + " characters");
        // An embedded line feed would split the line and make the record count wrong.
        if (line.find('\n') != std::string::npos)
            throw MetafileError(t.fileName + ": a line may not hold a line feed");
        e.recordLength = std::max(e.recordLength, line.size());
        e.image += line + "\n";
    }
    return e;
}

// Records are joined with no separator, so record n, counted from 0, is found only at n *
// recordLength; one record of another size would shift those that follow.
Embedded binTable(const EmbeddedTable& t)
{
    // Must come before the casts, which would turn a negative length into a huge one.
    if (t.recordLength < 1)
        throw MetafileError(t.fileName + ": binary records need a record length");
    Embedded e{t.fileName, t.records.size(), static_cast<std::size_t>(t.recordLength), {}, {}, {}};
    for (std::size_t i = 0; i < t.records.size(); ++i) {
        if (t.records[i].size() != static_cast<std::size_t>(t.recordLength))
            throw MetafileError(t.fileName + ": record " + std::to_string(i + 1) + " has "
                                + std::to_string(t.records[i].size()) + " bytes, not "
                                + std::to_string(t.recordLength));
        e.image += t.records[i];
    }
    return e;
}

// Matching upper-case extensions is enough because addTable stores the name in upper case.
Embedded extraTable(const EmbeddedTable& t, const MetafileOptions& options)
{
    const std::string kind = extensionOf(t.fileName);
    if (kind == "DBF")
        return dbfTable(t, options);
    if (kind == "ASC")
        return ascTable(t);
    if (kind == "BIN")
        return binTable(t);
    throw MetafileError(t.fileName + ": the extension must be DBF, ASC or BIN");
}

// ---- checks --------------------------------------------------------------------

void checkModel(Context& c)
{
    // Checks the model and fills the maps on the way, so the order matters: items before layouts,
    // which look up itemRow, and edits before sets, which look up editRow. The numeric ranges
    // follow the digit widths in the tables, such as 8 for a LocalNum.
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        const auto& item = c.items[i];
        const std::string what = "data item " + std::to_string(item.localNum);
        if (item.localNum < 0 || item.localNum > 99999999)
            throw MetafileError(what + ": LocalNum must be 0 to 99999999");
        // emplace does two jobs: it records the row, counted from 1, and its failure reveals a
        // repeated LocalNum.
        if (!c.itemRow.emplace(item.localNum, i + 1).second)
            throw MetafileError(what + " is declared twice");
        checkText(item.sName, 25, what + ": S name");
        checkText(item.lName, 25, what + ": L name");
        checkText(item.tName, 25, what + ": T name");
        checkText(item.type, 2, what + ": type code");
        checkText(item.lookup, 50, what + ": look-up definition");
        if (item.itemNumber < 0 || item.itemNumber > 9999 || item.length < 0 || item.length > 9999)
            throw MetafileError(what + ": item number and length must be 0 to 9999");
    }

    for (std::size_t i = 0; i < c.layouts.size(); ++i) {
        const auto& layout = c.layouts[i];
        const std::string what = "record layout \"" + layout.name + "\"";
        if (layout.name.empty())
            throw MetafileError("a record layout needs a name");
        checkText(layout.name, 30, what + ": name");
        if (layout.id < 0 || layout.id > 9999)
            throw MetafileError(what + ": id must be 0 to 9999");
        if (layout.fieldRowLength < MinFieldRow || layout.fieldRowLength > 9999)
            throw MetafileError(what + ": field rows need 34 to 9999 bytes");
        // Compares with earlier layouts only, so each pair is tested once. Case and trailing
        // blanks do not make two names different.
        for (std::size_t j = 0; j < i; ++j)
            if (c.layouts[j].id == layout.id || ascii::equalsNoCase(trimRight(c.layouts[j].name), trimRight(layout.name)))
                throw MetafileError(what + ": another layout has the same id or name");
        for (const auto& f : layout.fields) {
            const std::string field = what + ", field " + std::to_string(f.localNum);
            if (!c.itemRow.count(f.localNum))
                throw MetafileError(field + ": no data item carries this LocalNum");
            if (f.type.empty())
                throw MetafileError(field + ": type code missing");
            checkText(f.type, 2, field + ": type code");
            if (f.start < 1 || f.length < 1 || f.start > 9999 || f.length > 9999)
                throw MetafileError(field + ": start and length must be 1 to 9999");
            if (f.itemNumber < 0 || f.itemNumber > 9999)
                throw MetafileError(field + ": item number must be 0 to 9999");
        }
    }

    for (std::size_t i = 0; i < c.edits.size(); ++i) {
        const auto& e = c.edits[i];
        const std::string what = "edit \"" + e.name + "\"";
        if (trimRight(e.name).empty())
            throw MetafileError("an edit needs a name");
        checkText(e.name, 50, what + ": name");
        if (!c.editRow.emplace(ascii::upper(trimRight(e.name)), i + 1).second)
            throw MetafileError(what + " is declared twice");
        if (e.messageNumber < 0 || e.messageNumber > 9999)
            throw MetafileError(what + ": message number must be 0 to 9999");
        if (e.fields.size() > MaxEditFields)
            throw MetafileError(what + ": more than 99 fields");
        for (long f : e.fields)
            if (f < 0 || f > 99999999)
                throw MetafileError(what + ": LocalNum " + std::to_string(f) + " outside 0 to 99999999");
        // Covers compiled logic too, since build() runs the compiler before checkModel.
        if (e.byteCode.size() > MaxMemoText)
            throw MetafileError(what + ": logic longer than 9999 bytes");
        if (e.description.size() > MaxMemoText || e.help.size() > MaxMemoText)
            throw MetafileError(what + ": description and help may hold at most 9999 bytes");
    }

    for (std::size_t i = 0; i < c.sets.size(); ++i) {
        const auto& set = c.sets[i];
        const std::string what = "edit set \"" + set.name + "\"";
        if (trimRight(set.name).empty())
            throw MetafileError("an edit set needs a name");
        checkText(set.name, 50, what + ": name");
        for (std::size_t j = 0; j < i; ++j)
            if (ascii::equalsNoCase(trimRight(c.sets[j].name), trimRight(set.name)))
                throw MetafileError(what + " is declared twice");
        for (const auto& name : set.edits)
            if (!c.editRow.count(ascii::upper(trimRight(name))))
                throw MetafileError(what + ": no edit is named \"" + name + "\"");
    }

    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        const auto& m = c.messages[i];
        if (m.number < 0 || m.number > 9999)
            throw MetafileError("message " + std::to_string(m.number) + ": number must be 0 to 9999");
        checkText(m.text, 250, "message " + std::to_string(m.number));
        for (std::size_t j = 0; j < i; ++j)
            if (c.messages[j].number == m.number)
                throw MetafileError("message " + std::to_string(m.number) + " is declared twice");
    }
}

// Returns the name in upper case. The position of the dot is the length of the base name:
// LOOKUP.DBF has size 10 and dot 6, leaving 10 - 6 - 1 = 3 characters of extension. The limit of
// 12 is also the width of the directory's NAME column.
std::string validatedFileName(const std::string& name)
{
    const std::string upper = ascii::upper(name);
    const auto dot = upper.find('.');
    if (upper.size() > 12 || dot == std::string::npos || dot == 0 || dot > 8 || upper.size() - dot - 1 != 3)
        throw MetafileError("embedded file name \"" + name + "\" must have the form NAME.EXT (at most 8.3)");
    for (char ch : upper)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.'))
            throw MetafileError("embedded file name \"" + name + "\" may hold only letters, digits, '_', '-' and '.'");
    return upper;
}

} // namespace

MetafileBuilder::MetafileBuilder(MetafileOptions options)
    : options_(std::move(options))
{
}

// These calls only collect; nothing is checked until build(), so items, layouts, edits and sets
// may be added in any order. The order within each kind decides the record numbers.
void MetafileBuilder::addItem(DataItem item) { items_.push_back(std::move(item)); }
void MetafileBuilder::addLayout(RecordLayout layout) { layouts_.push_back(std::move(layout)); }
void MetafileBuilder::addEdit(Edit edit) { edits_.push_back(std::move(edit)); }
void MetafileBuilder::addEditSet(EditSet set) { sets_.push_back(std::move(set)); }
void MetafileBuilder::addMessage(int number, std::string text) { messages_.push_back({number, std::move(text)}); }

// The name is checked and upper-cased at once, which addIndex, extraTable and the omit test rely
// on; contents and name clashes wait for build().
void MetafileBuilder::addTable(EmbeddedTable table)
{
    table.fileName = validatedFileName(table.fileName);
    tables_.push_back(std::move(table));
}

// The table must have been added before. The form applies to the whole table, so the last call
// decides it for all tags, and a second tag under the compact form makes build() throw. Engine
// tables are not found here; their form comes from the options.
void MetafileBuilder::addIndex(const std::string& tableName, IndexTagSpec tag, IndexForm form)
{
    const std::string name = ascii::upper(tableName);
    for (auto& t : tables_)
        if (t.fileName == name) {
            t.indexForm = form;
            t.tags.push_back(std::move(tag));
            return;
        }
    throw MetafileError("no table " + tableName + " to index");
}

std::string MetafileBuilder::build() const
{
    if (options_.version.size() != 4)
        throw MetafileError("the version text must have 4 characters");
    if (options_.title.size() > MaxTitle)
        throw MetafileError("the title may hold at most 80 characters");

    // Compiled logic goes into this copy; the builder's edits keep their source and are compiled
    // again by the next build().
    std::vector<Edit> edits = edits_;
    // A compiler given to the builder wins over the registered one. The lookup happens at build
    // time, so one registered after the builder was made still counts.
    const LogicCompiler& compiler = compiler_ ? compiler_ : defaultLogicCompiler();
    for (auto& e : edits) {
        if (!e.byteCode.empty() || e.logicSource.empty())
            continue;
        if (!compiler)
            throw MetafileError("edit \"" + e.name + "\": logic is given as source, but no edit-language compiler is available");
        CompiledLogic compiled;
        try {
            // The request holds views into the edit, so the compiler must not keep them past the
            // call.
            compiled = compiler({e.name, e.logicSource, items_});
        } catch (const std::exception& err) {
            throw MetafileError("edit \"" + e.name + "\": " + err.what());
        }
        e.byteCode = compiled.byteCode;
        // A field list given with the edit wins over the one the compiler found.
        if (e.fields.empty())
            e.fields = compiled.fields;
    }

    Context c{options_, items_, layouts_, edits, sets_, messages_, {}, {}};
    checkModel(c);

    std::vector<Embedded> files;
    // Filters by name only after the table has been built, so an omitted table still has its
    // errors reported, and row numbers in the others stay unchanged.
    auto keep = [&](Embedded e) {
        const bool omitted = std::any_of(options_.omitTables.begin(), options_.omitTables.end(),
                                         [&](const std::string& n) { return ascii::upper(n) == e.name; });
        if (!omitted)
            files.push_back(std::move(e));
    };
    keep(editSetTable(c));
    keep(bufferTable(c));
    keep(componentTable(c));
    keep(compiledEditTable(c));
    keep(dictionaryTable(c));
    keep(messageTable(c));
    for (const auto& t : tables_) {
        // The whole _RE_ prefix is reserved, even for engine tables left out through omitTables.
        // The address comparison keeps a table from clashing with itself.
        if (t.fileName.rfind("_RE_", 0) == 0 || std::any_of(tables_.begin(), tables_.end(), [&](const EmbeddedTable& o) {
                return &o != &t && o.fileName == t.fileName;
            }))
            throw MetafileError("embedded file name " + t.fileName + " is taken");
        keep(extraTable(t, options_));
    }

    DbfImage directory(DbfImage::MemoKind, {{"NAME", 'C', 12},
                                            {"KIND", 'C', 1},
                                            {"RECORDS", 'N', 6},
                                            {"REC_LENGTH", 'N', 6},
                                            {"FILE", 'M', 10},
                                            {"MEMO", 'M', 10},
                                            {"INDEX", 'M', 10}});
    // Block numbers count from the start of the area, not of the metafile. With 64-byte blocks the
    // first image is block 8 and its data starts at 520 within the area, so a reader has to add
    // 512 plus the size of the directory image.
    MemoFileImage area(options_.memoBlockSize);
    for (const auto& f : files) {
        const std::uint32_t image = addMemo(area, f.image, MemoFileImage::BinaryBlock);
        const std::uint32_t memo = addMemo(area, f.memoImage, MemoFileImage::BinaryBlock);
        const std::uint32_t index = addMemo(area, f.indexImage, MemoFileImage::BinaryBlock);
        // The raw row must follow the column widths, 12 + 1 + 6 + 6 + 10 + 10 + 10 = 55 bytes,
        // with KIND left blank.
        directory.addRawRow(padded(f.name, 12, "file name") + " "
                            + decimal(static_cast<long long>(f.recordCount), 6, false, f.name + " record count")
                            + decimal(static_cast<long long>(f.recordLength), 6, false, f.name + " record length")
                            + memoCell(image) + memoCell(memo) + memoCell(index));
    }
    directory.setTableFlags(tableFlags(true, false));
    directory.setDate(options_.date);

    std::string out(LeadInSize, '\0');
    const std::string signature = "Quarnel edits metafile";
    // Each replacement is as long as what it replaces, so the lead-in stays 512 bytes; another
    // length would shift the directory. Unused bytes stay zero.
    out.replace(0, signature.size(), signature);
    out.replace(VersionOffset, 4, options_.version);
    out.replace(TitleOffset, options_.title.size(), options_.title);
    out += directory.image();
    out += area.image();
    if (out.size() > 0x7FFFFFFFu)
        throw MetafileError("metafile larger than 2 GB");
    return out;
}

// build() finishes before writeFileAtomically is entered, so a failed check leaves an existing
// file untouched.
void MetafileBuilder::write(const std::filesystem::path& path) const
{
    writeFileAtomically(path, build());
}

} // namespace quarnel::metafile
