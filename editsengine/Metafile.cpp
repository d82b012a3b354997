/*
 * Reads the metafile, a single file holding the images of many tables, and opens those tables for
 * look-ups. KZi_ReadDirectory decodes the list of tables into entries that locate each image, memo
 * area and index, and KZi_FindEngineTables must follow it, since reading the directory clears what
 * was found before. Opening a DBF table decodes its header and columns once and keeps them by
 * image position for later openings. While logic runs, openings and row reads also charge steps,
 * and columns get value buffers that a hook declares as variables and each row read fills.
 */
#include "Metafile.h"

#include "AsciiCase.h"
#include "EditRunContext.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "MemoryTable.h"
#include "TableLookup.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ketrel {

// Called while logic runs for each column or text line that becomes a variable, with the handle of
// its buffer and the buffer's size including the terminator. When null, tables open without
// declaring anything.
void (*KZi_TableVariableHook)(const KZi_VariableName& name, int32_t valueHandle, int32_t size) = nullptr;
void (*KZi_TableNotFoundHook)(std::string_view name) = nullptr;

namespace {

constexpr int64_t kDirectoryAt = 512;
constexpr int64_t kHeaderBytes = 32;
constexpr int64_t kDescriptorBytes = 32;
// Covers the columns decodeRow takes, the last of which starts at 46 and is 10 wide.
constexpr int64_t kRowBytes = 56;

int32_t directoryHandle = 0;
int32_t directoryCount = 0;
// Copies of directory entries rather than pointers into the array, filled by KZi_FindEngineTables
// and emptied with the directory.
KZi_EngineTables engineTables{};

// Names looked up in the directory, as given, with the index found (-1:
// none): logic names the same few tables again and again. Emptied with the
// directory.
constexpr std::size_t kRememberedNames = 64;
std::vector<std::pair<std::string, int32_t>> rememberedNames;

// A table's image as read once, by the image's position: the metafile does
// not change while it is loaded, so its header, its columns and the names
// they get as variables are read the first time the table is opened, and
// every later opening takes them from here (charging and allocating as the
// first did). Only an image read without fault is kept.
struct ReadImage {
    uint8_t kindByte = 0;
    uint8_t tableFlags = 0;
    int32_t recordCount = 0;
    int32_t headerLength = 0;
    int32_t recordLength = 0;
    int32_t columnCount = 0;
    std::vector<KZi_Column> columns;
    std::deque<std::string> names;           // the variables' names (a deque: views stay put)
    std::vector<KZi_VariableName> variables; // one per column, or the ASC table's line
};
// KZi_PassingTable and the memos of look-ups keep pointers into these elements. An unordered_map
// does not move its elements when others are added, so the pointers last until forgetReadImages
// clears the map.
std::unordered_map<int64_t, ReadImage> readImages;

// The header fields a table and its kept reading share, copied either way.
template <class From, class To>
void copyHeader(const From& from, To& to)
{
    to.kindByte = from.kindByte;
    to.tableFlags = from.tableFlags;
    // Already limited by the first reading to what the image can hold, so later openings need no
    // check of their own.
    to.recordCount = from.recordCount;
    to.headerLength = from.headerLength;
    to.recordLength = from.recordLength;
    to.columnCount = from.columnCount;
}

// The name of the variable an ASC table's line becomes ("_" and the
// table's name up to its dot, 11 characters at most), by image position.
std::unordered_map<int64_t, std::pair<std::string, KZi_VariableName>> lineVariables;

// Counts the times the tables read so far were forgotten: a look-up's
// KZi_TableMemo of another count is stale.
uint64_t readImagesEpoch = 1;

void forgetReadImages()
{
    readImages.clear();
    lineVariables.clear();
    // Goes up together with the clearing, because a memo holds a pointer to a kept reading that
    // has just been destroyed; the changed count keeps KZi_PassingTable::open from following it.
    ++readImagesEpoch;
}

void declareColumnVariable(ReadImage& image, std::size_t i, int32_t valueHandle)
{
    // The hook must be set, which callers test first. The extra byte is for the terminator.
    KZi_TableVariableHook(image.variables[i], valueHandle, image.columns[i].width + 1);
}


// Finds a table's place in the directory, or -1. The name may be a whole look-up target: only the
// part before a second dot counts, upper-cased, so "_re_erms.dbf.NUM" finds "_RE_ERMS.DBF". If two
// entries share a name, the first one is taken.
int32_t directoryIndexOf(std::string_view name)
{
    for (const auto& [given, index] : rememberedNames)
        if (given == name)
            return index;
    std::string_view given, tail;
    KZi_SplitTarget(name, given, tail);
    std::string fileName(given);
    quarnel::ascii::upperInPlace(fileName);
    int32_t found = -1;
    for (int32_t i = 0; i < directoryCount && found < 0; ++i)
        if (fileName == KZi_DirectoryEntry(i)->name)
            found = i;
    // When the list is full nothing is evicted; further names are searched for anew each time.
    // Names are kept as given, so two spellings of one table take two places.
    if (rememberedNames.size() < kRememberedNames)
        rememberedNames.emplace_back(name, found);
    return found;
}

[[noreturn]] void corrupted()
{
    KZi_MetafileCorrupted();
}

// The data span of memo block `block` in a memo area starting at `area`
// with blocks of `blockSize` bytes, checked against `within`.
bool memoBlockSpan(int64_t area, int64_t blockSize, int64_t block, const KZi_Span& within, KZi_Span& data)
{
    if (block <= 0 || blockSize <= 0)
        return false;
    // A block begins with 8 bytes, the last four of which hold the data length. With an area at
    // 1000, blocks of 64 bytes and block 3, the data starts at 1000 + 192 + 8 = 1200 and its
    // length is read at 1196.
    int64_t position = area + blockSize * block + 8;
    unsigned char lengthBytes[4];
    if (!KZi_ReadWithin(within, position - 4, lengthBytes, 4))
        return false;
    int64_t length = KZi_BigEndian(lengthBytes, 4);
    // The length comes from the file, so it is checked before `data` is set; on failure `data`
    // keeps what it had.
    if (!within.holds(position, length))
        return false;
    data = KZi_Span{position, length};
    return true;
}

// The block size is a big-endian pair at offset 6 of a memo area. If it can't be read the result
// is 0, with which memoBlockSpan refuses every block.
int32_t readBlockSize(const KZi_Span& memoArea)
{
    unsigned char sizeBytes[2];
    if (!KZi_ReadWithin(memoArea, memoArea.position + 6, sizeBytes, 2))
        return 0;
    return static_cast<int32_t>(KZi_BigEndian(sizeBytes, 2));
}

void decodeRow(const std::string& row, int64_t memoArea, int64_t blockSize, KZi_DirEntry& e)
{
    // Cleared first because the name is copied below without a terminator.
    e = KZi_DirEntry{};
    std::string name = KZi_Trimmed(row, 1, 12);
    std::memcpy(e.name, name.data(), name.size());
    e.recordCount = static_cast<int32_t>(KZi_ParseNumber(row, 14, 6));
    e.recordLength = static_cast<int32_t>(KZi_ParseNumber(row, 20, 6));
    // Narrowed to run from the memo area to the end of the file, so that no block can lie in the
    // directory's header or rows.
    KZi_Span file = KZi_MetafileSpan();
    file.position = memoArea;
    file.length = KZi_MetafileSize() - memoArea;

    int64_t imageBlock = KZi_ParseNumber(row, 26, 10);
    int64_t memoBlock = KZi_ParseNumber(row, 36, 10);
    int64_t indexBlock = KZi_ParseNumber(row, 46, 10);
    // A block that is named must lie wholly inside the memo area.
    if (imageBlock != 0 && !memoBlockSpan(memoArea, blockSize, imageBlock, file, e.image))
        corrupted();
    if (memoBlock != 0) {
        if (!memoBlockSpan(memoArea, blockSize, memoBlock, file, e.memo))
            corrupted();
        // This block is a memo area of its own: the table's memo blocks are counted from its start
        // in its own block size, not in the directory's.
        e.memoBlockSize = readBlockSize(e.memo);
    }
    if (indexBlock != 0 && !memoBlockSpan(memoArea, blockSize, indexBlock, file, e.index))
        corrupted();
}

struct FixedTableInfo {
    const KZi_DirEntry* entry;
    KZi_FixedLayout layout;
};

// The engine's own tables are read by these constants, the start of the first row's data and the
// distance between rows, without decoding their headers. The dictionary leaves the switch and is
// returned at the end, so every value yields a result.
FixedTableInfo fixedInfo(KZi_FixedTable table)
{
    switch (table) {
    case KZi_FixedTable::EditSets:
        return {&engineTables.edse, {98, 61}};
    case KZi_FixedTable::Components:
        return {&engineTables.comp, {226, 183}};
    case KZi_FixedTable::CompiledEdits:
        return {&engineTables.cedi, {226, 95}};
    case KZi_FixedTable::Dictionary:
        break;
    }
    return {&engineTables.ddic, {450, 173}};
}

} // namespace

