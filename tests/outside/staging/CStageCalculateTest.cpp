// The staging calculation on staging records, through CStage_VB_calculate.

#include "CStage.h"
#include "CStageRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace cstage;

// One staging record with every input set to an ordinary breast case:
// invasive, 30 mm (T2), confined to the organ, one to three nodes (N1), no
// metastasis, pathological evaluation of size and nodes.
class StagingInput {
public:
    // Later tests change one or two fields of this case, so it must stage with code 0 and no
    // message; otherwise their expected codes and messages would no longer hold.
    StagingInput()
    {
        // The array has no initial value of its own. Zeroing it also clears the output and
        // reserved fields, which one test expects to be still zero after staging.
        bytes_.fill('\0');
        set(in::HistTypeICDO3, "8500");
        set(in::PSite, "C509");
        set(in::BehaviorICDO3, "3");
        set(in::Grade, "2");
        set(in::AgeDx, "061");
        set(in::CSTumorSize, "030");
        set(in::CSExt, "10");
        set(in::CSSizeExtEval, "2");
        set(in::CSLymphNodes, "10");
        set(in::CSNodesEval, "2");
        set(in::EODNodPos, "02");
        set(in::EODNodExam, "14");
        set(in::CSMetsDx, "00");
        set(in::CSMetsEval, "0");
        // Codes the breast factor tables accept, so that the unchanged case raises no warning.
        for (FieldPos f : {in::CSSSF1, in::CSSSF2})
            set(f, "999");
        for (FieldPos f : {in::CSSSF3, in::CSSSF4, in::CSSSF5, in::CSSSF6})
            set(f, "888");
    }

    // The value is padded with blanks or cut to the width of the field, and no NUL is added.
    // Padding goes at the end: "30" as a tumor size does not become "030". Returning the object
    // lets calls be chained.
    StagingInput& set(FieldPos f, std::string value)
    {
        value.resize(f.width, ' ');
        std::memcpy(bytes_.data() + f.offset, value.data(), f.width);
        return *this;
    }

    // The calculation works in place: it reads the inputs from these bytes and writes its outputs
    // back into them. Its result is also stored in the record, and the two must agree.
    int32_t stage()
    {
        const int32_t result = CStage_VB_calculate(bytes_.data());
        EXPECT_EQ(result, returnCode());
        return result;
    }

    // Stops at the first NUL; a value that fills its field has none and is returned whole. Blanks
    // are kept.
    std::string out(FieldPos f) const
    {
        const std::string raw(bytes_.data() + f.offset, f.width);
        return raw.substr(0, raw.find('\0'));
    }
    // Copied byte by byte, because a char array gives no promise that the offset is aligned for an
    // int32_t.
    int32_t returnCode() const
    {
        int32_t v = 0;
        std::memcpy(&v, bytes_.data() + kReturnCodeOffset, 4);
        return v;
    }
    // Reads up to the first NUL, so it depends on the calculation ending its message inside the
    // record.
    std::string message() const { return std::string(bytes_.data() + kMessageOffset); }
    const char* bytes() const { return bytes_.data(); }

private:
    // The whole record as the library sees it: inputs, outputs, return code and message at fixed
    // offsets. Copying the object copies a complete record.
    std::array<char, kRecordSize> bytes_;
};

TEST(CStageCalculate, BreastCaseDerivesEveryAjccAndSummaryValue)
{
    StagingInput r;
    EXPECT_EQ(r.stage(), 0);
    EXPECT_EQ(r.message(), "");
    // Evaluation code 2 for size and nodes gives the prefix "p", and code 0 for metastasis gives
    // "c". T2, N1 and M0 together make stage IIB.
    const std::map<std::string, std::pair<FieldPos, std::string>> expected{
        {"T text", {out::AJCCTText, "T2"}},      {"T prefix", {out::AJCCTPrefix, "p"}},
        {"N text", {out::AJCCNText, "N1"}},      {"N prefix", {out::AJCCNPrefix, "p"}},
        {"M text", {out::AJCCMText, "M0"}},      {"M prefix", {out::AJCCMPrefix, "c"}},
        {"stage", {out::AJCCStageText, "IIB"}},  {"T", {out::DerivedT, "20"}},
        {"T descriptor", {out::DerivedTDescrip, "p"}}, {"N", {out::DerivedN, "10"}},
        {"M", {out::DerivedM, "00"}},            {"M descriptor", {out::DerivedMDescrip, "c"}},
        {"stage group", {out::DerivedStageGroup, "22"}},
        // Confined to the organ with regional nodes: regional by nodes under both schemes.
        {"SS77", {out::DerivedSS1977, "3"}},     {"SS77 text", {out::SS1977Text, "REG LN"}},
        {"SS2000", {out::DerivedSS2000, "3"}},   {"SS2000 text", {out::SS2000Text, "REG LN"}},
    };
    for (const auto& [what, e] : expected)
        EXPECT_EQ(r.out(e.first), e.second) << what;
    // The reserved fields stay zero.
    for (size_t offset : {109u, 117u, 125u, 141u, 149u, 157u})
        EXPECT_EQ(std::string(r.bytes() + offset, 8), std::string(8, '\0')) << offset;
}

