/*
 * Checks how edit byte code is turned back into readable text, first straight through
 * KZi_RenderLogic and then through KZ_GetEditLogic, which takes a handle. The base fixture starts
 * the engine without a metafile and installs two built-in names. The derived one adds a provider
 * that serves fixed byte code for the handle kept in g_setHandle, so that handle must be allocated
 * before a call is made. The last two tests use no fixture: one calls before the engine is
 * started, the other binds a layout from a metafile written to a temporary directory.
 */
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "MetafileFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace ketrel;

int32_t noArguments() { return 0; }
// The order matters: in the byte code MA renders as the first entry and MB as the second.
const KZi_LibFnc kLibrary[] = {{"at", &noArguments}, {"binlookup", &noArguments}};

class LogicRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        char none[] = "NONE";
        ASSERT_EQ(KZ_Init("NONE", none), 0);
        KZi_InstallLibFunctions(kLibrary, 2);
    }
    void TearDown() override { KZ_Exit(); }
};

struct RenderCase {
    const char* name;
    std::string logic;
    std::string text;  // lines joined by "|"
};

class Rendering : public LogicRendererTest, public testing::WithParamInterface<RenderCase> {};

TEST_P(Rendering, RendersEveryTokenFollowedByABlank)
{
    EXPECT_EQ(KZi_RenderLogic(GetParam().logic, "|"), GetParam().text);
}

// Names, numbers and texts carry a two-digit length: U03100 is 100, and N01X is X. The separator
// closes the last line too, hence the final "|". U09123 promises nine digits but has three, and
// those three are rendered.
const RenderCase kRenderings[] = {
    {"IfComparison", "@F0003(N01XEU011)DR;", "if ( X == 1 ) return pass ; |"},
    {"Lines", "@IN01X;\nN01X=U03100;", "int X ; |X = 100 ; |"},
    {"Operators", "@DU011%U012&!U013|U014KU015GU016JU017;", "return 1 mod 2 && ! 3 || 4 <= 5 >= 6 != 7 ; |"},
    {"ElseAndLoops", "@A0001;B0000(U011);C0000(;;);L0000;", "else ; while ( 1 ) ; for ( ; ; ) ; do ; |"},
    {"Constants", "@OPQRST", "dt_today dt_unknown fail pass dt_max dt_exact |"},
    {"TextsAndCharacters", "@HN01A[U012];N01A='Z;\"05A B,C", "char A [ 2 ] ; A = 'Z' ; \"A B,C\" |"},
    {"BuiltinNamesTakeNoBlank", "@MA(\"01x,MB())", "at( \"x\" , binlookup( ) ) |"},
    {"UserFunctions", "A00013mA();nA(){DS;}", "funccall_A( ) ; funcdecl_A( ) { return dt_max ; } |"},
    {"UnboundFieldHasEmptyName", "@#400", "#S\"\" |"},
    // Never stuck: a byte that is no token, a cut-off operand.
    {"ByteThatIsNoToken", "@$U011", "? 1 |"},
    {"CutOffOperand", "@U09123", "123 |"},
    {"CutOffKeyword", "@F00", "if |"},
    {"NoLogic", "", ""},
    {"HeaderOnly", "@", "|"},
};
INSTANTIATE_TEST_SUITE_P(LogicRenderer, Rendering, testing::ValuesIn(kRenderings),
                         [](const auto& info) { return std::string(info.param.name); });

// A loaded edit set as KZ_GetEditLogic sees it: a handle of tag 10 and two
// edits of byte code.
int32_t g_setHandle = 0;
const char* const kEdits[] = {"@F0003(N01XEU011)DR;\nDQ;", "A00013mA();nA(){DS;}"};

// For the known handle this answers true even when the index is out of range; count then tells the
// caller that no such edit exists, and logic is left as it was.
bool provideLogic(int32_t set, int32_t index, int32_t& count, std::string_view& logic)
{
    if (set != g_setHandle)
        return false;
    count = 2;
    if (index >= 0 && index < count)
        logic = kEdits[index];
    return true;
}

class GetEditLogicTest : public LogicRendererTest {
protected:
    void SetUp() override
    {
        LogicRendererTest::SetUp();
        // Needs the engine started by the base SetUp, since the handle comes from its memory
        // table.
        g_setHandle = KZi_alloc(KZi_Class::Engine, KZi_Tag::EditSet, false, 16);
        KZi_SetEditLogicProvider(&provideLogic);
    }
    void TearDown() override
    {
        KZi_SetEditLogicProvider(nullptr);
        LogicRendererTest::TearDown();
    }
    char buffer[256];
    // A value no call here produces, so a test can tell an untouched length from one set to 0.
    int32_t length = -7;
};

TEST_F(GetEditLogicTest, RendersEachLineWithTheSeparator)
{
    ASSERT_EQ(KZ_GetEditLogic(g_setHandle, 0, sizeof buffer, "\r\n", &length, buffer), 0);
    EXPECT_STREQ(buffer, "if ( X == 1 ) return pass ; \r\nreturn fail ; \r\n");
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buffer)));
}

TEST_F(GetEditLogicTest, IndexAtTheEditCountAnswers0AndWritesNothing)
{
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(KZ_GetEditLogic(g_setHandle, 2, sizeof buffer, "\n", &length, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(length, -7);
}

TEST_F(GetEditLogicTest, RefusalsAnswerMinusOne)
{
    const int32_t otherHandle = KZi_alloc(KZi_Class::Engine, KZi_Tag::Directory, false, 16);
    EXPECT_EQ(KZ_GetEditLogic(otherHandle, 0, sizeof buffer, "\n", &length, buffer), -1);
    EXPECT_EQ(KZ_GetEditLogic(0, 0, sizeof buffer, "\n", &length, buffer), -1);
    EXPECT_EQ(KZ_GetEditLogic(g_setHandle, -1, sizeof buffer, "\n", &length, buffer), -1);

    // The text does not fit: the length reads 0 and the buffer is not written past its size.
    char small[8] = "1234567";
    EXPECT_EQ(KZ_GetEditLogic(g_setHandle, 1, 8, "\n", &length, small), -1);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(small, "1234567");
}

// A plain TEST, so no KZ_Init has run on its behalf.
TEST(GetEditLogicBeforeInit, AnswersNotInitialised)
{
    char buffer[16];
    int32_t length = 0;
    EXPECT_EQ(KZ_GetEditLogic(1, 0, sizeof buffer, "\n", &length, buffer), 991);
}

TEST(RenderingFields, NamesTheFieldOfABoundLayout)
{
    quarnel::test::TempDir dir;
    const std::string path = (dir / "edits.rmf").string();
    ketrel::test::MetafileFixture::standard().write(path);
    char version[8] = {};
    ASSERT_EQ(KZ_Init(path.c_str(), version), 0);
    int32_t record = -1;
    // LAYOUT1 ends at column 13: SITE takes 1 to 4, DXDATE 5 to 12 and SEX 13.
    ASSERT_EQ(KZ_AllocRecord(13, &record), 0);
    ASSERT_EQ(KZ_InitRecordLayout(record, "LAYOUT1"), 0);
    // The minus sign in #-220 does not change the name found: it is still field 220, SEX.
    EXPECT_EQ(KZi_RenderLogic("@#390E#-220", "|"), "#S\"DXDATE\" == #S\"SEX\" |");
    KZ_Exit();
}

} // namespace
