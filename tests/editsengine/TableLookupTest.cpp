// Look-ups by "table.tag" through index images, by column or column range in
// scanned tables, and line by line in text tables.

#include "IndexFixture.h"
#include "Ketrel32.h"
#include "MetafileFixture.h"
#include "MetafileReader.h"
#include "TableLookup.h"
#include "TempDir.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <string>

using namespace ketrel;
using namespace ketrel::test;

namespace {

// Runs the look-ups against one metafile whose tables differ in how they can be searched. Three of
// them hold the same rows with a compact index, a compound index and none, so a different answer
// comes from the way of searching and not from the data.
class TableLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MetafileFixture m = MetafileFixture::standard();
        m.files.push_back({"NAMES.DBF", namesTable(), "", namesCompactIndex(), kNamesRecords, kNamesRecordLength});
        m.files.push_back({"NAMEC.DBF", namesTable(), "", namesCompoundIndex(), kNamesRecords, kNamesRecordLength});
        m.files.push_back({"PLAIN.DBF", namesTable(), "", "", kNamesRecords, kNamesRecordLength});
        // An index that names a record the table does not have.
        const std::string wrong =
            assemble({{0, indexHeader(1024, 4, 0x20)}, {1024, leafNode(-1, -1, {{99, 0, 0, "ZZZZ"}}, 3)}});
        m.files.push_back({"WRONG.DBF", namesTable(), "", wrong, kNamesRecords, kNamesRecordLength});
        // The record length of 21 is the column of 20 and the byte before each record.
        m.files.push_back({"PIPES.DBF", dbfImage({{"LINE", 'C', 20}}, {"C000|Lip", "C509|Breast"}), "", "", 2, 21});
        m.files.push_back({"LINES.ASC", "C000 Lip\r\n   C777 Indented\r\nBreast C509  \r\n", "", "", 3, 20});
        const std::string path = (dir / "lookup.rmf").string();
        m.write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    }
    void TearDown() override { KZ_Exit(); }

    // The row found, or "<none>".
    std::string lookup(const std::string& key, const std::string& target, int32_t start = 1, int32_t length = 0,
                       int32_t mode = 0)
    {
        // The marker must survive a look-up that finds nothing; the check below compares the
        // return value with it, so a row filled in without a 1, or the reverse, fails.
        std::string row = "<none>";
        const int32_t found = KZi_TableLookup(key, target, start, length, row, mode);
        EXPECT_EQ(found, row == "<none>" ? 0 : 1) << key << " in " << target;
        return row;
    }

    quarnel::test::TempDir dir;
    quarnel::ScriptedMessageBox boxes;
};

TEST_F(TableLookupTest, FindsRowsThroughTheIndex)
{
    // BOB stands in rows 2 and 7. An exact search gives the first of them, while the search for
    // the key before CAAA ends at the last.
    EXPECT_EQ(lookup("BOB", "NAMES.DBF.NAME"), "BOB row 2");
    EXPECT_EQ(lookup("EVE   ", "names.dbf.NAME"), "EVE row 3") << "trailing blanks of the key are cut";
    EXPECT_EQ(lookup("CAAA", "NAMES.DBF.NAME", 1, 0, 3), "BOB row 7") << "mode 3: the key before";
    // A key longer than the stored one does not match by its beginning.
    EXPECT_EQ(lookup("BOBX", "NAMES.DBF.NAME"), "<none>");
    EXPECT_EQ(lookup("DORA", "NAMEC.DBF.NAME"), "DORArow 4");
    EXPECT_EQ(lookup("B2", "NAMEC.DBF.CODE"), "<none>") << "record 11 is not in the table";
    EXPECT_EQ(lookup("DORA", "NAMEC.DBF.NOPE"), "<none>");
    EXPECT_EQ(lookup("ZZZZ", "WRONG.DBF.NAME"), "<none>");
    EXPECT_EQ(lookup("BOB", "NOPE.DBF.NAME"), "<none>");
}

TEST_F(TableLookupTest, ScansTablesWithoutAnIndex)
{
    EXPECT_EQ(lookup("row 4", "PLAIN.DBF.INFO"), "DORArow 4") << "by column name";
    // A row has the name in columns 1 to 4 and the INFO text from column 5, so FREDrow 6 is found
    // by 1 for 4 and row 8 by 5 to the end.
    EXPECT_EQ(lookup("FRED", "PLAIN.DBF", 1, 4), "FREDrow 6") << "by column range";
    EXPECT_EQ(lookup("row 8", "PLAIN.DBF", 5, 0), "EVE row 8") << "to the end of the row";
    EXPECT_EQ(lookup("EVE", "PLAIN.DBF.NOCOLUMN", 1, 4), "EVE row 3") << "an unknown column: the range";
    // A negative length is a separator character with its sign turned: the compared text runs from
    // the start column to the next '|', or to the end of the row. It must match as a whole, so
    // "Bre" does not find "Breast".
    EXPECT_EQ(lookup("C509", "PIPES.DBF", 1, -'|'), "C509|Breast") << "up to a separator";
    EXPECT_EQ(lookup("Breast", "PIPES.DBF", 6, -'|'), "C509|Breast");
    EXPECT_EQ(lookup("Bre", "PIPES.DBF", 6, -'|'), "<none>");

    EXPECT_EQ(lookup("     999", "_RE_DDIC.DBF.CLOCAL_NUM", 1, 8), "<none>");
    // The key is padded on the left to the 8 characters of the numeric column. The named column is
    // compared and not the range 1 for 8, which holds DXDATE in the row found.
    EXPECT_EQ(lookup("     390", "_RE_DDIC.DBF.CLOCAL_NUM", 1, 8).substr(0, 6), "DXDATE");
}

