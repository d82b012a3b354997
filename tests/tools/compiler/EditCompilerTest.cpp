// The edit-language compiler: the bytes it writes for each construct (skip
// distances counted by hand), the sources it refuses and where, and compiled
// logic handed to the engine: rendered back by KZ_GetEditLogic and compiled
// again to the same bytes, and run with the results the source promises.

#include "BuiltinLibrary.h"
#include "BuiltinSignatures.h"
#include "EditCompiler.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MessageBox.h"
#include "MetafileBuilder.h"
#include "MetafileCompiler.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace quarnel::editc;

namespace {

// A small dictionary: Site 400, DxDate 390, Age 230.
FieldDictionary smallDictionary()
{
    // Both functions must know the same three numbers: localOf turns a name into its number,
    // knowsLocal checks a number written directly. The numbers are also those of the items in the
    // metafile of CompiledThroughEngine, so byte code compiled here fits the fields there.
    FieldDictionary d;
    d.localOf = [](std::string_view name) -> std::optional<long> {
        if (name == "Site") return 400;
        if (name == "DxDate") return 390;
        if (name == "Age") return 230;
        return std::nullopt;
    };
    d.knowsLocal = [](long n) { return n == 400 || n == 390 || n == 230; };
    return d;
}

// A CompileError passes through to the caller, on which the tests of refused sources rely.
std::string compile(const std::string& source) { return compileEditLogic(source, smallDictionary()).byteCode; }

} // namespace

// Compares whole byte strings, so a change to any token or distance shows. Names and numbers carry
// a two-digit length: x is N01x, 2 is U012 and 2147483647 is U102147483647.
TEST(EditCompiler, WritesEachConstructWithItsSkipDistances)
{
    struct Case {
        const char* name;
        const char* source;
        std::string bytes;
    };
    // A distance is four digits counting characters. In "if else", F0010 covers "N01x=U012;" and
    // A0010 covers "N01x=U013;", ten characters each. In "while", B0017 covers the block from "{"
    // to "}" and leaves out the newline before it. The braces put around a lone while under an if
    // count too: F0033 is 2 for the braces, 16 for the loop's head and 15 for its body.
    const Case cases[] = {
        {"return", "return pass;", "@DR;"},
        {"if else: distances over each part", "int x;\nif (x == 1) x = 2; else x = 3;",
         "@IN01x;\nF0010(N01xEU011)N01x=U012;A0010N01x=U013;"},
        {"while: distance from the body's first token, past its newline", "int i;\nwhile (i < 3)\n{ i = i + 1; }",
         "@IN01i;\nB0017(N01i<U013)\n{N01i=N01i+U011;}"},
        {"for: distance from after the header", "int i;\nfor (i = 0; i < 3; i = i + 1) ;",
         "@IN01i;\nC0001(N01i=U010;N01i<U013;N01i=N01i+U011);"},
        {"for with empty first and last parts", "int i;\nfor (; i < 3;) i = i + 1;",
         "@IN01i;\nC0015(;N01i<U013;)N01i=N01i+U011;"},
        {"do", "int i;\ndo i = i + 1; while (i < 3);", "@IN01i;\nL0000N01i=N01i+U011;B0000(N01i<U013);"},
        {"a while alone under an if is braced", "int i;\nif (i < 3) while (i < 3) i = i + 1;",
         "@IN01i;\nF0033(N01i<U013){B0015(N01i<U013)N01i=N01i+U011;}"},
        {"user function and its offset", "return twice(2);\nfunction twice(int v) { return v * 2; }",
         "A00019DmA(U012);\nnA(IN01v){DN01v*U012;}"},
        {"character constants, mod and %", "int c;\nc = '\\n' + 'x' mod 7 % 2;",
         "@IN01c;\nN01c=U0210+'x%U017%U012;"},
        {"fields by name and number, built-ins by index", "return match(#S\"Site\", \"Cddd\") && empty(#390);",
         "@DMZ(#400,\"04Cddd)&MK(#390);"},
        {"declarations: arrays, pointers, lists", "char s[5], *p;\nint a[3], n;",
         "@HN01s[U015],*N01p;\nIN01a[U013],N01n;"},
        {"comments and blank lines keep the line count", "// first\n\n/* two\nlines */ return fail;",
         "@\n\n\nDQ;"},
        {"negative numbers are a unary minus", "return -2147483647 - 1;", "@D-U102147483647-U011;"},
    };
    // EXPECT rather than ASSERT, so one wrong case does not hide those after it.
    for (const auto& c : cases)
        EXPECT_EQ(compile(c.source), c.bytes) << c.name;
}

