#pragma once

// The metafile container.
//
//   offset 0      lead-in: the version "2.00" at 41 (4 bytes)
//   offset 512    table directory: a table with memo, header H bytes, then
//                 N rows of 56 bytes, then one end-of-file byte
//   M             the directory's memo area: block size S (big-endian, at
//                 M + 6); block B holds at M + S*B + 4 its length L
//                 (big-endian) and at M + S*B + 8 its L data bytes
//
// Each directory row names an embedded file ("_RE_EDSE.DBF") and the memo
// blocks that hold its image, the image of its memo file and the image of
// its index. Embedded memo files have the same block form as the directory's.
//
// Every position and length read from the file is checked: the directory
// must fit the file, every image must lie inside it, and every later read is
// bounded by the image it belongs to. The directory is an engine object (tag
// 15) that lives from KZ_Init to KZ_Exit.

#include "MetafileReader.h"
#include "VariableName.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

constexpr const char* KZi_METAFILE_VERSION = "2.00";

// Kinds of embedded files, from the name's extension.
enum KZi_FileKind : int32_t { KZi_KIND_OTHER = 0, KZi_KIND_DBF = 1, KZi_KIND_ASC = 2, KZi_KIND_BIN = 3 };
int32_t KZi_KindOfName(std::string_view name);

// One directory row, decoded.
struct KZi_DirEntry {
    char name[13];             // trailing blanks removed
    int32_t recordLength;      // from the row
    int32_t recordCount;       // from the row
    KZi_Span image;            // the embedded file; position 0 when none
    KZi_Span memo;             // its memo file's image; position 0 when none
    int32_t memoBlockSize;     // block size of that memo file
    KZi_Span index;            // its index image; position 0 when none

    bool present() const { return image.position != 0; }
};

// Reads the directory at 512 and every row (KZ_Init, after the version
// check). Fails with 712 and the "RMF Corrupted" message when the header
// cannot be read, is not a table with memo, or the directory or any block it
// names does not fit the file.
void KZi_ReadDirectory();
// Fails with 712 and the "RMF Corrupted" message: the metafile contradicts
// itself (also found after KZ_Init, as when a layout's field row names
// another layout).
[[noreturn]] void KZi_MetafileCorrupted();
// Forgets the directory (its memory belongs to the handle table).
void KZi_ForgetDirectory();

int32_t KZi_DirectoryCount();
const KZi_DirEntry* KZi_DirectoryEntry(int32_t index);

// Finds a directory entry: the name is taken up to a second dot
// ("_RE_DDIC.DBF.CLOCAL_NUM" finds "_RE_DDIC.DBF"), upper-cased and compared
// exactly with each row's name; the first equal row wins. While edit logic
// runs, a miss also calls KZi_TableNotFoundHook.
bool KZi_FindDirEntry(std::string_view name, KZi_DirEntry& out);

// Splits a look-up target "FILE.EXT.TAG" at its second dot (views into `target`).
void KZi_SplitTarget(std::string_view target, std::string_view& fileName, std::string_view& tail);

// Memo blocks of an embedded memo file (entry.memo).
enum class KZi_MemoStatus {
    Ok,        // out holds the block's data (empty for block 0: no memo)
    BadBlock,  // the block or its length lies outside the memo image
    TooLong    // the block is longer than the caller's limit
};
KZi_MemoStatus KZi_ReadMemo(const KZi_DirEntry& entry, int64_t block, size_t maxLength, std::string& out);
// The data position of a memo block, and its stored length; false when either
// lies outside the memo image.
bool KZi_MemoBlock(const KZi_DirEntry& entry, int64_t block, int64_t& position, int64_t& length);

