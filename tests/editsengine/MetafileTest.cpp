/*
 * Checks how the engine finds, opens and reads the files embedded in a metafile, using images
 * built byte by byte. Tests on the fixture class begin with the standard metafile initialised; one
 * that needs other contents changes a copy and calls start again, which writes to the same path
 * and initialises anew. The hooks, the running flag and the failing memory request are global
 * engine state that outlasts a call, so TearDown resets them. The last two tests use no fixture:
 * one needs no metafile, and the other opens its own at the level of plain reads.
 */
#include "EngineFrame.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileFixture.h"
#include "TempDir.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace ketrel;
using ketrel::test::MetafileFixture;
using ketrel::test::MemoImage;

namespace {

// Googletest builds a new object for each test, so the directory and the saved hooks belong to one
// test alone. SetUp clears the hooks before it calls start, so that KZ_Init already runs without
// the interpreter's.
class MetafileTest : public ::testing::Test {
protected:
    // Must return void, because the ASSERT macros leave a function with a bare return. That return
    // ends start only, not the test that called it.
    void start(const MetafileFixture& m)
    {
        std::string path = (dir / "edits.rmf").string();
        m.write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0) << KZi_ErrorText();
    }
    // The interpreter installs its own hooks; each test sees none unless it
    // sets one, and the interpreter's are put back afterwards.
    void SetUp() override
    {
        savedVariableHook = KZi_TableVariableHook;
        savedNotFoundHook = KZi_TableNotFoundHook;
        KZi_TableVariableHook = nullptr;
        KZi_TableNotFoundHook = nullptr;
        start(MetafileFixture::standard());
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT has left the test early, so a test may switch on the
        // running flag or a failing request without undoing it itself.
        KZi_FailNthMemoryRequest(0);
        KZi_InterpreterRunning = 0;
        KZi_TableVariableHook = savedVariableHook;
        KZi_TableNotFoundHook = savedNotFoundHook;
        KZ_Exit();
    }

    void (*savedVariableHook)(const KZi_VariableName&, int32_t, int32_t) = nullptr;
    void (*savedNotFoundHook)(std::string_view) = nullptr;

    // Destroyed only after TearDown, so it still exists while KZ_Exit runs.
    quarnel::test::TempDir dir;
    quarnel::ScriptedMessageBox boxes;
};

TEST_F(MetafileTest, FindsEntriesByNameUpToTheSecondDot)
{
    KZi_DirEntry e;
    ASSERT_TRUE(KZi_FindDirEntry("_re_erms.dbf.NUM", e));
    EXPECT_STREQ(e.name, "_RE_ERMS.DBF");
    EXPECT_EQ(e.recordCount, 2);
    // One byte for the deletion flag, 5 for NUM and 60 for MESSAGE.
    EXPECT_EQ(e.recordLength, 66);
    // The directory table itself starts at 512, so an embedded image can only lie behind it.
    EXPECT_GT(e.image.position, 512);
    EXPECT_FALSE(KZi_FindDirEntry("_RE_ERMS", e));
    EXPECT_FALSE(KZi_FindDirEntry("", e));
    EXPECT_EQ(KZi_KindOfName("A.DBF"), KZi_KIND_DBF);
    EXPECT_EQ(KZi_KindOfName("a.asc"), KZi_KIND_ASC);
    EXPECT_EQ(KZi_KindOfName("A.BIN"), KZi_KIND_BIN);
    EXPECT_EQ(KZi_KindOfName("A.TXT"), KZi_KIND_OTHER);
    EXPECT_EQ(KZi_KindOfName("A"), KZi_KIND_OTHER);
}

TEST_F(MetafileTest, TheFirstOfTwoEqualNamesWinsAndARowWithoutImageHasNone)
{
    MetafileFixture m = MetafileFixture::standard();
    // Both rows carry the same count and length, so only the image's bytes can tell which of the
    // two was found.
    m.files.push_back({"TWICE.ASC", "first\n", "", "", 1, 10});
    m.files.push_back({"TWICE.ASC", "second\n", "", "", 1, 10});
    m.files.push_back({"EMPTY.DBF", "", "", "", 0, 0});
    start(m);
    KZi_DirEntry e;
    ASSERT_TRUE(KZi_FindDirEntry("TWICE.ASC", e));
    std::string line;
    ASSERT_TRUE(KZi_ReadWithin(e.image, e.image.position, 5, line));
    EXPECT_EQ(line, "first");

    ASSERT_TRUE(KZi_FindDirEntry("EMPTY.DBF", e));
    EXPECT_EQ(e.image.position, 0);
    EXPECT_EQ(e.image.length, 0);
    EXPECT_EQ(KZi_OpenTable("EMPTY.DBF"), 0) << "a table without an image cannot be opened";
}

