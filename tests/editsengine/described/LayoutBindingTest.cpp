// Binding layouts to records of different lengths: whatever was bound
// before, and however the metafile names its layouts, no field is ever
// pointed outside the record its layout is bound to.

#include "DescribedMetafiles.h"
#include "FieldBounds.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace ketrel::test {
namespace {

class LayoutBindingTest : public ::testing::Test {
protected:
    void TearDown() override { KZ_Exit(); }

    void startOn(const std::string& path) { ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0) << KZi_ErrorText(); }

    int32_t record(int32_t length)
    {
        int32_t hnd = -1;
        EXPECT_EQ(KZ_AllocRecord(length, &hnd), 0);
        return hnd;
    }

    // Writes a value into every field of the layout, as the host's editor does.
    void writeEveryField(const char* layout)
    {
        int32_t count = 0;
        ASSERT_EQ(KZ_GetRecordLayoutInit(layout, &count), 0);
        int32_t start = 0, localNum = 0, length = 0, handle = -1;
        char s[26], l[26], type[5], t[26];
        while (KZ_GetRecordLayoutField(&start, &localNum, s, l, type, t, &length, &handle) == 0)
            EXPECT_EQ(KZ_UpdateField(handle, "ABCDEFGH", ""), 0);
    }

    quarnel::test::TempDir dir_;
};

// "WIDE" bound to a 6000-byte record, then "WIDE " (the look-up pads the
// name, so it finds the same layout) to a 25-byte one: the second binding
// is the same layout bound twice.
TEST_F(LayoutBindingTest, ALayoutBoundAgainUnderAPaddedNameIsAlreadyBound)
{
    startOn(writeDescribedMetafile("wide-layout-bound-twice.txt", dir_.path()));
    const int32_t wide = record(6000);
    const int32_t narrow = record(25);
    ASSERT_EQ(KZ_InitRecordLayout(wide, "WIDE"), 0);
    EXPECT_EQ(KZ_InitRecordLayout(narrow, "WIDE "), 607);
    EXPECT_EQ(KZ_InitAltRecordLayout(narrow, "wide"), 607);
    EXPECT_EQ(fieldsOutsideTheirRecords(), "");
    writeEveryField("WIDE");
    EXPECT_EQ(KZ_GetRecordPtr(wide)[4999], 'A');

    // The other way round: the short record first, where the wide field does
    // not fit, then the long one under the padded name.
    ASSERT_EQ(KZ_FreeRecordLayout("WIDE"), 0);
    ASSERT_EQ(KZ_InitRecordLayout(narrow, "WIDE"), 0);
    EXPECT_EQ(KZ_InitRecordLayout(wide, "WIDE   "), 607);
    EXPECT_EQ(fieldsOutsideTheirRecords(), "");
    ASSERT_EQ(KZ_InitRecordLayout(wide, "NARROW"), 0);
    EXPECT_EQ(fieldsOutsideTheirRecords(), "");
}

// A damaged field row of layout WIDE that names NARROW's id: binding WIDE is
// refused as a damaged metafile and binds nothing, so NARROW's binding to a
// short record later cannot take the stray field along.
TEST_F(LayoutBindingTest, AFieldRowNamingAnotherLayoutIsADamagedMetafile)
{
    startOn(describedFixture("field-row-naming-another-layout.rmf").string());
    const int32_t wide = record(6000);
    const int32_t narrow = record(25);
    EXPECT_EQ(KZ_InitRecordLayout(wide, "WIDE"), 712);
    EXPECT_EQ(KZi_ErrorText(), "Error: RMF Corrupted. Ensure RMF copied in binary mode.");
    int32_t count = -1;
    EXPECT_EQ(KZ_GetRecordLayoutInit("WIDE", &count), 605) << "nothing of WIDE is bound";
    ASSERT_EQ(KZ_InitRecordLayout(narrow, "NARROW"), 0);
    EXPECT_EQ(fieldsOutsideTheirRecords(), "");
    writeEveryField("NARROW");
    EXPECT_EQ(KZ_GetRecordPtr(narrow)[0], 'A');
}

} // namespace
} // namespace ketrel::test
