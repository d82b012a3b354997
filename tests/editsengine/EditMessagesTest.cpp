/*
 * Checks how the edits engine turns failed edits into numbered messages and counted error flags,
 * and how the exports hand both back to a caller. The fixture starts the engine on a metafile in a
 * temporary directory, binds a blank record to a layout and keeps one message frame. Many tests
 * change the record, the frame or the state behind KZi_Run(), add messages with failWith and read
 * the results back by number through message and flag. Flags, run state and hooks belong to the
 * engine, not to the fixture, so SetUp clears the flags and several tests restore what they
 * changed.
 */
#include "EditMessages.h"
#include "ErrorFlags.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "LogicFixture.h"
#include "TempDir.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ketrel;

namespace {

KZi_EditView g_view;
// Stands in for a loaded edit set: whatever the set handle, index 0 yields a copy of g_view and
// every other index is refused with -1. Fill g_view before the provider is used.
int32_t fakeEditView(int32_t, int32_t editIndex, KZi_EditView& out)
{
    if (editIndex != 0)
        return -1;
    out = g_view;
    return 0;
}

class EditMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = (dir / "edits.rmf").string();
        ketrel::test::logicMetafile().write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
        ASSERT_EQ(KZ_AllocRecord(20, &record), 0);
        // The record is blanked before the layout is bound, so a message made before any
        // KZ_UpdateRecord shows <BLANK> for its values.
        ASSERT_EQ(KZ_SetRecord(record, ' '), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record, "LAYOUT1"), 0);
        KZ_ClearAllFlags();
        // Entry i of the frame serves template position i + 1: %V1 reads LocalNum 400 (the site),
        // %V2 reads 390 and %V3 reads 220 (the sex).
        frame.localNums[0] = 400;
        frame.localNums[1] = 390;
        frame.localNums[2] = 220;
    }
    void TearDown() override
    {
        // The provider is a global hook, so it is removed here even for tests that installed none.
        KZi_SetEditViewProvider(nullptr);
        KZ_Exit();
    }

    // Adds the message of a failed edit whose message number is n.
    void failWith(int32_t n)
    {
        frame.messageNumber = n;
        // KZi_Catch turns an engine routine that ends early into a result code, so a failure in
        // there shows as a nonzero code in the assertion below.
        const int32_t code = KZi_Catch([&] { return KZi_AddEditMessage(0, frame); });
        ASSERT_EQ(code, 0);
    }

    // Returns the text of message i, counted from 1. Callers that want the type letter pass their
    // own two-byte buffer; otherwise a local one takes it.
    std::string message(int32_t i, char* type = nullptr)
    {
        char letter[2] = {'?', 0};
        char buffer[300] = {};
        EXPECT_EQ(KZ_GetMessageText(type ? type : letter, i, buffer, sizeof buffer), 0);
        return buffer;
    }

    // Drops the result code of KZ_CheckFlag, so n must lie in 1..1000; for other numbers the
    // export writes INT32_MIN and that would come back as the value.
    int32_t flag(int32_t n)
    {
        int32_t value = 0;
        KZ_CheckFlag(&value, n);
        return value;
    }

    quarnel::test::TempDir dir;
    quarnel::ScriptedMessageBox boxes;
    int32_t record = -1;
    KZi_MessageFrame frame;
};

TEST_F(EditMessagesTest, EditMessageExpandsItsTemplateAndCountsItsFlag)
{
    failWith(5);
    ASSERT_EQ(KZi_MessageCount(), 1);
    EXPECT_EQ(message(1), "Site, then (1), then <BLANK>");
    EXPECT_EQ(flag(5), 1);

    // The text fills the layout from column 1: site C509, date 20010315, sex 1.
    ASSERT_EQ(KZ_UpdateRecord(record, "C509200103151"), 0);
    std::strcpy(KZi_Run().runningEdit.name, "Sex Check");
    // Template 6 takes the edit's name from runningEdit and its closing words from lastDateCheck,
    // where 32 reads as "missing the day".
    KZi_Run().lastDateCheck = 32;
    failWith(6);
    EXPECT_EQ(message(2), "SEX of Sex Check: missing the day");
    failWith(5);
    EXPECT_EQ(message(3), "Site, then (1), then C509");
}