TEST_F(MetafileTest, AMissTellsTheInterpreterOnlyWhileLogicRuns)
{
    // Static, because a lambda that becomes a plain function pointer cannot capture a local
    // variable.
    static std::string missed;
    KZi_TableNotFoundHook = [](std::string_view name) { missed = std::string(name); };
    KZi_DirEntry e;
    EXPECT_FALSE(KZi_FindDirEntry("NOSUCH.DBF", e));
    EXPECT_EQ(missed, "");
    KZi_InterpreterRunning = 1;
    EXPECT_FALSE(KZi_FindDirEntry("NOSUCH.DBF.TAG", e));
    // The hook is given the name as it was asked for, tag included, although the search itself
    // stops at the second dot.
    EXPECT_EQ(missed, "NOSUCH.DBF.TAG");
}

TEST_F(MetafileTest, ReadsTheFixedRowsOfTheEngineTables)
{
    std::string row;
    ASSERT_TRUE(KZi_ReadFixedRow(KZi_FixedTable::EditSets, 0, row));
    KZi_EditSetRow set = KZi_DecodeEditSetRow(row);
    EXPECT_EQ(set.name, "SET1");
    EXPECT_GT(set.memoBlock, 0);
    std::string edits;
    ASSERT_EQ(KZi_ReadMemo(KZi_Tables().edse, set.memoBlock, 9999, edits), KZi_MemoStatus::Ok);
    // The memo holds the set's edit numbers as 4-byte integers, low byte first: 1 and 2. The
    // explicit length 8 is needed because the literal contains zero bytes, at the first of which
    // the string would otherwise end.
    EXPECT_EQ(edits, std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));

    ASSERT_TRUE(KZi_ReadFixedRow(KZi_FixedTable::Components, 0, row));
    KZi_ComponentRow layout = KZi_DecodeComponentRow(row);
    EXPECT_EQ(layout.type, "RL");
    EXPECT_EQ(layout.layoutId, 7);
    EXPECT_EQ(layout.layoutName, "LAYOUT1");
    EXPECT_EQ(layout.fieldRowLength, 34);
    EXPECT_EQ(layout.fieldCount, 3);
    std::string fieldRows;
    ASSERT_EQ(KZi_ReadMemo(KZi_Tables().comp, layout.memoBlock, 1 << 20, fieldRows), KZi_MemoStatus::Ok);
    // The memo holds the layout's rows back to back, so its size is fieldCount times
    // fieldRowLength, 102 bytes here.
    EXPECT_EQ(fieldRows.size(), 3u * 34u);

    ASSERT_TRUE(KZi_ReadFixedRow(KZi_FixedTable::Components, 1, row));
    KZi_ComponentRow es = KZi_DecodeComponentRow(row);
    EXPECT_EQ(es.type, "ES");
    EXPECT_EQ(es.setName, "SET1");
    EXPECT_EQ(es.namePoolSize, 16);
    EXPECT_EQ(es.referenceCount, 2);

    ASSERT_TRUE(KZi_ReadFixedRow(KZi_FixedTable::CompiledEdits, 1, row));
    KZi_CompiledEditRow edit = KZi_DecodeCompiledEditRow(row);
    EXPECT_EQ(edit.name, "Edit 2");
    EXPECT_EQ(edit.messageNumber, 2);
    EXPECT_EQ(edit.helpBlock, 0);
    std::string text;
    ASSERT_EQ(KZi_ReadMemo(KZi_Tables().cedi, edit.descriptionBlock, 9999, text), KZi_MemoStatus::Ok);
    EXPECT_EQ(text, "Edit 2 checks a field.");
    // The text still holds the description from the read before, so the empty result shows that
    // block 0 clears the output and still answers Ok.
    ASSERT_EQ(KZi_ReadMemo(KZi_Tables().cedi, edit.helpBlock, 9999, text), KZi_MemoStatus::Ok);
    EXPECT_EQ(text, "") << "block 0 is no memo";

    // The dictionary is reached by absolute row position too.
    int64_t at = KZi_Tables().ddic.image.position + 450 + 173 * 2;
    // Rows count from 0, so row 2 is the third and starts 2 * 173 = 346 bytes after the first one,
    // at 796 from the start of the image.
    EXPECT_EQ(KZi_FixedRowPosition(KZi_FixedTable::Dictionary, 2), at);
    ASSERT_TRUE(KZi_ReadFixedRowAt(KZi_FixedTable::Dictionary, at, row));
    KZi_DictionaryRow item = KZi_DecodeDictionaryRow(row);
    EXPECT_EQ(item.sName, "SEX");
    EXPECT_EQ(item.lName, "Sex");
    EXPECT_EQ(item.tName, "Sex");
    EXPECT_EQ(item.flag, 'Y');
    ASSERT_TRUE(KZi_ReadFixedRow(KZi_FixedTable::Dictionary, 0, row));
    EXPECT_EQ(KZi_DecodeDictionaryRow(row).lookupSpec, "CODES.ASC");
}

