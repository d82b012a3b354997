/*
 * Checks MetafileImage, which finds its way around the bytes of a built metafile and can damage
 * them on purpose. The first two tests compare its positions for the directory, tables, rows and
 * memos with offsets worked out by hand. The last one applies each kind of damage in turn to one
 * image and checks the bytes changed, ending with the cut that makes the directory unreadable.
 */
#include "MetafileImage.h"

#include "Bytes.h"
#include "MetafileBuilder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quarnel::metafile;

namespace {

MetafileImage sample()
{
    MetafileBuilder b;
    b.addItem({1, 1, "One", "One", "One", 1, "C", "", ' '});
    b.addEdit({"E1", 5, "Some description", "", {1}, "@R", ""});
    b.addEditSet({"Set", {"E1"}});
    b.addMessage(5, "text");
    return MetafileImage(b.build());
}

} // namespace

TEST(MetafileImage, PositionsFollowTheDirectoryAsWritten)
{
    const MetafileImage img = sample();
    EXPECT_EQ(img.directoryHeaderLength(), 257u);
    EXPECT_EQ(img.directoryRowCount(), 6u);
    EXPECT_EQ(img.memoAreaStart(), 512u + 257 + 6 * 56 + 1);
    EXPECT_EQ(img.memoBlockSize(), 64);

    const auto edse = img.entry("_re_edse.dbf");
    // Blocks 0 to 7 hold the 512-byte memo header, so the first embedded table starts at block 8,
    // and its data 8 bytes further on.
    EXPECT_EQ(edse.fileBlock, 8u);
    EXPECT_EQ(edse.filePosition, img.memoAreaStart() + 64 * 8 + 8);
    EXPECT_EQ(static_cast<std::uint8_t>(img.bytes()[edse.filePosition]), 0xF5);
    EXPECT_EQ(edse.fileLength, 97u + 61 + 1);
    EXPECT_EQ(img.entry("_RE_BUFF.DBF").memoPosition, 0u);
    EXPECT_THROW(img.entry("NOPE.DBF"), MetafileError);
}

TEST(MetafileImage, RowsAndTheirMemosAreFoundFromTheTablesOwnHeader)
{
    const MetafileImage img = sample();
    const auto cedi = img.entry("_RE_CEDI.DBF");
    EXPECT_EQ(img.rowDataPosition("_RE_CEDI.DBF", 0), cedi.filePosition + 226);
    EXPECT_EQ(img.bytes().substr(img.rowDataPosition("_RE_CEDI.DBF", 0), 2), "E1");

    // The last argument is a column offset counted after the deletion flag; 64 is the description
    // column. A blank column, like help at 74, gives 0.
    const std::size_t description = img.rowMemoPosition("_RE_CEDI.DBF", 0, 64);
    EXPECT_EQ(img.bytes().substr(description, 16), "Some description");
    EXPECT_EQ(readBE32(img.bytes(), description - 4), 16u);
    EXPECT_EQ(img.rowMemoPosition("_RE_CEDI.DBF", 0, 74), 0u); // no help text
    EXPECT_THROW(img.rowDataPosition("_RE_CEDI.DBF", 1), MetafileError);
}

TEST(MetafileImage, DamagesLandWhereTheEngineLooks)
{
    MetafileImage img = sample();
    const std::size_t originalSize = img.bytes().size();

    img.setVersion("2.01");
    EXPECT_EQ(img.bytes().substr(41, 4), "2.01");

    img.setDirectoryNumber("_RE_CEDI.DBF", MetafileImage::DirectoryField::MemoBlock, 9999999);
    // The number points far beyond the end of the image, yet entry() reports it as written and
    // does not refuse it.
    EXPECT_EQ(img.entry("_RE_CEDI.DBF").memoBlock, 9999999u);
    // rowOffset includes the deletion flag, and the number is right-justified in 10 characters.
    EXPECT_EQ(img.bytes().substr(img.entry("_RE_CEDI.DBF").rowOffset + 36, 10), "   9999999");

    img.renameEntry("_RE_ERMS.DBF", "_re_erms.dbf");
    // The bytes are compared directly, because entry() ignores case and would find the row under
    // either spelling.
    EXPECT_EQ(img.bytes().substr(img.entries()[5].rowOffset + 1, 12), "_re_erms.dbf");

    const auto edse = img.entry("_RE_EDSE.DBF");
    img.setBlockLength(edse.filePosition, 0x7FFFFFFF);
    EXPECT_EQ(readBE32(img.bytes(), edse.filePosition - 4), 0x7FFFFFFFu);

    img.setDirectoryKind(0x03);
    EXPECT_EQ(img.bytes()[512], 0x03);

    // This comes last because the directory header alone reaches to 512 + 257 = 769, so no entry
    // can be read after the cut.
    img.truncate(600);
    EXPECT_EQ(img.bytes().size(), 600u);
    EXPECT_LT(600u, originalSize);
    EXPECT_THROW(img.entries(), MetafileError); // rows now lie beyond the end
    // Two bytes at 599 would end at 601, one past the end: neither patch nor truncate may make the
    // image longer.
    EXPECT_THROW(img.patch(599, "ab"), MetafileError);
    EXPECT_THROW(img.truncate(601), MetafileError);

    quarnel::test::TempDir dir;
    img.write(dir / "damaged.rmf");
    EXPECT_EQ(quarnel::test::readFile(dir / "damaged.rmf"), img.bytes());
}
