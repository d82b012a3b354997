// Golden byte strings, written by hand from the byte-code layout (ByteCode.h)
// and kept independent of any compiler, plus the evaluator's and the
// statements' edge cases.
//
// Reading aid: N01X is the variable X, U015 the number 5, F/B/C dddd are if,
// while and for with their skip distances, A dddd else, L dddd do, D return,
// Q fail, R pass, S dt_max, E ==, K <=, G >=, J !=, m/n call and define a
// user function, and byte 0 is '@' plus the number of user functions.

#include "EditRunContext.h"
#include "Failure.h"
#include "MetafileFixture.h"
#include "TempDir.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Variables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ketrel;

struct Outcome {
    int32_t code = 0;    // 0, or the failure code (801 for a syntax error)
    int32_t result = 0;  // the edit's result when code is 0
};

Outcome run(const std::string& logic)
{
    Outcome o;
    o.code = KZi_Catch([&] {
        o.result = KZi_RunLogic(logic);
        return 0;
    });
    return o;
}

// Test built-ins: probe(var) notes the storage size behind a variable;
// text("...") yields a temporary text; len(t) the length of a text value.
int32_t g_probedCapacity = -1;

int32_t probe()
{
    KZi_Expect('(', 12);
    KZi_GetToken();
    KZi_TextRef ref;
    const KZi_Variable* v = KZi_FindVariable(KZi_CurrentToken().text, true);
    g_probedCapacity = KZi_ResolveText(v->value, ref) ? ref.capacity : -1;
    KZi_Expect(')', 12);
    return 0;
}

int32_t text()
{
    KZi_Expect('(', 12);
    KZi_GetToken();
    const int32_t value = KZi_NewTemporaryText(KZi_CurrentToken().text);
    KZi_Expect(')', 12);
    return value;
}

int32_t len()
{
    KZi_Expect('(', 12);
    const int32_t value = KZi_EvalExpression();
    KZi_Expect(')', 12);
    return static_cast<int32_t>(KZi_TextOf(value).size());
}

// token(#n) notes the token a field reference reads as.
std::string g_tokenText;
int32_t g_tokenLocalNum = 0;

int32_t token()
{
    KZi_Expect('(', 12);
    KZi_GetToken();
    g_tokenText = std::string(KZi_CurrentToken().text);
    g_tokenLocalNum = KZi_CurrentToken().localNum;
    KZi_Expect(')', 12);
    return KZi_LastFieldReferenced();
}

int32_t showvars()
{
    KZi_Expect('(', 12);
    KZi_Expect(')', 12);
    KZi_ShowVars();
    return 0;
}

// live() counts the objects of block levels alive now.
int32_t live()
{
    KZi_Expect('(', 12);
    KZi_Expect(')', 12);
    int32_t count = 0;
    for (int32_t h = 1; h < KZi_EntryCount(); ++h)
        count += (KZi_ClassOf(h) >= 10 && KZi_ClassOf(h) < 100) ? 1 : 0;
    return count;
}

const KZi_LibFnc kTestLibrary[] = {
    {"probe", &probe}, {"text", &text}, {"len", &len}, {"token", &token}, {"showvars", &showvars}, {"live", &live},
};

class InterpreterTest : public testing::Test {
protected:
    void SetUp() override
    {
        char none[] = "NONE";
        ASSERT_EQ(KZ_Init("NONE", none), 0);
        KZi_InstallLibFunctions(kTestLibrary, 6);
    }
    void TearDown() override
    {
        KZi_SetStepLimit(0);
        KZ_Exit();
    }
};

struct GoldenCase {
    const char* name;
    std::string logic;
    int32_t result;
};

class GoldenByteCode : public InterpreterTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenByteCode, Runs)
{
    const Outcome o = run(GetParam().logic);
    ASSERT_EQ(o.code, 0) << KZi_ErrorText();
    EXPECT_EQ(o.result, GetParam().result);
}

