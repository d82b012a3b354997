#pragma once

// The staging record exchanged with CStage_VB_calculate: 2,204 single-byte
// characters, fixed-width fields without gaps, lengths or terminators.
//
//   offset   0 .. 48    20 input fields, left-aligned, blank-padded
//   offset  49 .. 199   24 output fields; a text may end early with a NUL
//   offset 200          return code, signed 32-bit little-endian
//   offset 204          message, 2,000 bytes, lines separated by LF, NUL-ended
//
// Return code bits: 0x0001 the message holds text (on its own: warnings
// only, the staging succeeded); AJCC 0x0002 T, 0x0004 N, 0x0008 M look-up,
// 0x0010 / 0x0020 / 0x0040 T / N / M evaluation look-up, 0x0080 stage group;
// SEER Summary Stage 1977 0x0100 extension, 0x0200 lymph nodes, 0x0400 mets
// at diagnosis, 0x0800 the summary stage itself; SEER Summary Stage 2000 the
// same four at 0x1000 to 0x8000. Any bit above 0x0001 means the staging failed.

#include <cstddef>
#include <cstdint>

namespace cstage {

struct FieldPos {
    uint16_t offset;
    uint16_t width;
};

constexpr size_t kRecordSize = 2204;
constexpr size_t kReturnCodeOffset = 200;
constexpr size_t kMessageOffset = 204;
constexpr size_t kMessageSize = 2000;

namespace in {
constexpr FieldPos HistTypeICDO3{0, 4};
constexpr FieldPos PSite{4, 5};
constexpr FieldPos BehaviorICDO3{9, 1};
constexpr FieldPos Grade{10, 1};
constexpr FieldPos AgeDx{11, 3};
constexpr FieldPos CSTumorSize{14, 3};
constexpr FieldPos CSExt{17, 3};
constexpr FieldPos CSSizeExtEval{20, 1};
constexpr FieldPos CSLymphNodes{21, 2};
constexpr FieldPos CSNodesEval{23, 1};
constexpr FieldPos EODNodPos{24, 2};
constexpr FieldPos EODNodExam{26, 2};
constexpr FieldPos CSMetsDx{28, 2};
constexpr FieldPos CSMetsEval{30, 1};
constexpr FieldPos CSSSF1{31, 3};
constexpr FieldPos CSSSF2{34, 3};
constexpr FieldPos CSSSF3{37, 3};
constexpr FieldPos CSSSF4{40, 3};
constexpr FieldPos CSSSF5{43, 3};
constexpr FieldPos CSSSF6{46, 3};
} // namespace in

namespace out {
constexpr FieldPos AJCCTText{49, 12};
constexpr FieldPos AJCCTPrefix{61, 4};
constexpr FieldPos AJCCNText{65, 12};
constexpr FieldPos AJCCNPrefix{77, 4};
constexpr FieldPos AJCCMText{81, 12};
constexpr FieldPos AJCCMPrefix{93, 4};
constexpr FieldPos AJCCStageText{97, 12};
// Three 8-byte fields at 109, 117 and 125 are reserved and left zero.
constexpr FieldPos SS1977Text{133, 8};
// Three 8-byte fields at 141, 149 and 157 are reserved and left zero.
constexpr FieldPos SS2000Text{165, 8};
constexpr FieldPos DerivedT{173, 3};
constexpr FieldPos DerivedTDescrip{176, 3};
constexpr FieldPos DerivedN{179, 3};
constexpr FieldPos DerivedNDescrip{182, 3};
constexpr FieldPos DerivedM{185, 3};
constexpr FieldPos DerivedMDescrip{188, 3};
constexpr FieldPos DerivedStageGroup{191, 3};
constexpr FieldPos DerivedSS1977{194, 3};
constexpr FieldPos DerivedSS2000{197, 3};
} // namespace out

namespace rc {
constexpr int32_t Message = 0x0001;
constexpr int32_t AjccT = 0x0002;
constexpr int32_t AjccN = 0x0004;
constexpr int32_t AjccM = 0x0008;
constexpr int32_t EvalT = 0x0010;
constexpr int32_t EvalN = 0x0020;
constexpr int32_t EvalM = 0x0040;
constexpr int32_t StageGroup = 0x0080;
// The SEER summary stage bits of 1977; those of 2000 are these shifted by 4.
constexpr int32_t SummaryExtension = 0x0100;
constexpr int32_t SummaryNodes = 0x0200;
constexpr int32_t SummaryMets = 0x0400;
constexpr int32_t SummaryStage = 0x0800;
constexpr int kSummary2000Shift = 4;
} // namespace rc

} // namespace cstage
