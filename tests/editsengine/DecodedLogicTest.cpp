// The decoded and the compiled form against reading every token from its
// bytes: random valid and damaged byte code runs once with decoding switched
// off, twice on one kept decoded form read token by token (the first run
// fills it, the second reads from it) and twice on a kept form compiled (the
// first run compiles it), and every outcome must be the same: failure code,
// result, error text (with its line number), messages, flags, the record,
// the variables left, the date check and message choice of the run, and
// what the debugger was shown.

#include "CompiledLogic.h"
#include "DecodedLogic.h"
#include "EditMessages.h"
#include "EditRunContext.h"
#include "LogicFixture.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MetafileFixture.h"
#include "RandomByteCode.h"
#include "TempDir.h"
#include "Variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ketrel;

constexpr const char* kRecord = "C34 200103151";

// Logic to start from: statements, loops, user functions, arrays, field
// references and built-ins (index + 'A': K empty, U inlist, Z match, o
// strcpy, q substr, 0x80 val, 0x81 valid_date, I daydiff, j set_flag).
const char* const kSeeds[] = {
    "@IN01X;N01X=U015;F0003(N01XEU015)DR;A0003DQ;",
    "@IN01I;IN01S;N01I=U010;N01S=U010;B0032(N01I<U015){N01S=N01S+N01I;N01I=N01I+U011;}F0003(N01SEU0210)DR;DQ;",
    "@IN01I;N01I=U010;L0000{N01I=N01I+U012;}B0000(N01I<U017);DN01I;",
    "@IN01I;IN01S;N01S=U010;C0020(N01I=U011;N01IKU014;N01I=N01I+U011)N01S=N01S*U012+N01I;DN01S;",
    "A00028DmA(U011,U012,U013);nA(IN01A,IN01B,IN01C){DN01A*U03100+N01B*U0210+N01C;}",
    "A00018DmA(U011);nA(IN01K){F0015(N01K<U0216)DmA(N01K+U011);DN01K;}",
    "@HN01A[U0210];N01A[U011]=#400+#390;F0003(#220E\"011)DR;\nDQ;",
    "@F0003(!MZ(#400,\"04uddd))DQ;\nF0003(M\x81(#390)JU010)DQ;\nDR;",
    "@HN04TOPO[U014];Mo(N04TOPO,Mq(#400,U012,U012));\nF0003(MU(N04TOPO,\"0634-349))DQ;DR;",
    "@IN04DAYS;N04DAYS=MI(#390,#390,U011);F0003(N04DAYS<U010)DQ;Mj(U011,U011);DM\x80(#220);",
    "@F0020(MU(#220,\"031-5))\n{Mj(U012,U011);DR;}A0003DQ;",
    "@F0003(MK(#390))DQ;\nF0003(MK(#400))DQ;\nDM\x80(\"03123)+M\x81(\"1012/31/2020)+MZ(\"03abc,#400);",
};

// Built-ins that wait for input or print are left out of random calls.
bool quietBuiltin(int index)
{
    return index != 14 && index != 29 && index != 30 && index != 32 && index != 33 && index != 34;
}

const char* const kVocabulary[] = {
    "!", "%", "&", "(", ")", "*", "+", ",", "-", "/", ";", "<", "=", ">", "[", "]", "{", "}", "|",
    "D", "E", "G", "H", "I", "J", "K", "O", "P", "Q", "R", "S", "T", "\n", "\n",
    "N01A", "N01B", "N04SEEN", "U010", "U011", "U013", "U02-1", "U102147483647", "\"03ABC", "\"00", "'x",
    "#400", "#390", "#-220", "#", "IN01A;", "HN01B[U014];",
};

const test::RandomByteCode kRandom{kVocabulary, 50, 40, 3, &quietBuiltin};