const GoldenCase kGolden[] = {
    // int x; x = 5; if (x == 5) return pass; else return fail;
    {"IfTaken", "@IN01X;N01X=U015;F0003(N01XEU015)DR;A0003DQ;", 1},
    {"ElseTaken", "@IN01X;N01X=U014;F0003(N01XEU015)DR;A0003DQ;", 0},
    // if (0) return fail;  (no else) ... return dt_max;
    {"IfWithoutElse", "@F0003(U010)DQ;DS;", 2},
    // i = 0; s = 0; while (i < 5) { s = s + i; i = i + 1; } if (s == 10) return pass; return fail;
    {"While", "@IN01I;IN01S;N01I=U010;N01S=U010;B0032(N01I<U015){N01S=N01S+N01I;N01I=N01I+U011;}"
              "F0003(N01SEU0210)DR;DQ;", 1},
    // while (n < 3) <newline> { n = 0; }  with n = 5: the skip lands exactly after the block
    {"WhileSkipAfterNewline", "@IN01N;N01N=U015;B0012(N01N<U013)\n{N01N=U010;}DN01N;", 5},
    // i = 0; do { i = i + 2; } while (i < 7); return i;
    {"Do", "@IN01I;N01I=U010;L0000{N01I=N01I+U012;}B0000(N01I<U017);DN01I;", 8},
    // s = 0; for (i = 1; i <= 4; i = i + 1) s = s * 2 + i; return s;
    {"For", "@IN01I;IN01S;N01S=U010;C0020(N01I=U011;N01IKU014;N01I=N01I+U011)N01S=N01S*U012+N01I;DN01S;", 26},
    // for (;;) return pass; return fail;   (an empty condition is false)
    {"ForEmptyHeader", "@C0003(;;)DR;DQ;", 0},
    // n = 0; if (1) while (n < 3) n = n + 1; return n;
    {"WhileAsOnlyStatementOfIf", "@IN01N;N01N=U010;F0031(U011)B0015(N01N<U013)N01N=N01N+U011;DN01N;", 3},
    // return funccall_A(1, 2, 3);  with A(int a, int b, int c) { return a * 100 + b * 10 + c; }
    {"UserFunctionArguments", "A00028DmA(U011,U012,U013);nA(IN01A,IN01B,IN01C){DN01A*U03100+N01B*U0210+N01C;}", 123},
    // funccall_A();  with A() { return dt_max; }: the main code ends without return
    {"FunctionReturnBecomesResult", "A00013mA();nA(){DS;}", 2},
    // A(int k) { if (k < 16) return funccall_A(k + 1); return k; }  return funccall_A(1);
    {"SixteenNestedCalls", "A00018DmA(U011);nA(IN01K){F0015(N01K<U0216)DmA(N01K+U011);DN01K;}", 16},
    // if (1) { if (1) { return pass; } return fail; } return fail;
    {"ReturnInNestedBlockEndsTheEdit", "@F0000(U011){F0000(U011){DR;}DQ;}DQ;", 1},
    {"EmptyLogicPasses", "", 1},
    {"MainCodeWithoutReturnPasses", "@IN01X;N01X=U010;", 1},
};
INSTANTIATE_TEST_SUITE_P(Interpreter, GoldenByteCode, testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, SeventeenthNestedCallIsSyntaxError10)
{
    const Outcome o = run("A00018DmA(U011);nA(IN01K){F0015(N01K<U0217)DmA(N01K+U011);DN01K;}");
    EXPECT_EQ(o.code, 801);
    EXPECT_NE(KZi_ErrorText().find("too many nested function calls"), std::string::npos) << KZi_ErrorText();
}

struct ExpressionCase {
    const char* name;
    const char* expression;  // byte code of the expression after "return"
    int32_t value;
};

class Expressions : public InterpreterTest, public testing::WithParamInterface<ExpressionCase> {};

TEST_P(Expressions, Evaluate)
{
    const Outcome o = run(std::string("@D") + GetParam().expression + ";");
    ASSERT_EQ(o.code, 0) << KZi_ErrorText();
    EXPECT_EQ(o.result, GetParam().value);
}