TEST_F(MetafileTest, RowsOutsideTheImageAreRefused)
{
    std::string row = "unchanged";
    // The last record's bytes end with the table's end-of-file byte; one
    // further is outside.
    EXPECT_TRUE(KZi_ReadFixedRow(KZi_FixedTable::Dictionary, 2, row));
    // The standard metafile has three dictionary items, so 2 is the last valid index.
    EXPECT_FALSE(KZi_ReadFixedRow(KZi_FixedTable::Dictionary, 3, row));
    EXPECT_FALSE(KZi_ReadFixedRow(KZi_FixedTable::Dictionary, -1, row));
    // Cut to 32 bits, 2^35 would be 0, a row that exists. The refusal therefore depends on the
    // index keeping its 64 bits up to the range check.
    EXPECT_FALSE(KZi_ReadFixedRow(KZi_FixedTable::CompiledEdits, int64_t(1) << 35, row));
    EXPECT_FALSE(KZi_ReadFixedRowAt(KZi_FixedTable::Dictionary, KZi_Tables().ddic.image.position, row))
        << "inside the header is no row";
    // This position lies inside the metafile but in another table's image, so a check against the
    // file's size alone would let it through.
    EXPECT_FALSE(KZi_ReadFixedRowAt(KZi_FixedTable::Dictionary, KZi_Tables().cedi.image.position + 450, row));
}

TEST_F(MetafileTest, AMissingComponentTableReadsNoRow)
{
    // The metafile still has to initialise, since start expects 0 from KZ_Init; the missing table
    // shows only when one of its rows is asked for.
    MetafileFixture m = MetafileFixture::standard();
    m.remove("_RE_COMP.DBF");
    start(m);
    std::string row;
    EXPECT_FALSE(KZi_ReadFixedRow(KZi_FixedTable::Components, 0, row));
}

