/*
 * Exercises the built-in functions of the edits engine by composing small pieces of logic as text,
 * running them through KZi_RunLogic and comparing the number that comes back. The fixture writes a
 * metafile, starts the engine on it and binds two blank records to layouts; run() then takes the
 * logic down one of two execution paths, chosen by the test parameter. Flags, messages, variables
 * and record contents live in the engine and outlast a single run. Cases in one list can therefore
 * depend on the ones before them, and their order matters.
 */
#include "BuiltinLibrary.h"
#include "CompiledLogic.h"
#include "DecodedLogic.h"
#include "EditMessages.h"
#include "ErrorFlags.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "LogicFixture.h"
#include "TempDir.h"
#include "Variables.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ketrel;
using namespace ketrel::test;

namespace {

// What run() returns when the engine refuses a call. It covers more than syntax: overruns, wrong
// argument kinds and some missing tables end here too.
constexpr int32_t kSyntaxError = 801;

struct Case {
    const char* what;
    std::string code;  // main code
    int32_t expected;  // the edit's result, or 801
};

// An engine on the logic fixture: LAYOUT1 (SITE 400 at 1, DXDATE 390 form 1
// at 5, SEX 220 at 13) bound to a 20-byte record, LAYOUT2 (SITE, DXDATE form
// 6) to a 14-byte one. Every case runs its logic read token by token, or
// (the parameter) compiled as it runs, on a form kept for it alone: the
// built-ins take their arguments from their compiled calls, and no token is
// read one by one.
class BuiltinsTest : public ::testing::TestWithParam<bool> {
protected:
    // The order counts: the metafile must be on disk before KZ_Init opens it, and the record
    // handles must exist before they can be filled with blanks and bound to a layout.
    void SetUp() override
    {
        const std::string path = (dir / "edits.rmf").string();
        logicMetafile().write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
        ASSERT_EQ(KZ_AllocRecord(20, &record1), 0);
        ASSERT_EQ(KZ_AllocRecord(14, &record2), 0);
        ASSERT_EQ(KZ_SetRecord(record1, ' '), 0);
        ASSERT_EQ(KZ_SetRecord(record2, ' '), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record1, "LAYOUT1"), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record2, "LAYOUT2"), 0);
        KZ_ClearAllFlags();
        frame.messageNumber = 1;
        // Message placeholders count into this list from 1, so %S3 in a text means localNums[2],
        // field 220, and comes out as "SEX".
        frame.localNums[0] = 400;
        frame.localNums[1] = 390;
        frame.localNums[2] = 220;
        // The engine keeps a plain pointer to a member of this fixture, so TearDown clears it
        // before the frame is destroyed.
        KZi_Run().currentFrame = &frame;
    }
    void TearDown() override
    {
        KZi_Run().currentFrame = nullptr;
        // WarningsOffAddNothing turns this switch on, and it is part of the engine's run state,
        // not of the fixture.
        KZi_Run().warningsOff = 0;
        KZ_Exit();
    }

    // KZi_Catch turns a failure inside the engine into a result code, so a refused call comes back
    // as 801 like an ordinary number. Logic that ends without a ret() yields 1, which is what the
    // tests expect of code made of stmt() alone.
    int32_t run(const std::string& mainCode)
    {
        const std::string code = logic(mainCode);
        if (!GetParam())
            return KZi_Catch([&] { return KZi_RunLogic(code); });
        // Local to the call, so nothing compiled for one case can serve the next.
        KZi_DecodedLogic kept;
        // Reset just before the run, so that the count checked afterwards belongs to this logic
        // alone.
        KZi_ResetFallbackCounts();
        const int32_t result = KZi_Catch([&] { return KZi_RunLogic(code, &kept); });
        EXPECT_EQ(KZi_FallbackCounts().tokensRead, 0u) << "compiled logic read tokens: " << mainCode;
        return result;
    }

    // The cases share one engine and run in the order given. A failed one does not stop the list,
    // and its name is printed with the engine's last error text.
    void runCases(std::initializer_list<Case> cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ(run(c.code), c.expected) << c.what << "\n  " << KZi_ErrorText();
    }

    // The length has to be the one the record was allocated with, 20 or 14, because
    // KZ_RetrieveRecord is not told how large the buffer is.
    std::string record(int32_t hnd, int32_t length)
    {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        EXPECT_EQ(KZ_RetrieveRecord(hnd, bytes.data()), 0);
        return bytes;
    }

    int32_t flag(int32_t n)
    {
        int32_t value = 0;
        KZ_CheckFlag(&value, n);
        return value;
    }

    // strcmp(expression, "expected") == 0 as a result of 0.
    static std::string same(const std::string& expression, const std::string& expected)
    {
        return ret(call("strcmp", {expression, str(expected)}));
    }

    quarnel::test::TempDir dir;
    quarnel::ScriptedMessageBox boxes;
    int32_t record1 = -1, record2 = -1;
    KZi_MessageFrame frame;
};