const ExpressionCase kExpressions[] = {
    {"DivisionTruncates", "-U017/U012", -3},
    {"ModFollowsDivision", "-U017%U012", -1},
    {"PrecedenceMultiplyFirst", "U012+U013*U014", 14},
    {"Parentheses", "(U012+U013)*U014", 20},
    {"SubtractionLeftToRight", "U0210-U013-U012", 5},
    {"AndOrOneLevelLeftToRight", "U011|U010&U010", 0},
    {"NotOfZero", "!U010", 1},
    {"NotOfNonZero", "!U017", 0},
    {"ComparisonIsZeroOrOne", "(U013GU012)+(U013KU012)", 1},
    {"CharacterConstant", "'A", 65},
    {"Constants", "Q+R*U0210+S*U03100+T*U041000", 3210},
    {"DtUnknown", "P", 2147483647},
    {"AdditionWraps", "U102147483647+U011", INT32_MIN},
    {"MultiplicationWraps", "U0565536*U0565536", 0},
    {"NumberBeyond32BitsSaturates", "U104294967297", INT32_MAX},
    // Never a trap: x / 0 is 0, x mod 0 is x, INT_MIN / -1 wraps, INT_MIN mod -1 is 0.
    {"DivisionByZero", "U017/U010", 0},
    {"ModByZero", "U017%U010", 7},
    {"MinDividedByMinusOne", "(-U102147483647-U011)/-U011", INT32_MIN},
    {"MinModMinusOne", "(-U102147483647-U011)%-U011", 0},
    {"MissingOperandIsZero", "U015+", 5},
};
INSTANTIATE_TEST_SUITE_P(Interpreter, Expressions, testing::ValuesIn(kExpressions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, BothSidesOfAndAndOrAreEvaluated)
{
    // x = 0; if (0 && (x = 1)) ; return x;
    EXPECT_EQ(run("@IN01X;N01X=U010;F0001(U010&(N01X=U011));DN01X;").result, 1);
    // x = 0; if (1 || (x = 2)) ; return x;
    EXPECT_EQ(run("@IN01X;N01X=U010;F0001(U011|(N01X=U012));DN01X;").result, 2);
}

TEST_F(InterpreterTest, ChainedComparisonIsASyntaxError)
{
    struct Case {
        const char* logic;
        const char* text;
    } cases[] = {
        {"@IN01X;N01X=U011<U012<U013;", "semicolon expected"},
        {"@F0003(U011<U012<U013)DR;", "parentheses expected"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.logic).code, 801) << c.logic;
        EXPECT_NE(KZi_ErrorText().find(c.text), std::string::npos) << KZi_ErrorText();
    }
}

TEST_F(InterpreterTest, AssignmentIsRightToLeftAndYieldsTheValue)
{
    // int a, b; a = b = 7; return a + b;
    EXPECT_EQ(run("@IN01A,N01B;N01A=N01B=U017;DN01A+N01B;").result, 14);
}

TEST_F(InterpreterTest, CharArraysStoreLowBytesAndReadSignedBytes)
{
    struct Case {
        const char* name;
        const char* logic;
        int32_t result;
    } cases[] = {
        // char a[3]; a = 65; return a[0];
        {"AssignStoresFirstElement", "@HN01A[U013];N01A=U0265;DN01A[U010];", 65},
        // char a[3]; a[2] = 321; return a[2];   (low byte 0x41)
        {"IndexedAssignKeepsLowByte", "@HN01A[U013];N01A[U012]=U03321;DN01A[U012];", 65},
        // char a[3]; a[1] = 200; return a[1];   (read back as a signed byte)
        {"ElementReadIsSigned", "@HN01A[U013];N01A[U011]=U03200;DN01A[U011];", -56},
        // char a[3], c; return c;
        {"PlainCharAfterArrayStartsAtZero", "@HN01A[U013],N01C;DN01C;", 0},
        // Outside the storage: writes are dropped, reads give 0.
        {"WriteBeyondEndIgnored", "@HN01A[U013];N01A[U013]=U0265;N01A[-U011]=U0265;DN01A[U013]+N01A[-U011];", 0},
        {"ReadFarBeyondEnd", "@HN01A[U013];DN01A[U0599999];", 0},
        {"IndexOnPlainVariable", "@IN01X;N01X=U015;DN01X[U010];", 0},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.logic);
        ASSERT_EQ(o.code, 0) << c.name << ": " << KZi_ErrorText();
        EXPECT_EQ(o.result, c.result) << c.name;
    }
}

