// The schema table window's decisions: the range check and what a pick,
// Enter and a double click do in the editor.
#include "CollabLookupLogic.h"
#include "StagingWindowsSupport.h"

#include <gtest/gtest.h>

namespace quarnel::test {
namespace {

using staging::CollabLookupLogic;
using Outcome = CollabLookupLogic::Outcome;

// When both ends and the answer are all digits they compare as numbers, so "99" lies between "001"
// and "988". The answer may be shorter than the ends but not longer: "0050" is refused although 50
// is in the range. One part that is not all digits turns the whole check into a text comparison.
TEST(CollabLookupRange, DigitsCompareAsNumbersOtherwiseAsText)
{
    struct Case {
        const char* low;
        const char* high;
        const char* answer;
        bool taken;
    };
    const Case cases[] = {
        {"001", "988", "050", true},
        {"001", "988", "001", true},
        {"001", "988", "988", true},
        {"001", "988", "999", false},
        {"001", "988", "000", false},
        {"001", "988", "1000", false},   // text order took it: "1000" < "988"
        {"001", "988", "99", true},      // text order refused it: "99" > "988"
        {"001", "988", "5", true},
        {"001", "988", "0050", false},   // longer than the ends
        {"001", "020", "21", false},
        {"A01", "A99", "A50", true},     // not digits: text order
        {"A01", "A99", "B", false},
        {"001", "988", "5a", true},      // not digits: "001" <= "5a" <= "988" as text
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollabLookupLogic::InRange(c.low, c.high, c.answer), c.taken)
            << c.low << "-" << c.high << " answer " << c.answer;
}

// Members are built in the order they are declared, so logic has to come last: it is given the
// editor and the input box function.
struct LookupLogicTest : ::testing::Test {
    RecordingEditor editor;
    ScriptedInputBox box;
    CollabLookupLogic logic{editor, box.fn()};
};

TEST_F(LookupLogicTest, HeaderRowAndSingleCodes)
{
    // Row 0 holds the column headings, so picking it leaves the editor alone.
    EXPECT_EQ(logic.Pick(0, "CODE"), Outcome::Nothing);
    EXPECT_TRUE(editor.calls.empty());

    // A cell without a dash is a single code: Pick puts it in the value box but does not run OK.
    EXPECT_EQ(logic.Pick(3, " 10 "), Outcome::CodeSet);
    EXPECT_EQ(editor.valueBox, " 10 ") << "the cell's text exactly as it stands";
    EXPECT_EQ(editor.calls, std::vector<std::string>{"Value= 10 "}) << "nothing accepted";
    EXPECT_TRUE(box.asked.empty());
}

TEST_F(LookupLogicTest, RangeAsksUntilAnAnswerFitsThenAccepts)
{
    // 999 lies above 988, and "1000" is also longer than the ends, so the question comes three
    // times before 050 is taken.
    box.answers = {std::string("999"), std::string("1000"), std::string("050")};
    EXPECT_EQ(logic.Pick(2, "001-988"), Outcome::Accepted);
    ASSERT_EQ(box.asked.size(), 3u);
    EXPECT_EQ(box.asked[0], "Olvanta: Please select a value in the range 001-988");
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"Value=050", "OK:050"}));
}

TEST_F(LookupLogicTest, CancelOrEmptyAnswerChangesNothing)
{
    // The answer without a value is Cancel, the other an empty text; both end the questions
    // instead of asking again.
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        box.answers = {answer};
        EXPECT_EQ(logic.Pick(2, "001-988"), Outcome::Cancelled);
        EXPECT_FALSE(logic.Enter(2, "001-988")) << "Enter keeps the window open too";
    }
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(editor.valueBox, "unchanged");
}

TEST_F(LookupLogicTest, EnterAcceptsOnceAndDoubleClickRunsOk)
{
    // Pick alone would only set a single code, so Enter has to run OK itself.
    EXPECT_TRUE(logic.Enter(1, "000"));
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"Value=000", "OK:000"}));

    editor.calls.clear();
    box.answers = {std::string("020")};
    // For a range, Pick already runs OK once the answer fits, so Enter must not run it a second
    // time.
    EXPECT_TRUE(logic.Enter(2, "001-020"));
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"Value=020", "OK:020"})) << "OK once, not twice";

    editor.calls.clear();
    // DoubleClick is given no row: it accepts what the editor already holds, here the 020 from the
    // Enter before.
    logic.DoubleClick();
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"OK:020", "Repaint"}));
}

TEST_F(LookupLogicTest, SecondDashEndsTheHighEnd)
{
    // The ends are 10 and 20; the second dash and what follows it are dropped, and 15 fits.
    box.answers = {std::string("15")};
    EXPECT_EQ(logic.Pick(1, "10-20-x"), Outcome::Accepted);
    EXPECT_EQ(editor.valueBox, "15");
}

} // namespace
} // namespace quarnel::test
