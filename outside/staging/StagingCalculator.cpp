/*
 * Stages one fixed-layout record in place: blank-trimmed input fields are copied out, the output
 * area is zeroed, and then every derived value is written back into the same bytes. The site and
 * histology pick a schema, and its table rows for extension, nodes and mets feed both the AJCC
 * derivation and the two summary stages. One Staging object per call gathers failure bits and
 * message lines from every step, so the return code and message are taken from it last. A failed
 * look-up does not end the run; the values that depend on it stay zero while the rest are still
 * derived.
 */
#include "StagingCalculator.h"

#include "CStageRecord.h"
#include "SchemaData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace cstage {

namespace {

// AJCC categories and stage groups as the derived codes give them.
struct CodeName {
    std::string_view name, code;
};
// T, N and M names share one table because their first letter keeps them apart. The names must
// match the schema tables' spelling exactly, case included: "Tis" gives "05", but "TIS" would find
// nothing.
constexpr CodeName kCategoryCodes[] = {
    {"T0", "00"}, {"Tis", "05"}, {"T1", "10"}, {"T2", "20"}, {"T3", "30"}, {"T4", "40"}, {"TX", "99"},
    {"N0", "00"}, {"N1", "10"},  {"N2", "20"}, {"N3", "30"}, {"NX", "99"},
    {"M0", "00"}, {"M1", "10"},  {"MX", "99"},
};
constexpr CodeName kStageGroupCodes[] = {
    {"0", "00"},   {"I", "10"},   {"IIA", "21"}, {"IIB", "22"}, {"IIIA", "31"},
    {"IIIB", "32"}, {"IIIC", "33"}, {"IV", "40"},  {"UNK", "99"},
};
constexpr std::string_view kNotApplicableCode = "88";
constexpr std::string_view kNotApplicableText = "NA";
constexpr std::string_view kNotApplicableDescriptor = "8";
constexpr std::string_view kBySize = "by size";

// An unlisted name gives an empty code, which Record::output turns into a field of zeros; no
// failure bit is set here.
std::string_view codeOf(const CodeName* begin, const CodeName* end, std::string_view name)
{
    for (const CodeName* p = begin; p != end; ++p)
        if (p->name == name)
            return p->code;
    return {};
}

// The display text of a SEER summary stage code.
std::string_view summaryText(char stage)
{
    switch (stage) {
    case '0': return "IN SITU";
    case '1': return "LOCAL";
    case '2': return "REG EXT";
    case '3': return "REG LN";
    case '4': return "REG E+N";
    case '5': return "REG NOS";
    case '7': return "DISTANT";
    default: return "UNKNOWN";
    }
}

// A view over the caller's bytes: it neither owns nor copies them, so the buffer must outlive it
// and hold at least kRecordSize bytes.
class Record {
public:
    explicit Record(char* bytes) : bytes_(bytes) {}