TEST_F(InterpreterTest, IntArrayOfThreeOccupiesSixBytes)
{
    // int a[3]; probe(a);
    ASSERT_EQ(run("@IN01A[U013];MA(N01A);").code, 0) << KZi_ErrorText();
    EXPECT_EQ(g_probedCapacity, 6);
}

TEST_F(InterpreterTest, RedeclarationInALoopReusesTheRecordWithFreshStorage)
{
    // i = 0; seen = 0;
    // while (i < 3) { char a[4]; seen = seen + a[0]; a = 66; i = i + 1; } return seen;
    const Outcome o = run("@IN01I;IN04SEEN;N01I=U010;N04SEEN=U010;B0067(N01I<U013){HN01A[U014];"
                          "N04SEEN=N04SEEN+N01A[U010];N01A=U0266;N01I=N01I+U011;}DN04SEEN;");
    ASSERT_EQ(o.code, 0) << KZi_ErrorText();
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(KZi_VariableCount(), 3);
}

// The stack finds a name through the topmost record it keeps for it; a walk
// down the records, comparing names without regard to case by their first
// 19 characters, must find the same record and be charged the same steps,
// whatever pushes, redeclarations, renamings (parameters) and cut-backs came
// before. Every record keeps its name as last spelt, NUL-padded.
TEST_F(InterpreterTest, VariableSearchAgreesWithAWalkDownTheStack)
{
    const std::vector<std::string> names = {"", "i", "I", "name", "NAME", "Name2", "code",
                                            "a_very_long_variable_name_1", "A_VERY_LONG_VARIABLE_NAME_2",
                                            "a_very_long_variable_name", "x", "ab", "abc", "abcdefg",
                                            "ABCDEFGH", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq",
                                            "ABCDEFGHIJKLMNOPQRS", "abcdefghijklmnopqrst"};
    std::vector<std::string> model;  // the stored names, bottom first
    auto folded = [](std::string n) {
        n = n.substr(0, KZi_VariableNameLength);
        for (char& c : n)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return n;
    };
    auto walk = [&](const std::string& name, int64_t& steps) {
        const auto count = static_cast<int32_t>(model.size());
        for (int32_t i = count - 1; i >= 0; --i)
            if (folded(model[static_cast<std::size_t>(i)]) == folded(name)) {
                steps = (count - i) / 4;
                return i;
            }
        steps = count / 4;
        return -1;
    };
    std::mt19937 rng(20261215);
    KZi_ClearVariables();
    for (int round = 0; round < 4000; ++round) {
        const std::string& name = names[rng() % names.size()];
        switch (rng() % 6) {
        case 0:
        case 1:
            KZi_PushVariable(name, KZi_VarType::Int, 0, round);
            model.push_back(name.substr(0, KZi_VariableNameLength));
            break;
        case 2: {
            int64_t ignored = 0;
            const int32_t i = walk(name, ignored);
            KZi_DeclareVariable(name, KZi_VarType::Int, 0, round);
            if (i >= 0)
                model[static_cast<std::size_t>(i)] = name.substr(0, KZi_VariableNameLength);
            else
                model.push_back(name.substr(0, KZi_VariableNameLength));
            break;
        }
        case 3:
            if (!model.empty()) {
                const auto i = static_cast<int32_t>(rng() % model.size());
                KZi_NameVariable(i, name, KZi_VarType::Parameter);
                model[static_cast<std::size_t>(i)] = name.substr(0, KZi_VariableNameLength);
            }
            break;
        case 4:
            if (rng() % 4 == 0) {
                const auto count = static_cast<int32_t>(rng() % (model.size() + 1));
                KZi_TruncateVariables(count);
                model.resize(static_cast<std::size_t>(count));
            }
            break;
        default: {
            int64_t expectedSteps = 0;
            const int32_t expected = walk(name, expectedSteps);
            const int64_t before = KZi_Work.used;
            const KZi_Variable* found = KZi_FindVariable(name, false);
            ASSERT_EQ(found ? static_cast<int32_t>(found - KZi_VariableAt(0)) : -1, expected) << name;
            ASSERT_EQ(KZi_Work.used - before, expectedSteps) << name;
            const KZi_VariableName compiled(name);
            ASSERT_EQ(KZi_FindVariableIndex(compiled, false), expected) << name;
        }
        }
        ASSERT_EQ(KZi_VariableCount(), static_cast<int32_t>(model.size()));
        for (std::size_t i = 0; i < model.size(); ++i) {
            char expected[sizeof(KZi_Variable::name)] = {};
            std::memcpy(expected, model[i].data(), model[i].size());
            ASSERT_EQ(std::memcmp(KZi_VariableAt(static_cast<int32_t>(i))->name, expected, sizeof expected), 0)
                << "record " << i << " should be named " << model[i];
        }
    }
}

