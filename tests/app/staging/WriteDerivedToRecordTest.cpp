// WriteDerivedToRecord and ClearDerivedFields: the version and derived
// fields of invented abstracts, in the record and in the editor's grid.

#include "ComError.h"
#include "RecordFields.h"
#include "StagingFixture.h"
#include "VbHelpers.h"
#include "modCollabStaging.h"

#include <gtest/gtest.h>

namespace quarnel::staging {
namespace {

using test::abstractWith;
using test::breastAbstract;
using test::RecordingGrid;
using test::ScriptedLibrary;

// The order matters: showAllOnGrid gives out grid rows in this sequence, and the expected cells of
// the failure test count on the three flags coming before the nine values.
const char* const kDerived[] = {"DerivedTNMFlag", "DerivedSS77Flag", "DerivedSS2000Flag", "DerivedT",
                                "DerivedTDescrip", "DerivedN",      "DerivedNDescrip",   "DerivedM",
                                "DerivedMDescrip", "DerivedStageGroup", "DerivedSS1977",  "DerivedSS2000"};

class WriteDerivedTest : public ::testing::Test {
protected:
    // The layout is built once for the whole suite. Its record positions are only read, but the
    // field rows on it are changed by tests, so they are shared state that TearDown has to reset.
    static void SetUpTestSuite() { layout_ = test::version10Layout(); }
    static void TearDownTestSuite() { layout_.reset(); }

    std::string field(const std::string& record, const char* name) const
    {
        return ReadRecordField(*layout_, record, name);
    }
    // Everything outside the version and derived fields, to check that the
    // write-back touches nothing else.
    std::string outsideStagingFields(std::string record) const
    {
        // Overwrites the staging fields with the same mark in a copy of the record. Two masked
        // records are then equal only if they agree everywhere else.
        for (const char* name : kDerived)
            WriteRecordField(*layout_, record, name, "#");
        WriteRecordField(*layout_, record, "CSVer1st", "#");
        WriteRecordField(*layout_, record, "CSVerLatest", "#");
        return record;
    }
    // Shows every derived and version field on grid rows 1 to 14.
    static void showAllOnGrid()
    {
        // The two version fields take rows 1 and 2, and the twelve derived fields take 3 to 14:
        // flags on 3 to 5, values on 6 to 14.
        int16_t row = 1;
        for (const char* name : {"CSVer1st", "CSVerLatest"})
            layout_->setFieldRow(layout_->IndexByFieldName(name), row++);
        for (const char* name : kDerived)
            layout_->setFieldRow(layout_->IndexByFieldName(name), row++);
    }
    // Takes every field off the display, which -1 stands for, so that rows set by one test do not
    // reach the next through the shared layout. Field indexes start at 1. One test also calls this
    // halfway through to start over.
    void TearDown() override
    {
        for (int16_t i = 1; i <= layout_->FieldsCount(); ++i)
            layout_->setFieldRow(i, -1);
    }