int32_t KZi_KindOfName(std::string_view name)
{
    size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return KZi_KIND_OTHER;
    // Up to three characters after the dot, upper-cased (every table a
    // look-up opens is named here: no string is made for it).
    const std::string_view tail = name.substr(dot + 1, 3);
    char upper[3] = {};
    for (size_t i = 0; i < tail.size(); ++i)
        upper[i] = quarnel::ascii::upper(tail[i]);
    // Only as long as the characters found: "X.DB" gives "DB", which matches no kind. Since the
    // first dot decides, a full target such as "X.DBF.COL" still gives DBF.
    const std::string_view ext(upper, tail.size());
    if (ext == "DBF")
        return KZi_KIND_DBF;
    if (ext == "ASC")
        return KZi_KIND_ASC;
    if (ext == "BIN")
        return KZi_KIND_BIN;
    return KZi_KIND_OTHER;
}

void KZi_ReadDirectory()
{
    // Done before anything is read, so a directory that turns out to be damaged does not leave the
    // previous one in use. Each failed check below ends in corrupted(), which does not return.
    KZi_ForgetDirectory();
    unsigned char header[kHeaderBytes];
    if (!KZi_Seek(kDirectoryAt) || !KZi_Read(header, sizeof header) || header[0] != 0xF5)
        corrupted();
    const int64_t rowCount = KZi_LittleEndian(header + 4, 4);
    const int64_t headerLength = KZi_LittleEndian(header + 8, 2);
    const int64_t recordLength = KZi_LittleEndian(header + 10, 2);
    const int64_t size = KZi_MetafileSize();

    // The field descriptors are not used, but they must be there.
    const int64_t descriptors = headerLength >= 33 ? (headerLength - 33) / kDescriptorBytes : 0;
    // A header of 257 bytes has (257 - 33) / 32 = 7 descriptors, so the file must reach at least
    // 512 + 32 + 224 + 1 = 769.
    if (kDirectoryAt + kHeaderBytes + kDescriptorBytes * descriptors + 1 > size)
        corrupted();

    const int64_t firstRow = kDirectoryAt + headerLength;
    const int64_t memoArea = kDirectoryAt + headerLength + recordLength * rowCount + 1;
    // With a header of 257 bytes and 10 records of 56, rows start at 769 and the memo area at 769
    // + 560 + 1 = 1330; the added byte is the one that ends the records. The 8 bytes required
    // there include the block size read next.
    if (firstRow + kRowBytes * rowCount > size || memoArea + 8 > size)
        corrupted();
    unsigned char blockSizeBytes[2];
    if (!KZi_Seek(memoArea + 6) || !KZi_Read(blockSizeBytes, 2))
        corrupted();
    const int64_t blockSize = KZi_BigEndian(blockSizeBytes, 2);

    // The row count is bounded by the file size (checked above), so the
    // table below is too.
    directoryHandle = KZi_alloc(KZi_Class::Engine, KZi_Tag::Directory, false,
                                static_cast<int64_t>(sizeof(KZi_DirEntry)) * (rowCount > 0 ? rowCount : 1));
    auto* entries = KZi_As<KZi_DirEntry>(directoryHandle);
    std::string row(kRowBytes, '\0');
    for (int64_t k = 0; k < rowCount; ++k) {
        // Each row is sought by its own position, since decoding the previous one reads elsewhere
        // in the file.
        if (!KZi_Seek(firstRow + kRowBytes * k) || !KZi_Read(row.data(), kRowBytes))
            corrupted();
        decodeRow(row, memoArea, blockSize, entries[k]);
        // Raised only after the row is decoded, so KZi_DirectoryEntry never hands out an entry
        // that is not filled yet.
        directoryCount = static_cast<int32_t>(k + 1);
    }
    KZi_ForgetPosition();
}