// The index is what is fixed here, so a name that moves is a failure even if the function still
// works. ASCII order puts "usr10" at 54, ahead of "usr2" at 55. Entries 67 to 69 stand outside
// that order, which is why the comparison stops at 66; a new name inserted among the sorted ones
// would shift the indexes behind it.
TEST_P(BuiltinsTest, TableHoldsTheSeventyAtTheirFixedIndexes)
{
    struct Slot {
        int32_t index;
        const char* name;
    } slots[] = {{0, "at"}, {13, "fmtstr"}, {25, "match"}, {53, "usr1"}, {54, "usr10"},
                 {55, "usr2"}, {62, "usr9"}, {66, "yearinterval"}, {67, "set_warning"},
                 {68, "save_warning_text"}, {69, "copyrecord"}};
    for (const auto& s : slots)
        EXPECT_STREQ(KZi_LibFncTable[s.index].name, s.name);
    // 0..66 are in ASCII order.
    for (int32_t i = 1; i <= 66; ++i)
        EXPECT_LT(std::strcmp(KZi_LibFncTable[i - 1].name, KZi_LibFncTable[i].name), 0) << i;
    for (int32_t i = 0; i < KZi_LibFunctionCount; ++i)
        EXPECT_NE(KZi_LibFncTable[i].handler, nullptr) << i;
}

// Positions count from 1. With a step, at() looks only at the starts of equal pieces and returns
// the piece's number: "AABBCC" by 2 is AA, BB, CC, so BB gives 2, whereas in "XAB" the match at
// position 2 starts no piece and gives 0. Counts that reach past the text are cut to it, and val()
// stops at the first character that is no digit, so " 42x" is 42.
TEST_P(BuiltinsTest, Texts)
{
    runCases({
        {"at", ret(call("at", {str("BB"), str("AABBCC")})), 3},
        {"at with a step", ret(call("at", {str("BB"), str("AABBCC"), num(2)})), 2},
        {"at off the step", ret(call("at", {str("AB"), str("XAB"), num(2)})), 0},
        {"substr", same(call("substr", {str("ABCDE"), num(2), num(3)}), "BCD"), 0},
        {"substr beyond the end", ret(call("strlen", {call("substr", {str("ABCDE"), num(9)})})), 0},
        {"substr to the end", same(call("substr", {str("ABCDE"), num(4)}), "DE"), 0},
        {"right longer than the text", same(call("right", {str("ABC"), num(5)}), "ABC"), 0},
        {"left", same(call("left", {str("ABCDE"), num(2)}), "AB"), 0},
        {"left of a negative count", ret(call("strlen", {call("left", {str("ABC"), num(-1)})})), 0},
        {"trim both ends", same(call("trim", {str("  X  "), num(2)}), "X"), 0},
        {"upper", same(call("upper", {str("ab1z")}), "AB1Z"), 0},
        {"lower", same(call("lower", {str("AB1Z")}), "ab1z"), 0},
        {"val", ret(call("val", {str(" 42x")})), 42},
        {"val of a field", ret(call("val", {field(220)})), 0},
        {"strcmp counts", ret(call("strcmp", {str("ABC"), str("ABD"), num(2)})), 0},
        {"strcmp order", ret(call("strcmp", {str("ABC"), str("ABD")})), -1},
        {"strlen cuts to 79", ret(call("strlen", {str(std::string(90, 'x'))})), 79},
    });
}