    static std::shared_ptr<NAACCRLayout> layout_;
};
std::shared_ptr<NAACCRLayout> WriteDerivedTest::layout_;

TEST_F(WriteDerivedTest, ASuccessfulCalculationWritesVersionsFlagsAndCodes)
{
    modCollabStaging staging(layout_, 7);
    std::string record = breastAbstract(*layout_);
    const std::string before = record;
    staging.CalculateStaging(record);
    staging.WriteDerivedToRecord(record, false);

    EXPECT_EQ(record.size(), before.size());
    // Masking both sides leaves just the part of the record that the write-back must not alter.
    EXPECT_EQ(outsideStagingFields(record), outsideStagingFields(before));
    // The version has five characters and the field six, so one blank follows it.
    EXPECT_EQ(field(record, "CSVer1st"), "2.1.0 ");
    EXPECT_EQ(field(record, "CSVerLatest"), "2.1.0 ");
    const std::pair<const char*, const char*> expected[] = {
        {"DerivedTNMFlag", "1"}, {"DerivedSS77Flag", "1"}, {"DerivedSS2000Flag", "1"}, {"DerivedT", "20"},
        {"DerivedTDescrip", "p"}, {"DerivedN", "10"},      {"DerivedNDescrip", "p"},    {"DerivedM", "00"},
        {"DerivedMDescrip", "c"}, {"DerivedStageGroup", "22"}, {"DerivedSS1977", "3"},  {"DerivedSS2000", "3"},
    };
    for (auto [name, value] : expected)
        EXPECT_EQ(field(record, name), value) << name;
}

TEST_F(WriteDerivedTest, OptionBitsSetTheFlagsAndBlankTheSchemesSwitchedOff)
{
    // The expected strings have the full width of their fields: a switched-off T is two blanks, a
    // switched-off summary stage one.
    struct Case {
        int16_t options;
        const char *tnmFlag, *ss77Flag, *ss2000Flag, *t, *ss77, *ss2000;
    };
    // The first three rows switch on one scheme each. The last, 3 = 1 + 2, has both SEER schemes
    // and leaves the AJCC flag and T blank.
    const Case cases[] = {
        {4, "1", " ", " ", "20", " ", " "},
        {1, " ", "1", " ", "  ", "3", " "},
        {2, " ", " ", "1", "  ", " ", "3"},
        {3, " ", "1", "1", "  ", "3", "3"},
    };
    for (const Case& c : cases) {
        modCollabStaging staging(layout_, c.options);
        // The old values of the record must not show through.
        std::string record = abstractWith(*layout_, {{"DerivedT", "XX"}, {"DerivedSS1977", "X"},
                                                     {"DerivedSS2000", "X"}, {"DerivedTNMFlag", "X"}});
        staging.CalculateStaging(record);
        // Fields of a scheme that is off are overwritten with blanks and not skipped, or the X
        // values put in above would survive.
        staging.WriteDerivedToRecord(record, false);
        SCOPED_TRACE(c.options);
        EXPECT_EQ(field(record, "DerivedTNMFlag"), c.tnmFlag);
        EXPECT_EQ(field(record, "DerivedSS77Flag"), c.ss77Flag);
        EXPECT_EQ(field(record, "DerivedSS2000Flag"), c.ss2000Flag);
        EXPECT_EQ(field(record, "DerivedT"), c.t);
        EXPECT_EQ(field(record, "DerivedSS1977"), c.ss77);
        EXPECT_EQ(field(record, "DerivedSS2000"), c.ss2000);
    }
}

TEST_F(WriteDerivedTest, DerivedCodesAreBroughtToTheFieldsJustificationAndWidth)
{
    struct Case {
        const char* justification;
        const char* written;
    };
    // The code to place is "1" in a field of two characters. R and Y fill on the left, with a
    // blank or a zero; Z fills on the right with a zero; L and D fill on the right with a blank.
    const Case cases[] = {{"R", " 1"}, {"Y", "01"}, {"Z", "10"}, {"L", "1 "}, {"D", "1 "}};
    ScriptedLibrary lib;
    lib.output(cstage::out::DerivedStageGroup, " 1");   // blanks around it are trimmed
    lib.output(cstage::out::DerivedT, "123");           // longer than the field: cut to its width
    for (const Case& c : cases) {
        // A layout of its own for each case, because the control table is altered before it is
        // loaded; changing the suite's shared layout would affect the other tests.
        auto layout = test::version10Layout({std::string("UPDATE NAACCR10Control SET Justification = '") +
                                             c.justification + "' WHERE FieldName = 'DerivedStageGroup'"});
        modCollabStaging staging(layout, 7);
        std::string record = breastAbstract(*layout);
        staging.CalculateStaging(record);
        staging.WriteDerivedToRecord(record, false);
        EXPECT_EQ(ReadRecordField(*layout, record, "DerivedStageGroup"), c.written) << c.justification;
        // Text that is too long loses its end, so "123" becomes "12" and the neighbouring field is
        // not overrun.
        EXPECT_EQ(ReadRecordField(*layout, record, "DerivedT"), "12");
        // A value the library left empty while its option is on leaves no old character behind.
        EXPECT_EQ(ReadRecordField(*layout, record, "DerivedN"), "  ");
    }
}

TEST_F(WriteDerivedTest, TheYearRuleLeavesRecordAndGridExactlyAsTheyWere)
{
    modCollabStaging staging(layout_, 7);
    // Leaves a successful result in the object, so the refusals below show that an older result is
    // not written into the next record.
    staging.CalculateStaging(breastAbstract(*layout_));   // a result from another abstract
    RecordingGrid grid;
    staging.setEditorGrid(&grid);
    showAllOnGrid();
    // A year before 2004, the unknown year 9999 and a blank date are each refused.
    for (const char* date : {"03142003", "01019999", "        "}) {
        // DerivedT starts as 40 because the result still held by the object has 20; writing that
        // stale result would show up at once.
        std::string record = abstractWith(*layout_, {{"DxDate", date}, {"DerivedT", "40"}});
        const std::string before = record;
        EXPECT_EQ(staging.CalculateStaging(record), modCollabStaging::kYearRefusal);
        staging.WriteDerivedToRecord(record, true);
        EXPECT_EQ(record, before) << date;
    }
    // The grid update was asked for with true and the fields are on the display, so an empty list
    // means the write-back itself did nothing.
    EXPECT_TRUE(grid.cells.empty());
}

TEST_F(WriteDerivedTest, AFailedCalculationSetsTheVersionsAndBlanksEveryDerivedField)
{
    modCollabStaging staging(layout_, 7);
    std::string record = breastAbstract(*layout_);
    staging.CalculateStaging(record);
    staging.WriteDerivedToRecord(record, false);
    // The record must hold derived values first, or their blanking after the failure could not be
    // seen.
    ASSERT_EQ(field(record, "DerivedT"), "20");

    // The same abstract with an extension code the schema lacks.
    WriteRecordField(*layout_, record, "CSExt", "77");
    // An older latest version makes the refresh visible, as the first calculation had already
    // stored 2.1.0.
    WriteRecordField(*layout_, record, "CSVerLatest", "0.9");
    EXPECT_NE(staging.CalculateStaging(record).find("T lookup failed."), std::string::npos);
    ASSERT_TRUE(staging.StagingResult().StagingFailed);
    RecordingGrid grid;
    staging.setEditorGrid(&grid);
    showAllOnGrid();
    staging.WriteDerivedToRecord(record, true);

    EXPECT_EQ(field(record, "CSVer1st"), "2.1.0 ") << "a version already there stays";
    EXPECT_EQ(field(record, "CSVerLatest"), "2.1.0 ");
    // The fields differ in width, so the blanks are trimmed before comparing.
    for (const char* name : kDerived)
        EXPECT_EQ(vb::Trim(field(record, name)), "") << name;
    // The grid: the latest version, then " " in the flag rows and empty value rows.
    std::vector<std::pair<int16_t, std::string>> expected{{2, "2.1.0"}, {3, " "}, {4, " "}, {5, " "}};
    // Rows 6 to 14 are the nine value fields. Row 1 is absent from the list because the first
    // version was already filled and is neither rewritten nor shown again.
    for (int16_t row = 6; row <= 14; ++row)
        expected.emplace_back(row, "");
    EXPECT_EQ(grid.cells, expected);
}

TEST_F(WriteDerivedTest, TheGridShowsOnlyFieldsOnTheDisplayAndOnlyWhenAsked)
{
    // 5 = 4 + 1, so AJCC and SEER 1977 are on and SEER 2000 is off. That is why DerivedSS2000
    // appears as a blank further down.
    modCollabStaging staging(layout_, 5);
    std::string record = abstractWith(*layout_, {{"CSVer1st", "1.0"}});
    staging.CalculateStaging(record);
    RecordingGrid grid;
    staging.setEditorGrid(&grid);

    // The first write goes to a copy, so the second one starts from a record without derived
    // values.
    std::string quiet = record;
    showAllOnGrid();
    staging.WriteDerivedToRecord(quiet, false);
    EXPECT_TRUE(grid.cells.empty()) << "no editor update: the grid is not touched at all";

    // Only DerivedT and DerivedSS2000 on the display (row 0 and -1 elsewhere).
    TearDown();
    layout_->setFieldRow(layout_->IndexByFieldName("DerivedT"), 7);
    layout_->setFieldRow(layout_->IndexByFieldName("DerivedSS2000"), 9);
    // Row 0 counts as off the display just like -1, so DerivedN must not appear among the cells.
    layout_->setFieldRow(layout_->IndexByFieldName("DerivedN"), 0);
    staging.WriteDerivedToRecord(record, true);
    // The cells come in writing order, T before the summary stage. A scheme that is off still
    // clears its displayed cell with " ".
    EXPECT_EQ(grid.cells, (std::vector<std::pair<int16_t, std::string>>{{7, "20"}, {9, " "}}));
    EXPECT_EQ(field(record, "DerivedN"), "10") << "the record is written whatever the display shows";
    // The first version was already filled with 1.0 and is kept, padded to six characters; the
    // library's 2.1.0 does not replace it.
    EXPECT_EQ(field(record, "CSVer1st"), "1.0   ");
}

TEST_F(WriteDerivedTest, AShortRecordKeepsItsLength)
{
    modCollabStaging staging(layout_, 7);
    const std::string whole = breastAbstract(*layout_);
    staging.CalculateStaging(whole);
    // Cut inside the derived fields: what lies beyond the end is not written.
    const int16_t stageStart = layout_->FieldStart(layout_->IndexByFieldName("DerivedStageGroup"));
    // Field starts count from 1, so keeping stageStart characters retains exactly the first
    // character of the stage group field.
    std::string record = whole.substr(0, static_cast<size_t>(stageStart));
    staging.WriteDerivedToRecord(record, false);
    EXPECT_EQ(record.size(), static_cast<size_t>(stageStart));
    // The stage group is "22": its first digit fits into the cut record and the second is dropped
    // without the string growing.
    EXPECT_EQ(record.back(), '2');
    EXPECT_EQ(field(record, "DerivedT"), "20");
}

TEST_F(WriteDerivedTest, ALayoutWithoutADerivedFieldFailsWithInvalidIndex)
{
    // DerivedM is removed because it is written after DerivedN, which lets the test see a field
    // completed before the error.
    auto layout = test::version10Layout({"DELETE FROM NAACCR10Control WHERE FieldName = 'DerivedM'"});
    modCollabStaging staging(layout, 7);
    std::string record = breastAbstract(*layout);
    // The calculation reads input fields only, so the absent derived field does not matter until
    // the write-back looks it up.
    staging.CalculateStaging(record);
    try {
        staging.WriteDerivedToRecord(record, false);
        FAIL() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.description(), "Invalid index");
    }
    // There is no rollback: a caller that catches the error holds a partly updated record.
    EXPECT_EQ(ReadRecordField(*layout, record, "DerivedN"), "10") << "fields written before the error stay written";
}

} // namespace
} // namespace quarnel::staging