TEST_F(InterpreterTest, TextValuesPassThroughVariablesArgumentsAndReturn)
{
    // A(int t) { return t; }   int v; v = funccall_A(text("ABCD")); return len(v);
    const std::string logic = "A00045IN01V;N01V=mA(MB(\"04ABCD));DMC(N01V);nA(IN01T){DN01T;}";
    const Outcome o = run(logic);
    ASSERT_EQ(o.code, 0) << KZi_ErrorText();
    EXPECT_EQ(o.result, 4);
}

TEST_F(InterpreterTest, ArrayDeclaredInAFunctionOutlivesTheCall)
{
    // A() { char s[4]; s = 65; return s; }   int v; v = funccall_A(); return len(v);
    const Outcome o = run("A00034IN01V;N01V=mA();DMC(N01V);nA(){HN01S[U014];N01S=U0265;DN01S;}");
    ASSERT_EQ(o.code, 0) << KZi_ErrorText();
    EXPECT_EQ(o.result, 1);

    // ...so a run's arrays add up: i = 0; while (i < 100) { funccall_A(); i = i + 1; } return pass;
    // with A() { char a[1000000]; } runs out of memory instead of growing without bound.
    EXPECT_EQ(run("A00067IN01I;N01I=U010;B0022(N01I<U03100){mA();N01I=N01I+U011;}DR;nA(){HN01A[U071000000];}").code,
              801);
    EXPECT_NE(KZi_ErrorText().find("out of memory"), std::string::npos) << KZi_ErrorText();
}

TEST_F(InterpreterTest, ForgedTextValuesReadAsEmpty)
{
    // len() of plain numbers, of a handle value that names no text block, and of the field table's handle
    for (const char* arg : {"U015", "U101073741825", "U101073741826", "U101073741824", "-U011", "-U102147483648"}) {
        const Outcome o = run(std::string("@DMC(") + arg + ");");
        ASSERT_EQ(o.code, 0) << arg << ": " << KZi_ErrorText();
        EXPECT_EQ(o.result, 0) << arg;
    }
}

TEST_F(InterpreterTest, SyntaxErrorsEndTheRunWith801AndNameTheLine)
{
    struct Case {
        const char* name;
        std::string logic;
        const char* text;
    } cases[] = {
        {"UnknownVariableOnLine2", "@IN01X;\nN01Y=U011;", "not a variable in line 2"},
        {"ByteThatIsNoToken", "@$", "syntax error"},
        {"VariableCalledLikeAFunction", "@IN01X;DN01X(U011);", "function undefined"},
        {"UserFunctionWithoutEntry", "@mA();", "function undefined"},
        {"BuiltinNotInstalled", "@MZ();", "function undefined"},
        {"MissingBracket", "@HN01A[U013;", "bracket expected"},
        {"DoWithoutWhile", "@IN01X;L0000N01X=U011;DR;", "while expected"},
        {"ParameterWithoutType", "A00013mA();nA(N01X){DR;}", "type specifier expected"},
        {"TruncatedOperand", "@DU09123", "syntax error"},
        {"TruncatedBlockKeyword", "@F00", "syntax error"},
        {"FunctionTableBeyondTheLogic", "C0001", "syntax error"},
        {"HugeArray", "@HN01A[U102000000000];", "out of memory"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.logic);
        EXPECT_EQ(o.code, 801) << c.name;
        EXPECT_NE(KZi_ErrorText().find(c.text), std::string::npos) << c.name << ": " << KZi_ErrorText();
    }
}