// What the debugger is shown, when it is attached.
std::string g_debugTranscript;
const KZi_DebuggerHooks kRecordingDebugger = {
    [](std::string_view) { return true; },
    [](int32_t pane, std::string_view text) {
        g_debugTranscript += std::to_string(pane) + ":" + std::string(text) + "|";
    },
    [](int32_t form) {
        g_debugTranscript += "show" + std::to_string(form) + "|";
        return static_cast<int32_t>(quarnel::EditDebugRun);
    },
};

// A text variable's value is the handle of the block holding its characters,
// and which handle a block gets depends on what the engine held when it was
// made, which an earlier run can change (in every reading alike): the
// characters, which the logic sees, are compared.
std::string valueSeen(const KZi_Variable& v)
{
    const bool text = (v.type & 0x0F) == KZi_VarType::Char && (v.type & (KZi_VarType::Array | KZi_VarType::Pointer));
    return text ? "\"" + std::string(KZi_TextOf(v.value)) + "\"" : std::to_string(v.value);
}

struct Outcome {
    int32_t code = 0;
    int32_t result = 0;
    std::string errorText;
    std::vector<std::string> messages;
    int32_t flagCount = 0, flagSum = 0;
    std::string record;
    std::vector<std::string> variables;
    int32_t lastDateCheck = 0, messageOverride = 0;
    std::string debugTranscript;

    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o)
{
    std::string s = "code " + std::to_string(o.code) + ", result " + std::to_string(o.result) + ", error \"" +
                    o.errorText + "\", record \"" + o.record + "\", " + std::to_string(o.messages.size()) +
                    " messages, flags " + std::to_string(o.flagCount) + "/" + std::to_string(o.flagSum) + ", " +
                    std::to_string(o.variables.size()) + " variables, debugger \"" + o.debugTranscript + "\"";
    for (const std::string& m : o.messages)
        s += "\n  message " + m;
    for (const std::string& v : o.variables)
        s += "\n  variable " + v;
    s += "\n  dates " + std::to_string(o.lastDateCheck) + " override " + std::to_string(o.messageOverride);
    return s;
}

