/*
 * Checks reading and writing of single fields in a fixed-width record, and the padding of values
 * by justification code. The record helpers find a field by name in a loaded layout and use its
 * start and length; PadValue needs no layout.
 */
#include "ControlDbFixture.h"
#include "ErrorMatchers.h"
#include "RecordFields.h"
#include "VexDataSets.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::ControlDb;
using quarnel::test::errorOf;

namespace {

// PSite at columns 3 to 6, Grade at 8.
class RecordFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_.add({.fieldName = "PSite", .item = 400, .start = 3, .length = 4});
        db_.add({.fieldName = "Grade", .item = 440, .start = 8, .length = 1});
        layout_ = sets_.GetNAACCRLayout(-1, "ColumnStart");
    }

    ControlDb db_;
    VexDataSets sets_;
    std::shared_ptr<NAACCRLayout> layout_;
};

// Start 3 with length 4 covers offsets 2 to 5, so "abcdefghij" yields "cdef". Every write fills
// exactly those four places, which keeps the columns after the field from shifting.
TEST_F(RecordFields, ValuesAreWrittenInPlaceOverTheWholeWidth)
{
    std::string record = "abcdefghij";
    EXPECT_EQ(ReadRecordField(*layout_, record, "psite"), "cdef");
    WriteRecordField(*layout_, record, "PSite", "C5");
    EXPECT_EQ(record, "abC5  ghij") << "a shorter value is followed by blanks";
    WriteRecordField(*layout_, record, "PSite", "C50912");
    EXPECT_EQ(record, "abC509ghij") << "a longer value is cut";
    WriteRecordField(*layout_, record, "PSite", "");
    EXPECT_EQ(record, "ab    ghij");
}

// Four characters hold only the first two columns of PSite and none of Grade. Writing "C509"
// therefore stores "C5", and the write to Grade changes nothing.
TEST_F(RecordFields, AShortRecordNeverGrows)
{
    std::string record = "abcd";
    EXPECT_EQ(ReadRecordField(*layout_, record, "PSite"), "cd");
    EXPECT_EQ(ReadRecordField(*layout_, record, "Grade"), "");
    WriteRecordField(*layout_, record, "PSite", "C509");
    EXPECT_EQ(record, "abC5");
    WriteRecordField(*layout_, record, "Grade", "9");
    EXPECT_EQ(record, "abC5");
}

// The error text is the one for a bad index and not FieldIndex's "Invalid Field Name", and the
// record stays unchanged.
TEST_F(RecordFields, AnUnknownFieldNameIsAnInvalidIndex)
{
    std::string record(10, ' ');
    auto e = errorOf([&] { WriteRecordField(*layout_, record, "NoSuchField", "1"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description, "Invalid index");
    EXPECT_EQ(record, std::string(10, ' '));
}

// R puts blanks on the left, Y zeros on the left and Z zeros on the right; L and D add nothing.
// Outer blanks go first, so " 7 " with Y and 3 becomes "007". A blank value stays empty instead of
// turning into zeros, a value that is too long is not cut, and lower-case "y" is not taken as Y.
TEST(PadValue, JustificationCodesBringTheValueToItsLength)
{
    const struct {
        const char *value, *code;
        int32_t length;
        const char* padded;
    } cases[] = {
        {"1", "R", 2, " 1"},    {"1", "Y", 2, "01"},   {"1", "Z", 2, "10"},  {"1", "L", 2, "1"},
        {"1", "D", 2, "1"},     {" 7 ", "Y", 3, "007"}, {"   ", "Z", 3, ""},  {"", "R", 2, ""},
        {"1234", "Y", 2, "1234"}, {" 12 ", "Z", 2, "12"}, {"1", "y", 2, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadValue(c.value, c.code, c.length), c.padded) << '"' << c.value << "\" " << c.code << " " << c.length;
}

} // namespace