TEST_F(InterpreterTest, RunawayLoopsEndAtTheStepLimit)
{
    KZi_SetStepLimit(5000);
    for (const char* logic : {"@IN01X;B0000(U011);", "@IN01X;C0000(;U011;)N01X;", "A00013mA();nA(){B0000(U011){}}"}) {
        const Outcome o = run(logic);
        EXPECT_EQ(o.code, 801) << logic;
        EXPECT_NE(KZi_ErrorText().find("steps"), std::string::npos) << KZi_ErrorText();
    }
}

TEST_F(InterpreterTest, DeepNestingEndsWithASyntaxErrorNotACrash)
{
    const std::string parens = "@D" + std::string(5000, '(') + "U011" + std::string(5000, ')') + ";";
    EXPECT_EQ(run(parens).code, 801);
    EXPECT_NE(KZi_ErrorText().find("unbalanced parentheses"), std::string::npos);
    std::string ifs;
    for (int i = 0; i < 200; ++i)
        ifs += "F0000(U011)";
    EXPECT_EQ(run("@" + ifs + "DS;").code, 801);
    EXPECT_NE(KZi_ErrorText().find("unbalanced braces"), std::string::npos);
    // Statements nested 85 deep are fine.
    EXPECT_EQ(run("@" + ifs.substr(0, 85 * 11) + "DS;").result, 2);
}

TEST_F(InterpreterTest, RunReleasesItsArraysAndTemporaries)
{
    ASSERT_EQ(run("@HN01A[U03100];N01A=MB(\"02XY);").code, 0) << KZi_ErrorText();
    for (int32_t h = 1; h < KZi_EntryCount(); ++h) {
        const uint32_t c = KZi_ClassOf(h);
        EXPECT_FALSE(c >= 2 && c < 100) << "handle " << h << " class " << c;
    }
}

TEST_F(InterpreterTest, TemporariesLiveUntilTheirBlockOrStatementEnds)
{
    struct Case {
        const char* logic;
        int32_t alive;
    } cases[] = {
        // text("AB"); return live();
        {"@MB(\"02AB);DMF();", 1},
        // i = 0; while (i < 50) { text("AB"); i = i + 1; } return live();
        {"@IN01I;N01I=U010;B0027(N01I<U0250){MB(\"02AB);N01I=N01I+U011;}DMF();", 0},
        // if (1) return 0 * text("AB") + live();   (the if's statement still holds it)
        {"@F0000(U011)DU010*MB(\"02AB)+MF();", 1},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.logic);
        ASSERT_EQ(o.code, 0) << c.logic << ": " << KZi_ErrorText();
        EXPECT_EQ(o.result, c.alive) << c.logic;
    }
}

TEST_F(InterpreterTest, ElseMetAtStatementLevelIsSkipped)
{
    // else { return fail; } return pass;
    EXPECT_EQ(run("@A0000{DQ;}DR;").result, 1);
}

// A debugger window that answers from a script and keeps what it was shown.
struct ScriptedDebugger {
    static inline std::map<int32_t, std::string> panes;
    static inline std::deque<int32_t> answers;
    static inline std::vector<int32_t> forms;

    static bool matches(std::string_view name) { return name == "EDIT1"; }
    static void append(int32_t pane, std::string_view text) { panes[pane] += text; }
    static int32_t show(int32_t form)
    {
        forms.push_back(form);
        if (answers.empty())
            return quarnel::EditDebugRun;
        const int32_t a = answers.front();
        answers.pop_front();
        return a;
    }
};
const KZi_DebuggerHooks kScripted = {&ScriptedDebugger::matches, &ScriptedDebugger::append, &ScriptedDebugger::show};

class DebugHookTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        ScriptedDebugger::panes.clear();
        ScriptedDebugger::answers.clear();
        ScriptedDebugger::forms.clear();
        KZi_SetDebuggerHooks(&kScripted);
        std::strcpy(KZi_Run().runningEdit.name, "EDIT1");
    }
    void TearDown() override
    {
        KZi_SetDebuggerHooks(nullptr);
        KZi_Run().runningEdit.name[0] = '\0';
        InterpreterTest::TearDown();
    }
};