// A template is read once for the messages of one start of the engine; the
// next start reads the templates of its own metafile.
TEST_F(EditMessagesTest, TemplatesComeFromTheMetafileOfThisStart)
{
    failWith(5);
    failWith(5);
    EXPECT_EQ(message(2), "Site, then (1), then <BLANK>");

    // A full stop and start is needed here. The record handle is allocated again for the new
    // start, and the message list begins again at 1.
    KZ_Exit();
    ketrel::test::MetafileFixture other = ketrel::test::logicMetafile();
    ketrel::test::EmbeddedFile* erms = other.find("_RE_ERMS.DBF");
    ASSERT_NE(erms, nullptr);
    erms->image = ketrel::test::dbfImage(
        {{"NUM", 'N', 4}, {"MESSAGE", 'C', 60}},
        {ketrel::test::number(5, 4) + ketrel::test::text("Other template for %F1", 60)});
    // The count is kept beside the image, so it has to be brought in line with the single row
    // built above.
    erms->recordCount = 1;
    const std::string path = (dir / "other.rmf").string();
    other.write(path);
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    ASSERT_EQ(KZ_AllocRecord(20, &record), 0);
    ASSERT_EQ(KZ_InitRecordLayout(record, "LAYOUT1"), 0);
    failWith(5);
    EXPECT_EQ(message(1), "Other template for Site");
}

TEST_F(EditMessagesTest, MissingTemplateStillAddsTheMessage)
{
    // The metafile has no template 77. The failure must still give a message, with the number in
    // its text, and must still count its flag.
    failWith(77);
    EXPECT_EQ(message(1), "<KETREL Message: Error message number 77 not found>");
    EXPECT_EQ(flag(77), 1);
}

TEST_F(EditMessagesTest, OverridesChooseTheMessage)
{
    // A positive override replaces the edit's number altogether: template 6 is expanded and flag 6
    // counts, while flag 5 stays at 0.
    KZi_Run().messageOverride = 6;  // error_msg(6)
    failWith(5);
    EXPECT_EQ(flag(6), 1);
    EXPECT_EQ(flag(5), 0);
    EXPECT_EQ(message(1).substr(0, 6), "SEX of");

    // With -1 the text from KZi_SetErrorText is used as the template, and the flag counted is
    // again that of the frame's own number.
    KZi_Run().messageOverride = -1;  // error_text("...")
    KZi_SetErrorText("Site %V1 and sex %V3 disagree");
    ASSERT_EQ(KZ_UpdateRecord(record, "C619        2"), 0);
    failWith(5);
    EXPECT_EQ(message(2), "Site C619 and sex 2 disagree");
    EXPECT_EQ(flag(5), 1) << "the edit's own number is counted";
    KZi_Run().messageOverride = 0;
}

// A template may name many positions, each several times and in any order;
// each shows its own field, and an empty position shows nothing.
TEST_F(EditMessagesTest, ManyPositionsInOneTemplateEachShowTheirField)
{
    ASSERT_EQ(KZ_UpdateRecord(record, "C619        2"), 0);
    // Positions 5 and 6 now repeat the sex and the site, while 7 and 9 stay without a field. In
    // the result %V2 gives <BLANK> because the date is blank in the record, %V7 and %V9 because
    // the frame names no field there.
    frame.localNums[4] = 220;
    frame.localNums[5] = 400;
    KZi_Run().messageOverride = -1;
    KZi_SetErrorText("%V3|%V1|%V7|%V2|%V9|%V5|%V1|%V3|%V6|%V3");
    failWith(5);
    KZi_Run().messageOverride = 0;
    EXPECT_EQ(message(1), "2|C619|<BLANK>|<BLANK>|<BLANK>|2|C619|2|C619|2");
}

