/*
 * Tests the engine variables through the exported KZ_ calls, looking behind them only at the key
 * KZi_EngineVarKey builds and at the blocks in the memory table. The fixture starts the engine
 * before a case and stops it afterwards, so cases share no variables. The last case stands outside
 * the fixture because it needs an engine that is not running.
 */
#include "EngineVariables.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ketrel;

class EngineVariablesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char none[] = "NONE";
        ASSERT_EQ(KZ_Init("NONE", none), 0);
    }
    void TearDown() override
    {
        // Zero switches the forced refusal off, so a case that armed it cannot affect later ones.
        KZi_FailNthMemoryRequest(0);
        KZ_Exit();
    }
    std::string get(const char* name)
    {
        // The filler shows that an empty result was written by KZ_GetVar and not simply left
        // there.
        char value[512] = "junk";
        lastCode = KZ_GetVar(name, value);
        return value;
    }
    int32_t lastCode = 0;
};

TEST_F(EngineVariablesTest, KeysAreTrimmedUpperCasedAndIndexedByNumber)
{
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"a[  3  ]", "A[3]"},     {"  Name \r\n", "NAME"}, {"x[-2]", "X[-2]"},
        {"x[abc]", "X[0]"},       {"x [7]", "X[7]"},       {"\tlead", "LEAD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KZi_EngineVarKey(c.name), c.key) << c.name;
}

TEST_F(EngineVariablesTest, SetGetAndReplace)
{
    EXPECT_EQ(KZ_SetVar("colour", "red  \r\n"), 0);
    EXPECT_EQ(get("COLOUR"), "red");
    EXPECT_EQ(lastCode, 0);
    EXPECT_EQ(KZ_SetVar("Colour", "blue"), 0);
    EXPECT_EQ(get("colour"), "blue");

    // Setting a name that differs only in case must replace the value, so one block remains, not
    // two.
    int32_t blocks = 0;
    for (int32_t h = 1; h < KZi_EntryCount(); ++h)
        blocks += KZi_ClassOf(h) == KZi_Class::InterfaceVariable ? 1 : 0;
    EXPECT_EQ(blocks, 1);
}

TEST_F(EngineVariablesTest, MissingVariableAnswers1001WithAnEmptyValue)
{
    EXPECT_EQ(get("nothing"), "");
    EXPECT_EQ(lastCode, 1001);
}

TEST_F(EngineVariablesTest, ArrayElementsAndTheirHighestIndex)
{
    int32_t size = -1;
    EXPECT_EQ(KZ_GetVarSize("a", &size), 1003);
    EXPECT_EQ(size, 0);

    ASSERT_EQ(KZ_SetVar("a[  3  ]", "three"), 0);
    ASSERT_EQ(KZ_SetVarIndex("A", "one", 1), 0);
    EXPECT_EQ(KZ_GetVarSize("a", &size), 0);
    EXPECT_EQ(size, 3);
    char value[512];
    EXPECT_EQ(KZ_GetVarIndex("a", 3, value), 0);
    EXPECT_STREQ(value, "three");
    EXPECT_EQ(get("A[1]"), "one");

    // An empty value for the plain name releases one element block.
    ASSERT_EQ(KZ_SetVar("A", ""), 0);
    EXPECT_EQ(KZ_GetVarSize("a", &size), 0);
    // Element 3 was the block released, which leaves element 1 as the highest index.
    EXPECT_EQ(size, 1);
    EXPECT_EQ(get("A[3]"), "");
    EXPECT_EQ(lastCode, 1001);
}

TEST_F(EngineVariablesTest, LongValuesAreCutTo511AndFitA512ByteBuffer)
{
    const std::string longValue(600, 'v');
    ASSERT_EQ(KZ_SetVar("big", longValue.c_str()), 0);
    // The eight extra bytes catch an overrun: 511 characters and the NUL fill indexes 0 to 511, so
    // index 512 must keep its '#'.
    char value[512 + 8];
    std::fill(std::begin(value), std::end(value), '#');
    EXPECT_EQ(KZ_GetVar("big", value), 0);
    EXPECT_EQ(std::string(value), std::string(511, 'v'));
    EXPECT_EQ(value[512], '#');
}

TEST_F(EngineVariablesTest, VariablesSurviveRunsButNotARestart)
{
    ASSERT_EQ(KZ_SetVar("kept", "yes"), 0);
    KZi_RunLogic("@HN01A[U0210];DR;");
    EXPECT_EQ(get("kept"), "yes");
    char none[] = "NONE";
    // A second KZ_Init without a KZ_Exit in between is the restart; it drops the variables, while
    // the logic run above kept them.
    ASSERT_EQ(KZ_Init("NONE", none), 0);
    EXPECT_EQ(get("kept"), "");
    EXPECT_EQ(lastCode, 1001);
}

TEST_F(EngineVariablesTest, RefusedMemoryAnswersTheVariableTag)
{
    // Refuses the next memory request, so the set must fail and leave no variable behind.
    KZi_FailNthMemoryRequest(1);
    EXPECT_EQ(KZ_SetVar("name", "value"), 31009);
    KZi_FailNthMemoryRequest(0);
    EXPECT_EQ(get("name"), "");
}

TEST(EngineVariablesBeforeInit, AnswerNotInitialised)
{
    char value[512];
    int32_t size = 0;
    EXPECT_EQ(KZ_GetVar("a", value), 991);
    EXPECT_EQ(KZ_GetVarIndex("a", 1, value), 991);
    EXPECT_EQ(KZ_GetVarSize("a", &size), 991);
    EXPECT_EQ(KZ_SetVar("a", "b"), 991);
    EXPECT_EQ(KZ_SetVarIndex("a", "b", 1), 991);
}

} // namespace