TEST(EditCompiler, ListsTheFieldsInOrderOfFirstUse)
{
    const auto compiled =
        compileEditLogic("if (empty(#S\"DxDate\")) return valid_date(#S\"DxDate\");\nreturn strlen(#400);",
                         smallDictionary());
    // DxDate is used twice but listed once, and a field given by number is listed like one given
    // by name.
    EXPECT_EQ(compiled.fields, (std::vector<long>{390, 400}));
}

TEST(EditCompiler, RefusesBadSourceNamingLineAndColumn)
{
    struct Case {
        const char* name;
        const char* source;
        int line, column;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"character that starts no token", "int x;\nx = 1 @ 2;", 2, 7, "unexpected character"},
        {"unclosed string", "return strlen(\"abc);", 1, 15, "not closed"},
        {"missing semicolon", "int x;\nx = 1\nreturn x;", 3, 1, "';' expected"},
        {"chained comparison", "int a;\nif (1 < a < 3) return fail;", 2, 11, "cannot be chained"},
        {"&& mixed with ||", "int a;\nif (a == 1 || a == 2 && a == 3) return fail;", 2, 22, "bind equally"},
        {"two unary operators", "return - -1;", 1, 10, "two unary operators"},
        {"for without a condition", "int i;\nfor (i = 0; ; i = i + 1) ;", 2, 13, "needs a condition"},
        {"string inside an expression", "int a;\na = \"x\";", 2, 5, "whole argument"},
        {"field followed by more", "return strlen(#S\"Site\" + 1);", 1, 24, "whole argument"},
        {"unknown function", "return nosuch(1);", 1, 8, "no function named nosuch"},
        {"too few built-in arguments", "return match(\"a\");", 1, 17, "match takes 2 arguments"},
        {"too many built-in arguments", "return strlen(\"a\", 2);", 1, 20, "strlen takes 1 arguments"},
        {"look-up table that is no string", "char t[9];\nreturn lookup(\"a\", t);", 2, 20, "string constant naming"},
        {"getfield of no field", "return strlen(getfield(\"x\"));", 1, 24, "field reference"},
        {"number argument given a text", "return left(\"abc\", \"2\");", 1, 20, "is a number"},
        {"string as destination", "return strcpy(\"x\", \"y\");", 1, 15, "destination"},
        {"console built-in", "puts(\"x\");", 1, 1, "console"},
        {"unknown field name", "return empty(#S\"Nope\");", 1, 14, "no field named \"Nope\""},
        {"unknown local number", "return empty(#999);", 1, 14, "local number 999"},
        {"variable name too long", "int abcdefghijklmnopqrst;", 1, 5, "longer than 19"},
        {"number too large", "return 2147483648;", 1, 8, "does not fit"},
        {"declaration with a value", "int x = 1;", 1, 7, "no initial value"},
        {"else without if", "int x;\nelse x = 1;", 2, 1, "without an 'if'"},
        {"unclosed block", "int x;\n{ x = 1;", 2, 1, "never closed"},
        {"statement starting with a constant", "pass;", 1, 1, "cannot start with"},
        {"wrong argument count for a user function", "return f(1);\nfunction f(int a, int b) { return a; }", 1, 8,
         "takes 2 arguments, not 1"},
        {"statement after a function", "function f() { return 1; }\nreturn f();", 2, 1, "before the first function"},
        {"function body without braces", "function f() return 1;", 1, 14, "block in braces"},
        {"funcdecl out of place", "funcdecl_B() { return 1; }", 1, 1, "funcdecl_B must be"},
        {"parameter without a type", "function f(a) { return a; }", 1, 12, "parameter type"},
        {"built-in used as a variable", "int match;", 1, 5, "built-in function"},
        {"variable never declared", "int x;\nx = y + 1;", 2, 5, "the variable y is never declared"},
        {"string of 100 characters",
         "return strlen(\"0123456789012345678901234567890123456789012345678901234567890123456789"
         "012345678901234567890123456789\");",
         1, 15, "at most 99"},
    };
    // A source that compiles is a failure in itself, recorded without ending the loop. An
    // exception other than CompileError is not caught here and fails the test.
    for (const auto& c : cases) {
        try {
            compileEditLogic(c.source, smallDictionary());
            ADD_FAILURE() << c.name << ": compiled";
        } catch (const CompileError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            EXPECT_EQ(e.column(), c.column) << c.name << ": " << e.what();
            // Only a part of the message is compared, so its wording may change around that part.
            EXPECT_NE(e.message().find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// Only acceptance is checked, not the bytes. Both sources use a name before or without a
// declaration (limit, LABEL), which is refused when nothing accounts for it, as the case "variable
// never declared" shows.
TEST(EditCompiler, AcceptsLateDeclarationsAndTheColumnsOfOpenedTables)
{
    // A function may use what the main code declares, whatever their order.
    EXPECT_NO_THROW(compile("int limit;\nlimit = 3;\nreturn under(2);\nfunction under(int v) { return v < limit; }"));
    // Once a table is opened its columns are variables.
    EXPECT_NO_THROW(compile("if (lookup(#S\"Site\", \"SITES.DBF.CODE\")) return strlen(LABEL) > 0;\nreturn fail;"));
}

TEST(EditCompiler, RefusesFieldNamesWithoutADictionary)
{
    // With no dictionary given a field name cannot be resolved, but a number is taken unchecked:
    // #12345 compiles here, while #999 is refused when smallDictionary is there to ask.
    EXPECT_THROW(compileEditLogic("return empty(#S\"Site\");"), CompileError);
    EXPECT_EQ(compileEditLogic("return empty(#12345);").byteCode, "@DMK(#12345);");
}

// Three ways to nest: parentheses, blocks, and assignments, which nest to the right. The last is
// 100000 deep, enough to exhaust the stack of a parser that recursed without a bound, so the limit
// must act while parsing.
TEST(EditCompiler, RefusesLogicNestedBeyondWhatTheEngineRuns)
{
    std::string deep = "return ";
    deep += std::string(100, '(') + "1" + std::string(100, ')') + ";";
    EXPECT_THROW(compile(deep), CompileError);
    std::string blocks = std::string(100, '{') + std::string(100, '}');
    EXPECT_THROW(compile(blocks), CompileError);
    std::string chain = "int a;\n";
    for (int i = 0; i < 100000; ++i)
        chain += "a = ";
    EXPECT_THROW(compile(chain + "1;"), CompileError);
}

TEST(EditCompiler, KnowsTheEngineBuiltinsByTheirIndexes)
{
    // Byte code calls a built-in by its index, so the compiler's table and the engine's must agree
    // entry by entry; a shift by one would call the neighbouring function.
    for (int i = 0; i < kBuiltinCount; ++i) {
        const BuiltinSignature* b = builtinAt(i);
        // ASSERT, because the next lines read through the pointer.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->index, i);
        EXPECT_STREQ(b->name, ketrel::KZi_LibFncTable[i].name) << i;
    }
}

// ---- through the engine -----------------------------------------------------

namespace {

// The position in kEdits is also the index of the edit in the loaded set: the tests ask for the
// rendered text of 0 and 8 by number. A new edit belongs at the end, or those numbers must follow.
struct SourceEdit {
    const char* name;
    const char* source;
    // Variables start at 0, which several edits count on: "else part" tests x before setting it.
    // "loop alone under a loop" gives 53 because j stays at 5 after the first round, leaving n = 5
    // and i = 3. Division truncates towards zero: -7 / 2 * 100 is -300, and -7 mod 2 is -1,
    // together -301. "characters and arrays" is 65 * 1000 + 39 + 2 * 100 = 65239.
    int32_t result;  // what running it gives on the record below
};

// Each edit's result on the record: Site "C509", DxDate 20010315, Age "057".
const SourceEdit kEdits[] = {
    {"if else", "int x;\nx = 1;\nif (x == 1) x = 2; else x = 3;\nreturn x;", 2},
    {"else part", "int x;\nif (x == 1) x = 2; else { x = 3; }\nreturn x;", 3},
    {"nested loops under if and else",
     "int i, n;\nif (n == 0) while (i < 4) { i = i + 1; n = n + 10; }\nelse while (i < 2) i = i + 1;\nreturn n + i;",
     44},
    {"loop alone under a loop",
     "int i, j, n;\nfor (i = 0; i < 3; i = i + 1)\n  while (j < 5) { j = j + 1; n = n + 1; }\nreturn n * 10 + i;", 53},
    {"do", "int i;\ndo { i = i + 2; } while (i < 7);\nreturn i;", 8},
    {"if and else over several lines",
     "int x, y;\nx = 1;\nif (x == 1)\n  y = 10;\nelse\n  y = 20;\nif (x == 2)\n  y = y + 100;\nelse\n  y = y + 200;\nreturn y;",
     210},
    {"do alone under if, with else", "int i;\nif (i == 0) do i = i + 1; while (i < 3); else i = 100;\nreturn i;", 3},
    {"for with a block and a return inside",
     "int i;\nfor (i = 1; i < 100; i = i + 1) {\n  if (i mod 7 == 0) return i;\n}\nreturn 0;", 7},
    {"user functions, three arguments and recursion",
     "return sum3(1, 20, 300) + fact(5);\n"
     "function sum3(int a, int b, int c) { return a + b + c; }\n"
     "function fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }",
     441},
    {"arithmetic", "return -7 / 2 * 100 + (-7 mod 2);", -301},
    {"fields, dates and texts",
     "char s[5];\nstrcpy(s, #S\"Site\");\n"
     "if (strcmp(s, \"C509\") != 0) return 101;\n"
     "if (!match(#S\"Site\", \"Cddd\")) return 102;\n"
     "if (val(#S\"Age\") != 57) return 103;\n"
     "if (date_year(#S\"DxDate\") != 2001) return 104;\n"
     "if (valid_date(#S\"DxDate\") != 0) return 105;\n"
     "if (yearinterval(\"06/01/1944\", #S\"DxDate\", 56, 57, dt_max) == 0) return 106;\n"
     "return pass;",
     1},
    {"characters and arrays",
     "char s[4];\nint a[3];\ns[0] = 'A';\ns[1] = '\\'';\na[2] = 7;\nreturn s[0] * 1000 + s[1] + strlen(s) * 100;", 65239},
};

// Each test gets a freshly written metafile holding all of kEdits, opened by the engine, with one
// record filled. Tests read the edits back through `set_`, or compile a source anew and run it
// against that record.
class CompiledThroughEngine : public ::testing::Test {
protected:
    // The order matters: the metafile must be written before KZ_Init opens it, and the record
    // needs its layout before its text is set. When an ASSERT fails here the test body is skipped,
    // but TearDown still runs.
    void SetUp() override
    {
        using namespace quarnel::metafile;
        MetafileBuilder b;
        // Has the builder compile the edits' logicSource with the compiler under test, so what the
        // engine loads comes from it too.
        b.setLogicCompiler(metafileLogicCompiler());
        b.addItem({400, 400, "Site", "Primary Site", "Site", 4, "C", "", ' '});
        b.addItem({390, 390, "DxDate", "Date of Diagnosis", "Diagnosis Date", 8, "D1", "", ' '});
        b.addItem({230, 230, "Age", "Age at Diagnosis", "Age", 3, "C", "", ' '});
        // Three fields side by side: columns 1 to 4, 5 to 12 and 13 to 15. The record's text below
        // is cut accordingly into "C509", "20010315" and "057".
        b.addLayout({1, "NAACCR10", {{400, "C", 1, 4}, {390, "D1", 5, 8}, {230, "C", 13, 3}}});
        EditSet all{"All", {}};
        for (const auto& e : kEdits) {
            Edit edit;
            edit.name = e.name;
            edit.logicSource = e.source;
            b.addEdit(edit);
            // Added in the order of kEdits, which makes an edit's index in the set its index in
            // the array.
            all.edits.push_back(e.name);
        }
        b.addEditSet(all);
        const auto path = dir_ / "compiled.rmf";
        b.write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
        int32_t record = -1;
        ASSERT_EQ(KZ_AllocRecord(16, &record), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record, "NAACCR10"), 0);
        ASSERT_EQ(KZ_UpdateRecord(record, "C50920010315057"), 0);
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&set_, "All", &status, 1), 0);
    }
    // Runs before the members are destroyed, so the engine is closed before `dir_` removes the
    // metafile.
    void TearDown() override { KZ_Exit(); }

    std::string rendered(int32_t index)
    {
        // The buffer is larger than the text of any edit here; the length the engine reports then
        // cuts it to the text proper.
        std::string text(20000, '\0');
        int32_t length = 0;
        EXPECT_EQ(KZ_GetEditLogic(set_, index, static_cast<int32_t>(text.size()), "\n", &length, text.data()), 0);
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    quarnel::test::TempDir dir_;
    quarnel::ScriptedMessageBox boxes_;
    int32_t set_ = 0;
};

} // namespace

// The rendered text has a blank after each token and keeps the line breaks. Function names are not
// kept in byte code: sum3 and fact come back as funccall_A and funccall_B, lettered in the order
// in which they are defined.
TEST_F(CompiledThroughEngine, RenderedLogicIsTheNormalisedSource)
{
    EXPECT_EQ(rendered(0), "int x ; \nx = 1 ; \nif ( x == 1 ) x = 2 ; else x = 3 ; \nreturn x ; \n");
    EXPECT_EQ(rendered(8), "return funccall_A( 1 , 20 , 300 ) + funccall_B( 5 ) ; \n"
                           "funcdecl_A( int a , int b , int c ) { return a + b + c ; } \n"
                           "funcdecl_B( int n ) { if ( n <= 1 ) return 1 ; return n * funccall_B( n - 1 ) ; } \n");
}

// A round trip: source to bytes, bytes to text, text to bytes. It also needs the compiler to
// accept the spelling funcdecl_A and funccall_A, which the engine writes for a user function.
TEST_F(CompiledThroughEngine, RenderedLogicCompilesToTheSameBytes)
{
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kEdits)); ++i) {
        const std::string text = rendered(i);
        // Compares bytes, not texts, since the rendered text differs from the source in blanks and
        // function names.
        EXPECT_EQ(compile(text), compile(kEdits[i].source)) << kEdits[i].name << "\n" << text;
    }
}