    // An input field, NULs read as blanks, blanks at both ends removed.
    std::string input(FieldPos f) const
    {
        // The string is built from the field's full width, so a NUL inside the field does not end
        // it early; it becomes a blank and is trimmed only at the ends.
        std::string s(bytes_ + f.offset, f.width);
        std::replace(s.begin(), s.end(), '\0', ' ');
        return std::string(trimBlanks(s));
    }
    // An output field: the text cut to the width, the rest zero.
    void output(FieldPos f, std::string_view text)
    {
        // A text as wide as its field leaves no terminating NUL, so output fields are fixed-width
        // rather than C strings.
        const size_t n = std::min<size_t>(text.size(), f.width);
        std::memset(bytes_ + f.offset, 0, f.width);
        if (n > 0)   // an empty text may have no data at all
            std::memcpy(bytes_ + f.offset, text.data(), n);
    }
    // Zeroes everything from AJCCTText to the end of the record, so anything needed from that
    // range must be read first.
    void clearOutputs() { std::memset(bytes_ + out::AJCCTText.offset, 0, kRecordSize - out::AJCCTText.offset); }
    void setReturnCode(int32_t code)
    {
        // The code is stored low byte first whatever the host's byte order: 0x0102 becomes 02 01
        // 00 00.
        const auto u = static_cast<uint32_t>(code);
        for (size_t i = 0; i < 4; ++i)
            bytes_[kReturnCodeOffset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    void setMessage(const std::string& text)
    {
        // One byte is held back for the NUL, so a long message is cut to kMessageSize - 1
        // characters.
        const size_t n = std::min(text.size(), kMessageSize - 1);
        std::memcpy(bytes_ + kMessageOffset, text.data(), n);
        bytes_[kMessageOffset + n] = '\0';
    }

private:
    char* bytes_;
};

// Holds copies of the fields, so later writes to the record cannot change the values being staged.
struct Inputs {
    std::string histology, site, behavior, grade, age, size, extension, sizeEval, nodes, nodesEval, mets, metsEval;
    std::array<std::string, 6> factors;

    explicit Inputs(const Record& r)
        : histology(r.input(in::HistTypeICDO3)), site(r.input(in::PSite)), behavior(r.input(in::BehaviorICDO3)),
          grade(r.input(in::Grade)), age(r.input(in::AgeDx)), size(r.input(in::CSTumorSize)),
          extension(r.input(in::CSExt)), sizeEval(r.input(in::CSSizeExtEval)), nodes(r.input(in::CSLymphNodes)),
          nodesEval(r.input(in::CSNodesEval)), mets(r.input(in::CSMetsDx)), metsEval(r.input(in::CSMetsEval)),
          factors{r.input(in::CSSSF1), r.input(in::CSSSF2), r.input(in::CSSSF3),
                  r.input(in::CSSSF4), r.input(in::CSSSF5), r.input(in::CSSSF6)}
    {
    }
};

// One calculation: the schema, the return code and the message lines.
class Staging {
public:
    // Only a reference is kept, so the schema must outlive this object.
    explicit Staging(const Schema& schema) : schema_(schema) {}

    // The row of `code` in a table; a missing one sets `failBits` and notes it.
    const TableRow* lookUp(int32_t table, const std::string& code, int32_t failBits)
    {
        // The table pointer is used unchecked: the number must be 1 to kTableCount and the schema
        // must supply that table.
        const SchemaTable& t = *schema_.table(table);
        const TableRow* row = t.find(code);
        if (row == nullptr) {
            // With failBits 0 a missing code is only a warning: it adds a message line, and the
            // return code shows it through rc::Message alone.
            code_ |= failBits;
            note(std::string(t.title) + " code \"" + code + "\" is not in table " + std::to_string(table) +
                 " of the " + std::string(schema_.name) + " schema.");
        }
        return row;
    }
    void note(const std::string& line) { lines_.push_back(line); }
    void fail(int32_t bits) { code_ |= bits; }
    const Schema& schema() const { return schema_; }

    // The Message bit is worked out from the lines on each call, so a code read before the last
    // note may lack it.
    int32_t returnCode() const { return lines_.empty() ? code_ : (code_ | rc::Message); }
    std::string message() const
    {
        std::string text;
        for (const std::string& line : lines_)
            text += line + "\n";
        return text;
    }

private:
    const Schema& schema_;
    int32_t code_ = 0;
    std::vector<std::string> lines_;
};

// The SEER summary stage (1977: scheme 0, 2000: scheme 1) from the
// extension, nodes and mets rows; 0 when it cannot be derived.
char summaryStage(Staging& s, int scheme, const TableRow* ext, const TableRow* nodes, const TableRow* mets)
{
    // Both schemes use the same failure bits; those for 2000 are moved up by the shift so the two
    // can fail independently.
    const int shift = scheme == 0 ? 0 : rc::kSummary2000Shift;
    const std::string_view schemeName = scheme == 0 ? "SEER Summary Stage 1977" : "SEER Summary Stage 2000";
    // With AJCC staging the first further column holds the category, so 1977 reads index 1 and
    // 2000 index 2; without it they read 0 and 1.
    const size_t column = s.schema().summaryColumn() + static_cast<size_t>(scheme);
    auto component = [&](const TableRow* row, int32_t bit, std::string_view title) -> char {
        // No note is added for a null row, because lookUp already reported the missing code.
        if (row == nullptr) {
            s.fail(bit << shift);
            return 0;
        }
        const std::string_view v = row->more[column];
        if (v.size() != 1) {
            s.fail(bit << shift);
            s.note(std::string(title) + " code \"" + std::string(row->code) + "\" gives no " + std::string(schemeName) +
                   " value in the " + std::string(s.schema().name) + " schema.");
            return 0;
        }
        return v[0];
    };
    // All three components are evaluated before any is tested, so one run reports every missing
    // one.
    const char e = component(ext, rc::SummaryExtension, "CS Extension");
    const char n = component(nodes, rc::SummaryNodes, "CS Lymph Nodes");
    const char m = component(mets, rc::SummaryMets, "CS Mets at DX");
    if (e == 0 || n == 0 || m == 0)
        return 0;
    // The order of these tests sets precedence: distant disease in any component wins even over an
    // unknown or in situ extension.
    if (e == '7' || n == '7' || m == '7')
        return '7';
    // An unknown extension stays unknown even with involved nodes: e '9' and n '3' give '9'.
    if (e == '9')
        return '9';
    if (e == '0') {
        if (n == '3') {
            s.fail(rc::SummaryStage << shift);
            s.note(std::string(schemeName) + ": an in situ extension cannot be combined with involved regional "
                                             "lymph nodes.");
            return 0;
        }
        return '0';
    }
    // Involved nodes turn a local extension '1' into '3'; any other extension that gets this far,
    // such as '2', becomes '4'.
    if (n == '3')
        return e == '1' ? '3' : '4';
    return e;
}

void stageAjcc(Staging& s, Record& rec, const Inputs& in, const TableRow* ext, const TableRow* nodes,
               const TableRow* mets)
{
    // T: from the extension, or from the size when the extension says so.
    std::string_view t;
    // A null extension row needs no bit here, since the caller's look-up has already set AjccT.
    if (ext != nullptr) {
        t = ext->more[0];
        if (t == kBySize) {
            const TableRow* size = s.lookUp(TumorSize, in.size, rc::AjccT);
            t = size != nullptr ? size->more[0] : std::string_view{};
        }
    }
    const std::string_view n = nodes != nullptr ? nodes->more[0] : std::string_view{};
    const std::string_view m = mets != nullptr ? mets->more[0] : std::string_view{};
    // Covers a row that was found but yields no T, either directly or by way of the size table.
    if (ext != nullptr && t.empty())
        s.fail(rc::AjccT);

    // The evaluation codes are looked up even when a category is missing, so their descriptors and
    // notes do not depend on T, N or M.
    const TableRow* tEval = s.lookUp(SizeExtEval, in.sizeEval, rc::EvalT);
    const TableRow* nEval = s.lookUp(NodesEval, in.nodesEval, rc::EvalN);
    const TableRow* mEval = s.lookUp(MetsEval, in.metsEval, rc::EvalM);
    auto descriptor = [](const TableRow* row) { return row != nullptr ? row->more[0] : std::string_view{}; };

    // An empty category is skipped, leaving its text and code fields at the zeros from
    // clearOutputs.
    if (!t.empty()) {
        rec.output(out::AJCCTText, t);
        rec.output(out::DerivedT, codeOf(std::begin(kCategoryCodes), std::end(kCategoryCodes), t));
    }
    if (!n.empty()) {
        rec.output(out::AJCCNText, n);
        rec.output(out::DerivedN, codeOf(std::begin(kCategoryCodes), std::end(kCategoryCodes), n));
    }
    if (!m.empty()) {
        rec.output(out::AJCCMText, m);
        rec.output(out::DerivedM, codeOf(std::begin(kCategoryCodes), std::end(kCategoryCodes), m));
    }
    rec.output(out::AJCCTPrefix, descriptor(tEval));
    rec.output(out::DerivedTDescrip, descriptor(tEval));
    rec.output(out::AJCCNPrefix, descriptor(nEval));
    rec.output(out::DerivedNDescrip, descriptor(nEval));
    rec.output(out::AJCCMPrefix, descriptor(mEval));
    rec.output(out::DerivedMDescrip, descriptor(mEval));

    // A group needs all three categories; without them the group fields stay zero and the
    // StageGroup bit is not set.
    if (t.empty() || n.empty() || m.empty())
        return;
    auto fits = [](std::string_view want, std::string_view have) { return want == "*" || want == have; };
    // Row order matters: a row with "*" placed before a more specific one would hide it. The
    // pointer is not checked, so an AJCC schema must supply its stage groups.
    for (const StageGroupRow& g : *s.schema().stageGroups) {
        if (fits(g.t, t) && fits(g.n, n) && fits(g.m, m)) {
            rec.output(out::AJCCStageText, g.group);
            rec.output(out::DerivedStageGroup,
                       codeOf(std::begin(kStageGroupCodes), std::end(kStageGroupCodes), g.group));
            return;
        }
    }
    s.fail(rc::StageGroup);
    s.note("No AJCC stage group in the " + std::string(s.schema().name) + " schema for " + std::string(t) + " " +
           std::string(n) + " " + std::string(m) + ".");
}

// The three prefix fields are not written here, so they keep their zeros.
void markAjccNotApplicable(Record& rec)
{
    for (FieldPos f : {out::DerivedT, out::DerivedN, out::DerivedM, out::DerivedStageGroup})
        rec.output(f, kNotApplicableCode);
    for (FieldPos f : {out::DerivedTDescrip, out::DerivedNDescrip, out::DerivedMDescrip})
        rec.output(f, kNotApplicableDescriptor);
    for (FieldPos f : {out::AJCCTText, out::AJCCNText, out::AJCCMText, out::AJCCStageText})
        rec.output(f, kNotApplicableText);
}

bool validAge(const std::string& age)
{
    // The length and digit checks come first so that std::stoi cannot throw on an empty or
    // non-numeric age. "045" and "120" pass, "121" fails, and "999" is accepted by the comparison
    // below.
    if (age.size() != 3 || !std::all_of(age.begin(), age.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return age == "999" || std::stoi(age) <= 120;
}

} // namespace

int32_t stageRecord(char* bytes)
{
    // Inputs must be built before clearOutputs runs, and clearing must precede derivation because
    // later steps skip fields they cannot fill.
    Record rec(bytes);
    const Inputs in(rec);
    rec.clearOutputs();

    const int32_t number = schemaNumberFor(in.site, in.histology);
    Staging s(*schemaByNumber(number));
    // A four-character site starting with C gets no note even when it lands in the catch-all
    // schema; its other characters are not examined here.
    if (number == catchAllSchema() && !(in.site.size() == 4 && (in.site[0] == 'C' || in.site[0] == 'c')))
        s.note("Primary site \"" + in.site + "\" is not a topography code; the " + std::string(s.schema().name) +
               " schema was used.");
    if (!validAge(in.age))
        s.note("Age at diagnosis \"" + in.age + "\" is not 000 to 120 or 999.");

    // A missing extension, nodes or mets row stops the AJCC category it
    // gives and, through summaryStage, both summary stages.
    const bool ajcc = s.schema().ajcc;
    // Without AJCC staging no bit is set at this point; the null row is passed on and summaryStage
    // records the failure for both schemes.
    const TableRow* ext = s.lookUp(Extension, in.extension, ajcc ? rc::AjccT : 0);
    const TableRow* nodes = s.lookUp(LymphNodes, in.nodes, ajcc ? rc::AjccN : 0);
    const TableRow* mets = s.lookUp(MetsAtDx, in.mets, ajcc ? rc::AjccM : 0);
    if (ajcc) {
        stageAjcc(s, rec, in, ext, nodes, mets);
    } else {
        markAjccNotApplicable(rec);
        // Nothing is derived from these evaluation codes here, so a missing one only adds a note.
        for (auto [table, code] : {std::pair{SizeExtEval, &in.sizeEval}, std::pair{NodesEval, &in.nodesEval},
                                   std::pair{MetsEval, &in.metsEval}})
            s.lookUp(table, *code, 0);
    }
    // Codes the staging does not derive from are checked as warnings.
    if (!ajcc || ext == nullptr || ext->more[0] != kBySize)
        s.lookUp(TumorSize, in.size, 0);
    // Index 0 maps to table 8 and index 5 to table 13.
    for (size_t i = 0; i < in.factors.size(); ++i)
        s.lookUp(SiteFactor1 + static_cast<int32_t>(i), in.factors[i], 0);

    for (int scheme = 0; scheme < 2; ++scheme) {
        const char stage = summaryStage(s, scheme, ext, nodes, mets);
        // A zero means this scheme failed; its two fields stay zero and the other scheme is still
        // tried.
        if (stage == 0)
            continue;
        const std::string code(1, stage);
        rec.output(scheme == 0 ? out::DerivedSS1977 : out::DerivedSS2000, code);
        rec.output(scheme == 0 ? out::SS1977Text : out::SS2000Text, summaryText(stage));
    }

    // Read only after both schemes have run, since each can still add bits and notes.
    const int32_t code = s.returnCode();
    rec.setReturnCode(code);
    rec.setMessage(s.message());
    return code;
}

} // namespace cstage