// A character array needs one place beyond its text: with six places, "AB" plus "CDE" fits, but
// "AB" plus "CDEF" is refused. A positive count cuts the source, so "ABCDEF" with 3 fits an array
// of 4, and a negative one pads with blanks, so "A" with -3 becomes "A  ".
TEST_P(BuiltinsTest, CopiesNeverPassTheirDestination)
{
    const std::string b4 = charArray("B", 4);
    const std::string b6 = charArray("B", 6);
    runCases({
        {"strcpy too long", b4 + stmt(call("strcpy", {var("B"), str("ABCDEF")})), kSyntaxError},
        {"strcpy with a count", b4 + stmt(call("strcpy", {var("B"), str("ABCDEF"), num(3)})) + same(var("B"), "ABC"), 0},
        {"strcpy that fits", b4 + stmt(call("strcpy", {var("B"), str("ABC")})) + same(var("B"), "ABC"), 0},
        {"strcpy padded", b6 + stmt(call("strcpy", {var("B"), str("A"), num(-3)})) + same(var("B"), "A  "), 0},
        {"strcat", b6 + stmt(call("strcpy", {var("B"), str("AB")})) + stmt(call("strcat", {var("B"), str("CDE")})) +
                       same(var("B"), "ABCDE"), 0},
        {"strcat too long", b6 + stmt(call("strcpy", {var("B"), str("AB")})) +
                                stmt(call("strcat", {var("B"), str("CDEF")})), kSyntaxError},
        {"strcpy into a constant", stmt(call("strcpy", {str("X"), str("A")})), kSyntaxError},
        {"fmtstr", b6 + stmt(call("fmtstr", {var("B"), str("%03d"), num(7)})) + same(var("B"), "007"), 0},
        {"fmtstr that does not fit", b4 + stmt(call("fmtstr", {var("B"), str("%5d"), num(7)})), kSyntaxError},
        {"fmtstr yields its destination", b6 + same(call("fmtstr", {var("B"), str("n%d"), num(-4)}), "n-4"), 0},
        {"strcpy into a field leaves the record", stmt(call("strcpy", {field(400), str("ZZZZ")})) +
                                                     same(field(400), "    "), 0},
    });
    // The strcpy into field 400 must not have reached the record; changing a record is left to
    // putfield.
    EXPECT_EQ(record(record1, 20), std::string(20, ' '));
}

// fmtstr has a single integer to offer here. A %s or %p would take it for an address and %n would
// write through it, so such formats have to end in a parameter error before any formatting. "%d%s"
// checks that a valid first conversion does not let the rest through.
TEST_P(BuiltinsTest, FormatTextFromTheMetafileCannotReachMemory)
{
    const std::string b = charArray("B", 20);
    for (const char* format : {"%s", "%n", "%d%s", "%x", "%p"}) {
        EXPECT_EQ(run(b + stmt(call("fmtstr", {var("B"), str(format), num(1)}))), kSyntaxError) << format;
        EXPECT_NE(KZi_ErrorText().find("parameter error"), std::string::npos) << KZi_ErrorText();
    }
}

// The text gives the declared size of the array and the length of the source, 4 and 6 here, next
// to the variable's name, so that whoever wrote the edit can find the copy at fault.
TEST_P(BuiltinsTest, OverrunErrorNamesTheDestination)
{
    EXPECT_EQ(run(charArray("BUF", 4) + stmt(call("strcpy", {var("BUF"), str("ABCDEF")}))), kSyntaxError);
    EXPECT_NE(KZi_ErrorText().find("source overruns destination in strcpy"), std::string::npos);
    EXPECT_NE(KZi_ErrorText().find("Dest BUF is 4 characters, source is 6"), std::string::npos) << KZi_ErrorText();
}

