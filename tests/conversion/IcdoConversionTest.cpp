/*
 * Runs convert_icdo2_to_icdo3 over chosen inputs and over a full range of histologies, and
 * compares the tables with a text file. The first test fixes exact answers for the different
 * routes to a code, the second looks for gaps between those routes at a single site, and the third
 * catches a changed table row that neither of them would reach. The function answers through three
 * output buffers and a return value, which the first test checks together.
 */
#include "IcdoConversion.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvet;

namespace {

// One call and its answers. A first flag of 1 goes with result 2, and a first flag of 2 with
// result 3. The other three flags mark an invalid site, histology and behaviour, in that order,
// and go with result 1.
struct Case {
    const char* site;
    const char* histology;
    char behaviour;
    const char* histology3;
    char behaviour3;
    const char* flags;
    int result;
};

TEST(IcdoConversion, ConvertsByFixedRulesTablesAndHematoRows)
{
    // Rows with the same histology show what decides. For 8832 with behaviour 0, site C445 keeps
    // the code and C180 turns it into 8831, both with flag 2; with behaviour 3, C445 keeps the
    // code and sets no flag. In the last row all three inputs are invalid and the flags read 0111,
    // so the checks do not stop at the first bad input.
    const Case cases[] = {
        // Fixed rules that depend on the site.
        {"C500", "8510", '3', "8513", '3', "0000", 0},
        {"C739", "8510", '3', "8345", '3', "0000", 0},
        {"C180", "8510", '3', "8510", '3', "0000", 0},
        {"C445", "8832", '0', "8832", '0', "2000", 3},
        {"C180", "8832", '0', "8831", '0', "2000", 3},
        {"C445", "8832", '3', "8832", '3', "0000", 0}, // class B, 3 allowed
        {"C445", "8832", '1', "8832", '1', "2000", 3}, // class B, 1 not allowed
        {"C541", "8930", '3', "8930", '3', "1000", 2},
        {"C160", "8930", '3', "8936", '3', "1000", 2},
        {"C649", "8930", '0', "8966", '0', "1000", 2},
        {"C649", "8930", '3', "8935", '3', "1000", 2},
        {"C410", "9731", '3', "9731", '3', "1000", 2},
        {"C420", "9731", '3', "9734", '3', "1000", 2},
        // Class letters.
        {"C180", "8000", '3', "8000", '3', "0000", 0},
        {"C180", "8005", '3', "9999", '9', "0010", 1},
        {"C180", "8803", '3', "8803", '3', "1000", 2}, // H
        {"C180", "8800", '3', "8800", '3', "0000", 0}, // V
        {"C180", "8830", '3', "8830", '3', "2000", 3}, // O
        {"C180", "8050", '2', "8050", '2', "0000", 0}, // B allowed
        {"C180", "8050", '3', "8050", '3', "2000", 3}, // B not allowed
        // Special rows.
        {"C180", "8120", '0', "8120", '1', "1000", 2},
        {"C180", "8120", '3', "8120", '3', "0000", 0}, // class 0 differs from 3
        {"C180", "8580", '6', "8580", '6', "2000", 3},
        {"C180", "8580", '2', "8580", '2', "0000", 0},
        {"C180", "8511", '2', "8345", '2', "0000", 0}, // key A keeps the behaviour
        {"C180", "9134", '1', "9133", '3', "0000", 0},
        {"C180", "9422", '3', "9421", '1', "0000", 0},
        // Behaviour list before the special rows; the row's flag replaces it.
        {"C180", "8400", '0', "8400", '0', "1000", 2},
        {"C180", "8400", '3', "8400", '3', "2000", 3},
        {"C180", "8400", '1', "8400", '1', "0000", 0},
        {"C180", "8720", '1', "8721", '1', "2000", 3},
        {"C180", "8720", '3', "8720", '3', "2000", 3},
        {"C180", "8640", '0', "8640", '1', "0000", 0},
        // Hematopoietic rows.
        {"C180", "9506", '0', "9506", '1', "0000", 0},
        {"C180", "9960", '1', "9960", '3', "1000", 2},
        {"C180", "9960", '3', "9960", '3', "0000", 0},
        {"C180", "9508", '3', "9999", '9', "0010", 1},
        {"C180", "9500", '3', "9500", '3', "0000", 0},
        {"C180", "9505", '3', "9505", '3', "2000", 3},
        {"C180", "9540", '2', "9540", '2', "2000", 3},
        {"C180", "9540", '1', "9540", '1', "0000", 0},
        {"C180", "9580", '1', "9580", '1', "2000", 3},
        {"C180", "9580", '3', "9580", '3', "0000", 0},
        {"C180", "9685", '9', "9727", '9', "2000", 3},
        {"C180", "9536", '0', "9150", '1', "0000", 0},
        // Invalid inputs: the preset outputs stay.
        {"C900", "8000", '3', "9999", '9', "0100", 1},
        {"C80A", "8000", '3', "9999", '9', "0100", 1},
        {"D000", "8000", '3', "9999", '9', "0100", 1},
        {"C809", "8000", '3', "8000", '3', "0000", 0},
        {"C180", "7000", '3', "9999", '9', "0010", 1},
        {"C180", "80 0", '3', "9999", '9', "0010", 1},
        {"C180", "8000", '5', "9999", '9', "0001", 1},
        {"C900", "7000", '5', "9999", '9', "0111", 1},
    };
    for (const auto& c : cases) {
        // No expected answer contains a tilde, so a character the call leaves unwritten shows up
        // in the comparison. The fifth character is the terminator.
        char h3[5] = "~~~~";
        char b3 = '~';
        char flags[5] = "~~~~";
        // A single character without a terminator, so the function must not read past the first
        // one.
        const char behaviour[1] = {c.behaviour};
        const int result = convert_icdo2_to_icdo3(c.site, c.histology, behaviour, h3, &b3, flags);
        const std::string where = std::string(c.site) + " " + c.histology + " " + c.behaviour;
        EXPECT_EQ(std::string(h3), c.histology3) << where;
        EXPECT_EQ(b3, c.behaviour3) << where;
        EXPECT_EQ(std::string(flags), c.flags) << where;
        EXPECT_EQ(result, c.result) << where;
    }
}

// Every histology of the table classes that sends a behaviour to the special
// rows finds a row there, so no code falls through with the preset "9999".
TEST(IcdoConversion, EveryValidInputGetsACodeOrAFlag)
{
    // The behaviours taken as valid; 5, for one, is refused in the test above. With 2000
    // histologies this makes 12000 calls, all for site C180, so rules for other sites are not
    // reached here.
    const char behaviours[] = "012369";
    char histology[5];
    for (int h = 8000; h <= 9999; ++h) {
        // The loop stays within 8000-9999, so four digits and the terminator fill the buffer
        // exactly.
        std::snprintf(histology, sizeof histology, "%d", h);
        for (const char* b = behaviours; *b; ++b) {
            char h3[5] = "~~~~";
            char b3 = '~';
            char flags[5] = "~~~~";
            // b points into the list, so other behaviours follow the one meant. Again just the
            // first character may count.
            const int result = convert_icdo2_to_icdo3("C180", histology, b, h3, &b3, flags);
            // Site and behaviour are valid here, so the histology flag is the one flag an invalid
            // result may set. In other results the preset 9999 must be gone, which means that
            // histology 9999 cannot pass by coming back unchanged as a valid code. The ASSERTs
            // stop at the first bad pair and name it.
            if (result == kIcdoInvalid)
                ASSERT_EQ(std::string(flags), "0010") << h << *b;
            else
                ASSERT_NE(std::string(h3), "9999") << h << *b;
        }
    }
}

// The tables printed row by row match the reviewed transcription.
TEST(IcdoConversion, TablesMatchTheReviewedTranscription)
{
    // Compared as one string, spacing and row order included, so a change to a table row needs the
    // same change in the text file.
    const std::string expected =
        quarnel::test::readFile(quarnel::test::sourceDir() / "tests/conversion/data/icdo_tables.txt");
    EXPECT_EQ(dump_icdo_tables(), expected);
}

} // namespace