TEST_F(EditMessagesTest, FourHundredthMessageIsTheOverflowNotice)
{
    KZi_EditCounters counters;
    // The engine keeps a pointer to this local object, so it must be set back to null before the
    // test returns.
    KZi_Run().currentEdit = &counters;
    KZi_Run().currentEditIndex = 3;
    // Failures 1 to 399 are stored and counted for the edit, number 400 stores the notice in its
    // place, and 401 to 450 store nothing. Flag 1 is counted on all 450.
    for (int i = 0; i < 450; ++i)
        failWith(1);
    KZi_Run().currentEdit = nullptr;

    EXPECT_EQ(KZi_MessageCount(), 400);
    EXPECT_EQ(message(399), "Site is not valid");
    char type[2] = {};
    EXPECT_EQ(message(400, type), "Edit Engine Message: MAXIMUM OF 399 ERRORS PER RECORD EXCEEDED.");
    EXPECT_STREQ(type, "E");
    EXPECT_EQ(counters.failures, 399) << "the notice and the dropped messages count for no edit";
    EXPECT_EQ(flag(1), 450) << "every failure still counts its flag";
    int32_t count = 0;
    EXPECT_EQ(KZ_GetMessageCount(&count), 0);
    EXPECT_EQ(count, 400);
}

TEST_F(EditMessagesTest, RefusedMemoryEndsTheExportAndAddsNothing)
{
    KZi_EditCounters counters;
    KZi_Run().currentEdit = &counters;
    // Makes the next memory request fail; the 0 below switches this off again before anything else
    // asks for memory. The export's code is 31000 plus the tag of the refused allocation, and
    // neither the message list nor the edit's counter may have moved.
    KZi_FailNthMemoryRequest(1);
    EXPECT_EQ(KZi_Catch([] { return KZi_AddMessage("text", KZi_MSG_ERROR, 3); }), 31000 + KZi_MessageTextTag);
    KZi_FailNthMemoryRequest(0);
    KZi_Run().currentEdit = nullptr;
    EXPECT_EQ(KZi_MessageCount(), 0);
    EXPECT_EQ(counters.failures, 0);
}

TEST_F(EditMessagesTest, MessageTextExportCodesAndCuts)
{
    KZi_AddMessage("a warning", KZi_MSG_WARNING, 9);
    KZi_AddMessage("a note", KZi_MSG_PLAIN, 0);
    char type[2] = {'?', 0};
    char buffer[8];
    // Message numbers start at 1. Zero and numbers below -1 answer 314, a number past the end of
    // the list answers 313, and -1 asks for the error text.
    EXPECT_EQ(KZ_GetMessageText(type, 0, buffer, sizeof buffer), 314);
    EXPECT_EQ(KZ_GetMessageText(type, -2, buffer, sizeof buffer), 314);
    EXPECT_EQ(KZ_GetMessageText(type, 3, buffer, sizeof buffer), 313);

    // The length given here includes the terminator, so 5 leaves room for four characters of "a
    // warning".
    EXPECT_EQ(KZ_GetMessageText(type, 1, buffer, 5), 0);
    EXPECT_STREQ(type, "W");
    EXPECT_STREQ(buffer, "a wa") << "cut to the buffer's length";
    EXPECT_EQ(KZ_GetMessageText(type, 2, buffer, sizeof buffer), 0);
    EXPECT_STREQ(type, "M");

    KZi_SetErrorText("Missing field \"SITE\" in edit \"E1\"");
    type[0] = 'x';
    char error[64];
    EXPECT_EQ(KZ_GetMessageText(type, -1, error, sizeof error), 0);
    EXPECT_STREQ(error, "Missing field \"SITE\" in edit \"E1\"");
    EXPECT_EQ(type[0], 'x') << "index -1 leaves the type letter alone";

    KZi_ResetMessages();
    EXPECT_EQ(KZ_GetMessageText(type, 1, buffer, sizeof buffer), 313);
}

