/*
 * Checks convert_record_to, which converts the record in work_record in place, through the steps
 * from version '6' up to 'A'. Each test builds an input with blank_record and set_field, loads it,
 * converts it and compares columns of the result. Columns passed to field and set_field count from
 * 1, while a plain index counts from 0, so v8[72] is column 73. Equal source and target return 0,
 * yet the fixups may still change the record.
 */
#include "VersionSteps.h"

#include "Morvet.h"
#include "RecordFixtures.h"

using namespace morvet;
using namespace morvet::test;

namespace {

class VersionStepsTest : public ConversionTest {
protected:
    // Takes the source version from the input itself (index 18, column 19) and copies out as much
    // of work_record as the target version needs. The expectation is non-fatal, so the record
    // comes back even when the result differs.
    static std::string run(const std::string& input, char target, int expected = 1)
    {
        load_work_record(input);
        EXPECT_EQ(convert_record_to(input[18], target), expected);
        return std::string(work_record, target == 'A' ? kRecordLength10 : kRecordLengthOld);
    }
};

TEST_F(VersionStepsTest, ResultsBySourceAndTarget)
{
    // One or more steps upward return 1, an equal version 0. Refusals tell the cause: -1 for an
    // earlier target, -2 for an unknown one, -3 or -4 for a source that cannot be converted.
    struct Case {
        char source, target;
        int result;
    } const cases[] = {
        {'A', '9', -1}, {'6', 'B', -2}, {'5', 'A', -4}, {'0', '6', -4}, {'X', 'A', -3}, {'6', '5', -1},
        {'7', '6', -1}, {'9', '8', -1}, {'6', '6', 0},  {'7', '7', 0},  {'8', '8', 0},  {'6', '8', 1},
        {'8', 'A', 1},  {'9', 'A', 1},  {'9', '9', 0},  {'A', 'A', 0},  {'A', 'x', -2},
    };
    for (const auto& c : cases) {
        const std::string input = blank_record('A', c.source, kRecordLength10);
        load_work_record(input);
        EXPECT_EQ(convert_record_to(c.source, c.target), c.result) << c.source << " to " << c.target;
        if (c.result < 0) {
            EXPECT_EQ(std::string(work_record, kRecordLength10), input) << c.source << " to " << c.target;
        }
    }
}

TEST_F(VersionStepsTest, SixToSevenWidensNumbersAndYears)
{
    // The first two digits choose the century: 43 becomes 2043 but 44 becomes 1944. The other four
    // gain a leading zero, so 431234 turns into 2043 and 01234; a blank number stays blank.
    struct Case {
        const char* number; // version 6 columns 289-294
        const char* wide;   // version 7 columns 286-294
    } const cases[] = {{"431234", "204301234"}, {"441234", "194401234"}, {"391234", "203901234"},
                       {"991234", "199901234"}, {"      ", "         "}};
    for (const auto& c : cases) {
        std::string v6 = blank_record('A', '6');
        set_field(v6, 11, "ABCDEFGH");
        set_field(v6, 283, "123456");
        set_field(v6, 289, c.number);
        const std::string v7 = run(v6, '7');
        EXPECT_EQ(field(v7, 286, 294), c.wide) << c.number;
        EXPECT_EQ(field(v7, 271, 285), "000000000123456");
        EXPECT_EQ(field(v7, 189, 203), "0000000ABCDEFGH");
        EXPECT_EQ(field(v7, 11, 19), "9       7");
        EXPECT_EQ(field(v7, 1697, 1711), std::string(15, ' '));
    }
    // Column 11 now takes the code set here instead of the '9' seen above.
    NAACCR7_set_FIN_code_sys('4');
    EXPECT_EQ(run(blank_record('A', '6'), '7')[10], '4');
}

TEST_F(VersionStepsTest, SevenToEightCodesDiagnosesFrom2000On)
{
    std::string v7 = blank_record('A', '7');
    set_field(v7, 71, "99");
    set_field(v7, 204, "ABCDE");
    set_field(v7, 261, "XXXXXXXXXX");
    set_field(v7, 219, "06152003");
    // For 2003 the new columns 204-211 are filled, with nines when column 71 holds 99 and eights
    // for 12; the text that stood at 204 moves to 212.
    std::string v8 = run(v7, '8');
    EXPECT_EQ(field(v8, 204, 211), "99999999");
    EXPECT_EQ(field(v8, 212, 216), "ABCDE");
    EXPECT_EQ(field(v8, 261, 270), std::string(10, ' '));
    EXPECT_EQ(v8[72], '6');
    EXPECT_EQ(v8[18], '8');

    set_field(v7, 71, "12");
    EXPECT_EQ(field(run(v7, '8'), 204, 211), "88888888");

    set_field(v7, 219, "06151999");
    set_field(v7, 73, "x");
    v8 = run(v7, '8');
    EXPECT_EQ(field(v8, 204, 211), std::string(8, ' '));
    EXPECT_EQ(v8[72], 'x');
}

TEST_F(VersionStepsTest, EightToNineDerivesIcdO3AndItsFlags)
{
    std::string v8 = blank_record('A', '8');
    set_field(v8, 227, "C180");
    set_field(v8, 232, "81200");
    std::string v9 = run(v8, '9');
    EXPECT_EQ(field(v9, 253, 257), "81201");
    EXPECT_EQ(field(v9, 1020, 1024), "11000");
    EXPECT_EQ(v9[237], '5');
    EXPECT_EQ(v9[239], '7');

    char flags[5] = "~~~~";
    // While a pointer is set, the four flags go to the caller's buffer and columns 1021-1024 stay
    // blank.
    set_icd_flag_pointer(flags);
    v9 = run(v8, '9');
    EXPECT_EQ(std::string(flags), "1000");
    EXPECT_EQ(field(v9, 1021, 1024), "    ");

    // The converter keeps the pointer between calls, so it is cleared before flags goes out of
    // scope.
    set_icd_flag_pointer(nullptr);
    set_field(v8, 232, "80053"); // no equivalent: written all the same
    v9 = run(v8, '9');
    EXPECT_EQ(field(v9, 253, 257), "99999");
    EXPECT_EQ(field(v9, 1021, 1024), "    ");
}

TEST_F(VersionStepsTest, FixupsFillOnlyWhatIsMissing)
{
    std::string v9 = blank_record('A', '9');
    set_field(v9, 227, "C180");
    set_field(v9, 232, "80003");
    set_field(v9, 253, "81403");
    // Nothing changes here: 81403 already stands at 253, so no value is derived from the 80003 at
    // 232.
    EXPECT_EQ(run(v9, '9', 0), v9);

    set_field(v9, 253, "     ");
    std::string fixed = run(v9, '9', 0);
    EXPECT_EQ(field(fixed, 253, 257), "80003");
    EXPECT_EQ(field(fixed, 1020, 1024), "10000");
    EXPECT_EQ(fixed[237], ' ');

    std::string v10 = blank_record('A', 'A', kRecordLength10);
    set_field(v10, 72, "FL");
    set_field(v10, 83, "025");
    set_field(v10, 1327, "FL");
    set_field(v10, 1338, "025");
    set_field(v10, 283, "06152001");
    set_field(v10, 539, "9300");
    set_field(v10, 291, "C180");
    set_field(v10, 296, "80003");
    fixed = run(v10, 'A', 0);
    EXPECT_EQ(field(fixed, 83, 85), "086");
    EXPECT_EQ(field(fixed, 1338, 1340), "086");
    EXPECT_EQ(field(fixed, 539, 540), "90");
    EXPECT_EQ(field(fixed, 301, 305), "80003");
    EXPECT_EQ(fixed[1242], '1');
}

// A version 6 record passes through every step; each step sees what the
// earlier ones wrote.
TEST_F(VersionStepsTest, VersionSixRecordPassesAllFourSteps)
{
    std::string v6 = blank_record('A', '6');
    set_field(v6, 11, "ABCDEFGH");
    set_field(v6, 219, "06152003");
    set_field(v6, 227, "C509");
    set_field(v6, 232, "85003");
    set_field(v6, 283, "123456");
    const std::string v10 = run(v6, 'A');
    EXPECT_EQ(v10[18], 'A');
    // Of the 15 characters 0000000ABCDEFGH written by the first step, the last ten remain.
    EXPECT_EQ(field(v10, 20, 29), "00ABCDEFGH");    // 6 to 7, then the facility rule
    EXPECT_EQ(field(v10, 382, 401), "00001234560000123456");
    EXPECT_EQ(field(v10, 105, 112), "88888888");    // 7 to 8
    EXPECT_EQ(field(v10, 301, 305), "85003");       // 8 to 9
    EXPECT_EQ(field(v10, 1243, 1243), "1");
    EXPECT_EQ(v10.find('~'), std::string::npos);
}

} // namespace
