/*
 * Holds the code tables of four staging schemas as constant data, and finds the schema for a case
 * and the row for a code. A schema is a list of pointers to tables, so several schemas can share
 * one table. schemaNumberFor turns site and histology into a number, schemaByNumber turns the
 * number into the schema, and SchemaTable::find looks up a code in one of its tables. The tables
 * are filled during this file's static initialisation, so a static initialiser in another file
 * must not depend on them.
 */
#include "SchemaData.h"

#include <optional>

namespace cstage {

namespace {

bool allDigits(std::string_view s)
{
    // Without this an empty text would pass as all digits and digitsValue would read it as 0.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<int32_t> digitsValue(std::string_view s)
{
    // Nine digits are at most 999999999, which fits an int32_t, so the loop below cannot overflow.
    // Longer texts have no value even when leading zeros would make them small.
    if (!allDigits(s) || s.size() > 9)
        return std::nullopt;
    int32_t v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// The number of a topography code "Cnnn"; none for anything else.
std::optional<int32_t> topography(std::string_view site)
{
    // The code must come without a point: C509 gives 509, C50.9 has five characters and gives
    // nothing.
    if (site.size() != 4 || (site[0] != 'C' && site[0] != 'c'))
        return std::nullopt;
    return digitsValue(site.substr(1));
}

// ---------------------------------------------------------------------------
// Tables shared by several schemas.

SchemaTable evaluationTable(std::string_view title, std::string_view subject)
{
    // The notes are string_views, so subject must refer to text that lives as long as the table;
    // the callers below pass literals. The same holds for title where it is kept as a view.
    return SchemaTable{
        title,
        1,
        {{"0", "Physical examination or imaging only", {"c"}},
         {"1", "Endoscopy or biopsy, without resection", {"c"}},
         {"2", "Surgical resection with pathology report", {"p"}},
         {"3", "Established at autopsy", {"a"}},
         {"9", "How it was established is not documented", {"c"}}},
        {subject},
        {"The further column gives the letter shown before the AJCC category: c clinical, p pathological, "
         "a autopsy. Schemas without AJCC staging do not use it."}};
}

const SchemaTable kSizeEval =
    evaluationTable("CS Tumor Size/Ext Eval", "How the tumour size and extension coded for this abstract were established.");
const SchemaTable kNodesEval =
    evaluationTable("CS Reg Nodes Eval", "How the regional lymph node status coded for this abstract was established.");
const SchemaTable kMetsEval =
    evaluationTable("CS Mets Eval", "How the distant metastasis status coded for this abstract was established.");

// Builds the one-row table for an unused factor. Code 888 is the only one find() accepts in it.
SchemaTable notApplicable(std::string_view title)
{
    return SchemaTable{title,
                       0,
                       {{"888", "Not applicable for this schema"}},
                       {"This schema does not use this factor."},
                       {}};
}

// Six separate tables because the title carries the factor's number; a schema points to the one
// for each factor it does not use.
const SchemaTable kSiteFactor1NA = notApplicable("CS Site-Specific Factor 1");
const SchemaTable kSiteFactor2NA = notApplicable("CS Site-Specific Factor 2");
const SchemaTable kSiteFactor3NA = notApplicable("CS Site-Specific Factor 3");
const SchemaTable kSiteFactor4NA = notApplicable("CS Site-Specific Factor 4");
const SchemaTable kSiteFactor5NA = notApplicable("CS Site-Specific Factor 5");
const SchemaTable kSiteFactor6NA = notApplicable("CS Site-Specific Factor 6");

// Looking up 045 finds the range row, while 45 finds nothing, since a range compares codes of
// equal length only. 990 has no row here, unlike in the breast table.
const SchemaTable kSizePlain{
    "CS Tumor Size",
    0,
    {{"000", "No mass or tumour found"},
     {"001-988", "Largest dimension of 1 to 988 millimetres: enter the size"},
     {"989", "989 millimetres or larger"},
     {"999", "Size not stated or not assessed"}},
    {"Record the largest dimension of the primary tumour, in millimetres, before any treatment."},
    {"For a range row, enter the size itself, with three digits."}};

// The values in a row stand in the order 1977, then 2000, and must be as many as the column count
// above them. The breast table puts the M category in front of them.
const SchemaTable kMetsSummary{
    "CS Mets at DX",
    2,
    {{"00", "No distant metastasis", {"0", "0"}},
     {"10", "Distant lymph nodes only", {"7", "7"}},
     {"40", "Distant organ or organs", {"7", "7"}},
     {"99", "Not known whether metastasis was present", {"9", "9"}}},
    {"Code metastasis found at diagnosis or within the first course of treatment."},
    {"The further columns give the SEER Summary Stage 1977 and 2000 components."}};

// Code 88 gives 0 in both stage columns, so this table adds no spread of its own; the schema's
// extension table carries it.
const SchemaTable kNodesNotApplicableSummary{
    "CS Lymph Nodes",
    2,
    {{"88", "Not applicable: lymph nodes are coded in CS Extension", {"0", "0"}}},
    {"This schema codes lymph node involvement as part of its extension."},
    {}};

// Used by Lymphoma alone. Brain leaves out the nodes too but still codes metastasis separately.
const SchemaTable kMetsNotApplicableSummary{
    "CS Mets at DX",
    2,
    {{"88", "Not applicable: spread is coded in CS Extension", {"0", "0"}}},
    {"This schema codes distant spread as part of its extension."},
    {}};

// ---------------------------------------------------------------------------
// Breast: site-specific, with AJCC TNM and stage groups.

const SchemaTable kBreastSize{
    "CS Tumor Size",
    1,
    {{"000", "No mass or tumour found", {"T0"}},
     {"001-020", "1 to 20 millimetres: enter the size", {"T1"}},
     {"021-050", "21 to 50 millimetres: enter the size", {"T2"}},
     {"051-988", "51 to 988 millimetres: enter the size", {"T3"}},
     {"989", "989 millimetres or larger", {"T3"}},
     {"990", "Microscopic focus only, no size given", {"T1"}},
     {"999", "Size not stated or not assessed", {"TX"}}},
    {"Record the largest dimension of the invasive tumour, in millimetres, before any treatment.",
     "When reports differ, take the size from the pathology report over the size from imaging."},
    {"The further column gives the T category that the size alone supports; CS Extension decides whether "
     "the size is used.",
     "For a range row, enter the size itself, with three digits."}};

// "by size" is a marker and not a T category, so code that reads this column has to test for it
// before it looks for a stage group. The empty text at code 30 means that there is no value, which
// differs from "0".
const SchemaTable kBreastExtension{
    "CS Extension",
    3,
    {{"00", "Non-invasive: confined to the lining (in situ)", {"Tis", "0", "0"}},
     {"05", "Invasive, extent within the organ not stated", {"by size", "1", "1"}},
     {"10", "Confined to the organ of origin", {"by size", "1", "1"}},
     {"20", "Into the surrounding fat or connective tissue", {"by size", "1", "2"}},
     {"30", "Into the underlying muscle layer", {"by size", "", "2"}},
     {"40", "Fixed to the chest wall", {"T4", "2", "2"}},
     {"50", "Ulceration of the skin or satellite skin nodules", {"T4", "2", "2"}},
     {"60", "Diffuse spread through the skin with swelling", {"T4", "2", "2"}},
     {"80", "Spread into distant tissue", {"T4", "7", "7"}},
     {"99", "Extension not known", {"TX", "9", "9"}}},
    {"Code the farthest extension documented at diagnosis.",
     "Extension found only after treatment before surgery is not coded here."},
    {"\"by size\": the T category is taken from CS Tumor Size (table 1).",
     "Code 30 has no SEER Summary Stage 1977 value: that scheme did not record muscle invasion.",
     "The further columns give the AJCC T category and the SEER Summary Stage 1977 and 2000 components."}};

// The N categories are compared as text with the stage groups below, so both places must spell
// them the same.
const SchemaTable kBreastNodes{
    "CS Lymph Nodes",
    3,
    {{"00", "No regional lymph node involvement", {"N0", "0", "0"}},
     {"10", "One to three regional nodes", {"N1", "3", "3"}},
     {"20", "Four to nine regional nodes", {"N2", "3", "3"}},
     {"30", "Ten or more regional nodes, or nodes fixed to each other", {"N3", "3", "3"}},
     {"50", "Nodes beyond the regional group, same side", {"N3", "7", "3"}},
     {"99", "Not known", {"NX", "9", "9"}}},
    {"Count only nodes examined at diagnosis or in the first course of treatment."},
    {"Code 50 counts as distant under SEER Summary Stage 1977 and as regional under 2000."}};

// M0, M1 and MX between them cover the stage groups: M1 and MX settle the group alone, and M0
// leaves it to T and N.
const SchemaTable kBreastMets{
    "CS Mets at DX",
    3,
    {{"00", "No distant metastasis", {"M0", "0", "0"}},
     {"10", "Distant lymph nodes only", {"M1", "7", "7"}},
     {"40", "Distant organ or organs", {"M1", "7", "7"}},
     {"99", "Not known whether metastasis was present", {"MX", "9", "9"}}},
    {"Code metastasis found at diagnosis or within the first course of treatment."},
    {}};

// The range ends at 020 and 021 stands for anything above it, so 022 to 998 have no row.
const SchemaTable kBreastFactor1{
    "CS Site-Specific Factor 1",
    0,
    {{"000", "No separate focus found"},
     {"001-020", "Number of separate tumour foci: enter the number"},
     {"021", "More than twenty foci"},
     {"999", "Not documented"}},
    {"Number of separate invasive foci in the organ."},
    {}};

// 035 falls in the range row and means 35 millimetres. 888 and 999 lie outside the range, so they
// cannot be taken for distances.
const SchemaTable kBreastFactor2{
    "CS Site-Specific Factor 2",
    0,
    {{"000", "Margin involved by tumour"},
     {"001-099", "Clear margin: enter the distance in millimetres"},
     {"100", "100 millimetres or more"},
     {"888", "No resection performed"},
     {"999", "Not documented"}},
    {"Distance from the tumour to the closest resection margin."},
    {"Take the distance from the final resection when there was more than one."}};

// Each row gives T, N, M and the resulting group, with "*" read as any value. Rows that overlap
// agree: TX, NX, M0 fits two rows and both say UNK, so their order does not change the result. T0
// N0 M0 and Tis with N1 to N3 have no row, so a lookup can end without a group.
const std::vector<StageGroupRow> kBreastStageGroups{
    {"*", "*", "M1", "IV"},     {"*", "*", "MX", "UNK"},    {"TX", "*", "M0", "UNK"},   {"*", "NX", "M0", "UNK"},
    {"Tis", "N0", "M0", "0"},   {"T1", "N0", "M0", "I"},    {"T0", "N1", "M0", "IIA"},  {"T1", "N1", "M0", "IIA"},
    {"T2", "N0", "M0", "IIA"},  {"T2", "N1", "M0", "IIB"},  {"T3", "N0", "M0", "IIB"},  {"T0", "N2", "M0", "IIIA"},
    {"T1", "N2", "M0", "IIIA"}, {"T2", "N2", "M0", "IIIA"}, {"T3", "N1", "M0", "IIIA"}, {"T3", "N2", "M0", "IIIA"},
    {"T4", "N0", "M0", "IIIB"}, {"T4", "N1", "M0", "IIIB"}, {"T4", "N2", "M0", "IIIB"}, {"T0", "N3", "M0", "IIIC"},
    {"T1", "N3", "M0", "IIIC"}, {"T2", "N3", "M0", "IIIC"}, {"T3", "N3", "M0", "IIIC"}, {"T4", "N3", "M0", "IIIC"},
};

// ---------------------------------------------------------------------------
// Brain: site-specific, summary stages only.

const SchemaTable kBrainExtension{
    "CS Extension",
    2,
    {{"10", "Confined to one lobe", {"1", "1"}},
     {"20", "Crosses the midline or involves several lobes", {"2", "2"}},
     {"30", "Into the ventricles", {"", "2"}},
     {"40", "Into the bone of the skull", {"2", "2"}},
     {"80", "Spread beyond the central nervous system", {"7", "7"}},
     {"99", "Extension not known", {"9", "9"}}},
    {"Code the farthest extension documented at diagnosis."},
    {"Code 30 has no SEER Summary Stage 1977 value.",
     "The further columns give the SEER Summary Stage 1977 and 2000 components."}};

// The codes go in steps of ten and there is no range row, so 015 is not found.
const SchemaTable kBrainFactor1{
    "CS Site-Specific Factor 1",
    0,
    {{"010", "Low-grade appearance on imaging"},
     {"020", "High-grade appearance on imaging"},
     {"999", "Not documented"}},
    {"Appearance of the tumour on the first imaging study."},
    {}};

// ---------------------------------------------------------------------------
// Lymphoma: chosen by histology at any site, summary stages only.

const SchemaTable kLymphomaExtension{
    "CS Extension",
    2,
    {{"10", "One lymph node region or one organ", {"1", "1"}},
     {"20", "Two or more regions on one side of the diaphragm", {"5", "5"}},
     {"30", "Regions on both sides of the diaphragm", {"7", "7"}},
     {"80", "Disseminated to organs beyond the lymph nodes", {"7", "7"}},
     {"99", "Extent not known", {"9", "9"}}},
    {"Code the extent at diagnosis; lymph nodes and distant spread are part of this code."},
    {"The further columns give the SEER Summary Stage 1977 and 2000 components."}};

// 000 is a real answer here, no symptoms; a factor that was not documented is 999.
const SchemaTable kLymphomaFactor1{
    "CS Site-Specific Factor 1",
    0,
    {{"000", "No systemic symptoms"}, {"010", "Systemic symptoms present"}, {"999", "Not documented"}},
    {"Unexplained fever, night sweats or weight loss at diagnosis."},
    {}};

// ---------------------------------------------------------------------------
// Other sites: the catch-all, summary stages only.

const SchemaTable kOtherExtension{
    "CS Extension",
    2,
    {{"00", "Non-invasive (in situ)", {"0", "0"}},
     {"10", "Confined to the organ of origin", {"1", "1"}},
     {"20", "Into tissue next to the organ", {"2", "2"}},
     {"50", "Into adjacent organs", {"2", "2"}},
     {"60", "Into adjacent organs, recorded under the 1977 rules only", {"2", ""}},
     {"80", "Spread to distant tissue", {"7", "7"}},
     {"99", "Extension not known", {"9", "9"}}},
    {"Used for every site and histology that no other schema covers."},
    {"Code 60 has no SEER Summary Stage 2000 value: code the extension again under 50.",
     "The further columns give the SEER Summary Stage 1977 and 2000 components."}};

// Without notes or footnotes the counting exports answer 0 for this table.
const SchemaTable kOtherNodes{
    "CS Lymph Nodes",
    2,
    {{"00", "No regional lymph node involvement", {"0", "0"}},
     {"10", "Regional lymph nodes involved", {"3", "3"}},
     {"80", "Distant lymph nodes involved", {"7", "7"}},
     {"99", "Not known", {"9", "9"}}},
    {},
    {}};

// The position sets the schema's number, so a new schema belongs at the end, with the array size
// and the constants below kept in step. Every schema lists thirteen tables in one order: size,
// extension, size evaluation, nodes, nodes evaluation, metastasis, metastasis evaluation, then
// factors 1 to 6. Only Breast has the flag set, and only it has stage groups; the others hold a
// null pointer there.
const std::array<Schema, 4> kSchemas{{
    {"Breast",
     true,
     {&kBreastSize, &kBreastExtension, &kSizeEval, &kBreastNodes, &kNodesEval, &kBreastMets, &kMetsEval,
      &kBreastFactor1, &kBreastFactor2, &kSiteFactor3NA, &kSiteFactor4NA, &kSiteFactor5NA, &kSiteFactor6NA},
     &kBreastStageGroups},
    {"Brain",
     false,
     {&kSizePlain, &kBrainExtension, &kSizeEval, &kNodesNotApplicableSummary, &kNodesEval, &kMetsSummary,
      &kMetsEval, &kBrainFactor1, &kSiteFactor2NA, &kSiteFactor3NA, &kSiteFactor4NA, &kSiteFactor5NA,
      &kSiteFactor6NA},
     nullptr},
    {"Lymphoma",
     false,
     {&kSizePlain, &kLymphomaExtension, &kSizeEval, &kNodesNotApplicableSummary, &kNodesEval,
      &kMetsNotApplicableSummary, &kMetsEval, &kLymphomaFactor1, &kSiteFactor2NA, &kSiteFactor3NA,
      &kSiteFactor4NA, &kSiteFactor5NA, &kSiteFactor6NA},
     nullptr},
    {"Other Sites",
     false,
     {&kSizePlain, &kOtherExtension, &kSizeEval, &kOtherNodes, &kNodesEval, &kMetsSummary, &kMetsEval,
      &kSiteFactor1NA, &kSiteFactor2NA, &kSiteFactor3NA, &kSiteFactor4NA, &kSiteFactor5NA, &kSiteFactor6NA},
     nullptr},
}};

// These are positions in kSchemas counted from 1. Reordering the array without changing them would
// send cases to the wrong schema.
constexpr int32_t kBreast = 1, kBrain = 2, kLymphoma = 3, kOtherSites = 4;

} // namespace

// Removes blanks only, not tabs. The result is a view into the caller's text and is empty when
// there was nothing but blanks.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Returns the first row that fits, as a pointer into this table's rows, or null. For 035 in the
// breast size table, 001-020 fails because 35 is above 20, and 021-050 fits, which gives T2.
const TableRow* SchemaTable::find(std::string_view code) const
{
    code = trimBlanks(code);
    for (const TableRow& row : rows) {
        const size_t dash = row.code.find('-');
        if (dash == std::string_view::npos) {
            // Rows without a dash compare as text, so leading zeros count: 5 does not find 05.
            if (row.code == code)
                return &row;
            continue;
        }
        const std::string_view low = row.code.substr(0, dash), high = row.code.substr(dash + 1);
        // A range takes codes of its own width only: 035 can match 021-050, while 35 and 0035
        // cannot.
        if (code.size() != low.size())
            continue;
        const auto value = digitsValue(code), from = digitsValue(low), to = digitsValue(high);
        // Both ends belong to the range. A code that is not all digits has no value and fits no
        // range.
        if (value && from && to && *from <= *value && *value <= *to)
            return &row;
    }
    return nullptr;
}

const Schema* schemaByNumber(int32_t number)
{
    // Schema numbers start at 1; 0, negative numbers and anything above the last schema give null.
    if (number < 1 || number > static_cast<int32_t>(kSchemas.size()))
        return nullptr;
    return &kSchemas[static_cast<size_t>(number - 1)];
}

int32_t catchAllSchema() { return kOtherSites; }

// Histology is tested before site. At site C509, histology 8500 gives Breast, 9650 gives Lymphoma
// and 9800 gives the catch-all.
int32_t schemaNumberFor(std::string_view site, std::string_view histology)
{
    const auto hist = digitsValue(trimBlanks(histology));
    // Exactly four digits count as a histology. With anything else, such as 9650/3 or an empty
    // text, the site alone decides.
    const bool validHistology = hist && trimBlanks(histology).size() == 4;
    // Must come before the wider test for 9730 and above; together the two take every valid
    // histology from 9590 up away from the site rules.
    if (validHistology && *hist >= 9590 && *hist <= 9729)
        return kLymphoma;
    // Blood-forming and other systemic histologies are never staged by site.
    if (validHistology && *hist >= 9730)
        return kOtherSites;
    // A site that is not C and three digits leaves topo empty, fails both range tests and ends in
    // the catch-all.
    const auto topo = topography(trimBlanks(site));
    if (topo && *topo >= 500 && *topo <= 509)
        return kBreast;
    if (topo && *topo >= 710 && *topo <= 719)
        return kBrain;
    // There is no failure answer: a case that matches no rule is staged under the catch-all.
    return kOtherSites;
}

} // namespace cstage