// The optional arguments of inlist are a pattern, a start and a length. From "AB123", start 3 and
// length 2 pick out "12", and only that part is compared with the list. A blank value is not
// looked up at all: the pattern alone decides, so "[d]" accepts it and "d" does not.
TEST_P(BuiltinsTest, Matching)
{
    // The cases for empty() first read a field with val() because the answer can depend on the
    // field read last. After the blank date 390 even " x" counts as empty; reading field 220
    // beforehand makes the text itself decide.
    runCases({
        {"match", ret(call("match", {str("12"), str("dd")})), 1},
        {"match fails", ret(call("match", {str("1a"), str("dd")})), 0},
        {"inlist single", ret(call("inlist", {str("5"), str("1-3,5,7-9")})), 1},
        {"inlist open range", ret(call("inlist", {str("10"), str("7-9,10-")})), 1},
        {"inlist needs a digit for ranges", ret(call("inlist", {str("A5"), str("1-9")})), 0},
        {"inlist blank value, pattern decides", ret(call("inlist", {str("  "), str("1-9"), str("[d]")})), 1},
        {"inlist blank value, pattern refuses", ret(call("inlist", {str("  "), str("1-9"), str("d")})), 0},
        {"inlist pattern refuses", ret(call("inlist", {str("5"), str("1-9"), str("a")})), 0},
        {"inlist from a start", ret(call("inlist", {str("AB12"), str("12"), str("@*"), num(3)})), 1},
        {"inlist start and length", ret(call("inlist", {str("AB123"), str("12"), str("@*"), num(3), num(2)})), 1},
        {"inlist start beyond", ret(call("inlist", {str("AB"), str(""), str("@*"), num(5)})), 1},
        {"justified right", ret(call("justified", {str("  X"), num(0)})), 1},
        {"justified right with a trailing blank", ret(call("justified", {str("X "), num(0)})), 0},
        {"justified left", ret(call("justified", {str(" X"), num(1)})), 0},
        {"justified blank", ret(call("justified", {str("   "), num(1)})), 1},
        {"justified other mode", ret(call("justified", {str("X"), num(5)})), 0},
        {"empty", stmt(call("val", {field(220)})) + ret(call("empty", {str(" \t ")})), 1},
        {"not empty", stmt(call("val", {field(220)})) + ret(call("empty", {str(" x")})), 0},
        // A date field read last decides by its own blank test, whatever the text.
        {"after a blank date", stmt(call("val", {field(390)})) + ret(call("empty", {str(" x")})), 1},
        {"empty field", ret(call("empty", {field(400)})), 1},
    });
    // SITE is four bytes wide and gets three characters, so it ends in a blank and fails the test
    // for right justification. SEX is still blank, and a blank text passes.
    ASSERT_EQ(KZ_UpdateRecord(record1, "C50"), 0);
    runCases({
        {"right-justified field of another length", ret(call("justified", {field(400), num(0)})), 0},
        {"a field's own length", ret(call("justified", {field(220), num(0)})), 1},
    });
}

// Logic kept from run to run is compiled, and its match with a constant
// pattern keeps the last value and answer: each new value is matched anew.
TEST_P(BuiltinsTest, KeptLogicMatchesEachNewValue)
{
    const std::string code = logic(ret(call("match", {field(400), str("dddd")})));
    // Declared outside the loop so that the compiled form, with its remembered value and answer,
    // survives from run to run. The sequence repeats "1234", changes to "12A4" and returns: an
    // answer kept too long would show up at the third or fourth run.
    KZi_DecodedLogic kept;
    const struct {
        const char* site;
        int32_t expected;
    } runs[] = {{"1234", 1}, {"1234", 1}, {"12A4", 0}, {"1234", 1}, {"    ", 0}, {"9876", 1}};
    for (const auto& r : runs) {
        ASSERT_EQ(KZ_UpdateRecord(record1, r.site), 0);
        EXPECT_EQ(KZi_Catch([&] { return KZi_RunLogic(code, &kept); }), r.expected) << r.site;
    }
    // Without this check the loop could pass on logic that was never compiled and would prove
    // nothing about the remembered match.
    EXPECT_GT(kept.compiled().compiledStatements(), 0u) << "the runs went through the compiled form";
}