TEST_F(EditMessagesTest, MessagesLeadBackToTheirEditSet)
{
    // Only the handle matters here: it must name a live object with the edit set tag. The edit's
    // data comes from fakeEditView.
    const int32_t set = KZi_alloc(KZi_Class::Engine, KZi_Tag::EditSet, false, 16);
    // The 2 comes back as the number of fields, the 4 is what %K shows, and the list holds the
    // LocalNums of the site and the sex.
    g_view = {"Site Check", 2, 4, {400, 220}};
    KZi_SetEditViewProvider(&fakeEditView);
    // A new message takes its set and its edit from these two values, so they must be in place
    // before failWith.
    KZi_Run().lastRunSet = set;
    KZi_Run().currentEditIndex = 0;
    failWith(5);

    int32_t setOut = -1, editOut = -1;
    EXPECT_EQ(KZ_GetEditSetHandle(1, &setOut, &editOut), 0);
    EXPECT_EQ(setOut, set);
    EXPECT_EQ(editOut, 0);

    char type[2], textOut[100], name[51];
    int32_t number = 0, fields = -1;
    EXPECT_EQ(KZ_GetMessageTextEx(type, 1, textOut, sizeof textOut, &number, &setOut, &editOut, name, &fields), 0);
    EXPECT_EQ(number, 5);
    EXPECT_STREQ(name, "Site Check");
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(KZ_GetMessageTextEx(type, -1, textOut, sizeof textOut, &number, &setOut, &editOut, name, &fields), 314)
        << "the error text is delivered, then the message index is refused";

    // The caller's template is expanded with the edit's fields.
    ASSERT_EQ(KZ_UpdateRecord(record, "C340        1"), 0);
    // %C2 gives the column of the second field: the site takes columns 1 to 4 and the date 5 to
    // 12, so the sex stands in 13.
    char info[32];
    EXPECT_EQ(KZ_GetEditInfo(set, 0, "%C2 %F1=%V1 %K (%E)", info, sizeof info), 0);
    EXPECT_STREQ(info, "(13) Site=C340 4 (Site Check)");
    // The text length counts characters; the buffer holds them and the
    // terminator, and nothing beyond is written.
    std::memset(info, '#', sizeof info);
    // Unlike KZ_GetMessageText, this length leaves out the terminator: 6 gives "C340C3" in bytes 0
    // to 5 and the terminator in byte 6, so byte 7 must keep its mark.
    EXPECT_EQ(KZ_GetEditInfo(set, 0, "%V1%V1%V1%V1%V1%V1%V1%V1", info, 6), 0);
    EXPECT_STREQ(info, "C340C3") << "cut to the caller's length";
    EXPECT_EQ(info[7], '#');
    EXPECT_EQ(KZ_GetEditInfo(set, 0, "%V1", info, 0), 0);
    EXPECT_STREQ(info, "");

    // Once the set is gone its messages no longer lead anywhere.
    KZi_Free(set);
    // The message itself still exists; only the way back is refused, and both outputs are set to 0
    // rather than left at their old values.
    EXPECT_EQ(KZ_GetEditSetHandle(1, &setOut, &editOut), 315);
    EXPECT_EQ(setOut, 0);
    EXPECT_EQ(editOut, 0);
    EXPECT_EQ(KZ_GetEditInfo(set, 0, "%V1", info, sizeof info), 315);
}