void KZi_ForgetDirectory()
{
    // The directory's memory belongs to the handle table, which frees it
    // with class 1; only the reference is dropped here.
    directoryHandle = 0;
    directoryCount = 0;
    engineTables = KZi_EngineTables{};
    // Remembered indices and kept readings are tied to this directory; after another one is read
    // the same index or image position could mean a different table.
    rememberedNames.clear();
    forgetReadImages();
}

int32_t KZi_DirectoryCount()
{
    return directoryCount;
}

const KZi_DirEntry* KZi_DirectoryEntry(int32_t index)
{
    // Index -1 gives null, so the result of directoryIndexOf can be passed in without a test.
    if (index < 0 || index >= directoryCount)
        return nullptr;
    return KZi_As<KZi_DirEntry>(directoryHandle) + index;
}

// Splits at the second dot: "_RE_ERMS.DBF.NUM" gives "_RE_ERMS.DBF" and "NUM". With fewer than two
// dots the whole target is the file name and the tail is empty. Both results are views into
// `target` and last no longer than its text.
void KZi_SplitTarget(std::string_view target, std::string_view& fileName, std::string_view& tail)
{
    size_t first = target.find('.');
    size_t second = first == std::string_view::npos ? first : target.find('.', first + 1);
    if (second == std::string_view::npos) {
        fileName = target;
        tail = {};
    } else {
        fileName = target.substr(0, second);
        tail = target.substr(second + 1);
    }
}

// Copies the entry out, so the caller holds no pointer into the directory; `out` is untouched when
// nothing is found. The not-found hook is called only while logic runs, so start-up code reports
// missing tables itself.
bool KZi_FindDirEntry(std::string_view name, KZi_DirEntry& out)
{
    if (const KZi_DirEntry* e = KZi_DirectoryEntry(directoryIndexOf(name))) {
        out = *e;
        return true;
    }
    if (KZi_InterpreterRunning && KZi_TableNotFoundHook)
        KZi_TableNotFoundHook(name);
    return false;
}

bool KZi_MemoBlock(const KZi_DirEntry& entry, int64_t block, int64_t& position, int64_t& length)
{
    KZi_Span data;
    if (entry.memo.position == 0 || !memoBlockSpan(entry.memo.position, entry.memoBlockSize, block, entry.memo, data))
        return false;
    position = data.position;
    length = data.length;
    return true;
}

