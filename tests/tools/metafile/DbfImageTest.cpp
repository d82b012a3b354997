/*
 * Checks DbfImage by building small tables and comparing the bytes of the result with values
 * worked out by hand. The first test sets date, flags and rows, then compares header, column
 * descriptors and records at fixed offsets. The second feeds columns, rows and dates that cannot
 * be stored and expects MetafileError.
 */
#include "DbfImage.h"

#include "Bytes.h"

#include <gtest/gtest.h>

using namespace quarnel::metafile;

TEST(DbfImage, HeaderDescriptorsAndRecordsMatchTheHandComputedImage)
{
    DbfImage t(DbfImage::MemoKind, {{"code", 'C', 3}, {"COUNT", 'N', 4}, {"NOTE", 'M', 10}});
    // The year is stored in one byte counted from 1900, so 2026 becomes 126.
    t.setDate({2026, 12, 14});
    t.setTableFlags(0x02);
    t.addRow({"AB", "42", "7"});
    t.addRow({"XYZ", "", ""}, true);

    const std::string img = t.image();
    ASSERT_EQ(t.headerLength(), 32u + 3 * 32 + 1);
    // 18 = 1 deletion mark + 3 + 4 + 10 column bytes, which also puts NOTE at position 8.
    ASSERT_EQ(t.recordLength(), 18u);
    ASSERT_EQ(img.size(), 129u + 2 * 18 + 1);

    std::string header(32, '\0');
    header[0] = '\xF5';
    header[1] = 126;
    header[2] = 12;
    header[3] = 14;
    header[4] = 2;     // records
    header[8] = 129;   // header length
    header[10] = 18;   // record length
    header[28] = 0x02;
    EXPECT_EQ(img.substr(0, 32), header);

    std::string code(32, '\0');
    code.replace(0, 4, "CODE");
    code[11] = 'C';
    code[12] = 1; // position in the record
    code[16] = 3;
    EXPECT_EQ(img.substr(32, 32), code);
    EXPECT_EQ(img[96 + 11], 'M');
    EXPECT_EQ(img[96 + 12], 8);
    EXPECT_EQ(img[96 + 16], 10);
    EXPECT_EQ(img[128], '\x0D');

    // Text is filled with blanks on the right, numbers and memo references on the left; the first
    // byte marks deletion.
    EXPECT_EQ(img.substr(129, 18), " AB   42         7");
    EXPECT_EQ(img.substr(147, 18), "*XYZ              ");
    EXPECT_EQ(img.back(), '\x1A');
}

TEST(DbfImage, RefusesWhatDoesNotFit)
{
    struct Case {
        const char* name;
        std::vector<TableColumn> columns;
        std::vector<std::string> row;
    };
    const Case cases[] = {
        {"cell longer than its column", {{"A", 'C', 2}}, {"abc"}},
        {"too few cells", {{"A", 'C', 2}, {"B", 'C', 2}}, {"a"}},
        {"column name of 11 characters", {{"ABCDEFGHIJK", 'C', 2}}, {"a"}},
        {"column name with a blank", {{"A B", 'C', 2}}, {"a"}},
        {"width 0", {{"A", 'C', 0}}, {""}},
        {"unknown type letter", {{"A", 'Q', 2}}, {"a"}},
        {"same column twice", {{"A", 'C', 2}, {"a", 'C', 2}}, {"a", "b"}},
    };
    DbfImage t(DbfImage::PlainKind, {{"A", 'C', 1}});
    // 2156 is 256 years after 1900, one more than a byte can hold.
    EXPECT_THROW(t.setDate({2156, 1, 1}), MetafileError);
    EXPECT_THROW(t.setDate({2026, 13, 1}), MetafileError);
    // Constructor and addRow share one statement because a case may be refused by either.
    for (const auto& c : cases)
        EXPECT_THROW(
            {
                DbfImage t(DbfImage::PlainKind, c.columns);
                t.addRow(c.row);
            },
            MetafileError)
            << c.name;
}