// Runs byte code compiled here from the source, not the copy stored in the metafile; the record
// filled by SetUp supplies the values of the fields.
TEST_F(CompiledThroughEngine, CompiledLogicRunsAsItReads)
{
    for (const auto& e : kEdits) {
        const std::string logic = compile(e.source);
        // No edit gives -999, so a result that was never set cannot pass for a right one.
        int32_t result = -999;
        // KZi_Catch turns an error raised by the engine into a code; 0 here means that the logic
        // ran to its end.
        const int32_t code = ketrel::KZi_Catch([&] {
            result = ketrel::KZi_RunLogic(logic);
            return 0;
        });
        EXPECT_EQ(code, 0) << e.name;
        EXPECT_EQ(result, e.result) << e.name;
    }
}

TEST_F(CompiledThroughEngine, RunTimeErrorsNameTheSourceLine)
{
    // Blank and comment lines count: the byte code has a line for each.
    const std::string logic = compile("char s[3];\n\n// six characters do not fit\nif (pass)\n  strcpy(s, \"abcdef\");\nreturn pass;");
    const int32_t code = ketrel::KZi_Catch([&] {
        ketrel::KZi_RunLogic(logic);
        return 0;
    });
    // The message is looked at only once the run has failed with the expected code.
    ASSERT_EQ(code, 801);
    char error[256] = "";
    ASSERT_EQ(KZ_GetMessageText(nullptr, -1, error, sizeof error), 0);
    EXPECT_NE(std::string(error).find("in line 5"), std::string::npos) << error;
}