// The order of the cases is part of the test: the record has to be empty for the first one and
// filled by putfield before the last. With a layout name putfield writes to the record bound to
// that layout, so C340 lands in record2 while record1 keeps C619.
TEST_P(BuiltinsTest, FieldsAndRecords)
{
    runCases({
        {"empty record", ret(call("recordempty", {num(7)})), 1},
        {"putfield", stmt(call("putfield", {field(400), str("C619")})) + same(call("getfield", {field(400)}), "C619"),
         0},
        {"putfield into a layout", stmt(call("putfield", {field(400), str("C340"), str("LAYOUT2")})), 1},
        {"putfield into layout id 0 writes nothing", stmt(call("putfield", {field(400), str("XXXX"), num(0)})), 1},
        {"getfield needs a field", ret(call("getfield", {str("SITE")})), kSyntaxError},
        {"record no longer empty", ret(call("recordempty", {num(7)})), 0},
    });
    EXPECT_EQ(record(record1, 20).substr(0, 4), "C619");
    EXPECT_EQ(record(record2, 14).substr(0, 4), "C340");
    int32_t written = -1;
    EXPECT_EQ(KZ_RecWritten("LAYOUT1", &written), 0);
    EXPECT_EQ(written, 1);

    // Dates are converted between the layouts' forms; a blank date stays blank.
    ASSERT_EQ(run(stmt(call("putfield", {field(390), str("20010315")})) +
                  stmt(call("copyrecord", {str("LAYOUT2"), str("LAYOUT1")}))),
              1);
    // copyrecord takes the destination first. SITE C619 replaces C340, and the date 20010315 is
    // rewritten as 03/15/2001, which fills the 4 + 10 bytes of LAYOUT2.
    EXPECT_EQ(record(record2, 14), "C61903/15/2001");
    // Blanks the ten date bytes from position 5, so the copy back has a blank date to convert; it
    // must arrive as eight blanks and not as zeros or a leftover date.
    ASSERT_EQ(KZ_UpdateRecordEx(record2, "", 5, 10), 0);
    ASSERT_EQ(run(stmt(call("copyrecord", {str("LAYOUT1"), str("LAYOUT2")}))), 1);
    EXPECT_EQ(record(record1, 20).substr(4, 8), std::string(8, ' '));
}

// A missing table is treated differently by each function: lookup answers 0, while binlookup and
// use fail with 801. Table names ignore case. Entries of binary tables count from 1, and asking
// beyond the last gives 0, as the third word of WORDS.BIN shows.
TEST_P(BuiltinsTest, Tables)
{
    // The cases that call use and read reach columns as variables: after read(2), MESSAGE holds
    // that column of row 2. A second table opened afterwards keeps its own row and leaves this
    // value alone.
    runCases({
        {"lookup", ret(call("lookup", {str("C509"), str("CODES.ASC")})), 1},
        {"lookup misses", ret(call("lookup", {str("C999"), str("codes.asc")})), 0},
        {"lookup of a missing table", ret(call("lookup", {str("C509"), str("NONE.ASC")})), 0},
        {"lookup needs a constant name", ret(call("lookup", {str("C509"), field(400)})), kSyntaxError},
        {"lookup name too long", ret(call("lookup", {str("C509"), str(std::string(40, 'T'))})), kSyntaxError},
        {"first bit", ret(call("binlookup", {str("BITS.BIN"), num(1)})), 1},
        {"second bit", ret(call("binlookup", {str("BITS.BIN"), num(2)})), 0},
        {"bit by row and column", ret(call("binlookup", {str("bits.bin"), num(2), num(8)})), 1},
        {"signed word", ret(call("binlookup", {str("WORDS.BIN"), num(1)})), -2},
        {"second word", ret(call("binlookup", {str("WORDS.BIN"), num(2)})), 300},
        {"outside the table", ret(call("binlookup", {str("WORDS.BIN"), num(3)})), 0},
        {"binlookup of a missing table", ret(call("binlookup", {str("NONE.BIN"), num(1)})), kSyntaxError},
        {"ilookup without an index", ret(call("ilookup", {str("C509"), str("CODES.ASC.CODE")})), 0},
        {"use of a missing table", stmt(call("use", {str("NONE.DBF")})), kSyntaxError},
        {"read without a table", ret(call("read", {})), 0},
        {"use and read", stmt(call("use", {str("_RE_ERMS.DBF")})) + stmt(call("read", {num(2)})) +
                             same(var("MESSAGE"), "%F1, then %C1, then %V1"), 0},
        {"a second table leaves the first one's row", stmt(call("use", {str("_RE_ERMS.DBF")})) +
                                                           stmt(call("read", {num(2)})) +
                                                           stmt(call("use", {str("_RE_EDSE.DBF")})) +
                                                           stmt(call("read", {num(1)})) +
                                                           same(var("MESSAGE"), "%F1, then %C1, then %V1"), 0},
        {"read to the end", stmt(call("use", {str("_RE_ERMS.DBF")})) + stmt(call("read", {num(3)})) +
                                ret(call("read", {})), 0},
    });
}