// Memo blocks named by records are checked against their memo image: a
// block outside it, or a length that runs past it, is refused.
TEST_F(MetafileTest, MemoBlocksAreCheckedAgainstTheirImage)
{
    // With blocks of 16 bytes, "hello" takes 8 + 5 = 13 bytes and so one block, while the 40
    // letters take 8 + 40 = 48 bytes, exactly three blocks.
    MemoImage memo(16);
    int64_t ok = memo.add("hello");
    int64_t big = memo.add(std::string(40, 'b'));
    std::string image = memo.bytes();
    // A third block whose stored length runs past the image.
    int64_t runaway = static_cast<int64_t>(image.size() / 16);
    std::string header(16, '\0');
    // Bytes 4 to 7 hold the length, high byte first, so 0x10 in byte 5 gives 0x00100000. Only 8
    // bytes of data follow the block's own header before the image ends.
    header[4] = 0x00;
    header[5] = 0x10;  // 1 MiB
    image += header;

    MetafileFixture m = MetafileFixture::standard();
    m.files.push_back({"MEMOS.DBF", ketrel::test::dbfImage({{"A", 'C', 1}}, {"x"}), image, "", 1, 2});
    start(m);
    KZi_DirEntry e;
    ASSERT_TRUE(KZi_FindDirEntry("MEMOS.DBF", e));
    EXPECT_EQ(e.memoBlockSize, 16);

    std::string out = "unchanged";
    EXPECT_EQ(KZi_ReadMemo(e, ok, 100, out), KZi_MemoStatus::Ok);
    EXPECT_EQ(out, "hello");
    // The limit is inclusive: 40 bytes are too long for 39 and fit 40.
    EXPECT_EQ(KZi_ReadMemo(e, big, 39, out), KZi_MemoStatus::TooLong);
    EXPECT_EQ(KZi_ReadMemo(e, big, 40, out), KZi_MemoStatus::Ok);
    // Puts the marker back after the successful read, so that the check below can show that none
    // of the three refusals touches the output.
    out = "unchanged";
    // SIZE_MAX takes the caller's limit out of play, so only the check against the image can
    // refuse the block.
    EXPECT_EQ(KZi_ReadMemo(e, runaway, SIZE_MAX, out), KZi_MemoStatus::BadBlock);
    EXPECT_EQ(KZi_ReadMemo(e, 1000000, SIZE_MAX, out), KZi_MemoStatus::BadBlock);
    EXPECT_EQ(KZi_ReadMemo(e, -3, SIZE_MAX, out), KZi_MemoStatus::BadBlock);
    EXPECT_EQ(out, "unchanged");

    // A table without a memo file has no blocks at all.
    ASSERT_TRUE(KZi_FindDirEntry("_RE_DDIC.DBF", e));
    EXPECT_EQ(KZi_ReadMemo(e, 1, SIZE_MAX, out), KZi_MemoStatus::BadBlock);
}

TEST_F(MetafileTest, OpensATableAndReadsItsRowsInOrder)
{
    int32_t h = KZi_OpenTable("_re_erms.dbf.NUM");
    ASSERT_GT(h, 0);
    EXPECT_EQ(KZi_ClassOf(h), KZi_Class::Table);
    KZi_Table& t = *KZi_TableOf(h);
    EXPECT_STREQ(t.name, "_RE_ERMS.DBF");
    EXPECT_EQ(t.kind, KZi_KIND_DBF);
    EXPECT_EQ(t.kindByte, 0xF5);
    EXPECT_EQ(t.recordCount, 2);
    // 32 bytes of header, two descriptors of 32 bytes and the terminator, 97 in all.
    EXPECT_EQ(t.headerLength, 32 + 64 + 1);
    EXPECT_EQ(t.recordLength, 66);
    EXPECT_EQ(t.columnCount, 2);
    // Counted from the start of the image: 97 + 132 bytes of records + the closing 0x1A = 230.
    EXPECT_EQ(t.endPosition, 97 + 66 * 2 + 1);
    const KZi_Column* message = KZi_FindColumn(t, "MESSAGE");
    ASSERT_NE(message, nullptr);
    // Column positions count from the deletion flag at 0, so NUM starts at 1 and MESSAGE, after
    // its 5 characters, at 6.
    EXPECT_EQ(message->position, 6);
    EXPECT_EQ(message->width, 60);
    EXPECT_EQ(KZi_FindColumn(t, "NUM")->position, 1);
    EXPECT_EQ(KZi_FindColumn(t, "NOPE"), nullptr);

    std::string row;
    ASSERT_TRUE(KZi_ReadNextRow(t, row));
    EXPECT_EQ(row.substr(0, 22), "    1Site is not valid");
    // The row comes without its deletion flag, one byte less than recordLength. A column therefore
    // starts in it at position - 1.
    EXPECT_EQ(row.size(), 65u);
    ASSERT_TRUE(KZi_ReadNextRow(t, row));
    EXPECT_EQ(row.substr(0, 5), "    2");
    row = "kept";
    EXPECT_FALSE(KZi_ReadNextRow(t, row)) << "past the last row there is none";
    EXPECT_EQ(row, "kept");

    // Records count from 1 here, unlike the rows of KZi_ReadFixedRow, and a seek works again after
    // the walk has reached the end.
    ASSERT_TRUE(KZi_SeekRecord(t, 2));
    ASSERT_TRUE(KZi_ReadNextRow(t, row));
    EXPECT_EQ(row.substr(0, 5), "    2");
    EXPECT_FALSE(KZi_SeekRecord(t, 3));
    EXPECT_FALSE(KZi_SeekRecord(t, 0));
    KZi_CloseTable(h);
    EXPECT_EQ(KZi_TableOf(h), nullptr);
}

