// CalculateStaging, InterpretReturnCode and the item lists, on invented
// abstracts over the version 10 layout.

#include "StagingFixture.h"
#include "modCollabStaging.h"

#include <gtest/gtest.h>

namespace quarnel::staging {
namespace {

using test::abstractWith;
using test::breastAbstract;
using test::ScriptedLibrary;

// The layout is loaded once and shared by the suite. These tests take field positions from it and
// do not change it, so no reset between them is needed.
class CalculateStagingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { layout_ = test::version10Layout(); }
    static void TearDownTestSuite() { layout_.reset(); }

    static std::shared_ptr<NAACCRLayout> layout_;
};
std::shared_ptr<NAACCRLayout> CalculateStagingTest::layout_;

TEST(CollabStagingItems, InputAndDerivedItemsAreTheFixedLists)
{
    for (int16_t item : {230, 400, 440, 522, 523, 2800, 2870, 2920, 2930})
        EXPECT_TRUE(modCollabStaging::IsInputItem(item)) << item;
    // 2935 stands between the two lists and belongs to neither, as the derived check below
    // confirms. Zero and negative numbers are simply not items.
    for (int16_t item : {2935, 390, 820, 830, 2940, 0, -1})
        EXPECT_FALSE(modCollabStaging::IsInputItem(item)) << item;
    for (int16_t item : {2940, 2990, 3000, 3050})
        EXPECT_TRUE(modCollabStaging::IsDerivedItem(item)) << item;
    // 2939 and 3060 lie just outside the derived numbers, so a range drawn too wide would be
    // caught here.
    for (int16_t item : {2930, 2935, 3060, 2939})
        EXPECT_FALSE(modCollabStaging::IsDerivedItem(item)) << item;
}

TEST_F(CalculateStagingTest, TheStagingLibraryDerivesAnOrdinaryBreastCase)
{
    modCollabStaging staging(layout_, 7);
    // An empty return text means there is nothing to tell the user; the results are read from
    // StagingResult.
    EXPECT_EQ(staging.CalculateStaging(breastAbstract(*layout_)), "");
    const StagingResultType& r = staging.StagingResult();
    EXPECT_FALSE(r.StagingFailed);
    EXPECT_EQ(r.CSVersion, "2.1.0");
    EXPECT_EQ(r.DerivedT, "20");
    EXPECT_EQ(r.DerivedTDescrip, "p");
    EXPECT_EQ(r.DerivedN, "10");
    EXPECT_EQ(r.DerivedM, "00");
    EXPECT_EQ(r.DerivedStageGroup, "22");
    EXPECT_EQ(r.DerivedSS1977, "3");
    EXPECT_EQ(r.DerivedSS2000, "3");
    // Prefix and text are kept apart in the result and joined for display, here "p" and "T2".
    EXPECT_EQ(r.AJCCTPrefix + r.AJCCTText, "pT2");
    EXPECT_EQ(r.AJCCStageText, "IIB");
    EXPECT_EQ(r.SS2000Text, "REG LN");
}

TEST_F(CalculateStagingTest, TheYearRuleRefusesOldUnknownAndBlankDiagnoses)
{
    modCollabStaging staging(layout_, 7);
    ScriptedLibrary lib;
    // The year is read from characters 5 to 8. "0314" has none and "0314200" just three digits of
    // it, so both count as unknown, like 9999 and blanks.
    for (const char* date : {"03142003", "01019999", "        ", "0314", "03142", "0314200"}) {
        const std::string refused = staging.CalculateStaging(abstractWith(*layout_, {{"DxDate", date}}));
        EXPECT_EQ(refused, "Cannot compute collaborative staging on records with Year of Diagnosis earlier than "
                           "2004 or unknown year.")
            << date;
    }
    // No call was made, so the date is checked before the library is involved.
    EXPECT_EQ(lib.calls, 0);
    EXPECT_EQ(staging.StagingResult().CSVersion, "") << "a refused record changes nothing";
    // Only the year counts: month and day 99 are accepted with 2004, and 2050 passes because there
    // is no upper limit apart from the unknown year.
    for (const char* date : {"01012004", "99992004", "12312050"})
        staging.CalculateStaging(abstractWith(*layout_, {{"DxDate", date}}));
    EXPECT_EQ(lib.calls, 3);
}

TEST_F(CalculateStagingTest, InputFieldsAreLeftAlignedBlankPaddedToTheStagingRecordsWidths)
{
    modCollabStaging staging(layout_, 7);
    ScriptedLibrary lib;
    staging.CalculateStaging(abstractWith(*layout_, {{"PSite", "C504"}, {"CSExt", "2"}, {"AgeDx", " 61"}}));
    // The first 49 bytes are the input part of the staging record. The explicit length matters,
    // since the buffer is not treated as a terminated string.
    const std::string in(lib.lastInput.data(), 49);
    // C504 follows 8500 without a separator. The one-character extension "2" arrives as "2 ",
    // while the age " 61" keeps its own leading blank. The adjacent literals join into one string
    // of 49 characters.
    EXPECT_EQ(in, "8500C504 32 61030" "2 " " 2" "10" "2" "02" "14" "00" "0" "999999888888888888");
    EXPECT_EQ(std::string(lib.lastInput.data() + 49, cstage::kRecordSize - 49), std::string(cstage::kRecordSize - 49, '\0'))
        << "outputs, return code and message start as zero bytes";
}

TEST_F(CalculateStagingTest, OptionsChooseWhichOutputsAreTaken)
{
    ScriptedLibrary lib;
    lib.output(cstage::out::DerivedT, "T9X");             // no NUL inside: taken whole
    lib.output(cstage::out::AJCCTText, "ABCDEFGHIJKL");   // 12 characters, whole
    lib.output(cstage::out::AJCCTPrefix, "yp");
    lib.output(cstage::out::DerivedSS1977, "1");
    lib.output(cstage::out::SS1977Text, "LOCAL");
    lib.output(cstage::out::DerivedSS2000, "2");
    lib.output(cstage::out::SS2000Text, "REG EXT");
    const std::string record = breastAbstract(*layout_);

    // A separate object for each option set, so that values taken by the first cannot remain in
    // the second.
    modCollabStaging all(layout_, 7);
    all.CalculateStaging(record);
    EXPECT_EQ(all.StagingResult().DerivedT, "T9X");
    EXPECT_EQ(all.StagingResult().AJCCTText, "ABCDEFGHIJKL");
    EXPECT_EQ(all.StagingResult().AJCCTPrefix, "yp");
    EXPECT_EQ(all.StagingResult().DerivedSS1977, "1");
    EXPECT_EQ(all.StagingResult().SS2000Text, "REG EXT");

    // Only bit 1, SEER 1977, is on. The library delivers the same outputs as before, so the
    // differences below come from the options alone.
    modCollabStaging seer77(layout_, 1);
    seer77.CalculateStaging(record);
    EXPECT_EQ(seer77.StagingResult().DerivedT, "") << "AJCC off: empty even where the library filled it";
    EXPECT_EQ(seer77.StagingResult().AJCCTText, "");
    EXPECT_EQ(seer77.StagingResult().DerivedSS1977, "1");
    EXPECT_EQ(seer77.StagingResult().SS1977Text, "LOCAL");
    EXPECT_EQ(seer77.StagingResult().DerivedSS2000, "");
    EXPECT_EQ(seer77.StagingResult().SS2000Text, "");
}

TEST_F(CalculateStagingTest, ReturnCodesDecideTheMessageAndTheFailureFlag)
{
    ScriptedLibrary lib;
    lib.output(cstage::out::DerivedT, "10");
    // The library ends its lines with a bare line feed; the returned text has carriage return and
    // line feed.
    lib.message = "first line\nsecond line\n";
    modCollabStaging staging(layout_, 7);
    const std::string record = breastAbstract(*layout_);

    // Code 1 passes the message on without counting as a failure, so the outputs are taken and no
    // interpretation is added.
    lib.returnCode = 1;
    EXPECT_EQ(staging.CalculateStaging(record), "first line\r\nsecond line\r\n");
    EXPECT_FALSE(staging.StagingResult().StagingFailed);
    EXPECT_EQ(staging.StagingResult().CSVersion, "7.5");

    lib.returnCode = 0;
    EXPECT_EQ(staging.CalculateStaging(record), "") << "code 0 drops the library's message";
    // A negative code acts like 0: no message and no failure, although many of its bits are set.
    // The sign is therefore tested before any bit is looked at.
    lib.returnCode = -5;
    EXPECT_EQ(staging.CalculateStaging(record), "");
    EXPECT_EQ(staging.StagingResult().DerivedT, "10");

    // A failure keeps the earlier derived values and adds the interpretation.
    lib.returnCode = 3;
    // A new T value that must not be taken over, since the failed calculation leaves the earlier
    // "10" in place.
    lib.output(cstage::out::DerivedT, "99");
    lib.version = "7.6";
    EXPECT_EQ(staging.CalculateStaging(record), "first line\r\nsecond line\r\n"
                                                "----- Return Code Interpretation -------\r\n"
                                                "The TNM or Stage Group calculation failed.\r\n"
                                                "The lookup of T, N, or M for AJCC failed.\r\n"
                                                "T lookup failed.\r\n");
    EXPECT_TRUE(staging.StagingResult().StagingFailed);
    EXPECT_EQ(staging.StagingResult().DerivedT, "10");
    EXPECT_EQ(staging.StagingResult().CSVersion, "7.6") << "the version is refreshed even on failure";

    // Without a site or a histology the message stands alone.
    for (const char* field : {"PSite", "HistTypeICDO3"})
        EXPECT_EQ(staging.CalculateStaging(abstractWith(*layout_, {{field, "    "}})), "first line\r\nsecond line\r\n")
            << field;

    // Code 0x10000 (bit 16 only): the header ends the text.
    lib.returnCode = 0x10000;
    // With the library's text emptied, the expected string shows what the interpretation
    // contributes by itself.
    lib.message = "";
    EXPECT_EQ(staging.CalculateStaging(record), "----- Return Code Interpretation -------\r\n");
    // A code above 1 is a failure even when none of its bits has a line of its own.
    EXPECT_TRUE(staging.StagingResult().StagingFailed);
}

TEST_F(CalculateStagingTest, AMessageThatFillsItsWholeFieldIsTakenWhole)
{
    ScriptedLibrary lib;
    lib.returnCode = 1;
    // The line feed sits in the last byte and leaves no room for a terminating NUL, so the reader
    // has to stop at the field's size.
    lib.message = std::string(cstage::kMessageSize - 1, 'x') + "\n";
    modCollabStaging staging(layout_, 7);
    const std::string text = staging.CalculateStaging(breastAbstract(*layout_));
    // One character more than the field holds, because the single line feed turns into two
    // characters.
    EXPECT_EQ(text.size(), cstage::kMessageSize + 1);
    EXPECT_EQ(text.substr(text.size() - 3), "x\r\n");
}

// One case of the table: the option mask, the library's code and the complete text expected, with
// the line ends included.
struct Interpretation {
    int16_t options;
    int32_t code;
    const char* lines;
};

TEST(InterpretReturnCode, LinesFollowTheCodesBitsAndTheOptionsSwitchedOn)
{
    // Each scheme has its own bits and its general lines come first. 0x0B01 is 0x0100 for
    // extension, 0x0200 for lymph nodes, 0x0800 for the SEER 77 stage, and bit 0, which adds
    // nothing. 0x4202 has one bit in each scheme: 0x0002 for T, 0x0200 for SEER 77 nodes and
    // 0x4000 for SEER 2000 mets, so the groups follow in that order.
    const Interpretation cases[] = {
        {7, 0, ""},
        {7, 1, ""},
        {7, 0x10000, ""},
        {4, 0x0100, ""},   // SEER 1977 group switched off
        {4, 0x0080, "The TNM or Stage Group calculation failed.\r\nAJCC Stage Group lookup failed.\r\n"},
        {4, 0x000C,
         "The TNM or Stage Group calculation failed.\r\nThe lookup of T, N, or M for AJCC failed.\r\n"
         "N lookup failed.\r\nM lookup failed.\r\n"},
        // Eval lines depend on the AJCC group alone, not on 0x8E.
        {4, 0x0050, "An Eval lookup failed.\r\nT eval lookup failed.\r\nM eval lookup failed.\r\n"},
        {3, 0x0050, ""},
        {1, 0x0B01,
         "Something in the SEER Summary Stage 77 calculation failed.\r\n"
         "One or more lookups of TNM for SEER 77 failed.\r\n"
         "Extension lookup for SEER 77 failed.\r\nLymph nodes lookup for SEER 77 failed.\r\n"
         "SEER Summary Stage 77 lookup failed.\r\n"},
        {2, 0x0B00, ""},
        {2, 0x8000, "Something in the SEER Summary Stage 2000 calculation failed.\r\n"
                    "SEER Summary Stage 2000 lookup failed.\r\n"},
        {7, 0x4202,
         "The TNM or Stage Group calculation failed.\r\nThe lookup of T, N, or M for AJCC failed.\r\n"
         "T lookup failed.\r\n"
         "Something in the SEER Summary Stage 77 calculation failed.\r\n"
         "One or more lookups of TNM for SEER 77 failed.\r\nLymph nodes lookup for SEER 77 failed.\r\n"
         "Something in the SEER Summary Stage 2000 calculation failed.\r\n"
         "One or more lookups of TNM for SEER 2000 failed.\r\nMets at DX lookup for SEER 2000 failed.\r\n"},
    };
    for (const Interpretation& c : cases) {
        // No layout is needed, because the interpretation depends on the code and the options and
        // reads no record.
        modCollabStaging staging(nullptr, c.options);
        EXPECT_EQ(staging.InterpretReturnCode(c.code), c.lines) << "options " << c.options << " code " << c.code;
    }
}

} // namespace
} // namespace quarnel::staging