KZi_MemoStatus KZi_ReadMemo(const KZi_DirEntry& entry, int64_t block, size_t maxLength, std::string& out)
{
    // Block 0 means that the row has no memo, which is a success with empty text.
    if (block == 0) {
        out.clear();
        return KZi_MemoStatus::Ok;
    }
    int64_t position, length;
    if (!KZi_MemoBlock(entry, block, position, length))
        return KZi_MemoStatus::BadBlock;
    // Tested before reading, so an overlong memo costs no large buffer and leaves `out` as it was.
    if (static_cast<uint64_t>(length) > maxLength)
        return KZi_MemoStatus::TooLong;
    if (!KZi_ReadWithin(entry.memo, position, static_cast<size_t>(length), out))
        return KZi_MemoStatus::BadBlock;
    return KZi_MemoStatus::Ok;
}

const KZi_EngineTables& KZi_Tables()
{
    return engineTables;
}

void KZi_FindEngineTables()
{
    // Collected in a local and stored at the end: a missing required table leaves through
    // KZi_Fail, and engineTables is then not half filled.
    KZi_EngineTables found{};
    if (!KZi_FindDirEntry("_re_edse.dbf", found.edse))
        KZi_Fail(KZ_ERR_NO_EDSE, "Couldn't open _RE_EDSE.DBF\n");
    if (!KZi_FindDirEntry("_re_buff.dbf", found.buff))
        KZi_Fail(KZ_ERR_NO_BUFF, "Couldn't open _RE_BUFF.DBF\n");
    // Optional: without it no layout can be bound, which binding reports.
    if (!KZi_FindDirEntry("_re_comp.dbf", found.comp))
        found.comp = KZi_DirEntry{};
    if (!KZi_FindDirEntry("_re_cedi.dbf", found.cedi))
        KZi_Fail(KZ_ERR_NO_CEDI, "Couldn't open _RE_CEDI.DBF\n");
    if (!KZi_FindDirEntry("_re_ddic.dbf", found.ddic))
        KZi_Fail(KZ_ERR_NO_DDIC, "Couldn't open _RE_DDIC.DBF\n");
    if (!KZi_FindDirEntry("_re_erms.dbf", found.erms))
        KZi_Fail(KZ_ERR_NO_ERMS, "Couldn't open _RE_ERMS.DBF\n");
    engineTables = found;
}

const KZi_DirEntry& KZi_FixedEntry(KZi_FixedTable table)
{
    return *fixedInfo(table).entry;
}

// Gives the position in the metafile, not in the image: row 2 of the edit sets lies at the image's
// position + 98 + 61 * 2 = 220 bytes further on. The upper end is not checked here;
// KZi_ReadFixedRowAt does that when it reads. A negative row gives -1.
int64_t KZi_FixedRowPosition(KZi_FixedTable table, int64_t k)
{
    if (k < 0)
        return -1;
    FixedTableInfo info = fixedInfo(table);
    return info.entry->image.position + info.layout.dataStart + int64_t(info.layout.recordLength) * k;
}

bool KZi_ReadFixedRowAt(KZi_FixedTable table, int64_t position, std::string& row)
{
    FixedTableInfo info = fixedInfo(table);
    // Keeps the read out of the image's header, while KZi_ReadWithin holds it to the end of the
    // image. The position is not checked for falling on the start of a row; that is up to the
    // caller.
    if (!info.entry->present() || position < info.entry->image.position + info.layout.dataStart)
        return false;
    return KZi_ReadWithin(info.entry->image, position, static_cast<size_t>(info.layout.recordLength), row);
}

bool KZi_ReadFixedRow(KZi_FixedTable table, int64_t k, std::string& row)
{
    // The upper limit keeps row number times record length within 64 bits.
    if (k < 0 || k > (int64_t(1) << 40))
        return false;
    return KZi_ReadFixedRowAt(table, KZi_FixedRowPosition(table, k), row);
}