TEST_F(MetafileTest, ReadsTextLinesAndCountsBinaryRowsWithoutReading)
{
    int32_t h = KZi_OpenTable("CODES.ASC");
    ASSERT_GT(h, 0);
    KZi_Table& t = *KZi_TableOf(h);
    EXPECT_EQ(t.kind, KZi_KIND_ASC);
    std::string line;
    ASSERT_TRUE(KZi_ReadNextRow(t, line));
    EXPECT_EQ(line, "C000 Lip");
    // With true as the third argument the carriage return stays at the end of the line.
    ASSERT_TRUE(KZi_ReadNextRow(t, line, true));
    EXPECT_EQ(line, "C100 Oropharynx\r");
    ASSERT_TRUE(KZi_ReadNextRow(t, line));
    EXPECT_EQ(line, "C509 Breast");
    EXPECT_FALSE(KZi_ReadNextRow(t, line));

    int32_t b = KZi_OpenTable("DATA.BIN");
    KZi_Table& bin = *KZi_TableOf(b);
    EXPECT_EQ(bin.kind, KZi_KIND_BIN);
    EXPECT_EQ(bin.recordLength, 4);
    std::string row = "untouched";
    // For a binary table a read only moves on by one row and reports whether there was one; the
    // output keeps its old text. A caller must not take that text for the row.
    EXPECT_TRUE(KZi_ReadNextRow(bin, row));
    EXPECT_TRUE(KZi_ReadNextRow(bin, row));
    EXPECT_FALSE(KZi_ReadNextRow(bin, row));
    EXPECT_EQ(row, "untouched");
    // Closes the tables by class, without naming their handles.
    KZi_FreeClass(KZi_Class::Table);
    EXPECT_EQ(KZi_TableOf(h), nullptr);
}