std::string printable(const std::string& logic)
{
    std::string out;
    for (unsigned char c : logic) {
        char hex[8];
        std::snprintf(hex, sizeof hex, (c >= 32 && c < 127) ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out;
}

class DecodedLogicTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = (dir_ / "edits.rmf").string();
        test::logicMetafile().write(path_);
        char version[8] = {};
        ASSERT_EQ(KZ_Init(path_.c_str(), version), 0);
        ASSERT_EQ(KZ_AllocRecord(13, &record_), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record_, "LAYOUT1"), 0);
        // Runaway loops end soon; the bound applies alike to both readings.
        KZi_SetStepLimit(20000);
    }
    void TearDown() override
    {
        KZi_SetDebuggerHooks(nullptr);
        KZi_SetDecodedReading(true);
        KZi_SetCompiledRunning(true);
        KZi_SetStepLimit(0);
        KZ_Exit();
    }

    Outcome run(const std::string& logic, KZi_DecodedLogic* decoded, bool debugged)
    {
        KZ_UpdateRecord(record_, kRecord);
        KZ_ClearAllFlags();
        KZi_ResetMessages();
        KZi_SetErrorText({});
        KZi_Run().lastDateCheck = 0;
        g_debugTranscript.clear();
        KZi_SetDebuggerHooks(debugged ? &kRecordingDebugger : nullptr);

        Outcome o;
        o.code = KZi_Catch([&] {
            o.result = KZi_RunLogic(logic, decoded);
            return 0;
        });
        o.errorText = KZi_ErrorText();
        int32_t count = 0;
        KZ_GetMessageCount(&count);
        for (int32_t m = 1; m <= count; ++m) {
            char type[4] = {};
            char text[512] = {};
            KZ_GetMessageText(type, m, text, sizeof text);
            o.messages.push_back(std::string(type) + " " + text);
        }
        KZ_CountFlags(&o.flagCount);
        KZ_SumFlags(&o.flagSum);
        char record[32] = {};
        KZ_RetrieveRecord(record_, record);
        o.record = record;
        for (int32_t i = 0; i < KZi_VariableCount(); ++i) {
            const KZi_Variable& v = *KZi_VariableAt(i);
            o.variables.push_back(std::string(v.name) + "=" + std::to_string(v.type) + "/" + std::to_string(v.size) +
                                  "/" + valueSeen(v));
        }
        o.lastDateCheck = KZi_Run().lastDateCheck;
        o.messageOverride = KZi_Run().messageOverride;
        o.debugTranscript = g_debugTranscript;
        return o;
    }

    // Answers whether the five runs agreed; reports the first difference.
    // `compiledStatements` counts the statements the compiled form holds.
    bool agree(const std::string& logic, bool debugged, std::size_t* compiledStatements = nullptr)
    {
        KZi_SetDecodedReading(false);
        const Outcome fromBytes = run(logic, nullptr, debugged);
        KZi_SetDecodedReading(true);
        KZi_SetCompiledRunning(false);
        KZi_DecodedLogic kept;
        const Outcome filling = run(logic, &kept, debugged);
        const Outcome fromForm = run(logic, &kept, debugged);
        KZi_SetCompiledRunning(true);
        KZi_DecodedLogic compiled;
        const Outcome compiling = run(logic, &compiled, debugged);
        const Outcome fromCompiled = run(logic, &compiled, debugged);
        if (compiledStatements != nullptr)
            *compiledStatements = compiled.compiled().compiledStatements();
        if (fromBytes == filling && fromBytes == fromForm && fromBytes == compiling && fromBytes == fromCompiled)
            return true;
        ADD_FAILURE() << "logic " << printable(logic) << "\nfrom the bytes: " << describe(fromBytes)
                      << "\nfilling the form: " << describe(filling) << "\nfrom the form: " << describe(fromForm)
                      << "\ncompiling: " << describe(compiling) << "\ncompiled: " << describe(fromCompiled);
        return false;
    }

    quarnel::test::TempDir dir_;
    std::string path_;
    int32_t record_ = -1;
};

TEST_F(DecodedLogicTest, SeedsRunAlikeWithAndWithoutTheDebugger)
{
    for (const char* seed : kSeeds) {
        std::size_t compiled = 0;
        EXPECT_TRUE(agree(seed, false, &compiled));
        // Every seed runs compiled (a damaged one as far as it reaches).
        EXPECT_GT(compiled, 0u) << printable(seed);
        EXPECT_TRUE(agree(seed, true));
    }
}

// The stack deals its names' numbers afresh between runs once it has very
// many; logic kept compiled from before runs on with its names numbered anew.
TEST_F(DecodedLogicTest, KeptCompiledLogicRunsAlikeAfterTheNamesAreNumberedAfresh)
{
    const std::string logic = kSeeds[1];
    // Other names first, so that the logic's names are numbered after them.
    for (int i = 0; i < 100; ++i)
        KZi_VariableName("FIRST" + std::to_string(i)).id();
    KZi_SetDecodedReading(true);
    KZi_SetCompiledRunning(true);
    KZi_DecodedLogic compiled;
    const Outcome before = run(logic, &compiled, false);
    ASSERT_GT(compiled.compiled().compiledStatements(), 0u);
    for (int i = 0; i <= 1 << 16; ++i)
        KZi_VariableName("MANY" + std::to_string(i)).id();
    const uint32_t epoch = KZi_NameEpoch;
    const Outcome after = run(logic, &compiled, false);
    EXPECT_NE(KZi_NameEpoch, epoch) << "the numbers were dealt afresh";
    EXPECT_TRUE(before == after) << "before: " << describe(before) << "\nafter: " << describe(after);
}

// Random logic, or a seed damaged at random.
std::string randomOrDamaged(std::mt19937& rng, bool random)
{
    return random ? test::randomLogic(rng, kRandom)
                  : test::damagedLogic(kSeeds[rng() % std::size(kSeeds)], rng, kVocabulary);
}