TEST_F(CompiledThroughEngine, TheDeepestNestingCompiledRunsInTheEngine)
{
    // Parentheses and calls as deep as the compiler takes them, and assignments chained.
    std::string calls = "\"abcdef\"";
    // Each round wraps the text in one more call of left, which keeps all six characters, so
    // strlen still finds 6 at the end.
    for (int i = 0; i < 29; ++i)
        calls = "left(" + calls + ", 6)";
    // The chained assignment is worth 1, so the whole is 6 + 1 = 7. A wrong value at any depth
    // would change the sum.
    const std::string deepest = "int a, b;\nreturn " + std::string(29, '(') + "strlen(" + calls + ")"
                                + std::string(29, ')') + " + (a = b = a = b = 1);";
    const std::string logic = compile(deepest);
    // Sixty parentheses are refused, so the compiler's limit lies between the depth run here and
    // that.
    EXPECT_THROW(compile("return " + std::string(60, '(') + "1" + std::string(60, ')') + ";"), CompileError);
    int32_t result = 0;
    const int32_t code = ketrel::KZi_Catch([&] {
        result = ketrel::KZi_RunLogic(logic);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, 7);
}

// The engine must answer 0 or 801 for whatever the compiler lets through, so this test covers
// both: the compiler's refusals and the engine's checks at run time.
TEST_F(CompiledThroughEngine, DamagedSourceIsRefusedOrRunsWithoutHarm)
{
    // Sources cut, doubled and sprinkled with punctuation: the compiler
    // either refuses them with a CompileError or writes logic the engine
    // runs to a result or a syntax error, never anything worse.
    std::mt19937 random(20261214);
    // Characters with a meaning in the language, and a few letters and digits, so that an
    // insertion often yields a new token rather than plain nonsense.
    const std::string noise = "(){}[];,=<>!+-*/%&|\"'#S09azN \n";
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string source = kEdits[random() % std::size(kEdits)].source;
        // One to three damages, each applied to the result of the one before.
        for (int damage = 1 + static_cast<int>(random() % 3); damage > 0; --damage) {
            // `at` may equal the length, which erase and insert accept as the end of the text.
            const std::size_t at = random() % (source.size() + 1);
            switch (random() % 3) {
            // Cuts up to 7 characters. Three cuts take at most 21, less than the shortest source
            // has, so the text is not empty when the next case divides by its size.
            case 0: source.erase(at, random() % 8); break;
            // Copies up to 11 characters from elsewhere in the text; substr stops at its end when
            // fewer are left.
            case 1: source.insert(at, source.substr(random() % source.size(), random() % 12)); break;
            default: source.insert(at, 1, noise[random() % noise.size()]); break;
            }
        }
        std::string logic;
        try {
            logic = compile(source);
        } catch (const CompileError&) {
            // A refusal is a good outcome; another kind of exception would fail the test.
            continue;
        }
        ++compiled;
        // Damage can take away the step that ends a loop, such as "i = i + 1", and the run would
        // then not finish. The limit belongs to the engine, not to one run, so it is set to 0
        // again below.
        ketrel::KZi_SetStepLimit(100000);
        const int32_t code = ketrel::KZi_Catch([&] {
            ketrel::KZi_RunLogic(logic);
            return 0;
        });
        ketrel::KZi_SetStepLimit(0);
        // Prints the damaged source with the code, so that a failing case can be tried by itself.
        EXPECT_TRUE(code == 0 || code == 801) << code << "\n" << source;
    }
    // Without this the test would pass even if the compiler refused every source and the engine
    // ran nothing.
    EXPECT_GT(compiled, 0);
}