TEST_F(TableLookupTest, ScansTextTablesLineByLine)
{
    EXPECT_EQ(lookup("C000", "LINES.ASC"), "C000 Lip");
    EXPECT_EQ(lookup("C777", "LINES.ASC"), "C777 Indented") << "leading blanks skipped";
    EXPECT_EQ(lookup("Breast", "LINES.ASC"), "Breast C509");
    // Columns are 1-based: Breast fills 1 to 6 and a blank 7, so C509 starts at 8. The row comes
    // back without its trailing blanks.
    EXPECT_EQ(lookup("C509", "LINES.ASC", 8, 4), "Breast C509");
    EXPECT_EQ(lookup("Lip", "LINES.ASC", 6, 0), "C000 Lip");
    EXPECT_EQ(lookup("C100", "LINES.ASC"), "<none>");
}

TEST_F(TableLookupTest, ANewStartLooksUpInTheNewMetafile)
{
    // These look-ups give the engine something to remember before the metafile changes under the
    // same path.
    ASSERT_EQ(lookup("C000", "PIPES.DBF", 1, -'|'), "C000|Lip");
    ASSERT_EQ(lookup("BOB", "NAMES.DBF.NAME"), "BOB row 2");
    ASSERT_EQ(lookup("DORA", "NAMES.DBF.NAME"), "DORArow 4");

    // The same file name, other rows, and no NAMES.DBF.
    MetafileFixture m = MetafileFixture::standard();
    m.files.push_back({"PIPES.DBF", dbfImage({{"LINE", 'C', 20}}, {"C000|Mouth", "C509|Breast"}), "", "", 2, 21});
    const std::string path = (dir / "lookup.rmf").string();
    m.write(path);
    // This start follows the first without KZ_Exit(); the one further down comes after it, so both
    // ways of changing the metafile are covered.
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    EXPECT_EQ(lookup("C000", "PIPES.DBF", 1, -'|'), "C000|Mouth");
    EXPECT_EQ(lookup("BOB", "NAMES.DBF.NAME"), "<none>");

    KZ_Exit();
    MetafileFixture other = MetafileFixture::standard();
    other.files.push_back({"PIPES.DBF", dbfImage({{"LINE", 'C', 20}}, {"C001|Gum"}), "", "", 1, 21});
    // The same table under another index: DORA names row 6, BOB nothing.
    const std::string moved =
        assemble({{0, indexHeader(1024, 4, 0x20)}, {1024, leafNode(-1, -1, {{6, 0, 0, "DORA"}}, 3)}});
    other.files.push_back({"NAMES.DBF", namesTable(), "", moved, kNamesRecords, kNamesRecordLength});
    other.write(path);
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    EXPECT_EQ(lookup("C001", "PIPES.DBF", 1, -'|'), "C001|Gum");
    EXPECT_EQ(lookup("C000", "PIPES.DBF", 1, -'|'), "<none>");
    // The index sends DORA to row 6, which is FRED's. Getting that row proves that the new index
    // was followed, as neither the old answer nor a scan of the names would give it.
    EXPECT_EQ(lookup("DORA", "NAMES.DBF.NAME"), "FREDrow 6") << "no search answer kept from the earlier metafile";
    EXPECT_EQ(lookup("BOB", "NAMES.DBF.NAME"), "<none>");
    EXPECT_EQ(lookup("DORA", "NAMES.DBF.NAME"), "FREDrow 6") << "a key looked up again";
}

TEST_F(TableLookupTest, RowPositionsPointAtTheRecordData)
{
    // A result above 0 is an offset into the metafile where the columns of the row begin, 0 means
    // there is no table or no index to search, and -1 that the search gave no usable row.
    // WRONG.DBF belongs to the last group, since its index names record 99.
    const int64_t at = KZi_IndexedRowPosition("EVE", "NAMES.DBF.NAME", 0);
    ASSERT_GT(at, 0);
    std::string bytes;
    ASSERT_TRUE(KZi_ReadWithin(KZi_MetafileSpan(), at, 9, bytes));
    EXPECT_EQ(bytes, "EVE row 3");
    EXPECT_EQ(KZi_IndexedRowPosition("EVE", "NAMES.DBF", 0), -1) << "no tag";
    EXPECT_EQ(KZi_IndexedRowPosition("NOBODY", "NAMES.DBF.NAME", 0), -1);
    EXPECT_EQ(KZi_IndexedRowPosition("ZZZZ", "WRONG.DBF.NAME", 0), -1);
    EXPECT_EQ(KZi_IndexedRowPosition("EVE", "PLAIN.DBF.NAME", 0), 0) << "no index";
    EXPECT_EQ(KZi_IndexedRowPosition("EVE", "NOPE.DBF.NAME", 0), 0) << "no table";
}

} // namespace