// A text line never runs past its image into the next embedded file, and
// a last line without a line feed is no line.
TEST_F(MetafileTest, TextLinesStayInsideTheirImage)
{
    MetafileFixture m = MetafileFixture::standard();
    // The claimed 5 records exceed the lines present, so the count cannot be what ends the walk.
    // The line feeds of NEXT.ASC are there for a reader that runs past "two" to find.
    m.files.push_back({"OPEN.ASC", "one\ntwo", "", "", 5, 10});
    m.files.push_back({"NEXT.ASC", "\n\n\n", "", "", 3, 10});
    start(m);
    int32_t h = KZi_OpenTable("OPEN.ASC");
    KZi_Table& t = *KZi_TableOf(h);
    std::string line;
    ASSERT_TRUE(KZi_ReadNextRow(t, line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(KZi_ReadNextRow(t, line));
}

TEST_F(MetafileTest, ColumnsBecomeVariablesWhileLogicRuns)
{
    static std::vector<std::string> registered;
    // The static vector outlives one run of the test, so names from an earlier run in the same
    // process must go first.
    registered.clear();
    KZi_TableVariableHook = [](const KZi_VariableName& name, int32_t handle, int32_t size) {
        registered.emplace_back(name.text());
        EXPECT_GT(handle, 0);
        EXPECT_EQ(size, KZi_SizeOf(handle));
    };
    KZi_InterpreterRunning = 1;
    int32_t h = KZi_OpenTable("_RE_ERMS.DBF");
    KZi_Table& t = *KZi_TableOf(h);
    std::string row;
    ASSERT_TRUE(KZi_ReadNextRow(t, row));
    const KZi_Column* message = KZi_FindColumn(t, "MESSAGE");
    // Trailing blanks are dropped from a column's variable, here from a width of 60, but leading
    // ones stay, as NUM's four show.
    EXPECT_STREQ(KZi_As<char>(message->valueHandle), "Site is not valid");
    EXPECT_STREQ(KZi_As<char>(KZi_FindColumn(t, "NUM")->valueHandle), "    1");

    // A text table has no columns; its whole line becomes one variable, named after the file with
    // an underscore in front and without the extension.
    int32_t a = KZi_OpenTable("CODES.ASC");
    ASSERT_TRUE(KZi_ReadNextRow(*KZi_TableOf(a), row));
    EXPECT_STREQ(KZi_As<char>(KZi_TableOf(a)->recordHandle), "C000 Lip");
    KZi_OpenTable("DATA.BIN");
    // The order is that of the columns and then of the tables. Opening DATA.BIN adds no name.
    EXPECT_EQ(registered, (std::vector<std::string>{"NUM", "MESSAGE", "_CODES"}));
}

TEST_F(MetafileTest, RefusedMemoryWhileOpeningATableNamesTheObject)
{
    KZi_InterpreterRunning = 1;
    std::set<int32_t> codes;
    // Lets the first, second and up to the sixth memory request fail in turn. A set collects the
    // results because several n may end in the same code; the 0 in it proves that for some n the
    // opening went through. An opening that fails without a code would add -1 and break the
    // comparison.
    for (int64_t n = 1; n <= 6; ++n) {
        KZi_FailNthMemoryRequest(n);
        codes.insert(KZi_Catch([] { return KZi_OpenTable("_RE_ERMS.DBF") > 0 ? 0 : -1; }));
        // Switched off before the tables are freed, so that a pending refusal cannot strike
        // outside the opening. Freeing then lets the next round start without open tables.
        KZi_FailNthMemoryRequest(0);
        KZi_FreeClass(KZi_Class::Table);
    }
    EXPECT_EQ(codes, (std::set<int32_t>{31035, 31036, 31037, 0}));
}

// Hand-assembled table header: a table whose descriptors do not fit its
// image is not opened, whatever its header claims.
TEST_F(MetafileTest, ATableWhoseHeaderDoesNotFitItsImageIsNotOpened)
{
    // 40 bytes hold the 32-byte header and only a quarter of the first column descriptor.
    std::string image(40, '\0');
    image[0] = '\xF5';
    image[4] = 3;                // 3 records
    image[8] = '\x41';           // header length 0x4141 = 16705 bytes
    image[9] = '\x41';
    image[10] = 10;              // record length 10
    MetafileFixture m = MetafileFixture::standard();
    m.files.push_back({"BROKEN.DBF", image, "", "", 3, 10});
    // A plain table (kind byte 0x03 & 7 == 3) whose records overrun the image.
    std::string overrun = ketrel::test::dbfImage({{"A", 'C', 9}}, {"row1", "row2"}, 0x03);
    // Byte 4 is the lowest byte of the record count, raised here from 2 to 100. Only two records
    // of 10 bytes and the closing 0x1A are present.
    overrun[4] = 100;
    m.files.push_back({"OVERRUN.DBF", overrun, "", "", 100, 10});
    // Records of no bytes at all, two billion of them.
    std::string empty = ketrel::test::dbfImage({{"A", 'C', 1}}, {}, 0x03);
    // Low byte first, these four bytes give 0x7FFFFFFF = 2147483647 records. With a record length
    // of 0 every one of them would end where it starts, so a check against the image's end alone
    // would never stop the walk.
    empty[4] = empty[5] = empty[6] = '\xFF';
    empty[7] = '\x7F';
    empty[10] = empty[11] = 0;
    m.files.push_back({"EMPTYREC.DBF", empty, "", "", 0, 0});
    start(m);
    EXPECT_EQ(KZi_OpenTable("BROKEN.DBF"), 0);
    int32_t e = KZi_OpenTable("EMPTYREC.DBF");
    ASSERT_GT(e, 0);
    std::string none;
    EXPECT_FALSE(KZi_ReadNextRow(*KZi_TableOf(e), none));

    int32_t h = KZi_OpenTable("OVERRUN.DBF");
    ASSERT_GT(h, 0);
    std::string row;
    int rows = 0;
    while (KZi_ReadNextRow(*KZi_TableOf(h), row))
        ++rows;
    EXPECT_EQ(rows, 2) << "the walk ends at the image's end, not at the claimed count";
}

// Blanks in front are skipped, a sign is taken, and the number ends at the first character that is
// no digit: "12ab34" gives 12. Without any digit at the start, as in "x1", the result is 0.
TEST(MetafileNumbersTest, ParsesNumbersAsRecordsWriteThem)
{
    struct Case {
        const char* bytes;
        int64_t value;
    } cases[] = {
        {"    12", 12}, {"000042", 42}, {"  -7  ", -7}, {"+5", 5}, {"      ", 0}, {"12ab34", 12}, {"", 0}, {"x1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KZi_ParseNumber(c.bytes, std::strlen(c.bytes)), c.value) << "'" << c.bytes << "'";
    // The string form takes a start and a width: 4 characters from 2 on are "  99".
    EXPECT_EQ(KZi_ParseNumber(std::string("ab  99"), 2, 4), 99);
    EXPECT_EQ(KZi_ParseNumber(std::string("ab"), 5, 4), 0) << "a column beyond the row reads as 0";
    // Zero bytes are trimmed like blanks; the length 6 is given so that they become part of the
    // string.
    EXPECT_EQ(KZi_Trimmed(std::string("ab  \0\0", 6), 0, 6), "ab");
}

// The reader keeps what it read of the file in memory: every read, wherever
// it starts and however far it reaches, must give the file's own bytes, and
// a file opened anew must be read anew.
TEST(MetafileReaderTest, ReadsGiveTheFileBytesAnywhereAndAfterReopening)
{
    quarnel::test::TempDir dir;
    const std::string path = (dir.path() / "bytes.rmf").string();
    // Makes bytes that depend on size and seed only, so a failure repeats. Every 61st byte is a
    // line feed, which gives lines of 60 letters. The unsigned product may wrap, and the letter
    // comes from the upper bits because the low bits of such a sequence repeat quickly.
    auto content = [](size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = static_cast<char>((i % 61 == 60) ? '\n' : 'A' + (seed >> 16) % 26);
        }
        return bytes;
    };

    const std::string first = content(70001, 1);
    quarnel::test::writeFile(path, first);
    ASSERT_TRUE(KZi_OpenMetafile(path));
    const KZi_Span whole = KZi_MetafileSpan();
    const int64_t size = static_cast<int64_t>(first.size());
    // The step of 997 is prime and so shifts each start against any block size the reader may use,
    // while the counts range from one byte to more than half the file.
    for (const size_t count : {size_t{1}, size_t{61}, size_t{4096}, size_t{20000}, size_t{40000}}) {
        for (int64_t pos = 0; pos < size; pos += 997) {
            SCOPED_TRACE(std::to_string(pos) + "+" + std::to_string(count));
            std::string got;
            // A read may end exactly at the file's end. With 40000 bytes, position 29910 ends at
            // 69910 and is inside; the next one, 30907, would end at 70907 and must be refused.
            const bool inside = pos + static_cast<int64_t>(count) <= size;
            ASSERT_EQ(KZi_ReadWithin(whole, pos, count, got), inside);
            if (inside) {
                ASSERT_EQ(got, first.substr(static_cast<size_t>(pos), count));
            }
        }
    }
    std::string tail;
    ASSERT_TRUE(KZi_ReadWithin(whole, size - 3, 3, tail));
    EXPECT_EQ(tail, first.substr(first.size() - 3));

    // Sequential reads and lines running over long stretches of the file.
    ASSERT_TRUE(KZi_Seek(16380));
    std::vector<char> span(9000);
    ASSERT_TRUE(KZi_Read(span.data(), span.size()));
    EXPECT_EQ(std::string(span.data(), span.size()), first.substr(16380, 9000));
    EXPECT_EQ(KZi_Position(), 16380 + 9000);
    // Line feeds stand at 60, 121 and so on, the next one after 32760 at 32817. The line read is
    // thus the remaining 57 letters, without its line feed.
    ASSERT_TRUE(KZi_Seek(32760));
    std::string line;
    ASSERT_TRUE(KZi_ReadLine(line, size));
    EXPECT_EQ(line, first.substr(32760, first.find('\n', 32760) - 32760));
    EXPECT_FALSE(KZi_Seek(size + 1));

    // The same name, other bytes: nothing of the first file may be served.
    const std::string second = content(70001, 2);
    quarnel::test::writeFile(path, second);
    ASSERT_TRUE(KZi_OpenMetafile(path));
    std::string again;
    ASSERT_TRUE(KZi_ReadWithin(KZi_MetafileSpan(), 100, 40000, again));
    EXPECT_EQ(again, second.substr(100, 40000));
    EXPECT_TRUE(KZi_CloseMetafile());
    // The span still describes a valid range of the first file, so the refusal must come from the
    // closed file and not from the range check.
    EXPECT_FALSE(KZi_ReadWithin(whole, 0, 1, again)) << "nothing is read once the file is closed";
}

} // namespace