TEST_F(EditMessagesTest, FlagExports)
{
    // Setting accepts 1 to 1001 but reading only 1 to 1000, so 1001 is the one row where the two
    // results differ. A refused read writes INT32_MIN.
    struct Case {
        int32_t number;
        int32_t setResult;
        int32_t checkResult;
    } cases[] = {{0, 322, 320}, {1, 0, 0}, {1000, 0, 0}, {1001, 0, 320}, {1002, 322, 320}};
    for (const auto& c : cases) {
        EXPECT_EQ(KZ_SetFlag(c.number, 3), c.setResult) << c.number;
        int32_t value = -1;
        EXPECT_EQ(KZ_CheckFlag(&value, c.number), c.checkResult) << c.number;
        EXPECT_EQ(value, c.checkResult == 0 ? 3 : INT32_MIN) << c.number;
    }
    // Flags 1 and 1000 still hold 3 from the loop. With -10 in flag 7 the count is 3 and the sum
    // -4, so a negative flag counts as set.
    KZ_SetFlag(7, -10);
    int32_t count = 0, sum = 0;
    EXPECT_EQ(KZ_CountFlags(&count), 0);
    EXPECT_EQ(KZ_SumFlags(&sum), 0);
    EXPECT_EQ(count, 3) << "flag 1001 can be set but is not counted";
    EXPECT_EQ(sum, 3 + 3 - 10);
    EXPECT_EQ(KZ_ClearAllFlags(), 0);
    EXPECT_EQ(KZ_CountFlags(&count), 0);
    EXPECT_EQ(count, 0);
    int32_t value = -1;
    EXPECT_EQ(KZ_CheckFlag(&value, 5), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(EditMessagesTest, EngineFlagRoutines)
{
    // usr2(5, 0, 7): stops before the first 0.
    EXPECT_EQ(KZi_Catch([] { return KZi_UsrSetFlags(5, 0, 7, 0, 0); }), 0);
    EXPECT_EQ(flag(5), 1);
    EXPECT_EQ(flag(7), 0);
    ASSERT_EQ(KZi_MessageCount(), 1);
    int32_t number = 0, set = 0, edit = 0, fields = 0;
    char type[2], textOut[64], name[51];
    KZ_GetMessageTextEx(type, 1, textOut, sizeof textOut, &number, &set, &edit, name, &fields);
    EXPECT_EQ(number, 5);
    EXPECT_STREQ(type, "E");

    // The rows rely on flag 5 being set above and on flags 6 and 8 to 11 being 0.
    struct Case {
        int32_t a, b, c, d, e, expected;
    } cases[] = {
        {5, 0, 0, 0, 0, 1},
        {6, 5, 0, 0, 0, 1},
        {6, 0, 5, 0, 0, 0},     // a 0 argument ends the list
        {6, 8, 9, 10, 11, 0},
        {6, 8, 9, 10, 2000, 1}, // a number outside 1..1000 reads as set
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZi_UsrAnyFlag(c.a, c.b, c.c, c.d, c.e), c.expected) << c.a << "," << c.b << "," << c.c;
}

TEST_F(EditMessagesTest, FlagRoutinesNoteForTheDebugger)
{
    // Static, so that the lambda below can reach it without a capture. It then keeps its text
    // between runs of the test, hence the clear.
    static std::string notes;
    notes.clear();
    const auto attached = KZi_DebugNoteHook;
    KZi_DebugNoteHook = [](std::string_view text) { notes += text; };

    EXPECT_EQ(KZi_Catch([] { return KZi_UsrSetFlags(5, 0, 0, 0, 0); }), 0);
    // The flag's note comes first, then the message text. No frame supplies fields here, so the
    // field name and column are empty and the value reads <BLANK>.
    EXPECT_EQ(notes, "Error flag 5 set to 1\n, then , then <BLANK>\n");

    // usr4 reads as KZ_CheckFlag does: only a set flag is noted.
    const struct {
        int32_t a, b;
        const char* note;
    } cases[] = {{6, 5, "Flag 5 returned 1\n"}, {5, 0, "Flag 5 returned 1\n"}, {6, 2000, ""}, {6, 0, ""}};
    for (const auto& c : cases) {
        notes.clear();
        KZi_UsrAnyFlag(c.a, c.b, 0, 0, 0);
        EXPECT_EQ(notes, c.note) << c.a << "," << c.b;
    }
    notes.clear();
    int32_t value = 0;
    EXPECT_EQ(KZ_CheckFlag(&value, 5), 0);
    EXPECT_EQ(KZ_CheckFlag(&value, 6), 0);
    EXPECT_EQ(notes, "Flag 5 returned 1\n");
    // Only EXPECT checks stand between here and the change of the hook, so a failed check cannot
    // skip this.
    KZi_DebugNoteHook = attached;
}

} // namespace
