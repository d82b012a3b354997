/*
 * Converts single version 9 records in memory and checks columns of the version 10 result.
 * convert_record_9_to_10 takes its record from the global work_record and leaves the result there,
 * so a record is loaded, converted and copied out in that order. The tests begin with the column
 * map, which must cover the whole new record, go on to random input that must leave no fill
 * behind, and end with fields that rules derive from the year, the codes or the state.
 */
#include "RecordConverter9To10.h"

#include "RecordFixtures.h"
#include "VersionSteps.h"

#include <random>

using namespace morvet;
using namespace morvet::test;

namespace {

class RecordConverter9To10Test : public ConversionTest {
protected:
    // A version 9 record with a diagnosis in `year`, site C180, ICD-O-2 and
    // ICD-O-3 histology 8000/3, and treatment fields that ask for no surgery.
    static std::string record(const std::string& year)
    {
        std::string r = blank_record('A', '9');
        // Month and day come first, so the year stands in columns 223-226.
        set_field(r, 219, "0615" + year);
        set_field(r, 227, "C180");
        set_field(r, 232, "80003");
        set_field(r, 253, "80003");
        set_field(r, 341, "50");
        set_field(r, 609, "50");
        return r;
    }
    static std::string convert(const std::string& input, int32_t alternative = 0)
    {
        // Clears the whole buffer before copying the record in, so nothing of the previous
        // conversion remains beyond the 5966 old columns.
        load_work_record(input);
        convert_record_9_to_10(alternative);
        // Taken by length, so no terminator is needed, and as a copy, because the next conversion
        // reuses work_record.
        return std::string(work_record, kRecordLength10);
    }
};

TEST_F(RecordConverter9To10Test, ColumnMapWritesEveryColumnOnce)
{
    // next is the first output column not yet covered. Requiring each row to start there rules out
    // gaps and overlaps at once. The ASSERTs stop at the first bad row, since the rows after it
    // would be measured from a wrong column.
    int next = 1;
    for (size_t i = 0; i < column_map_size(); ++i) {
        const ColumnMapRow row = column_map_row(i);
        ASSERT_EQ(row.first, next) << "row " << i;
        ASSERT_GE(row.last, row.first) << "row " << i;
        // from is the first source column. A row that fills output columns 281-300 from 217 reads
        // up to 236, and that end must lie within the old record.
        if (row.kind == ColumnMapRow::Copy) {
            ASSERT_LE(row.from + (row.last - row.first), kRecordLengthOld) << "row " << i;
        }
        next = row.last + 1;
    }
    EXPECT_EQ(next, kRecordLength10 + 1);
}

// Whatever the input holds, every column gets a value: no "~" that the input
// did not have survives, with or without the alternative rules.
TEST_F(RecordConverter9To10Test, NoColumnKeepsTheFill)
{
    // The seed is fixed and the standard defines the generator's sequence, so record n is the same
    // in each run and can be found again from the failure message.
    std::mt19937 random(20261214);
    const std::string alphabets[] = {"0123456789", "0123456789 ", "0123456789 -AZ", " "};
    for (int n = 0; n < 400; ++n) {
        const std::string& chars = alphabets[n % 4];
        std::string input(kRecordLengthOld, ' ');
        for (char& ch : input)
            ch = chars[random() % chars.size()];
        input[18] = '9';
        // The remainders mix the cases. n = 15 takes the all-blank alphabet, the 2001 date, site
        // C509 and the alternative rules; n = 30 takes the third alphabet, the 1999 date and site
        // C440, without the alternative rules.
        if (n % 3 == 0)
            set_field(input, 219, n % 2 ? "06152001" : "06151999");
        if (n % 5 == 0)
            set_field(input, 227, n % 2 ? "C509" : "C440");
        const std::string out = convert(input, n % 2);
        // None of the alphabets has a tilde, so one found here was left by the conversion. The
        // message adds 1 to turn the index into a column.
        const size_t tilde = out.find('~');
        ASSERT_EQ(tilde, std::string::npos) << "record " << n << " column " << tilde + 1;
    }
}

TEST_F(RecordConverter9To10Test, MovesFieldsAndBlanksNewOnes)
{
    std::string input(kRecordLengthOld, ' ');
    // The characters run from ! to z and repeat after 90, so a field taken from a few columns off
    // does not compare equal. A blank is not among them, so blanks in the output come from the
    // conversion.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>('!' + i % 90); // printable, never "~"
    input[18] = '9';
    const std::string out = convert(input);
    EXPECT_EQ(field(out, 1, 18), field(input, 1, 18));
    EXPECT_EQ(out[18], 'A');
    EXPECT_EQ(field(out, 281, 300), field(input, 217, 236));
    EXPECT_EQ(field(out, 2645, 6694), field(input, 1917, 5966));
    EXPECT_EQ(field(out, 1447, 2020), field(input, 1026, 1599));
    EXPECT_EQ(field(out, 37, 51), std::string(15, ' '));
    EXPECT_EQ(field(out, 2596, 2644), std::string(49, ' '));
    // Neighbouring input characters follow each other in code order, so 08 and 06 cannot have been
    // copied from it as pairs. With the alternative rules, columns 888-889 get 05 instead.
    EXPECT_EQ(field(out, 1200, 1201), "08");
    EXPECT_EQ(field(out, 888, 889), "06");
}

TEST_F(RecordConverter9To10Test, DiagnosisYearChoosesTheHistologyOfTheSiteRules)
{
    // ICD-O-2 says hematopoietic, ICD-O-3 does not.
    std::string early = record("1999");
    // Four characters replace the histology and leave the behaviour in column 236. The ICD-O-3
    // code at column 253 stays 8000, so the two codings disagree.
    set_field(early, 232, "9800");
    std::string late = record("2001");
    set_field(late, 232, "9800");
    std::string unknown = record("19xx");
    set_field(unknown, 232, "9800");
    // 1999 goes by the ICD-O-2 code 9800 and gives 98. 2001 goes by the ICD-O-3 code 8000 and
    // gives 50, and a year that cannot be read is treated like 2001.
    EXPECT_EQ(field(convert(early), 457, 458), "98");
    EXPECT_EQ(field(convert(late), 457, 458), "50");
    EXPECT_EQ(field(convert(unknown), 457, 458), "50");
}

TEST_F(RecordConverter9To10Test, DerivesIcdO3CodesOnlyWhenMissing)
{
    std::string input = record("2001");
    set_field(input, 227, "C509");
    set_field(input, 232, "85003");
    // With these columns blank, the code is derived from 85003. Columns 307 and 309 then get 5 and
    // 7 instead of the x and y set below.
    set_field(input, 253, "     ");
    set_field(input, 238, "x");
    set_field(input, 240, "y");
    const std::string derived = convert(input);
    EXPECT_EQ(field(derived, 301, 305), "85003");
    EXPECT_EQ(derived[306], '5');
    EXPECT_EQ(derived[308], '7');
    EXPECT_EQ(derived[1242], '1');

    // With an ICD-O-3 code present, 81403 is kept over the ICD-O-2 code, and x, y and the 0 from
    // column 1020 are carried over.
    set_field(input, 253, "81403");
    set_field(input, 1020, "0");
    const std::string kept = convert(input);
    EXPECT_EQ(field(kept, 301, 305), "81403");
    EXPECT_EQ(kept[306], 'x');
    EXPECT_EQ(kept[308], 'y');
    EXPECT_EQ(kept[1242], '0');
}

TEST_F(RecordConverter9To10Test, AlternativeRulesBlankSurgeryBefore2003)
{
    const std::string before = convert(record("2002"), 1);
    EXPECT_EQ(field(before, 457, 460), "    ");
    EXPECT_EQ(field(before, 859, 862), "    ");
    EXPECT_EQ(field(before, 888, 889), "05");

    // From 2003 on the field at 859 keeps its 50, where 2002 blanked it, while the one at 457
    // stays blank in both years.
    const std::string from2003 = convert(record("2003"), 1);
    EXPECT_EQ(field(from2003, 457, 460), "    ");
    EXPECT_EQ(field(from2003, 859, 860), "50");
    EXPECT_NE(field(from2003, 861, 862), "  ");

    // Final rules copy a summary "no surgery" into the hospital fields.
    std::string none = record("2003");
    // Zeros in columns 609-612 together say that there was no surgery. Columns 457-460 then get
    // zeros, not the blanks seen above.
    set_field(none, 609, "00");
    set_field(none, 611, "0");
    set_field(none, 612, "0");
    const std::string noSurgery = convert(none, 1);
    EXPECT_EQ(field(noSurgery, 859, 862), "0000");
    EXPECT_EQ(field(noSurgery, 457, 460), "0000");
}

TEST_F(RecordConverter9To10Test, CountyCodeIsCorrected)
{
    // Version 9 holds state and county side by side in columns 42-46. FL turns 025 into 086 while
    // GA leaves the same digits alone, so the correction depends on the state.
    std::string input = record("2003");
    set_field(input, 42, "FL025");
    EXPECT_EQ(field(convert(input), 83, 85), "086");
    set_field(input, 42, "GA025");
    EXPECT_EQ(field(convert(input), 83, 85), "025");
}

} // namespace