TEST_F(DecodedLogicTest, RandomAndDamagedByteCodeRunAlike)
{
    std::mt19937 rng(20261214);
    int failures = 0;
    int syntaxErrors = 0;
    int compiledRuns = 0;
    for (int i = 0; i < 6000 && failures < 3; ++i) {
        const std::string logic = randomOrDamaged(rng, i % 3 == 0);
        std::size_t compiled = 0;
        if (!agree(logic, i % 5 == 0, &compiled))
            ++failures;
        syntaxErrors += KZi_ErrorText().empty() ? 0 : 1;
        compiledRuns += compiled > 0 ? 1 : 0;
    }
    // Both kinds of outcome are exercised, and the compiled form in most runs.
    EXPECT_GT(syntaxErrors, 1000);
    EXPECT_LT(syntaxErrors, 5900);
    EXPECT_GT(compiledRuns, 3000);
    std::printf("syntax errors %d, runs with compiled statements %d\n", syntaxErrors, compiledRuns);
}

// The same under step limits from one step to a few thousand: a reading
// that charged a step more or less, or charged it elsewhere, ends at the
// limit elsewhere than the others (or not at all).
TEST_F(DecodedLogicTest, RandomByteCodeRunsAlikeUnderTightStepLimits)
{
    std::mt19937 rng(20261216);
    int failures = 0;
    int stoppedAtTheLimit = 0;
    for (int i = 0; i < 3000 && failures < 3; ++i) {
        const std::string logic = randomOrDamaged(rng, i % 2 == 0);
        KZi_SetStepLimit(1 + static_cast<int64_t>(rng() % (i % 3 == 0 ? 3000 : 120)));
        if (!agree(logic, i % 7 == 0))
            ++failures;
        stoppedAtTheLimit += KZi_ErrorText().find("steps") != std::string::npos ? 1 : 0;
    }
    KZi_SetStepLimit(20000);
    EXPECT_GT(stoppedAtTheLimit, 100);
    std::printf("runs stopped at the step limit %d\n", stoppedAtTheLimit);
}

// Parentheses nested as deep as the logic buffer allows: the run stops at the
// nesting bound with syntax error 1 in every reading, and compiling the
// expression ahead of the run does not recurse through all of it (it once
// ran out of stack).
TEST_F(DecodedLogicTest, NestingFarPastTheBoundIsASyntaxErrorInEveryReading)
{
    for (const std::string& logic : {"@D" + std::string(9990, '(') + "U011;",
                                     "@D" + std::string(4990, '(') + "U011" + std::string(4990, ')') + ";"}) {
        EXPECT_TRUE(agree(logic, false));
        EXPECT_NE(KZi_ErrorText().find("unbalanced parentheses in line 1"), std::string::npos) << KZi_ErrorText();
    }
}

