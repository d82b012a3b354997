/*
 * Runs tables of expression texts through one evaluator and compares what comes out. A valid
 * expression is judged by the text of its value, a rejected one by the number of the ComError it
 * throws. The fixture registers a single object with a single function, so any other name that is
 * not built in counts as unknown. The cases of a test share the evaluator, so a rejected
 * expression must leave it usable for the next one.
 */
#include "ComError.h"
#include "ExpressionEvaluator.h"
#include "VbHelpers.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::outside::ExpressionEvaluator;

namespace {

class ExpressionEvaluatorTest : public ::testing::Test {
protected:
    ExpressionEvaluatorTest()
    {
        eval_.addObject("Functions", {{"Soundex", [](const std::vector<Variant>& a) {
                                           return Variant("S" + std::to_string(a.size()) + a.at(0).concatText());
                                       }}});
    }
    std::string text(const std::string& e) { return eval_.eval(e).concatText(); }
    // Gives 0 when nothing is thrown. An exception of another type is not caught and fails the
    // test.
    int32_t errorOf(const std::string& e)
    {
        try {
            eval_.eval(e);
        } catch (const ComError& err) {
            EXPECT_EQ(err.source(), "Expression");
            return err.number();
        }
        return 0;
    }
    ExpressionEvaluator eval_;
};

TEST_F(ExpressionEvaluatorTest, ValuesOperatorsAndFunctions)
{
    // "+" adds as soon as one side is a number and joins two texts; "&" joins in every case and
    // takes Null as empty text. With "+", Null makes the whole result Null.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"\"SMITH\"", "SMITH"},
        {"\"O\"\"BRIEN\"", "O\"BRIEN"},
        {"\"A\" & \"B\" & 1", "AB1"},
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 / 2", "3.5"},
        {"7 \\ 2", "3"},
        {"7 Mod 4", "3"},
        {"-2 + 5", "3"},
        {"\"1\" + 2", "3"},
        {"\"a\" + \"b\"", "ab"},
        {"UCase(\"smith\")", "SMITH"},
        {"left(\"SMITHSON\", 5)", "SMITH"},
        {"Right(\"SMITHSON\", 3)", "SON"},
        {"Mid(\"SMITHSON\", 2, 3)", "MIT"},
        {"Mid(\"SMITHSON\", 6)", "SON"},
        {"Len(\"SMITH\")", "5"},
        {"Trim(\"  A B  \") & \"|\"", "A B|"},
        {"InStr(\"SMITH\", \"IT\")", "3"},
        {"Replace(\"O'BRIEN\", \"'\", \"\")", "OBRIEN"},
        {"UCase(Left(Trim(\" smithson \"), 5))", "SMITH"},
        {"Soundex(\"SMITH\")", "S1SMITH"},
        {"Functions.Soundex(\"SMITH\")", "S1SMITH"},
        {"functions.soundex(UCase(\"x\") & \"y\")", "S1Xy"},
        {"\"A\" = \"A\"", "True"},
        {"3 > 4", "False"},
        {"Null & \"A\"", "A"},
        {"Null", ""},
        {"Len(Null)", ""},
        {"IsNull(Null + 1)", "True"},
        {"CStr(1.5)", "1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.expression), c.expected) << c.expression;
    // Null and empty text look the same through text(), so Null is asked for directly.
    EXPECT_TRUE(eval_.eval("UCase(Null)").isNull());
}

TEST_F(ExpressionEvaluatorTest, NothingButExpressionsRuns)
{
    // Text that does not parse gives 1002, and an unknown name gives 13. In "x = 1 : y = 2" the
    // unknown x is reported, not the colon.
    const struct {
        const char* expression;
        int32_t error;
    } cases[] = {
        {"", 1002},
        {"\"unterminated", 1002},
        {"(1 + 2", 1002},
        {"1 +", 1002},
        {"1 2", 1002},
        {"Soundex(\"A\"", 1002},
        {"CreateObject(\"Scripting.FileSystemObject\")", 13},
        {"Functions.Delete(\"A\")", 13},
        {"Other.Soundex(\"A\")", 13},
        {"lastname", 13},
        {"UCase", 13},
        {"Execute(\"x = 1\")", 13},
        {"x = 1 : y = 2", 13},
        {"1 : 2", 1002},
        {"1 / 0", 11},
        {"\"abc\" * 2", 13},
        {"Left(\"abc\")", 450},
        {"Left(\"abc\", Null)", 94},
        {"Mid(\"abc\", 0)", 5},
        {"@", 1002},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.expression), c.error) << c.expression;
    // Well-formed apart from their size: nesting 100 deep and a text of 5001 characters are both
    // refused.
    EXPECT_EQ(errorOf(std::string(100, '(') + "1" + std::string(100, ')')), 1002);
    EXPECT_EQ(errorOf(std::string(5000, ' ') + "1"), 1002);
}

} // namespace