// Dates come as yyyymmdd numbers or as mm/dd/yyyy texts, even mixed in one call. From 02/28/2000
// to 20000301 is 2 days because of 29 February. The result 2147483647 stands for a date that is
// blank or only partly known. In the case filled for the greatest interval, 20019999 counts as 1
// January 2001, so 20020101 is 365 days away and lies within 300 to 400.
TEST_P(BuiltinsTest, Dates)
{
    runCases({
        {"daydiff over a leap day", ret(call("daydiff", {str("02/28/2000"), num(20000301), num(1)})), 2},
        {"daydiff backwards", ret(call("daydiff", {num(20010315), num(20010310), num(3)})), -5},
        {"daydiff of a field", ret(call("daydiff", {field(390), num(20010310), num(3)})), 2147483647},
        {"dayinterval filled greatest", ret(call("dayinterval", {num(20019999), num(20020101), num(300), num(400),
                                                                  num(2)})), 1},
        {"dayinterval unknown year", ret(call("dayinterval", {num(99999999), num(20020101), num(0), num(9), num(1)})),
         0},
        {"monthdiff", ret(call("monthdiff", {num(20010101), num(20010131), num(3)})), 1},
        {"datecmp", ret(call("datecmp", {num(20010101), str("12/31/2000")})), 1},
        {"valid_date impossible month", ret(call("valid_date", {num(20011301)})), 2},
        {"valid_date unknown day", ret(call("valid_date", {num(20019999)})), 2147483647},
        {"date_month", ret(call("date_month", {num(20010315)})), 3},
        {"date_year", ret(call("date_year", {num(20010315)})), 2001},
        {"date_day", ret(call("date_day", {num(20010315)})), 15},
        {"missing comma", ret("M" + std::string(1, 'A' + 8) + "(" + num(1) + num(2) + ")"), kSyntaxError},
    });
    // valid_date keeps its code for the messages' %D.
    ASSERT_EQ(run(stmt(call("valid_date", {num(20010001)}))), 1);
    // The logic has no ret(), so the 1 above says only that it ran; the finding about day 00 has
    // to be read from the run state.
    EXPECT_EQ(KZi_Run().lastDateCheck, 64);
    // A field whose month is no number: the reader's status is the code.
    ASSERT_EQ(KZ_UpdateRecord(record1, "C5092001AB15"), 0);
    // The twelve characters fill SITE with C509 and the date with 2001AB15, so the month cannot be
    // read as a number.
    EXPECT_EQ(run(ret(call("valid_date", {field(390)}))), 2);
    EXPECT_EQ(KZi_Run().lastDateCheck, 8);
    // ... and only for the argument it was read for.
    EXPECT_EQ(run(stmt(call("val", {field(390)})) + ret(call("valid_date", {num(20010315)}))), 0);
}