TEST(CStageCalculate, SizeRangesDecideTheTCategoryWhenTheExtensionAsksForIt)
{
    // The values sit on both sides of each limit, such as 020 and 021. Above 988 the number is no
    // longer read as a size: 990 gives T1, although 988 gives T3.
    const std::pair<const char*, const char*> cases[] = {
        {"000", "T0"}, {"001", "T1"}, {"020", "T1"}, {"021", "T2"}, {"050", "T2"},
        {"051", "T3"}, {"988", "T3"}, {"990", "T1"}, {"999", "TX"},
    };
    for (auto [size, t] : cases) {
        StagingInput r;
        r.set(in::CSTumorSize, size).set(in::CSLymphNodes, "00");
        // The result is not compared with 0, because size 000 without nodes gives T0 N0 M0, which
        // has no stage group and fails. The T category is written even then.
        r.stage();
        EXPECT_EQ(r.out(out::AJCCTText), t) << size;
    }
    // An extension with a T of its own does not look at the size.
    StagingInput r;
    // By size alone 005 would be T1. The nodes stay at N1 here, and T4 N1 M0 is stage IIIB.
    r.set(in::CSExt, "40").set(in::CSTumorSize, "005");
    EXPECT_EQ(r.stage(), 0);
    EXPECT_EQ(r.out(out::AJCCTText), "T4");
    EXPECT_EQ(r.out(out::AJCCStageText), "IIIB");
}

// Holds its own copy of the record, so staging one case cannot affect another.
struct FailedLookUp {
    const char* what;
    StagingInput input;
    int32_t code;
    const char* messagePart;
};

// set() returns a reference to the temporary; returning by value copies the record before the
// temporary is gone.
StagingInput breastWith(FieldPos f, const char* value) { return StagingInput().set(f, value); }
StagingInput otherSitesWith(FieldPos f, const char* value)
{
    // The tested field is set last, so it would win if it were the site or histology itself.
    return StagingInput().set(in::PSite, "C619").set(in::HistTypeICDO3, "8140").set(f, value);
}

TEST(CStageCalculate, EachFailedLookUpSetsItsReturnCodeBits)
{
    // Bit 0x0001 is set in every case, and each value that could not be derived adds its own bit.
    // A missing breast extension costs T (0x0002), SEER 1977 (0x0100) and SEER 2000 (0x1000),
    // together 0x1103. The same gap in Other Sites gives 0x1101, as no T is derived there.
    FailedLookUp cases[] = {
        {"extension", breastWith(in::CSExt, "77"), 0x1103, "CS Extension code \"77\" is not in table 2 of the Breast"},
        {"size needed for T", breastWith(in::CSTumorSize, "ABC"), 0x0003, "CS Tumor Size code \"ABC\" is not in table 1"},
        {"size with a range of other width", breastWith(in::CSTumorSize, "30"), 0x0003, "CS Tumor Size code \"30\""},
        {"lymph nodes", breastWith(in::CSLymphNodes, "77"), 0x2205, "CS Lymph Nodes code \"77\""},
        {"mets", breastWith(in::CSMetsDx, "77"), 0x4409, "CS Mets at DX code \"77\""},
        {"size/extension eval", breastWith(in::CSSizeExtEval, "7"), 0x0011, "CS Tumor Size/Ext Eval code \"7\""},
        {"nodes eval", breastWith(in::CSNodesEval, "7"), 0x0021, "CS Reg Nodes Eval code \"7\""},
        {"mets eval", breastWith(in::CSMetsEval, " "), 0x0041, "CS Mets Eval code \"\""},
        {"stage group", breastWith(in::CSTumorSize, "000").set(in::CSLymphNodes, "00"), 0x0081,
         "No AJCC stage group in the Breast schema for T0 N0 M0."},
        {"extension without a SEER 1977 value", breastWith(in::CSExt, "30"), 0x0101,
         "CS Extension code \"30\" gives no SEER Summary Stage 1977 value"},
        {"extension without a SEER 2000 value", otherSitesWith(in::CSExt, "60"), 0x1001,
         "gives no SEER Summary Stage 2000 value"},
        {"in situ with involved nodes", otherSitesWith(in::CSExt, "00").set(in::CSLymphNodes, "10"), 0x8801,
         "in situ extension cannot be combined"},
        // Without AJCC staging a missing extension stops only the summary stages.
        {"extension, no AJCC", otherSitesWith(in::CSExt, "77"), 0x1101, "of the Other Sites schema"},
    };
    // The reference is not const because staging writes into the record.
    for (FailedLookUp& c : cases) {
        EXPECT_EQ(c.input.stage(), c.code) << c.what << ": " << c.input.message();
        EXPECT_NE(c.input.message().find(c.messagePart), std::string::npos) << c.what << ": " << c.input.message();
        EXPECT_EQ(c.input.message().back(), '\n') << c.what;
    }
}