// A call in a statement run fast (of a built-in, of a user function) finds
// the run as the checked reading leaves it when it starts (the work charged,
// the expression guards held), and what is read after it is read as the
// token reader reads it: nested expressions in its argument, after it and in
// the function's body end at the guard bound where they do in the other
// readings, and under every step limit the statements reach, each run ends
// where the others do.
TEST_F(DecodedLogicTest, ACallInAFastStatementSeesTheRunAsTheTokenReaderLeavesIt)
{
    enum Nested { InArgument, AfterCall, InFunction, InParentheses };
    // [x = 0 + -]set_flag(<nested>, 1)[ + <nested>]; or [x = 0 + -]f(1);
    // or x = (set_flag(<nested>, 1)); or if ((set_flag(<nested>, 1))) return fail;
    // then: if (!empty(#400) != 0) return fail; return x;
    // and f(int k) { return <nested>; }
    // (the assignment holds one expression guard more; each parenthesis two)
    auto logic = [](int depth, bool assigned, Nested where) {
        auto nested = [depth](const std::string& inner) {
            return std::string(depth, '(') + inner + std::string(depth, ')');
        };
        std::string call = "Mj(" + (where == InArgument || where == InParentheses ? nested("U011") : "U011") + ",U011)";
        if (where == AfterCall)
            call += "+" + nested("U011");
        if (where == InFunction)
            call = "mA(U011)";
        std::string code = std::string("IN01X;") + (assigned ? "N01X=U010+-" : "") + call +
                           ";\nF0003(!MK(#400)JU010)DQ;\nDN01X;";
        if (where == InParentheses)
            code = assigned ? "IN01X;N01X=(" + call + ");DN01X;" : "F0003((" + call + "))DQ;DR;";
        if (where != InFunction)
            return "@" + code;
        char offset[8];
        std::snprintf(offset, sizeof offset, "%05zu", 1 + 5 + code.size() + 2);
        return "A" + std::string(offset) + code + "nA(IN01K){D" + nested("N01K") + ";}";
    };
    for (int depth = 94; depth <= 99; ++depth)
        for (bool assigned : {false, true})
            for (Nested where : {InArgument, AfterCall, InFunction, InParentheses})
                EXPECT_TRUE(agree(logic(depth, assigned, where), false)) << depth << " " << where;
    for (int64_t limit = 1; limit <= 40; ++limit) {
        KZi_SetStepLimit(limit);
        for (Nested where : {InArgument, AfterCall, InFunction, InParentheses})
            EXPECT_TRUE(agree(logic(2, where != AfterCall, where), false)) << limit << " " << where;
    }
    KZi_SetStepLimit(20000);
}

// A fault in a branch the record never reaches does not fail the run, and
// a damaged token fails at the same line every time it is reached.
TEST_F(DecodedLogicTest, DamageOnlyCountsWhereTheRunGoes)
{
    KZi_DecodedLogic kept;
    // if (inlist(#220, "2")) { <damaged> } return pass;  the record's 220 is "1"
    const std::string unreached = "@F0004(MU(#220,\"012))\n{\x01}\nDR;";
    for (int pass = 0; pass < 2; ++pass) {
        const Outcome o = run(unreached, &kept, false);
        EXPECT_EQ(o.code, 0) << o.errorText;
        EXPECT_EQ(o.result, KZi_RESULT_PASSED);
    }
    const std::string reached = "@F0004(MU(#220,\"011))\n{\x01}\nDR;";
    for (int pass = 0; pass < 2; ++pass) {
        const Outcome o = run(reached, &kept, false);
        EXPECT_EQ(o.code, KZ_ERR_SYNTAX);
        EXPECT_NE(o.errorText.find("syntax error in line 2"), std::string::npos) << o.errorText;
    }
}

// A kept form follows a change of the field table: a field reference made
// under one layout reads the field where the layout now bound puts it.
TEST_F(DecodedLogicTest, FieldReferencesFollowTheLayoutBoundNow)
{
    KZi_DecodedLogic kept;
    const std::string logic = "@DM\x80(#390);";  // return val(#390);
    run(logic, &kept, false);
    const Outcome before = run(logic, &kept, false);
    ASSERT_EQ(before.code, 0) << before.errorText;

    int32_t other = -1;
    ASSERT_EQ(KZ_AllocRecord(14, &other), 0);
    ASSERT_EQ(KZ_InitRecordLayout(other, "LAYOUT2"), 0);
    ASSERT_EQ(KZ_UpdateRecord(other, "C34 01/02/2003"), 0);
    ASSERT_EQ(KZ_FreeRecordLayout("LAYOUT1"), 0);
    int32_t fromForm = 0;
    ASSERT_EQ(KZi_Catch([&] {
                  fromForm = KZi_RunLogic(logic, &kept);
                  return 0;
              }),
              0);
    EXPECT_EQ(fromForm, 20030102);
    EXPECT_NE(before.result, fromForm);
}

} // namespace