// Inside logic, check_flag answers -1 for a set flag and also for a number outside the range, such
// as 0 or 2000. clear_flags has to come before incr_flag, because the value checked after the list
// relies on flag 3 starting from 0.
TEST_P(BuiltinsTest, FlagsAndMessages)
{
    runCases({
        {"flag 0 reads as set", ret(call("check_flag", {num(0)})), -1},
        {"flag 2000 reads as set", ret(call("check_flag", {num(2000)})), -1},
        {"set_flag outside the range", stmt(call("set_flag", {num(2000), num(1)})) + ret(call("check_flag", {num(4)})),
         0},
        {"set_flag from texts", stmt(call("set_flag", {str("4"), str("9")})) + ret(call("check_flag", {num(3), num(4)})),
         -1},
        {"clear_flags", stmt(call("clear_flags", {})) + ret(call("check_flag", {num(4)})), 0},
        {"incr_flag", ret(call("incr_flag", {num(3), num(3)})), 1},
        {"check_flag of a constant", ret(call("check_flag", {str("5")})), kSyntaxError},
        {"set_error of a constant", ret(call("set_error", {str("5")})), kSyntaxError},
    });
    // Naming flag 3 twice in one incr_flag call adds to it twice, so it goes from 0 to 2.
    EXPECT_EQ(flag(3), 2);
    // From outside the logic an invalid number is told apart from a set flag: KZ_CheckFlag stores
    // INT32_MIN, where check_flag answered -1.
    EXPECT_EQ(flag(2000), INT32_MIN);

    // Empties the message list so that the counts and positions below start from 1; flags are a
    // separate store.
    KZi_ResetMessages();
    ASSERT_EQ(run(stmt(call("set_error", {num(5)})) + ret(call("check_flag", {num(5)}))), -1);
    ASSERT_EQ(KZi_MessageCount(), 1);
    char type[2], textOut[100];
    KZ_GetMessageText(type, 1, textOut, sizeof textOut);
    EXPECT_STREQ(type, "E");
    EXPECT_STREQ(textOut, "Site, then (1), then <BLANK>");

    ASSERT_EQ(run(stmt(call("save_warning_text", {num(1)})) + stmt(call("save_text", {str("Note on %S3")}))), 1);
    // Messages add up across runs: the error from the previous one is still first, followed by the
    // warning and the plain text.
    ASSERT_EQ(KZi_MessageCount(), 3);
    KZ_GetMessageText(type, 2, textOut, sizeof textOut);
    EXPECT_STREQ(type, "W");
    EXPECT_EQ(flag(1), 0) << "save_ texts leave the flags alone";
    KZ_GetMessageText(type, 3, textOut, sizeof textOut);
    EXPECT_STREQ(type, "M");
    EXPECT_STREQ(textOut, "Note on SEX");
}

// Suppressed warnings must not disturb the edit: both calls succeed and the logic ends with its
// usual 1, but no message is stored and flag 5 stays clear.
TEST_P(BuiltinsTest, WarningsOffAddNothing)
{
    KZi_ResetMessages();
    KZi_Run().warningsOff = 1;
    EXPECT_EQ(run(stmt(call("set_warning", {num(5)})) + stmt(call("save_warning_text", {num(6)}))), 1);
    EXPECT_EQ(KZi_MessageCount(), 0);
    EXPECT_EQ(flag(5), 0);
}

// messageOverride is 0 when nothing is chosen, a positive message number after error_msg, and -1
// after error_text, when the message is the text held by KZi_ErrorText(). The test sets it to 0 at
// both ends because it outlasts a run.
TEST_P(BuiltinsTest, MessageOverrides)
{
    KZi_Run().messageOverride = 0;
    ASSERT_EQ(run(stmt(call("error_msg", {num(6)}))), 1);
    EXPECT_EQ(KZi_Run().messageOverride, 6);
    ASSERT_EQ(run(stmt(call("error_text", {str("Site %V1 is wrong")}))), 1);
    EXPECT_EQ(KZi_Run().messageOverride, -1);
    EXPECT_EQ(KZi_ErrorText(), "Site %V1 is wrong");

    // save_text builds its message from its own text and then gives the
    // edit back the message error_text chose.
    KZi_ResetMessages();
    // The two texts are treated differently: the one from error_text is kept with its %V1
    // unreplaced, while save_text stores its message with %S1 already turned into SITE.
    ASSERT_EQ(run(stmt(call("error_text", {str("First %V1")})) + stmt(call("save_text", {str("Saved %S1")}))), 1);
    EXPECT_EQ(KZi_Run().messageOverride, -1);
    EXPECT_EQ(KZi_ErrorText(), "First %V1");
    char type[2], textOut[64];
    ASSERT_EQ(KZ_GetMessageText(type, 1, textOut, sizeof textOut), 0);
    EXPECT_STREQ(textOut, "Saved SITE");
    KZi_Run().messageOverride = 0;
}