TEST_F(DebugHookTest, StepsLineByLineThenRunsToTheExitNote)
{
    ScriptedDebugger::answers = {quarnel::EditDebugDebug, quarnel::EditDebugRun, quarnel::EditDebugRun};
    ASSERT_EQ(run("@IN01X;\nN01X=U011;\nDR;").code, 0) << KZi_ErrorText();
    EXPECT_EQ(ScriptedDebugger::panes[KZi_DebugPane::Logic], "   1\tint X ; \n   2\tX = 1 ; \n   3\treturn pass ; \n");
    EXPECT_EQ(ScriptedDebugger::panes[KZi_DebugPane::Notes], "**** Exited Edit at Line 3. Return value = Passed ****\n");
    // Form 1 at lines 1 and 2 (the answer Run stops the stepping), form 2 at the exit.
    EXPECT_EQ(ScriptedDebugger::forms, (std::vector<int32_t>{1, 1, 2}));
}

TEST_F(DebugHookTest, ClosingTheWindowSwitchesDebuggingOffForTheRestOfTheEdit)
{
    ScriptedDebugger::answers = {quarnel::EditDebugClose};
    ASSERT_EQ(run("@IN01X;\nN01X=U011;\nDR;").code, 0);
    EXPECT_EQ(ScriptedDebugger::panes[KZi_DebugPane::Logic], "   1\tint X ; \n");
    EXPECT_EQ(ScriptedDebugger::panes.count(KZi_DebugPane::Notes), 0u);
}

TEST_F(DebugHookTest, SyntaxErrorIsNotedOnItsLine)
{
    ScriptedDebugger::answers = {quarnel::EditDebugRun};
    EXPECT_EQ(run("@IN01X;\n\nN01Y=U011;").code, 801);
    EXPECT_EQ(ScriptedDebugger::panes[KZi_DebugPane::Notes],
              "**** Exited Edit at Line 3. Return value = Syntax error ****\n");
    EXPECT_NE(KZi_ErrorText().find("in line 3 of edit \"EDIT1\""), std::string::npos) << KZi_ErrorText();
}

TEST_F(DebugHookTest, OtherEditsAreNotDebugged)
{
    std::strcpy(KZi_Run().runningEdit.name, "EDIT2");
    ASSERT_EQ(run("@IN01X;\nDR;").code, 0);
    EXPECT_TRUE(ScriptedDebugger::panes.empty());
}

TEST_F(DebugHookTest, VariableDumpListsFromTheTopDown)
{
    // int x; char a[4]; char c; x = 5; a = 'Q'; c = 'Z'; showvars();
    ASSERT_EQ(run("@IN01X;HN01A[U014];HN01C;N01X=U015;N01A='Q;N01C='Z;ME();").code, 0) << KZi_ErrorText();
    EXPECT_EQ(ScriptedDebugger::panes[KZi_DebugPane::Variables],
              "char *C\t 'Z' 90 0x5A\nchar A[4]\t \"Q\"\nlong X\t 5\n");
}

TEST(InterpreterFields, FieldReferencesReadTheBoundRecord)
{
    quarnel::test::TempDir dir;
    const std::string path = (dir / "edits.rmf").string();
    ketrel::test::MetafileFixture::standard().write(path);
    char version[8] = {};
    ASSERT_EQ(KZ_Init(path.c_str(), version), 0);
    KZi_InstallLibFunctions(kTestLibrary, 6);
    int32_t record = -1;
    ASSERT_EQ(KZ_AllocRecord(13, &record), 0);
    ASSERT_EQ(KZ_InitRecordLayout(record, "LAYOUT1"), 0);
    ASSERT_EQ(KZ_UpdateRecord(record, "C34 200103151"), 0);

    struct Case {
        const char* reference;
        const char* text;
        int32_t localNum;
    } cases[] = {
        {"#400", "C34 ", 400}, {"#390", "20010315", 390}, {"#-220", "1", -220}, {"#999", "", 999},
    };
    for (const Case& c : cases) {
        const Outcome o = run(std::string("@DMD(") + c.reference + ");");
        ASSERT_EQ(o.code, 0) << c.reference << ": " << KZi_ErrorText();
        EXPECT_EQ(g_tokenText, c.text) << c.reference;
        EXPECT_EQ(g_tokenLocalNum, c.localNum) << c.reference;
        EXPECT_EQ(o.result, c.localNum) << "last field referenced";
    }
    KZ_Exit();
}

} // namespace