// The six engine tables, found by KZ_Init. A missing _RE_COMP (the only one
// allowed to be missing) has image position 0.
struct KZi_EngineTables {
    KZi_DirEntry edse;  // edit sets
    KZi_DirEntry buff;  // only its row count is used: the field table's first size
    KZi_DirEntry comp;  // components: record layouts and edit sets
    KZi_DirEntry cedi;  // compiled edits
    KZi_DirEntry ddic;  // data dictionary
    KZi_DirEntry erms;  // message texts (read through look-ups only)
};
const KZi_EngineTables& KZi_Tables();
// Looks up the six tables in their order; fails with 704, 705, 707, 708 or
// 709 and its message for the first one missing.
void KZi_FindEngineTables();

// Tables read at fixed positions: record k (from 0) is the L bytes at image
// position + P + L * k, i.e. a record's data without its deletion flag.
enum class KZi_FixedTable { EditSets, Components, CompiledEdits, Dictionary };
struct KZi_FixedLayout {
    int32_t dataStart;     // P: the table's header length + 1
    int32_t recordLength;  // L
};
const KZi_DirEntry& KZi_FixedEntry(KZi_FixedTable table);
// Absolute position of record k; -1 for a negative k.
int64_t KZi_FixedRowPosition(KZi_FixedTable table, int64_t k);
// Reads record k; false when it lies outside the table's image.
bool KZi_ReadFixedRow(KZi_FixedTable table, int64_t k, std::string& row);
// Reads the record that starts at an absolute position (a field's dictionary
// row); false when it lies outside the table's image.
bool KZi_ReadFixedRowAt(KZi_FixedTable table, int64_t position, std::string& row);

// Decoded rows. Texts are right-trimmed.
struct KZi_EditSetRow {          // _RE_EDSE
    std::string name;
    int64_t memoBlock = 0;       // the set's edits: 4-byte row numbers into _RE_CEDI
};
struct KZi_ComponentRow {        // _RE_COMP
    std::string type;            // "RL" or "ES"
    // "RL" rows
    int32_t layoutId = 0;
    std::string layoutName;
    int32_t fieldRowLength = 0;
    int32_t fieldCount = 0;
    // "ES" rows
    std::string setName;
    int64_t namePoolSize = 0;
    int64_t byteCodePoolSize = 0;
    int64_t referenceCount = 0;
    // both: the field rows of a layout, the compiled edit list of a set
    int64_t memoBlock = 0;
};
struct KZi_CompiledEditRow {     // _RE_CEDI
    std::string name;
    int32_t messageNumber = 0;
    int64_t logicBlock = 0;
    int64_t descriptionBlock = 0;
    int64_t helpBlock = 0;
    int64_t fieldListBlock = 0;
};
struct KZi_DictionaryRow {       // _RE_DDIC
    std::string sName;
    std::string lName;
    std::string lookupSpec;
    std::string tName;
    char flag = ' ';
};
KZi_EditSetRow KZi_DecodeEditSetRow(const std::string& row);
KZi_ComponentRow KZi_DecodeComponentRow(const std::string& row);
KZi_CompiledEditRow KZi_DecodeCompiledEditRow(const std::string& row);
KZi_DictionaryRow KZi_DecodeDictionaryRow(const std::string& row);

// Right-trims blanks (and NULs) from a fixed-width text.
std::string KZi_Trimmed(const std::string& bytes, size_t offset, size_t width);

// An embedded table opened by name for a look-up, a choice list or the edit
// language's table functions; an engine object of class 3 (tag 35) with its
// column list (tag 36). Released by KZi_CloseTable or with class 3.
struct KZi_Column {
    char name[12];
    char type;
    int32_t width;
    int32_t decimals;
    int32_t position;      // in the record; 0 is the deletion flag
    int32_t valueHandle;   // width + 1 bytes while edit logic runs, else 0
};
struct KZi_Table {
    char name[13];
    int32_t kind;          // KZi_FileKind
    KZi_Span image;
    KZi_Span index;        // position 0 when the table has none
    KZi_Span memo;
    int32_t memoBlockSize;
    uint8_t kindByte;      // DBF: the image's first byte
    uint8_t tableFlags;    // DBF: header byte 28
    int32_t recordCount;
    int32_t headerLength;
    int32_t recordLength;
    int32_t columnCount;   // entries in the column list
    int64_t endPosition;   // relative to the image
    int32_t columnsHandle;
    int32_t recordHandle;  // ASC and BIN tables while edit logic runs
    int64_t readPosition;  // absolute
    int32_t rowsRead;
};