// A 0 ends the list of flags for usr2, so of 5, 0, 7 only flag 5 is set, and the next two cases
// build on that. A slot with no function fails with 801, as does a call with more than five
// arguments, since a user function takes exactly five.
TEST_P(BuiltinsTest, UserSlots)
{
    runCases({
        {"usr2 sets flags with messages", stmt(call("usr2", {num(5), num(0), num(7)})) + ret(call("check_flag", {num(5)})),
         -1},
        {"usr2 stops at 0", ret(call("check_flag", {num(7)})), 0},
        {"usr4 tests flags", ret(call("usr4", {num(8), num(5)})), 1},
        {"empty slot", ret(call("usr1", {num(1)})), kSyntaxError},
        {"six arguments", ret(call("usr4", {num(1), num(2), num(3), num(4), num(5), num(6)})), kSyntaxError},
    });
    KZi_SetUsrFunction(3, [](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
        // A text argument arrives as a reference to a copy of the text.
        return static_cast<int32_t>(KZi_TextOf(a).size()) * 100 + b + c + d + e;
    });
    // Arguments left out arrive as 0: four characters times 100, plus 1, 2, 0 and 0, makes 403.
    EXPECT_EQ(run(ret(call("usr3", {str("ABCD"), num(1), num(2)}))), 403);
    // Empties the slot again, because the function is registered with the engine and not with this
    // fixture.
    KZi_SetUsrFunction(3, nullptr);
}

// Variable names ignore case, and index 0 of getvar asks for the number of elements: setting
// element 3 of A makes that 3. puts is written without stmt() because it has to be followed by its
// own semicolon, and the case that leaves it out must fail.
TEST_P(BuiltinsTest, EngineVariablesAndConsole)
{
    runCases({
        {"setvar and getvar", stmt(call("setvar", {str("colour"), str("blue")})) + same(call("getvar", {str("COLOUR")}),
                                                                                        "blue"), 0},
        {"elements", stmt(call("setvar", {str("A"), str("x"), num(3)})) + ret(call("getvar", {str("a"), num(0)})), 3},
        {"an element", same(call("getvar", {str("A"), num(3)}), "x"), 0},
        {"a missing variable reads empty", ret(call("strlen", {call("getvar", {str("NOPE")})})), 0},
        {"nameexpr", intVar("X") + assign("X", num(7)) + ret(call("nameexpr", {str("X")})), 7},
        {"nameexpr of nothing", ret(call("nameexpr", {str("Y")})), kSyntaxError},
        {"putch", ret(call("putch", {num(65)})), 65},
        {"puts", call("puts", {str("hello")}) + ";" + ret(num(2)), 2},
        {"puts without its semicolon", call("puts", {str("hello")}) + ret(num(2)), kSyntaxError},
        {"getche", ret(call("getche", {})), 0},
        {"quit", stmt(call("quit", {})) + ret(num(2)), 2},
    });
    char value[64] = {};
    // Engine variables outlive the logic that set them, so the caller can still read element 3
    // here.
    EXPECT_EQ(KZ_GetVarIndex("A", 3, value), 0);
    EXPECT_STREQ(value, "x");
}

// Runs the whole suite twice, so a case added to a list is tried on both execution paths without
// further work; the names tell in a report which path failed.
INSTANTIATE_TEST_SUITE_P(Builtins, BuiltinsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Compiled" : "Tokens"; });

} // namespace
