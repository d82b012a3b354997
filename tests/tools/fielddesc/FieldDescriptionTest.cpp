/*
 * Checks the field description twice over: the shipped version 10 layout against what the rest of
 * the system expects of it, and the parser and checker against small texts made up here. The
 * shipped tests all read one description through shipped() and look fields up by name or item
 * number. The fixture tests build tab-separated text from kHeader and row(), parse it, and then
 * look at the fields, the list of problems or the exception. Faults in a single row surface as a
 * FieldDescriptionError from parse(), while faults between fields, such as gaps and overlaps,
 * surface later from problems() for a given set of record lengths.
 */
#include "FieldDescription.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quarnel::setup::FieldDescription;
using quarnel::setup::FieldDescriptionError;
using quarnel::setup::FieldSpec;

namespace {

const std::vector<int> kRecordLengths = {1946, 2644, 6694};   // types I, C, A

const FieldDescription& shipped()
{
    return FieldDescription::version10();
}

// ---------------------------------------------------------------------------
// The shipped description

TEST(ShippedDescription, MakesAWholeRecordForEveryRecordType)
{
    // No gap, no overlap, fields end exactly at 6694 and no field straddles
    // the end of a type I (1946) or type C (2644) record; names, item numbers
    // and descriptions are unique; the layout loader's limits hold.
    const auto problems = shipped().problems(kRecordLengths);
    // The lambda runs only when the expectation fails, and then puts each problem on its own line
    // of the failure message.
    EXPECT_TRUE(problems.empty()) << [&] {
        std::string all;
        for (const auto& p : problems)
            all += p + "\n";
        return all;
    }();
}

TEST(ShippedDescription, IsTheFileInSetup)
{
    // The tools carry a compiled-in copy; it must be the file in the checkout.
    const FieldDescription fromFile =
        FieldDescription::load(quarnel::test::sourceDir() / "setup" / "naaccr10-fields.tsv");
    // The sizes must agree before the loop indexes both lists with one counter; a mismatch ends
    // the test here.
    ASSERT_EQ(fromFile.fields().size(), shipped().fields().size());
    // Rows are compared by position, so the two copies must also list their fields in the same
    // order.
    for (size_t i = 0; i < fromFile.fields().size(); ++i) {
        EXPECT_EQ(fromFile.fields()[i].name, shipped().fields()[i].name);
        EXPECT_EQ(fromFile.fields()[i].start, shipped().fields()[i].start);
    }
}

// Columns count from 1 and the last column is start + length - 1: DxDate at 283 with length 8 ends
// at 290, and PSite follows at 291.
struct FixedField {
    const char* name;
    int itemNo;
    int start;
    int length;
};

// Fields whose columns other parts of the system address directly: record
// type and version, the fields the 9 to 10 conversion writes and re-reads,
// the abstract reference number and the project flags.
const FixedField kFixedFields[] = {
    {"RecordType", 10, 1, 1},
    {"NAACCRRecVer", 50, 19, 1},
    {"DxState", 80, 72, 2},
    {"DxCounty", 90, 83, 3},
    {"SeqNumCentr", 380, 281, 2},
    {"DxDate", 390, 283, 8},
    {"PSite", 400, 291, 4},
    {"Lateral", 410, 295, 1},
    {"HistTypeICDO2", 420, 296, 4},
    {"BehaviorICDO2", 430, 300, 1},
    {"HistTypeICDO3", 522, 301, 4},
    {"BehaviorICDO3", 523, 305, 1},
    {"RepHosp", 540, 382, 10},
    {"SeqNoHosp", 560, 411, 2},
    {"RxSummSurgPrim", 1290, 859, 2},
    {"ICDO3ConvFlag", 2116, 1243, 1},
    {"CurrState", 1820, 1327, 2},
    {"CurrCounty", 1840, 1338, 3},
    {"ProjectFlags", 9997, 5925, 20},
    {"AbsRefID", 9998, 5955, 10},
};

TEST(ShippedDescription, FixedFieldsStandAtTheirColumns)
{
    for (const FixedField& want : kFixedFields) {
        SCOPED_TRACE(want.name);
        const FieldSpec* f = shipped().find(want.name);
        // A missing field ends the whole test, since the lines below dereference the pointer;
        // fields later in the table are then not looked at.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->itemNo, want.itemNo);
        EXPECT_EQ(f->start, want.start);
        EXPECT_EQ(f->length, want.length);
    }
}

TEST(ShippedDescription, HoldsEveryFieldLookedUpByName)
{
    // Names that the bundle engine, editor, printing, staging and the record
    // classes look up; a missing one fails at run time, not at load.
    const char* const names[] = {
        "LastName", "FirstName", "MiddleName", "BirthDate", "SocSec", "DxDate", "Lateral", "HistTypeICDO3",
        "BehaviorICDO3", "Abstractor", "DxState", "DxCounty", "MedRecNum", "PSite", "RepHosp", "DtCaseRptRcvd",
        "DtCaseRptLoad", "FupUnusual", "NAACCRRecVer", "AccNumHosp", "SeqNoHosp", "SeqNumCentr", "HistTypeICDO2",
        "CurrCounty", "BPCode", "DthPlace", "AbsRefID",
        // staging record inputs
        "AgeDx", "Grade", "CSTumorSize", "CSExt", "CSSizeExtEval", "CSLymphNodes", "CSNodesEval", "EODNodPos",
        "EODNodExam", "CSMetsDx", "CSMetsEval", "CSSSF1", "CSSSF2", "CSSSF3", "CSSSF4", "CSSSF5", "CSSSF6",
        // staging results
        "CSVer1st", "CSVerLatest", "DerivedTNMFlag", "DerivedSS77Flag", "DerivedSS2000Flag", "DerivedT",
        "DerivedTDescrip", "DerivedN", "DerivedNDescrip", "DerivedM", "DerivedMDescrip", "DerivedStageGroup",
        "DerivedSS1977", "DerivedSS2000"};
    for (const char* name : names)
        EXPECT_NE(shipped().find(name), nullptr) << name;

    // Widths the held-abstract list and the stamping rely on.
    EXPECT_EQ(shipped().find("LastName")->length, 25);
    EXPECT_EQ(shipped().find("FirstName")->length, 14);
    EXPECT_EQ(shipped().find("SocSec")->length, 9);
    EXPECT_EQ(shipped().find("FupUnusual")->length, 2);
    EXPECT_EQ(shipped().find("DtCaseRptRcvd")->length, 8);
    EXPECT_EQ(shipped().find("DtCaseRptLoad")->length, 8);
    // The editor finds this field by its description in the edits metafile.
    bool prostPath = false;
    // The flag stays true once a description matches; the match is exact, including case and the
    // double hyphen.
    for (const FieldSpec& f : shipped().fields())
        prostPath = prostPath || f.description == "EOD--Extension Prost Path";
    EXPECT_TRUE(prostPath);
}

TEST(ShippedDescription, StagingAndEditorItemsExist)
{
    // Items that feed or come out of the staging calculation, and the items
    // the editor reads beside a field (states, behaviours).
    std::vector<int> items = {80, 1820, 430, 523, 230, 400, 440, 522, 820, 830, 250, 1940};
    // Adds the 26 items from 2800 to 3050 in steps of ten; 2935 falls between two steps and is
    // added separately.
    for (int i = 2800; i <= 3050; i += 10)
        items.push_back(i);
    items.push_back(2935);
    for (int item : items)
        EXPECT_NE(shipped().findItem(item), nullptr) << item;
}

TEST(ShippedDescription, TextFieldsAreTheEditorsTextLists)
{
    const std::vector<int> textItems = {2520, 2530, 2540, 2550, 2560, 2570, 2580, 2590, 2600, 2610,
                                        2620, 2630, 2640, 2650, 2660, 2670, 2680, 2690, 9999};
    for (int item : textItems) {
        const FieldSpec* f = shipped().findItem(item);
        ASSERT_NE(f, nullptr) << item;
        EXPECT_TRUE(f->isText()) << item;
    }
    // Each of the 19 listed items was found to be text above, so an equal count means that no
    // other field is marked as text.
    EXPECT_EQ(shipped().textFieldCount(), static_cast<int>(textItems.size()));
    // Text is packed separately, so no text field may cover the project flags
    // or the reference number.
    for (const FieldSpec& f : shipped().fields()) {
        if (f.isText()) {
            // The project flags fill columns 5925-5944 and the reference number 5955-5964. A text
            // field must end before the first of these columns or start after the last, which also
            // keeps it out of the ten columns between them.
            EXPECT_TRUE(f.end() < 5925 || f.start > 5964) << f.name;
        }
    }
}

TEST(ShippedDescription, ReferenceNumberIsNoTableColumnOfItsOwn)
{
    // Every Abstracts table already has AbsRefID as its key column.
    const FieldSpec* f = shipped().find("AbsRefID");
    // Table number 0 means that the field is assigned to no table of that kind.
    EXPECT_EQ(f->absTable, 0);
    EXPECT_EQ(f->patTable, 0);
    EXPECT_EQ(f->medTable, 0);
}

// ---------------------------------------------------------------------------
// Reading and checking descriptions

const std::string kHeader = "FieldName\tItemNo\tStart\tLength\tDescription\tPrompting\tJustification\tProtected\t"
                            "AbsTable\tPatTable\tMedTable\tPatGrid\tMedGrid\tAbsGrid\tUnknownValues\tPromptingValue\n";

// Builds one line of 16 cells in the order of kHeader, with the last two cells empty. The
// description is "Desc " plus the name, so it is five characters longer than the name. The table
// numbers default to 1 so that a fixture does not raise the problem of a table kind without
// fields.
std::string row(const std::string& name, int item, int start, int length, const std::string& prompting = "S",
                int absTable = 1, int patTable = 1, int medTable = 1)
{
    return name + "\t" + std::to_string(item) + "\t" + std::to_string(start) + "\t" + std::to_string(length) +
           "\tDesc " + name + "\t" + prompting + "\tL\t0\t" + std::to_string(absTable) + "\t" +
           std::to_string(patTable) + "\t" + std::to_string(medTable) + "\t0\t0\t1\t\t\n";
}

// Puts one problem on each line; an empty result means that the description is sound for these
// record lengths.
std::string joinedProblems(const FieldDescription& d, const std::vector<int>& lengths)
{
    std::string all;
    for (const auto& p : d.problems(lengths))
        all += p + "\n";
    return all;
}

TEST(FieldDescriptionCheck, SoundFixturePasses)
{
    const auto d = FieldDescription::parse("# comment\n" + kHeader + row("A", 1, 1, 5) + row("B", 2, 6, 5), "t");
    EXPECT_EQ(d.fields().size(), 2u);
    // A fills columns 1-5 and B 6-10, so a record of length 5 ends exactly between them and cuts
    // neither.
    EXPECT_EQ(joinedProblems(d, {5, 10}), "");
}

TEST(FieldDescriptionCheck, FindsWhatBreaksTheRecord)
{
    struct Case {
        const char* label;
        std::string rows;
        std::vector<int> lengths;
        const char* expected;
    };
    // 21 text fields of one column each fill columns 1 to 21 without a gap, one more than the 20
    // allowed.
    std::string manyText;
    for (int i = 0; i < 21; ++i)
        manyText += row("T" + std::to_string(i), 2520 + i, 1 + i, 1, "X");
    // Each case breaks one rule and gives the record lengths to check against. In "gap", A ends at
    // 5 and B starts at 8, which leaves columns 6-7. In "cut by a record type", a length of 6
    // falls inside B at 5-10. "same name" shows that names differing only in case count as
    // repeats. The long name has 25 letters, so its description reaches 30 characters against a
    // limit of 25.
    const Case cases[] = {
        {"gap", row("A", 1, 1, 5) + row("B", 2, 8, 3), {10}, "columns 6-7 belong to no field"},
        {"overlap", row("A", 1, 1, 5) + row("B", 2, 5, 6), {10}, "B (5-10) overlaps column 5"},
        {"late start", row("A", 1, 3, 8), {10}, "columns 1-2 belong to no field"},
        {"short record", row("A", 1, 1, 8), {10}, "the fields end at column 8, the longest record at 10"},
        {"cut by a record type", row("A", 1, 1, 4) + row("B", 2, 5, 6), {6, 10}, "record length 6 cuts B (5-10)"},
        {"same name", row("A", 1, 1, 5) + row("a", 2, 6, 5), {10}, "field name a repeats"},
        {"same item", row("A", 7, 1, 5) + row("B", 7, 6, 5), {10}, "item number 7 of B repeats A"},
        {"too many text fields", manyText, {21}, "21 text fields, at most 20"},
        {"text item too high", row("A", 20000, 1, 5, "X"), {5}, "text field A has item number 20000"},
        {"description too long for the metafile", row("ABCDEFGHIJKLMNOPQRSTUVWXY", 1, 1, 5), {5},
         "description \"Desc ABCDEFGHIJKLMNOPQRSTUVWXY\" of ABCDEFGHIJKLMNOPQRSTUVWXY is longer than 25"},
        {"no patient table", row("A", 1, 1, 5, "S", 1, 0, 1), {5}, "no field is assigned to a Patients table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto d = FieldDescription::parse(kHeader + c.rows, "t");
        // Looks for the expected text anywhere in the list, so a case may raise further problems
        // without failing.
        EXPECT_NE(joinedProblems(d, c.lengths).find(c.expected), std::string::npos) << joinedProblems(d, c.lengths);
    }
}

TEST(FieldDescriptionParse, RejectsMalformedRowsWithTheirLine)
{
    struct Case {
        const char* label;
        std::string text;
        const char* expected;
    };
    // Shortens the heading in the copied header, so that the required column is missing while the
    // number of cells stays the same.
    std::string noDescColumn = kHeader;
    noDescColumn.replace(noDescColumn.find("Description"), 11, "Descr");
    const Case cases[] = {
        {"missing column", noDescColumn + row("A", 1, 1, 5), "t:1: the header lacks the column \"Description\""},
        {"unknown column", "Extra\t" + kHeader + "x\t" + row("A", 1, 1, 5), "unknown column \"Extra\""},
        {"cell count", kHeader + "A\t1\t1\n", "t:2: has 3 cells, the header 16"},
        {"not a number", kHeader + row("A", 1, 1, 5).replace(2, 1, "x"), "t:2: ItemNo \"x\" is not a whole number"},
        {"zero length", kHeader + row("A", 1, 1, 0), "t:2: Length \"0\" lies outside 1 to 32767"},
        {"beyond 16 bits", kHeader + row("A", 1, 32760, 10), "t:2: Length \"10\" runs past column 32767"},
        {"mask above 10", kHeader + row("A", 1, 1, 5, "S", 11), "AbsTable \"11\" lies outside 0 to 10"},
        {"name with blank", kHeader + row("A B", 1, 1, 5), "FieldName \"A B\" is not a plain column name"},
        {"two-letter prompting", kHeader + row("A", 1, 1, 5, "XX"), "Prompting \"XX\" must be one character"},
        {"no header", "# only a comment\n", "t: no header line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            FieldDescription::parse(c.text, "t");
            // Reached only when parse() accepts the text, which is itself the failure.
            ADD_FAILURE() << "parsed";
        } catch (const FieldDescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(FieldDescriptionParse, AcceptsColumnsInAnyOrderAndCrLf)
{
    // Item number and name change places against kHeader, so cells must be assigned by heading and
    // not by position. Both lines end in CR LF.
    const std::string text =
        "ItemNo\tFieldName\tStart\tLength\tDescription\tPrompting\tJustification\tProtected\t"
        "AbsTable\tPatTable\tMedTable\tPatGrid\tMedGrid\tAbsGrid\tUnknownValues\tPromptingValue\r\n"
        "390\tDxDate\t283\t8\tDate of Diagnosis\tS\tD\t1\t2\t0\t1\t0\t1\t1\t99999999\t\r\n";
    const auto d = FieldDescription::parse(text, "t");
    ASSERT_EQ(d.fields().size(), 1u);
    const FieldSpec& f = d.fields()[0];
    EXPECT_EQ(f.name, "DxDate");
    EXPECT_EQ(f.itemNo, 390);
    EXPECT_EQ(f.end(), 290);
    EXPECT_EQ(f.justification, "D");
    EXPECT_TRUE(f.isProtected);
    EXPECT_EQ(f.absTable, 2);
    EXPECT_EQ(f.unknownValues, "99999999");
    // This is the last cell of the row, so a carriage return left on the line would show up here.
    EXPECT_EQ(f.promptingValue, "");
    // Lines count from 1 and include the header.
    EXPECT_EQ(f.line, 2);
    // Names are found whatever their case, and the pointer returned is to the element in fields()
    // itself, not to a copy.
    EXPECT_EQ(d.find("dxdate"), &f);
}

} // namespace