std::string KZi_Trimmed(const std::string& bytes, size_t offset, size_t width)
{
    if (offset >= bytes.size())
        return std::string();
    std::string text = bytes.substr(offset, width);
    // The set is built with an explicit length because a plain literal would end at the zero byte.
    // Fields padded with blanks, zeros or both are cut alike, and one holding nothing else becomes
    // empty.
    size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Offset 0 is the first column here and in the decoders below, since the fixed layouts start rows
// after the deletion flag. The directory's rows in decodeRow still carry that flag, so their name
// is at offset 1.
KZi_EditSetRow KZi_DecodeEditSetRow(const std::string& row)
{
    KZi_EditSetRow r;
    r.name = KZi_Trimmed(row, 0, 50);
    r.memoBlock = KZi_ParseNumber(row, 50, 10);
    return r;
}

KZi_ComponentRow KZi_DecodeComponentRow(const std::string& row)
{
    KZi_ComponentRow r;
    r.type = row.substr(0, 2);
    // The types share columns with different meanings: offset 52 is a row length in one and a pool
    // size in the other. The type has to be checked before its fields are used; another type fills
    // only the memo block.
    if (r.type == "RL") {
        r.layoutId = static_cast<int32_t>(KZi_ParseNumber(row, 2, 4));
        r.layoutName = KZi_Trimmed(row, 7, 30);
        r.fieldRowLength = static_cast<int32_t>(KZi_ParseNumber(row, 52, 4));
        r.fieldCount = static_cast<int32_t>(KZi_ParseNumber(row, 56, 4));
    } else if (r.type == "ES") {
        r.setName = KZi_Trimmed(row, 2, 50);
        r.namePoolSize = KZi_ParseNumber(row, 52, 8);
        r.byteCodePoolSize = KZi_ParseNumber(row, 60, 8);
        r.referenceCount = KZi_ParseNumber(row, 68, 8);
    }
    r.memoBlock = KZi_ParseNumber(row, 152, 10);
    return r;
}

KZi_CompiledEditRow KZi_DecodeCompiledEditRow(const std::string& row)
{
    KZi_CompiledEditRow r;
    r.name = KZi_Trimmed(row, 0, 50);
    r.messageNumber = static_cast<int32_t>(KZi_ParseNumber(row, 50, 4));
    r.logicBlock = KZi_ParseNumber(row, 54, 10);
    r.descriptionBlock = KZi_ParseNumber(row, 64, 10);
    r.helpBlock = KZi_ParseNumber(row, 74, 10);
    r.fieldListBlock = KZi_ParseNumber(row, 84, 10);
    return r;
}

KZi_DictionaryRow KZi_DecodeDictionaryRow(const std::string& row)
{
    KZi_DictionaryRow r;
    r.sName = KZi_Trimmed(row, 0, 25);
    r.lName = KZi_Trimmed(row, 37, 25);
    r.lookupSpec = KZi_Trimmed(row, 76, 50);
    r.tName = KZi_Trimmed(row, 126, 25);
    // A row too short to reach the flag counts as having a blank one.
    r.flag = row.size() > 151 ? row[151] : ' ';
    return r;
}

[[noreturn]] void KZi_MetafileCorrupted()
{
    KZi_Fail(KZ_ERR_CORRUPTED, "Error: RMF Corrupted. Ensure RMF copied in binary mode.");
}

// ---- Open tables ----------------------------------------------------------

namespace {

constexpr int64_t kStepsToOpenTable = 4;

// The first opening of a table: its image read, and kept in `kept` when
// read without fault.
bool readDbfHeaderFirst(KZi_Table& t, ReadImage& kept, bool& fault)
{
    // Cleared only at the two successful returns, so leaving early anywhere else marks the image
    // as one not to keep.
    fault = true;
    unsigned char header[kHeaderBytes];
    if (!KZi_ReadWithin(t.image, t.image.position, header, sizeof header))
        return false;
    t.kindByte = header[0];
    t.tableFlags = header[28];
    // The mask drops the top bit, which would make the count negative in 32 bits.
    t.recordCount = static_cast<int32_t>(KZi_LittleEndian(header + 4, 4) & 0x7FFFFFFF);
    t.headerLength = static_cast<int32_t>(KZi_LittleEndian(header + 8, 2));
    t.recordLength = static_cast<int32_t>(KZi_LittleEndian(header + 10, 2));
    t.columnCount = t.headerLength >= 33 ? (t.headerLength - 33) / 32 : 0;
    // A record holds at least its deletion flag, and no more records are
    // counted than the image holds: every walk over the rows ends inside it.
    int64_t room = t.image.length - t.headerLength;
    // An image of 1000 bytes with a header of 225 and records of 100 has room for 775 / 100 = 7
    // records, so a header that claims 50 is cut to 7. A record length of 0 gives no records
    // rather than a division by zero.
    int64_t fits = t.recordLength > 0 && room > 0 ? room / t.recordLength : 0;
    if (t.recordCount > fits)
        t.recordCount = static_cast<int32_t>(fits);
    // The end is counted from the start of the image, while the read position is counted from the
    // start of the metafile.
    t.endPosition = t.headerLength + int64_t(t.recordLength) * t.recordCount + 1;
    t.readPosition = t.image.position + t.headerLength;

    // Other kinds still open, but without columns: their rows can be walked, yet no column is
    // found by name.
    int kind = t.kindByte & 7;
    if (kind != 3 && kind != 5) {
        t.columnCount = 0;
        fault = false;
        return true;
    }
    // The descriptors and their terminator lie inside the image, so the
    // column list is bounded by the image's size. Opening a table in running
    // logic is work of its run, column by column.
    KZi_ChargeSteps(t.columnCount);
    if (!t.image.holds(t.image.position + kHeaderBytes, kDescriptorBytes * t.columnCount + 1))
        return false;
    t.columnsHandle = KZi_alloc(KZi_Class::Table, KZi_Tag::TableColumns, false,
                                static_cast<int64_t>(sizeof(KZi_Column)) * (t.columnCount > 0 ? t.columnCount : 1));
    // Starts at 1 because byte 0 of a record is its deletion flag. Columns 10 and 5 wide lie at 1
    // and 11, and a third would start at 16.
    int32_t position = 1;
    for (int32_t i = 0; i < t.columnCount; ++i) {
        unsigned char d[kDescriptorBytes];
        if (!KZi_ReadWithin(t.image, t.image.position + kHeaderBytes + kDescriptorBytes * i, d, sizeof d))
            return false;
        KZi_Column& c = KZi_ColumnsOf(t)[i];
        // The name is later read up to its zero byte, which the eleven copied bytes need not
        // contain.
        std::memset(c.name, 0, sizeof c.name);
        std::memcpy(c.name, d, 11);
        c.type = static_cast<char>(d[11]);
        c.width = d[16];
        c.decimals = d[17];
        c.position = position;
        position += c.width;
        kept.names.emplace_back(c.name);
        kept.variables.emplace_back(kept.names.back());
        kept.columns.push_back(c);
        // A value handle belongs to one opening, so the kept column has none and each later
        // opening sets its own.
        kept.columns.back().valueHandle = 0;
        if (KZi_InterpreterRunning) {
            c.valueHandle = KZi_alloc(KZi_Class::Table, KZi_Tag::TableColumnValue, false, c.width + 1);
            if (t.kind != KZi_KIND_BIN && KZi_TableVariableHook)
                declareColumnVariable(kept, static_cast<std::size_t>(i), c.valueHandle);
        }
    }
    fault = false;
    return true;
}

// Takes header and columns from the kept reading if this image was opened before, otherwise reads
// them and keeps them. An image with a fault is not kept, so its next opening reads it again and
// fails in the same way.
bool readDbfHeader(KZi_Table& t)
{
    const auto found = readImages.find(t.image.position);
    if (found == readImages.end()) {
        ReadImage kept;
        bool fault = false;
        const bool read = readDbfHeaderFirst(t, kept, fault);
        if (!fault) {
            copyHeader(t, kept);
            // The variables' names refer to the kept names: built again where they stay.
            kept.variables.clear();
            ReadImage& stored = readImages.emplace(t.image.position, std::move(kept)).first->second;
            for (const std::string& name : stored.names)
                stored.variables.emplace_back(name);
        }
        return read;
    }
    ReadImage& kept = found->second;
    // Comes first, since the positions, the step charge and the column array below are computed
    // from the copied header.
    copyHeader(kept, t);
    t.endPosition = t.headerLength + int64_t(t.recordLength) * t.recordCount + 1;
    t.readPosition = t.image.position + t.headerLength;
    const int kind = t.kindByte & 7;
    if (kind != 3 && kind != 5)
        return true;
    KZi_ChargeSteps(t.columnCount);
    t.columnsHandle = KZi_alloc(KZi_Class::Table, KZi_Tag::TableColumns, false,
                                static_cast<int64_t>(sizeof(KZi_Column)) * (t.columnCount > 0 ? t.columnCount : 1));
    KZi_Column* columns = KZi_ColumnsOf(t);
    for (int32_t i = 0; i < t.columnCount; ++i) {
        KZi_Column& c = columns[i];
        // Brings a value handle of 0 along, which is replaced only while logic runs.
        c = kept.columns[static_cast<std::size_t>(i)];
        if (KZi_InterpreterRunning) {
            c.valueHandle = KZi_alloc(KZi_Class::Table, KZi_Tag::TableColumnValue, false, c.width + 1);
            if (t.kind != KZi_KIND_BIN && KZi_TableVariableHook)
                declareColumnVariable(kept, static_cast<std::size_t>(i), c.valueHandle);
        }
    }
    return true;
}


// Sets up a table whose image has no header to decode: the counts come from the directory, with
// negative ones taken as 0, and reading starts at the image's first byte. While logic runs, one
// buffer takes each line in turn instead of one buffer per column.
void openOtherKind(KZi_Table& t, const KZi_DirEntry& e)
{
    t.recordCount = e.recordCount > 0 ? e.recordCount : 0;
    t.recordLength = e.recordLength > 0 ? e.recordLength : 0;
    t.endPosition = t.image.length;
    t.readPosition = t.image.position;
    if (KZi_InterpreterRunning) {
        t.recordHandle = KZi_alloc(KZi_Class::Table, KZi_Tag::TableRecord, false, int64_t(t.recordLength) + 1);
        if (t.kind != KZi_KIND_BIN && KZi_TableVariableHook) {
            auto found = lineVariables.find(t.image.position);
            if (found == lineVariables.end()) {
                std::string variable = "_";
                std::string base(e.name);
                // A name without a dot is covered too, as the failed search gives a value above
                // 11. "STATES.ASC" becomes "_STATES".
                variable += base.substr(0, std::min<size_t>(base.find('.'), 11));
                found = lineVariables.emplace(t.image.position, std::pair<std::string, KZi_VariableName>{}).first;
                // The string is put in its final place before the name is made from it, as a name
                // made from the local string would refer to text that moves.
                found->second.first = std::move(variable);
                found->second.second = KZi_VariableName(found->second.first);
            }
            KZi_TableVariableHook(found->second.second, t.recordHandle, t.recordLength + 1);
        }
    }
}

} // namespace

// Opens a table by name or by full look-up target and returns its handle, or 0 if it is not
// listed, has no image or can't be read. The steps are charged before the search, so a failed
// opening costs them too. The caller releases the handle with KZi_CloseTable.
int32_t KZi_OpenTable(std::string_view name)
{
    // Finding and opening a table in running logic is work of its run: about
    // what a few statements take.
    KZi_ChargeSteps(kStepsToOpenTable);
    KZi_DirEntry e;
    if (!KZi_FindDirEntry(name, e) || !e.present())
        return 0;
    int32_t handle = KZi_alloc(KZi_Class::Table, KZi_Tag::TableDescriptor, false, sizeof(KZi_Table));
    KZi_Table& t = *KZi_As<KZi_Table>(handle);
    std::memcpy(t.name, e.name, sizeof t.name);
    t.kind = KZi_KindOfName(e.name);
    t.image = e.image;
    t.index = e.index;
    t.memo = e.memo;
    t.memoBlockSize = e.memoBlockSize;
    if (t.kind == KZi_KIND_DBF) {
        if (!readDbfHeader(t)) {
            // The ordinary close also serves a half-opened table, freeing whatever columns and
            // values it had obtained.
            KZi_CloseTable(handle);
            return 0;
        }
    } else {
        openOtherKind(t, e);
    }
    t.rowsRead = 0;
    return handle;
}

KZi_Table* KZi_TableOf(int32_t handle)
{
    // The tag tells a table's handle from other handles, so one of another sort gives null instead
    // of being read as a table.
    if (KZi_TagOf(handle) != KZi_Tag::TableDescriptor)
        return nullptr;
    return KZi_As<KZi_Table>(handle);
}

KZi_Column* KZi_ColumnsOf(const KZi_Table& table)
{
    return KZi_As<KZi_Column>(table.columnsHandle);
}

const KZi_Column* KZi_FindColumnIn(const KZi_Column* columns, int32_t count, std::string_view name)
{
    if (!columns)
        return nullptr;
    // Column names hold at most 11 characters, so a longer wanted name is cut and still matches.
    // Case counts, and of two equal names the first is found.
    std::string_view wanted = name.substr(0, 11);
    for (int32_t i = 0; i < count; ++i) {
        if (wanted == std::string_view(columns[i].name))
            return &columns[i];
    }
    return nullptr;
}

const KZi_Column* KZi_FindColumn(const KZi_Table& table, std::string_view name)
{
    return KZi_FindColumnIn(KZi_ColumnsOf(table), table.columnCount, name);
}

void KZi_CloseTable(int32_t handle)
{
    KZi_Table* t = KZi_TableOf(handle);
    if (!t)
        return;
    // The column count can be set before there is a column array, when an opening fails early, so
    // the loop depends on the array and not on the count.
    if (KZi_Column* columns = KZi_ColumnsOf(*t)) {
        for (int32_t i = 0; i < t->columnCount; ++i)
            KZi_Free(columns[i].valueHandle);
    }
    KZi_Free(t->columnsHandle);
    KZi_Free(t->recordHandle);
    // Freed last, because `t` points into this handle's memory.
    KZi_Free(handle);
}

namespace {
// While false, KZi_PassingTable::open refuses at once and tables can only be opened through
// KZi_OpenTable.
bool tablesPassed = true;
} // namespace

void KZi_SetTablesPassed(bool on)
{
    tablesPassed = on;
}

// Step by step as KZi_OpenTable with readDbfHeader (a table read before),
// and KZi_CloseTable.
bool KZi_PassingTable::open(std::string_view name, KZi_TableMemo* memo)
{
    // Each refusal in this method comes before steps are charged or entries taken, so a full
    // opening can follow as if this one had not been tried.
    if (!KZi_InterpreterRunning || open_ || !tablesPassed)
        return false;
    const KZi_DirEntry* e = nullptr;
    ReadImage* kept = nullptr;
    // A memo is written only after the checks in the other branch have passed, and the epoch
    // changes whenever kept readings are cleared. An equal epoch and name therefore allow those
    // checks to be skipped.
    if (memo != nullptr && memo->epoch == readImagesEpoch && std::string_view(memo->name, memo->length) == name) {
        e = KZi_DirectoryEntry(memo->entry);
        kept = static_cast<ReadImage*>(memo->read);
    } else {
        const int32_t index = directoryIndexOf(name);
        e = KZi_DirectoryEntry(index);
        if (!e || !e->present() || KZi_KindOfName(e->name) != KZi_KIND_DBF)
            return false;
        // Only a table that an earlier KZi_OpenTable has read qualifies, since this way never
        // reads a header itself.
        const auto found = readImages.find(e->image.position);
        if (found == readImages.end())
            return false;
        kept = &found->second;
        const int kind = kept->kindByte & 7;
        if ((kind != 3 && kind != 5) || kept->columnCount > kMostColumns)
            return false;
        // A name too long for the memo is not remembered and is simply searched for each time.
        if (memo != nullptr && name.size() <= sizeof memo->name) {
            *memo = KZi_TableMemo{readImagesEpoch, index, kept, {}, name.size()};
            std::memcpy(memo->name, name.data(), name.size());
        }
    }

    KZi_ChargeSteps(kStepsToOpenTable);
    // Set before the first entry is taken, so that the destructor can settle the entries if a
    // later step leaves by an exception.
    passing_ = true;
    // Entries are taken in the order of a full opening: descriptor, columns, then one value per
    // column. A table of 5 columns takes 7, the number close() asks to drop, so an entry added
    // here must be counted there.
    const int32_t descriptor = KZi_PassEntry(KZi_Class::Table, KZi_Tag::TableDescriptor, sizeof(KZi_Table));
    KZi_Table& t = table_;
    t = KZi_Table{};
    std::memcpy(t.name, e->name, sizeof t.name);
    t.kind = KZi_KIND_DBF;
    t.image = e->image;
    t.index = e->index;
    t.memo = e->memo;
    t.memoBlockSize = e->memoBlockSize;
    copyHeader(*kept, t);
    t.endPosition = t.headerLength + int64_t(t.recordLength) * t.recordCount + 1;
    t.readPosition = t.image.position + t.headerLength;
    KZi_ChargeSteps(t.columnCount);
    t.columnsHandle = KZi_PassEntry(KZi_Class::Table, KZi_Tag::TableColumns,
                                    static_cast<int64_t>(sizeof(KZi_Column)) * (t.columnCount > 0 ? t.columnCount : 1));
    for (int32_t i = 0; i < t.columnCount; ++i) {
        const KZi_Column& c = kept->columns[static_cast<std::size_t>(i)];
        values_[i] = KZi_PassEntry(KZi_Class::Table, KZi_Tag::TableColumnValue, c.width + 1);
        if (KZi_TableVariableHook)
            declareColumnVariable(*kept, static_cast<std::size_t>(i), values_[i]);
    }
    t.rowsRead = 0;
    descriptor_ = descriptor;
    // Points at the kept columns, which are shared and carry no value handles; those of this
    // opening are in values_. The pointer is good until the kept readings are forgotten.
    columns_ = kept->columns.data();
    open_ = true;
    return true;
}

KZi_PassingTable::~KZi_PassingTable()
{
    if (open_)
        close();
    else if (passing_)
        KZi_SettlePassedEntries();  // an opening that failed part-way: what it took stays
}

void KZi_PassingTable::close()
{
    if (!open_)
        return;
    // Both flags are cleared before anything is released, so a second close or the destructor
    // finds nothing left to do.
    open_ = false;
    passing_ = false;
    // The descriptor, its columns and their values, unless something wrote
    // them into the table since.
    if (KZi_DropPassedEntries(table_.columnCount + 2))
        return;
    // The entries could not be dropped together, so each is freed by itself in the order
    // KZi_CloseTable uses, the descriptor last.
    for (int32_t i = 0; i < table_.columnCount; ++i)
        KZi_Free(values_[i]);
    KZi_Free(table_.columnsHandle);
    KZi_Free(table_.recordHandle);
    KZi_Free(descriptor_);
}

bool KZi_SeekRecord(KZi_Table& table, int64_t n)
{
    if (table.kind != KZi_KIND_DBF || n < 1 || n > table.recordCount)
        return false;
    // Records count from 1: with a header of 225 and records of 100, record 3 starts 225 + 200 =
    // 425 bytes into the image. rowsRead becomes 2, so the next KZi_ReadNextRow returns record 3.
    // Nothing is read here, and other kinds are refused because their lines have no fixed length.
    table.readPosition = table.image.position + table.headerLength + (n - 1) * int64_t(table.recordLength);
    table.rowsRead = static_cast<int32_t>(n - 1);
    return true;
}

bool KZi_ReadNextRow(KZi_Table& table, std::string& row, bool rawLine)
{
    if (table.rowsRead >= table.recordCount)
        return false;
    // Counted before the read, so a row that can't be read is used up as well.
    ++table.rowsRead;
    // A row read by running logic (a walk, a scan) is work of its run.
    KZi_ChargeSteps(1 + table.recordLength / KZi_BytesPerStep);

    if (table.kind == KZi_KIND_DBF) {
        std::string record;
        if (!KZi_ReadWithin(table.image, table.readPosition, static_cast<size_t>(table.recordLength), record))
            return false;
        table.readPosition += table.recordLength;
        // The caller's row starts at the first column, without the deletion flag. The buffers
        // below are cut from the full record instead, because column positions count that flag.
        row = record.empty() ? std::string() : record.substr(1);
        if (KZi_InterpreterRunning) {
            if (KZi_Column* columns = KZi_ColumnsOf(table)) {
                for (int32_t i = 0; i < table.columnCount; ++i) {
                    char* value = KZi_As<char>(columns[i].valueHandle);
                    // A table opened while no logic ran has no value buffers, so there may be
                    // nothing to fill.
                    if (value)
                        KZi_CopyOut(value, columns[i].width + 1, KZi_Trimmed(record, columns[i].position, columns[i].width));
                }
            }
        }
        return true;
    }

    if (table.kind == KZi_KIND_ASC) {
        std::string line;
        // Bounded by the end of the image, so a last line without a line end does not run on into
        // whatever follows in the metafile.
        if (!KZi_Seek(table.readPosition) || !KZi_ReadLine(line, table.image.end()))
            return false;
        // Lines vary in length, so the next one starts wherever this read stopped.
        table.readPosition = KZi_Position();
        // A raw line keeps its trailing blanks and line end, in the variable's buffer as well as
        // in `row`.
        if (!rawLine) {
            size_t end = line.find_last_not_of(" \r\n");
            line.resize(end == std::string::npos ? 0 : end + 1);
        }
        if (KZi_InterpreterRunning)
            KZi_CopyOut(KZi_As<char>(table.recordHandle), int64_t(table.recordLength) + 1, line);
        // Moved only after the buffer has been filled from it, since the move empties `line`.
        row = std::move(line);
        return true;
    }

    // Binary records are not read through this walk.
    return true;
}

} // namespace ketrel