// Opens a table by directory name; answers its handle, 0 when the table is
// not found or its image is unreadable.
int32_t KZi_OpenTable(std::string_view name);
KZi_Table* KZi_TableOf(int32_t handle);
KZi_Column* KZi_ColumnsOf(const KZi_Table& table);
// Finds a column by name (its first 11 characters); null when none.
const KZi_Column* KZi_FindColumn(const KZi_Table& table, std::string_view name);
void KZi_CloseTable(int32_t handle);

// Reads the next row: false when every row was read or the row lies outside
// the image. DBF: the record without its deletion flag; ASC: the next line
// (trailing blanks, CR and LF cut unless raw); BIN: nothing is read, `row`
// is left as it was, and the row counts as read.
bool KZi_ReadNextRow(KZi_Table& table, std::string& row, bool rawLine = false);
// Positions a DBF table on record number n (from 1) so that the next
// KZi_ReadNextRow reads it; false when n is outside the table.
bool KZi_SeekRecord(KZi_Table& table, int64_t n);

struct KZi_TableMemo;  // TableLookup.h

// A DBF table that running logic opens and closes again before anything
// else runs (a look-up): what KZi_OpenTable and KZi_CloseTable would do
// (the same work charged, the same handles taken and given back in the same
// order, the same column variables declared over them) without making the
// objects that only the table itself would read: its descriptor, its
// column list and their values (KZi_TakeEntry). table() is the descriptor
// KZi_OpenTable would fill, columns() its columns as read; a row read
// through it writes no column value (nothing could read one before the
// close). The objects' entries are passed (KZi_PassEntry): while nothing
// else changes the memory table they are not even written into it. An
// opening that fails part-way leaves what it took to the end of the run, as
// KZi_OpenTable leaves what it made.
class KZi_PassingTable {
public:
    KZi_PassingTable() = default;
    ~KZi_PassingTable();
    KZi_PassingTable(const KZi_PassingTable&) = delete;
    KZi_PassingTable& operator=(const KZi_PassingTable&) = delete;

    // Opens the table; false (and nothing done) when it must be opened the
    // usual way: logic is not running, or it is not a DBF table with
    // columns that was opened before. `memo` (may be null) keeps where the
    // table was found.
    bool open(std::string_view name, KZi_TableMemo* memo);
    bool isOpen() const { return open_; }
    // As KZi_CloseTable.
    void close();
    KZi_Table& table() { return table_; }
    const KZi_Column* columns() const { return columns_; }

private:
    static constexpr int32_t kMostColumns = 32;
    // Filled by open() (not cleared for every look-up that is not passed).
    KZi_Table table_;
    const KZi_Column* columns_ = nullptr;
    int32_t descriptor_ = 0;
    int32_t values_[kMostColumns];
    bool open_ = false;
    bool passing_ = false;  // entries passed (KZi_PassEntry) since the opening began
};

// For tests: whether look-ups pass their tables through (the default) or
// open and close them as KZi_OpenTable and KZi_CloseTable do.
void KZi_SetTablesPassed(bool on);

// The column of that name (its first 11 characters) among `count` columns;
// null when none (or no columns).
const KZi_Column* KZi_FindColumnIn(const KZi_Column* columns, int32_t count, std::string_view name);

// Set by the interpreter: makes a table column (or an ASC table's line) an
// edit-language variable while edit logic runs, and raises its "table not
// found" error. Null: nothing happens. The name is kept with the table's
// image as read once, for as long as the metafile is loaded.
extern void (*KZi_TableVariableHook)(const KZi_VariableName& name, int32_t valueHandle, int32_t size);
extern void (*KZi_TableNotFoundHook)(std::string_view name);

} // namespace ketrel