TEST(CStageCalculate, WarningsAloneGiveCodeOneAndKeepEveryOutput)
{
    StagingInput r;
    // The empty factor 4 is stored as blanks and quoted in the message as "".
    r.set(in::AgeDx, "130").set(in::CSSSF1, "500").set(in::CSSSF4, "");
    EXPECT_EQ(r.stage(), 1);
    // The messages are added one line at a time, the age first and then the factors in their
    // order. Several warnings still give 1, with no failure bit beside it.
    EXPECT_EQ(r.message(), "Age at diagnosis \"130\" is not 000 to 120 or 999.\n"
                           "CS Site-Specific Factor 1 code \"500\" is not in table 8 of the Breast schema.\n"
                           "CS Site-Specific Factor 4 code \"\" is not in table 11 of the Breast schema.\n");
    EXPECT_EQ(r.out(out::AJCCStageText), "IIB");
    EXPECT_EQ(r.out(out::DerivedSS2000), "3");

    // Codes and ranges of the site-specific factors are looked up too.
    StagingInput ranges;
    ranges.set(in::CSSSF1, "007").set(in::CSSSF2, "099");
    EXPECT_EQ(ranges.stage(), 0) << ranges.message();
}

TEST(CStageCalculate, SummaryOnlySchemasAnswerNotApplicableForAjcc)
{
    StagingInput r;
    // The nodes and factor codes are changed with the site, since the schema chosen by it looks
    // them up in its own tables.
    r.set(in::PSite, "C711").set(in::HistTypeICDO3, "9440").set(in::CSExt, "20").set(in::CSLymphNodes, "88")
        .set(in::CSSSF1, "020").set(in::CSSSF2, "888");
    // Not applicable is a proper answer and no failure: the codes read 88 or 8, the stage text NA,
    // and the prefix stays empty.
    EXPECT_EQ(r.stage(), 0) << r.message();
    EXPECT_EQ(r.out(out::DerivedT), "88");
    EXPECT_EQ(r.out(out::DerivedStageGroup), "88");
    EXPECT_EQ(r.out(out::DerivedTDescrip), "8");
    EXPECT_EQ(r.out(out::AJCCStageText), "NA");
    EXPECT_EQ(r.out(out::AJCCTPrefix), "");
    EXPECT_EQ(r.out(out::DerivedSS1977), "2");
    EXPECT_EQ(r.out(out::SS2000Text), "REG EXT");

    // A lymphoma spread to both sides of the diaphragm is distant.
    StagingInput lymphoma;
    // The site is still C509, so this also shows that the histology decides the schema before the
    // site does.
    lymphoma.set(in::HistTypeICDO3, "9650").set(in::CSExt, "30").set(in::CSLymphNodes, "88")
        .set(in::CSMetsDx, "88").set(in::CSSSF1, "010").set(in::CSSSF2, "888");
    EXPECT_EQ(lymphoma.stage(), 0) << lymphoma.message();
    EXPECT_EQ(lymphoma.out(out::DerivedSS2000), "7");
    EXPECT_EQ(lymphoma.out(out::SS1977Text), "DISTANT");
}

TEST(CStageCalculate, EarlierOutputsAndNulsInTheInputsDoNotLeak)
{
    StagingInput r;
    // This first run fills the T and summary fields, so there is something to clear in the second.
    r.stage();
    // Staged again with an unknown extension: the T outputs it had are cleared.
    r.set(in::CSExt, "7");
    r.stage();
    EXPECT_EQ(r.out(out::AJCCTText), "");
    EXPECT_EQ(r.out(out::DerivedSS1977), "");
    // A NUL inside an input reads as a blank.
    StagingInput nul;
    nul.set(in::CSExt, std::string("10\0", 3));
    EXPECT_EQ(nul.stage(), 0);
    // Without a record there is nowhere to store a code or message; -1 is the only sign.
    EXPECT_EQ(CStage_VB_calculate(nullptr), -1);
}

} // namespace
