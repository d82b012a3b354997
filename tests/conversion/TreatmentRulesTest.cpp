/*
 * Calls the treatment rules one at a time with coded inputs and compares the codes they give.
 * Rules with a one-character answer return it; the others write into a buffer of the caller, whose
 * terminator the test supplies. Except for the final step of rule 795, which changes a date in
 * place, these buffers start out as tildes, so a position left unwritten makes the comparison
 * fail. Inputs are passed as arguments, so the tests need no fixture and no settings. Rows that
 * differ in a single input show which one decides.
 */
#include "TreatmentRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvet;

namespace {

TEST(TreatmentRules, RadiationFields)
{
    // h, s, then the inputs and expected outputs of rules 885, 895, 900, 905, 907.
    struct Case {
        // h and s go to all five rules. Of the rest, q goes to rule 885, t5 to 895, t2 to both 900
        // and 905, and l to 907.
        char h, s, q;
        const char* t5;
        const char* t2;
        char l;
        char r885;
        const char* r895;
        const char* r900;
        const char* r905;
        char r907;
    } const cases[] = {
        {'0', '0', '1', "00100", "05", '1', '1', "00000", "00", "00", '0'},
        {'9', '7', '2', "00100", "05", '1', '2', "00000", "00", "00", '0'},
        {'9', '9', '2', "00100", "05", '1', '9', "99999", "99", "99", '9'},
        {'1', '9', '2', "00100", "05", '1', '0', "00100", "05", "05", '1'},
        {'1', '8', '2', "00100", "40", '5', '0', "00100", "40", "99", '1'},
        {'9', '2', '2', "00000", "98", '5', '0', "99999", "98", "98", '8'},
        {'0', '2', '2', "99998", "99", '9', '0', "99998", "99", "99", '4'},
        {'1', '1', '2', "99999", "00", '9', '0', "99999", "99", "99", '1'},
        {'4', '1', '2', "00100", "05", '6', '0', "00100", "05", "05", '1'},
        {'3', '2', '2', "00100", "05", '6', '0', "00100", "05", "05", '8'},
        {'5', '5', '2', "00100", "05", '6', '0', "00100", "05", "05", '1'},
        {'7', '5', '2', "00100", "05", '6', '0', "00100", "05", "05", '4'},
        // A hyphen belongs to the sets of rule 905 only.
        {'-', '9', '2', "00100", "05", '1', '9', "99999", "99", "00", '9'},
    };
    for (const auto& c : cases) {
        const std::string where = std::string("h ") + c.h + " s " + c.s;
        char out5[6] = "~~~~~";
        char out2[3] = "~~";
        EXPECT_EQ(rule_885(c.h, c.s, c.q), c.r885) << where;
        // h 0 with s 0, and h 9 with s 7, turn 00100 into zeros, and h 9 with s 9 turns it into
        // nines. With h 1 and s 9 the 00100 is kept. An input of 00000 with h 9 and s 2 becomes
        // 99999.
        rule_895(c.h, c.s, c.t5, out5);
        EXPECT_EQ(std::string(out5), c.r895) << where;
        rule_900(c.h, c.s, c.t2, out2);
        EXPECT_EQ(std::string(out2), c.r900) << where;
        // Takes the same inputs as rule_900 and overwrites its answer in out2. The two part on h 1
        // with s 8 and t2 40, where rule_900 keeps 40 and this one gives 99, and on the hyphen
        // row, where they give 99 and 00.
        rule_905(c.h, c.s, c.t2, out2);
        EXPECT_EQ(std::string(out2), c.r905) << where;
        EXPECT_EQ(rule_907(c.h, c.s, c.l), c.r907) << where;
    }
}

TEST(TreatmentRules, Rule909RegionalCode)
{
    // A code in c can settle the answer: 05 gives 25 for h 0 with s 1 and also for h 3 with s 9.
    // With c 00 the answer comes from h and s, and that last pair gives 60. The pair can also
    // overrule c: for c 05, h 0 with s 0 gives 00 and h 1 with s 0 gives 99.
    struct Case {
        char h, s;
        const char* c;
        const char* out;
    } const cases[] = {
        {'0', '1', "05", "25"}, {'0', '1', "17", "20"}, {'1', '0', "05", "99"}, {'0', '1', "11", "20"},
        {'0', '1', "12", "40"}, {'0', '1', "15", "54"}, {'0', '1', "16", "20"}, {'3', '1', "00", "80"},
        {'5', '1', "00", "85"}, {'4', '2', "00", "80"}, {'5', '3', "00", "85"}, {'9', '3', "00", "60"},
        {'9', '4', "00", "80"}, {'9', '5', "00", "85"}, {'2', '0', "01", "50"}, {'4', '7', "16", "98"},
        {'3', '9', "05", "25"}, {'3', '9', "00", "60"}, {'0', '0', "05", "00"}, {'9', '9', "00", "99"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        rule_909(c.h, c.s, c.c, out);
        EXPECT_EQ(std::string(out), c.out) << "h " << c.h << " s " << c.s << " c " << c.c;
    }
}

TEST(TreatmentRules, Rule875SequenceOfRadiationAndSurgery)
{
    auto run = [](char s, const char* regional, char q, const char* ss, const char* hs, char r1, const char* d1,
                  const char* d2) {
        // Filled by position, so the order must follow the members of SequenceInputs. Four of them
        // have the same value in all calls below.
        SequenceInputs in{s, '9', regional, q, ss, hs, r1, '0', '0', '0', d1, d2};
        return rule_875(in);
    };
    // s 9 gives 0 even though both surgery codes are 50.
    EXPECT_EQ(run('9', "01", '2', "50", "50", '1', "01012003", "02012003"), '0');
    EXPECT_EQ(run('1', "01", '2', "00", "00", '0', "01012003", "02012003"), '0');
    EXPECT_EQ(run('1', "16", '2', "00", "00", '1', "01012003", "02012003"), '0');
    // Regional code 16 with a surgery code of 50 gives 6 for q 2 and 5 for q 5. With both surgery
    // codes at 00 the same regional code gave 0 above.
    EXPECT_EQ(run('1', "16", '2', "50", "00", '1', "01012003", "02012003"), '6');
    EXPECT_EQ(run('1', "16", '5', "50", "00", '1', "01012003", "02012003"), '5');
    // Both surgery codes are 00 here too, but with r1 at 2 and q at 3 the answer is 3, not 0.
    EXPECT_EQ(run('1', "01", '3', "00", "00", '2', "01012003", "02012003"), '3');
    EXPECT_EQ(run('1', "01", '7', "50", "00", '1', "01012003", "02012003"), '9');
    // With q 5 the dates decide, written as month, day, year. 1 January before 1 February gives 2,
    // and 1 March after it gives 3. Equal dates, or a month of 99, cannot be put in order and give
    // 9.
    EXPECT_EQ(run('1', "01", '5', "50", "00", '1', "01012003", "02012003"), '2');
    EXPECT_EQ(run('1', "01", '5', "50", "00", '1', "03012003", "02012003"), '3');
    EXPECT_EQ(run('1', "01", '5', "50", "00", '1', "02012003", "02012003"), '9');
    EXPECT_EQ(run('1', "01", '5', "50", "00", '1', "99992003", "02012003"), '9');
}

TEST(TreatmentRules, Rule876SystemicCombination)
{
    struct Case {
        // Five digits in the order in which rule_876 takes them. In the fourth place 2 alone gives
        // 11 and 3 alone gives 12, while 2 there with 3 in the fifth gives 10, as a lone 4 does. A
        // first digit of 2 together with that 4 gives 40. Sevens among zeros give 87, and five
        // nines give 00.
        const char* abrcd;
        const char* out;
    } const cases[] = {
        {"20040", "40"}, {"00000", "00"}, {"07070", "87"}, {"70070", "87"}, {"07007", "87"}, {"00777", "87"},
        {"00023", "10"}, {"00040", "10"}, {"00020", "11"}, {"00030", "12"}, {"00050", "20"}, {"20000", "30"},
        {"00046", "10"}, {"00052", "99"}, {"99999", "00"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        const char* v = c.abrcd;
        rule_876(v[0], v[1], v[2], v[3], v[4], out);
        EXPECT_EQ(std::string(out), c.out) << c.abrcd;
    }
}

TEST(TreatmentRules, Rule473)
{
    // The last argument can switch the rule off: 0 and 1 give 2 with a 4 behind them but 0 with a
    // 3. A second argument of 6 gives 0 as well.
    EXPECT_EQ(rule_473('0', '1', '4'), '2');
    EXPECT_EQ(rule_473('9', '5', '5'), '2');
    // With 3 and 4 behind it, the first argument decides: 1 gives 5, and 3 gives 3.
    EXPECT_EQ(rule_473('1', '3', '4'), '5');
    EXPECT_EQ(rule_473('3', '3', '4'), '3');
    EXPECT_EQ(rule_473('0', '6', '4'), '0');
    EXPECT_EQ(rule_473('0', '1', '3'), '0');
}

TEST(TreatmentRules, Rule779StartAndEndDates)
{
    // out is two dates of eight characters, start and end. 10 days after 12252003 is 01042004,
    // across the turn of the year. 999 days stand for an unknown length and make the end 99999999,
    // as does a start without a known month.
    struct Case {
        char s, h;
        const char* date;
        const char* days;
        const char* out;
    } const cases[] = {
        {'1', '9', "12252003", "010", "1225200301042004"},
        {'1', '9', "12252003", "999", "1225200399999999"},
        {'1', '9', "99999999", "010", "9999999999999999"},
        {'1', '9', "99992003", "010", "9999200399999999"},
        {'1', '9', "12992003", "045", "1299200301992004"},
        {'1', '9', "12992003", "010", "1299200312992003"},
        {'0', '9', "12252003", "010", "0000000000000000"},
        {'9', '9', "12252003", "010", "9999999999999999"},
        {'1', '9', "        ", "010", "9999999999999999"},
    };
    // 12992003 has no known day, yet its end is worked out to the month: 45 days lead to 01992004
    // and 10 days stay in December, with 99 kept as the day. s 0 fills both dates with zeros; s 9
    // or a blank date fills them with nines.
    for (const auto& c : cases) {
        char out[17] = "~~~~~~~~~~~~~~~~";
        rule_779(c.s, c.h, c.date, c.days, out);
        EXPECT_EQ(std::string(out), c.out) << c.s << c.h << " " << c.date << " " << c.days;
    }
}

TEST(TreatmentRules, Rule795DateOfSystemicTreatment)
{
    // The dates differ, with b the earliest and c the latest, so the answer shows which of them
    // was chosen.
    const char* a = "03012003";
    const char* b = "02012003";
    const char* c = "04012003";
    struct Case {
        // In these rows a 1 in c0 brings date a into play, one in c3 or c4 brings b, and one in c6
        // or c7 brings c. 10010000 therefore compares March with February and gives b. An 8 or 9
        // in c0 with zeros after it fills the answer with that digit.
        const char* codes; // c0..c7
        const char* out;
    } const cases[] = {
        {"10000000", "03012003"}, // A
        {"00001000", "02012003"}, // B
        {"00000010", "04012003"}, // C
        {"00000000", "00000000"},
        {"80000000", "88888888"},
        {"90000000", "99999999"},
        {"10010000", "02012003"}, // earlier of A and B
        {"10000010", "03012003"}, // earlier of A and C
        {"10000001", "03012003"}, // treatment only in c7 counts like c6
        {"00010010", "02012003"}, // earlier of B and C
        {"10010010", "02012003"}, // earliest of all three
    };
    for (const auto& cs : cases) {
        char out[9] = "~~~~~~~~";
        rule_795(cs.codes, a, b, c, out);
        EXPECT_EQ(std::string(out), cs.out) << cs.codes;
    }
    char out[9] = "~~~~~~~~";
    // c0 says that treatment was given but its date is all zeros, so the answer is the unknown
    // date. b and c are not taken in its place, as their codes are 0.
    rule_795("10000000", "00000000", b, c, out);
    EXPECT_EQ(std::string(out), "99999999");
}

TEST(TreatmentRules, Rule795EarlierDateComparesYearMonthDay)
{
    // The year is compared first: 12312002 comes before 01012003 although its text is greater.
    // Within a year an unknown month wins over a known one, so 99992003 is given rather than
    // 05012003. With both months unknown the day decides, 05 before 10. A date of zeros or blanks
    // yields to the other one, and if both are missing the answer is nines.
    struct Case {
        const char* a;
        const char* b;
        const char* out;
    } const cases[] = {
        {"12312002", "01012003", "12312002"}, {"99992003", "05012003", "99992003"},
        {"05022003", "05012003", "05012003"}, {"05992003", "99992003", "99992003"},
        {"99052003", "99102003", "99052003"}, {"00000000", "05012003", "05012003"},
        {"05012003", "        ", "05012003"}, {"        ", "00000000", "99999999"},
    };
    for (const auto& c : cases) {
        char out[9] = "~~~~~~~~";
        rule_795("10010000", c.a, c.b, "        ", out);
        EXPECT_EQ(std::string(out), c.out) << c.a << " " << c.b;
    }
}

TEST(TreatmentRules, Rule795Final)
{
    char date[9] = "99999999";
    // date is input and output at once. The codes 00, 86 and 87 count as no treatment, so even a
    // date of nines becomes zeros.
    rule_795_final(date, "00", "86", "87", "00");
    EXPECT_EQ(std::string(date), "00000000");
    char kept[9] = "88888888";
    // A single 01 among the codes is enough to leave the date as it was.
    rule_795_final(kept, "00", "01", "00", "00");
    EXPECT_EQ(std::string(kept), "88888888");
}

TEST(TreatmentRules, Rule1353TransplantAndEndocrine)
{
    // 70 wins in either place, and a blank q leaves p to decide. Behaviour matters: for 2, the
    // codes 11 and 16 give 16, while for 3 a lone 11 becomes 14 and a lone 16 becomes 13.
    // Histology 9800 turns a 10 into 59. A pair with no known meaning, such as 55 and 55, gives
    // 99.
    struct Case {
        const char* p;
        const char* q;
        // Three one-character inputs kept in one string, filled in only where p is 40 or 46. For
        // 40 with 20, a 2 in the middle gives 60, while 9, blank, 9 leaves 40. For 46 with 30, 123
        // gives 62 and 113 gives 99.
        const char* rst;
        char behaviour;
        const char* histology;
        const char* out;
    } const cases[] = {
        {"70", "20", "   ", '3', "8000", "70"}, {"20", "70", "   ", '2', "8000", "70"},
        {"00", "  ", "   ", '3', "8000", "00"}, {"01", "06", "   ", '2', "8000", "06"},
        {"06", "  ", "   ", '3', "8000", "04"}, {"10", "  ", "   ", '3', "9800", "59"},
        {"10", "16", "   ", '1', "8000", "10"}, {"16", "  ", "   ", '3', "8000", "13"},
        {"11", "  ", "   ", '3', "8000", "14"}, {"17", "15", "   ", '3', "8000", "15"},
        {"11", "16", "   ", '2', "8000", "16"}, {"17", "10", "   ", '2', "8000", "17"},
        {"10", "11", "   ", '3', "8000", "15"}, {"20", "  ", "   ", '3', "8000", "20"},
        {"22", "22", "   ", '3', "8000", "22"}, {"21", "22", "   ", '3', "8000", "25"},
        {"26", "  ", "   ", '2', "8000", "26"}, {"27", "20", "   ", '2', "8000", "27"},
        {"30", "25", "   ", '3', "8000", "30"}, {"17", "27", "   ", '3', "8000", "30"},
        {"36", "36", "   ", '2', "8000", "36"}, {"40", "  ", "   ", '3', "8000", "40"},
        {"40", "  ", "1  ", '1', "8000", "40"}, {"46", "  ", "   ", '2', "8000", "46"},
        {"46", "40", "3  ", '3', "8000", "53"}, {"40", "20", " 2 ", '3', "8000", "60"},
        {"40", "20", "9 9", '3', "8000", "40"}, {"46", "30", "123", '3', "8000", "62"},
        {"46", "30", "113", '3', "8000", "99"}, {"88", "  ", "   ", '3', "8000", "88"},
        {"  ", "99", "   ", '3', "8000", "99"}, {"55", "55", "   ", '3', "8000", "99"},
    };
    for (const auto& c : cases) {
        char out[3] = "~~";
        rule_1353(c.p, c.q, c.rst[0], c.rst[1], c.rst[2], c.behaviour, c.histology, out);
        EXPECT_EQ(std::string(out), c.out) << "'" << c.p << "' '" << c.q << "' '" << c.rst << "' " << c.behaviour;
    }
}

} // namespace
