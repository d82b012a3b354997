/*
 * Moves data between a registry record held as text and the staging library's fixed-size buffer,
 * driven by tables of field names and positions. CalculateStaging fills the buffer from the
 * record, runs the library and keeps the outcome in result_, returning the text to show.
 * WriteDerivedToRecord later puts that outcome into the record and, on request, the editor's grid,
 * so it has to follow a calculation for the same record. The bits of csCalculation_ decide in both
 * steps which results count, and the same year check guards both.
 */
#include "modCollabStaging.h"

#include "CStageRecord.h"
#include "RecordFields.h"
#include "ShellText.h"
#include "StagingLibrary.h"
#include "StagingVersion.h"
#include "VbHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarnel::staging {

namespace {

using cstage::FieldPos;

// The staging record's input fields and the layout fields that fill them.
struct InputField {
    // The name finds the value in the record through the layout; pos tells where it goes in the
    // buffer and how wide it is there.
    const char* layoutName;
    FieldPos pos;
};
// Each entry carries its own position, so the order of the entries has no effect on the buffer.
constexpr std::array<InputField, 20> kInputFields{{
    {"HistTypeICDO3", cstage::in::HistTypeICDO3}, {"PSite", cstage::in::PSite},
    {"BehaviorICDO3", cstage::in::BehaviorICDO3}, {"Grade", cstage::in::Grade},
    {"AgeDx", cstage::in::AgeDx},                 {"CSTumorSize", cstage::in::CSTumorSize},
    {"CSExt", cstage::in::CSExt},                 {"CSSizeExtEval", cstage::in::CSSizeExtEval},
    {"CSLymphNodes", cstage::in::CSLymphNodes},   {"CSNodesEval", cstage::in::CSNodesEval},
    {"EODNodPos", cstage::in::EODNodPos},         {"EODNodExam", cstage::in::EODNodExam},
    {"CSMetsDx", cstage::in::CSMetsDx},           {"CSMetsEval", cstage::in::CSMetsEval},
    {"CSSSF1", cstage::in::CSSSF1},               {"CSSSF2", cstage::in::CSSSF2},
    {"CSSSF3", cstage::in::CSSSF3},               {"CSSSF4", cstage::in::CSSSF4},
    {"CSSSF5", cstage::in::CSSSF5},               {"CSSSF6", cstage::in::CSSSF6},
}};

constexpr std::array<int16_t, 19> kInputItems{230,  400,  440,  522,  523,  2800, 2810, 2820, 2830, 2840,
                                              2850, 2860, 2870, 2880, 2890, 2900, 2910, 2920, 2930};
// Twelve numbers from 2940 to 3050 in steps of 10.
constexpr std::array<int16_t, 12> kDerivedItems{2940, 2950, 2960, 2970, 2980, 2990,
                                                3000, 3010, 3020, 3030, 3040, 3050};

// The derived fields in the order they are written, with the option bit
// that switches each on.
struct DerivedField {
    const char* layoutName;
    int16_t bit;
    std::string StagingResultType::*code;   // null for the three flags
};
// Both the writing and the clearing of derived fields walk this table, so an entry added here
// takes part in both. A flag and the codes it belongs to share one bit and are switched together.
constexpr std::array<DerivedField, 12> kDerivedFields{{
    {"DerivedTNMFlag", csAJCCTNM, nullptr},
    {"DerivedSS77Flag", csSEERSummaryStage1977, nullptr},
    {"DerivedSS2000Flag", csSEERSummaryStage2000, nullptr},
    {"DerivedT", csAJCCTNM, &StagingResultType::DerivedT},
    {"DerivedTDescrip", csAJCCTNM, &StagingResultType::DerivedTDescrip},
    {"DerivedN", csAJCCTNM, &StagingResultType::DerivedN},
    {"DerivedNDescrip", csAJCCTNM, &StagingResultType::DerivedNDescrip},
    {"DerivedM", csAJCCTNM, &StagingResultType::DerivedM},
    {"DerivedMDescrip", csAJCCTNM, &StagingResultType::DerivedMDescrip},
    {"DerivedStageGroup", csAJCCTNM, &StagingResultType::DerivedStageGroup},
    {"DerivedSS1977", csSEERSummaryStage1977, &StagingResultType::DerivedSS1977},
    {"DerivedSS2000", csSEERSummaryStage2000, &StagingResultType::DerivedSS2000},
}};

// The outputs that StagingResult takes from the staging record, by option.
struct Output {
    FieldPos pos;
    std::string StagingResultType::*target;
};
// The first seven targets are also written to the record through kDerivedFields; the texts and
// prefixes after them stay in result_.
constexpr std::array<Output, 14> kAjccOutputs{{
    {cstage::out::DerivedT, &StagingResultType::DerivedT},
    {cstage::out::DerivedTDescrip, &StagingResultType::DerivedTDescrip},
    {cstage::out::DerivedN, &StagingResultType::DerivedN},
    {cstage::out::DerivedNDescrip, &StagingResultType::DerivedNDescrip},
    {cstage::out::DerivedM, &StagingResultType::DerivedM},
    {cstage::out::DerivedMDescrip, &StagingResultType::DerivedMDescrip},
    {cstage::out::DerivedStageGroup, &StagingResultType::DerivedStageGroup},
    {cstage::out::AJCCTText, &StagingResultType::AJCCTText},
    {cstage::out::AJCCTPrefix, &StagingResultType::AJCCTPrefix},
    {cstage::out::AJCCNText, &StagingResultType::AJCCNText},
    {cstage::out::AJCCNPrefix, &StagingResultType::AJCCNPrefix},
    {cstage::out::AJCCMText, &StagingResultType::AJCCMText},
    {cstage::out::AJCCMPrefix, &StagingResultType::AJCCMPrefix},
    {cstage::out::AJCCStageText, &StagingResultType::AJCCStageText},
}};
constexpr std::array<Output, 2> kSeer1977Outputs{{
    {cstage::out::DerivedSS1977, &StagingResultType::DerivedSS1977},
    {cstage::out::SS1977Text, &StagingResultType::SS1977Text},
}};
constexpr std::array<Output, 2> kSeer2000Outputs{{
    {cstage::out::DerivedSS2000, &StagingResultType::DerivedSS2000},
    {cstage::out::SS2000Text, &StagingResultType::SS2000Text},
}};

using StagingRecord = std::array<char, cstage::kRecordSize>;

// An output field up to its first NUL, or whole when it holds none.
std::string outputText(const StagingRecord& rec, FieldPos f)
{
    return StripNulls(std::string(rec.data() + f.offset, f.width));
}

template <size_t N>
void copyOutputs(const StagingRecord& rec, bool on, const std::array<Output, N>& outputs, StagingResultType& result)
{
    // A scheme that is switched off has its targets emptied, so values of an earlier calculation
    // do not linger in result_.
    for (const Output& o : outputs)
        result.*o.target = on ? outputText(rec, o.pos) : std::string();
}

int32_t returnCode(const StagingRecord& rec)
{
    uint32_t u = 0;
    // Puts the code together from its lowest byte up, whatever the machine's byte order: bytes 04
    // 01 00 00 give 0x0104. The cast to unsigned char keeps a byte such as 0x80 from being
    // extended with sign bits.
    for (size_t i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(static_cast<unsigned char>(rec[cstage::kReturnCodeOffset + i])) << (8 * i);
    return static_cast<int32_t>(u);
}

// The message field up to its first NUL, each LF turned into CR LF.
std::string messageText(const StagingRecord& rec)
{
    const std::string raw = StripNulls(std::string(rec.data() + cstage::kMessageOffset, cstage::kMessageSize));
    std::string text;
    text.reserve(raw.size() + 16);
    for (char c : raw) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

bool isNonBlank(const std::string& s) { return !vb::Trim(s).empty(); }

// One line of the interpretation, with its CR LF, when `condition` holds.
void addLine(std::string& out, bool condition, const std::string& line)
{
    if (condition) {
        out += line;
        out += "\r\n";
    }
}

// The lines of one SEER summary stage scheme, whose four bits are those of
// 1977 (0x0100 to 0x0800) shifted left by `shift`.
void addSummaryStageLines(std::string& out, int32_t code, bool switchedOn, int shift, const std::string& scheme)
{
    // Masks are written for the 1977 scheme and moved by the shift: with a shift of 4, 0x0100
    // tests 0x1000.
    const auto bit = [&](int32_t mask) { return (code & (mask << shift)) != 0; };
    if (!switchedOn || !bit(0x0F00))
        return;
    // The general line comes first, then the narrower ones. Code 0x0200 with shift 0 gives this
    // line, the TNM line and the lymph nodes line; code 0x0800 gives this one and the last.
    addLine(out, true, "Something in the SEER Summary Stage " + scheme + " calculation failed.");
    addLine(out, bit(0x0700), "One or more lookups of TNM for SEER " + scheme + " failed.");
    addLine(out, bit(0x0100), "Extension lookup for SEER " + scheme + " failed.");
    addLine(out, bit(0x0200), "Lymph nodes lookup for SEER " + scheme + " failed.");
    addLine(out, bit(0x0400), "Mets at DX lookup for SEER " + scheme + " failed.");
    addLine(out, bit(0x0800), "SEER Summary Stage " + scheme + " lookup failed.");
}

} // namespace

modCollabStaging::modCollabStaging(std::shared_ptr<const NAACCRLayout> layout, int16_t csCalculation)
    : layout_(std::move(layout)), csCalculation_(csCalculation)
{
}

bool modCollabStaging::StagingYearAccepted(const std::string& record) const
{
    const std::string date = ReadRecordField(*layout_, record, "DxDate");
    // The year is taken from the fifth character on, so 05152003 gives 2003. A date of four
    // characters or fewer gives an empty year, and the length test also keeps substr from throwing
    // on a shorter one.
    const std::string year = date.size() > 4 ? date.substr(4, 4) : std::string();
    // Compared as text, which for four digits gives the same order as numbers. An empty or blank
    // year sorts before 2004 and is refused; 9999 would pass that comparison and is therefore
    // named.
    return !(year < "2004" || year == "9999");
}

std::string modCollabStaging::CalculateStaging(const std::string& record)
{
    // A refusal leaves result_ as the last calculation left it. WriteDerivedToRecord repeats the
    // check, so those older values do not get into the refused record.
    if (!StagingYearAccepted(record))
        return kYearRefusal;

    // Starts out as zero bytes, so an output the library does not touch reads as an empty text.
    StagingRecord rec{};
    for (const InputField& f : kInputFields) {
        std::string value = ReadRecordField(*layout_, record, f.layoutName);
        // Pads with blanks or cuts to the exact width, so the copy neither reads past the value
        // nor runs into the next field: 12 in a field of three becomes 12 and a blank.
        value.resize(f.pos.width, ' ');
        std::memcpy(rec.data() + f.pos.offset, value.data(), f.pos.width);
    }

    const CStageApi& api = cstage();
    // Set before the outcome is known, because the version is written to the record for a failed
    // calculation as well.
    result_.CSVersion = GetStagingVersion();
    api.CStage_VB_calculate(rec.data());

    const std::string message = messageText(rec);
    const int32_t code = returnCode(rec);
    std::string text;
    // A code above 1 is a failure. Code 1 counts as a success that has a message, and a success
    // without one returns an empty text. The derived values in result_ are not reset on failure,
    // so StagingFailed has to be looked at before them.
    if (code > 1) {
        result_.StagingFailed = true;
        text = message;
        // The detailed lines are added when site and histology are both filled in; otherwise the
        // library's message stands alone.
        if (isNonBlank(ReadRecordField(*layout_, record, "PSite")) &&
            isNonBlank(ReadRecordField(*layout_, record, "HistTypeICDO3"))) {
            text += kInterpretationHeader;
            text += "\r\n";
            text += InterpretReturnCode(code);
        }
        return text;
    }
    result_.StagingFailed = false;
    if (code == 1)
        text = message;
    copyOutputs(rec, (csCalculation_ & csAJCCTNM) != 0, kAjccOutputs, result_);
    copyOutputs(rec, (csCalculation_ & csSEERSummaryStage1977) != 0, kSeer1977Outputs, result_);
    copyOutputs(rec, (csCalculation_ & csSEERSummaryStage2000) != 0, kSeer2000Outputs, result_);
    return text;
}

std::string modCollabStaging::InterpretReturnCode(int32_t code) const
{
    std::string out;
    // Bit 0 stands for no failure, so codes 0 and 1 have nothing to interpret.
    if ((code & 0xFFFE) == 0)
        return out;
    if ((csCalculation_ & csAJCCTNM) != 0 && (code & 0xFE) != 0) {
        // 0x8E joins the T, N and M bits (0x02, 0x04, 0x08) with the stage group bit 0x80. Code
        // 0x84 gives four lines: the general failure, the T, N or M line, the N line and the stage
        // group line. Code 0x10 leaves this false and gives the two eval lines.
        const bool tnm = (code & 0x8E) != 0;
        addLine(out, tnm, "The TNM or Stage Group calculation failed.");
        addLine(out, tnm && (code & 0x0E) != 0, "The lookup of T, N, or M for AJCC failed.");
        addLine(out, tnm && (code & 0x02) != 0, "T lookup failed.");
        addLine(out, tnm && (code & 0x04) != 0, "N lookup failed.");
        addLine(out, tnm && (code & 0x08) != 0, "M lookup failed.");
        addLine(out, (code & 0x80) != 0, "AJCC Stage Group lookup failed.");
        addLine(out, (code & 0x70) != 0, "An Eval lookup failed.");
        addLine(out, (code & 0x10) != 0, "T eval lookup failed.");
        addLine(out, (code & 0x20) != 0, "N eval lookup failed.");
        addLine(out, (code & 0x40) != 0, "M eval lookup failed.");
    }
    // The two schemes use neighbouring groups of four bits, 0x0F00 and 0xF000, hence the shifts of
    // 0 and 4.
    addSummaryStageLines(out, code, (csCalculation_ & csSEERSummaryStage1977) != 0, 0, "77");
    addSummaryStageLines(out, code, (csCalculation_ & csSEERSummaryStage2000) != 0, 4, "2000");
    return out;
}

bool modCollabStaging::IsInputItem(int16_t itemNo)
{
    return std::find(kInputItems.begin(), kInputItems.end(), itemNo) != kInputItems.end();
}

bool modCollabStaging::IsDerivedItem(int16_t itemNo)
{
    return std::find(kDerivedItems.begin(), kDerivedItems.end(), itemNo) != kDerivedItems.end();
}

void modCollabStaging::showInGrid(const std::string& fieldName, const std::string& text, bool updateEditor) const
{
    // Without a grid the record is still written; the display is simply left out.
    if (!updateEditor || grid_ == nullptr)
        return;
    const int16_t row = layout_->FieldRow(layout_->IndexByFieldName(fieldName));
    // Rows of 0 or less are passed over, so a field without a usable row changes the record alone.
    if (row > 0)
        grid_->SetValueCell(row, text);
}

void modCollabStaging::writeField(std::string& record, const std::string& fieldName, const std::string& value,
                                  bool updateEditor) const
{
    WriteRecordField(*layout_, record, fieldName, value);
    showInGrid(fieldName, value, updateEditor);
}

void modCollabStaging::WriteDerivedToRecord(std::string& record, bool updateEditor) const
{
    if (!StagingYearAccepted(record))
        return;
    // The first version is filled in just once, while the field is blank; the latest one is
    // overwritten at each write. Both come before the failure test, so a failed calculation leaves
    // its version too.
    if (!isNonBlank(ReadRecordField(*layout_, record, "CSVer1st")))
        writeField(record, "CSVer1st", result_.CSVersion, updateEditor);
    writeField(record, "CSVerLatest", result_.CSVersion, updateEditor);
    // Codes from an earlier success must not stay in a record whose new calculation failed.
    if (result_.StagingFailed) {
        ClearDerivedFields(record, updateEditor);
        return;
    }
    // Switched-off options are written as well, as blanks over whatever stood there. With AJCC on
    // and SEER 1977 off, DerivedTNMFlag becomes 1, DerivedSS77Flag a blank and DerivedSS1977
    // blanks of its full width.
    for (const DerivedField& f : kDerivedFields) {
        const bool on = (csCalculation_ & f.bit) != 0;
        std::string value;
        if (f.code == nullptr) {
            value.assign(1, on ? '1' : ' ');
        } else {
            const int16_t index = layout_->IndexByFieldName(f.layoutName);
            const int16_t width = layout_->FieldLength(index);
            // The code is padded to the layout's width on the side its justification asks for. In
            // the blank case a negative width is raised to 0, since it would otherwise convert to
            // a huge size.
            value = on ? PadValue(result_.*f.code, layout_->FieldJustification(index), width)
                       : std::string(static_cast<size_t>(std::max<int16_t>(width, 0)), ' ');
        }
        writeField(record, f.layoutName, value, updateEditor);
    }
}

// Reads neither result_ nor the options, so the fields of switched-off schemes are cleared as
// well. In the grid a flag becomes one blank and a code an empty cell, while the record is given
// an empty value for both.
void modCollabStaging::ClearDerivedFields(std::string& record, bool updateEditor) const
{
    for (const DerivedField& f : kDerivedFields) {
        showInGrid(f.layoutName, f.code == nullptr ? " " : "", updateEditor);
        WriteRecordField(*layout_, record, f.layoutName, std::string());
    }
}

} // namespace quarnel::staging
