// Loading edit sets and running their edits: options, run flags,
// pre-emption, suppression, statuses, counters and messages.

#include "EditSetFixture.h"
#include "EditSets.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "Ketrel32.h"
#include "LogicFixture.h"
#include "MemoryTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace ketrel::test {
namespace {

// Holds what KZ_GetEditInfoEx reports for one edit of the set. A status of 0 means that no run or
// option has marked the edit.
struct EditState {
    int32_t status = 0, options = 0, failures = 0, warnings = 0, preempted = 0;
};

class EditRunsTest : public ::testing::Test {
protected:
    void TearDown() override { KZ_Exit(); }

    // Indexes of the standard edits below.
    enum { SiteRequired, SiteAndSex, GradeAndSite, GradeAlone, SexWarns, NotBound, SiteAndSexFails };

    // The order must match the enum above, because tests use its values as indexes. The number
    // after each name is the edit's message number and so its error flag. Only 11 and 15 have
    // templates, and NOTBOUND is a field that LAYOUT1 does not carry.
    static EditSetMetafile standardEdits()
    {
        EditSetMetafile m;
        m.edits = {
            {"Site required", 11, {kSite}, failLogic(), "", ""},
            {"Site and sex", 12, {kSite, kSex}, passLogic(), "", ""},
            {"Grade and site", 13, {kGrade, kSite}, passLogic(), "", ""},
            {"Grade alone", 14, {kGrade}, passLogic(), "", ""},
            {"Sex warns", 15, {kSex}, warnLogic(), "", ""},
            {"Not bound", 16, {kNotBound}, passLogic(), "", ""},
            {"Site and sex fails", 17, {kSite, kSex}, failLogic(), "", ""},
        };
        m.sets = {{"ALL", {0, 1, 2, 3, 4, 5, 6}}};
        m.messages = {{11, "Site %V1 is required"}, {15, "Sex %V1 is odd"}};
        return m;
    }

    // Writes the metafile, starts the engine, loads the named set and leaves the handles in
    // record_ and set_. Tests that need their own edits pass a changed copy of standardEdits().
    void start(const EditSetMetafile& m = standardEdits(), const char* setName = "ALL", int32_t preload = 1)
    {
        record_ = startWith(m.build(), dir_.path().string());
        ASSERT_EQ(KZ_LoadEditSet(&set_, setName, &loadStatus_, preload), 0);
        KZ_ClearAllFlags();  // flags outlive KZ_Init
    }

    // Blanks the whole record first, so nothing of an earlier text remains behind a shorter one.
    // The length is passed on its own, and an empty text leaves the record all blank.
    void setRecord(const std::string& text)
    {
        ASSERT_EQ(KZ_SetRecord(record_, ' '), 0);
        if (!text.empty()) {
            ASSERT_EQ(KZ_UpdateRecordEx(record_, text.data(), 1, static_cast<int32_t>(text.size())), 0);
        }
    }

    // Runs the whole set and returns the number of messages the run produced. The overflow notice
    // counts as one, so 400 is the highest value.
    int32_t runBatch(int32_t flags)
    {
        int32_t count = -1;
        EXPECT_EQ(KZ_RunBatch(set_, flags, &count), 0);
        return count;
    }

    EditState state(int32_t edit)
    {
        EditState s;
        char name[51];
        int32_t fields = 0;
        EXPECT_EQ(KZ_GetEditInfoEx(set_, edit, name, &fields, &s.status, &s.options, &s.failures, &s.warnings,
                                   &s.preempted),
                  0);
        return s;
    }

    // Takes the word by value because KZ_EditOptions wants a pointer. Do not pass -1: the export
    // takes that as a request to read.
    void setOptions(int32_t edit, int32_t options) { ASSERT_EQ(KZ_EditOptions(set_, edit, &options), 0); }

    std::string message(int32_t index, std::string* type = nullptr)
    {
        char letter[2] = {};
        char text[256] = {};
        EXPECT_EQ(KZ_GetMessageText(letter, index, text, sizeof text), 0);
        if (type)
            *type = letter;
        return text;
    }

    quarnel::test::TempDir dir_;
    int32_t record_ = -1;
    int32_t set_ = 0;
    // Starts at -1 so that a load which writes no status can be told from one that does.
    int32_t loadStatus_ = -1;
};

// SITE DXDATE   SEX GRADE AGE
const std::string kFullRecord = "C509" "20200115" "2" "3" "061";

TEST_F(EditRunsTest, LoadReportsTheFirstMissingFieldAndNeverRunsItsEdit)
{
    start();
    // A missing field does not refuse the load: the call answers 0 with a usable handle, and only
    // the status and the error text tell of it.
    EXPECT_NE(set_, 0);
    EXPECT_EQ(loadStatus_, KZi_LOAD_MISSING_FIELD);
    char text[256] = {};
    ASSERT_EQ(KZ_GetMessageText(nullptr, -1, text, sizeof text), 0);
    EXPECT_STREQ(text, "Missing field \"NOTBOUND\" in edit \"Not bound\"");

    char name[51];
    int32_t count = 0, flags = 0, local = 0;
    ASSERT_EQ(KZ_GetEditSetInfo(set_, name, &count, &flags, &local), 0);
    EXPECT_STREQ(name, "ALL");
    EXPECT_EQ(count, 7);
    // Before the first run the flags and the LocalNum both read -1. A batch then stores its flags,
    // and 0 as the LocalNum because it is not tied to one field.
    EXPECT_EQ(flags, -1);
    EXPECT_EQ(local, -1);

    setRecord(kFullRecord);
    runBatch(3);
    EXPECT_EQ(state(NotBound).status, KZi_STATUS_MISSING_FIELD);
    // For an edit with a missing field this value is the negated LocalNum of that field.
    EXPECT_EQ(state(NotBound).preempted, -kNotBound);
    ASSERT_EQ(KZ_GetEditSetInfo(set_, name, &count, &flags, &local), 0);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(local, 0);
}

// Free entries of the field table hold LocalNum -1: an edit naming -1 must
// not take one of them for its field.
TEST_F(EditRunsTest, LocalNumMinusOneFindsNoFieldAmongFreeEntries)
{
    EditSetMetafile m = standardEdits();
    m.edits.push_back({"Minus one", 18, {-1}, failLogic(), "", ""});
    // The new edit is number 7 in the metafile but the only one in its set, so the state calls
    // below use index 0.
    m.sets = {{"ODD", {7}}};
    start(m, "ODD");
    // Guards the test itself: without a free entry in the field table there would be nothing for
    // -1 to match by mistake.
    bool anyFree = false;
    for (int32_t f = 0; f < KZi_FieldCount(); ++f)
        anyFree = anyFree || KZi_FieldAt(f)->isFree();
    ASSERT_TRUE(anyFree) << "the fixture must leave a free entry";
    EXPECT_EQ(loadStatus_, KZi_LOAD_MISSING_FIELD);

    setRecord(kFullRecord);
    EXPECT_EQ(runBatch(0), 0);
    EXPECT_EQ(state(0).status, KZi_STATUS_MISSING_FIELD);
    EXPECT_EQ(state(0).failures, 0);
}

// Each load takes the blank-first-month-digit switch from the engine
// variable: "Y" in either case turns it on, anything else off.
TEST_F(EditRunsTest, LoadTakesTheBlankFirstMonthDigitSwitch)
{
    start();
    // The values alternate between on and off, so a load that failed to read the variable again
    // would keep the wrong setting and be caught. "YES" shows that the whole value must be the
    // single letter.
    const std::pair<const char*, bool> cases[] = {{"y", true}, {"N", false}, {"Y", true}, {"YES", false}};
    for (const auto& [value, on] : cases) {
        SCOPED_TRACE(value);
        ASSERT_EQ(KZ_SetVar("BLANKFIRSTMONTHDIGIT", value), 0);
        int32_t handle = 0, status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&handle, "ALL", &status, 1), 0);
        EXPECT_EQ(KZi_Marks().blankFirstMonthDigit, on);
        KZ_FreeEditSet(handle);
    }
}

TEST_F(EditRunsTest, BatchRecordsOutcomesAndMessagesOfFailuresAndWarnings)
{
    start();
    setRecord(kFullRecord);
    // The three are Site required, Sex warns and Site and sex fails. Messages follow the order of
    // the edits in the set.
    EXPECT_EQ(runBatch(0), 3);
    EXPECT_EQ(state(SiteRequired).status, KZi_STATUS_FAILED);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_PASSED);
    EXPECT_EQ(state(SexWarns).status, KZi_STATUS_WARNING);
    EXPECT_EQ(state(SiteAndSexFails).status, KZi_STATUS_FAILED);

    std::string type;
    EXPECT_EQ(message(1, &type), "Site C509 is required");
    EXPECT_EQ(type, "E");
    EXPECT_EQ(message(2, &type), "Sex 2 is odd");
    EXPECT_EQ(type, "W");
    int32_t set = 0, edit = -1;
    // The third message leads back to index 6, so the index stored with a message is the edit's
    // place in the set and not the message's number.
    ASSERT_EQ(KZ_GetEditSetHandle(3, &set, &edit), 0);
    EXPECT_EQ(set, set_);
    EXPECT_EQ(edit, SiteAndSexFails);
    int32_t flag = 0;
    ASSERT_EQ(KZ_CheckFlag(&flag, 11), 0);
    EXPECT_EQ(flag, 1);

    // Counters accumulate over runs; statuses describe the last one.
    runBatch(0);
    EXPECT_EQ(state(SiteRequired).failures, 2);
    EXPECT_EQ(state(SexWarns).warnings, 2);
}

// A preloaded edit keeps its message frame from run to run: each run's
// message shows that run's record, and once the layout is freed its fields
// are gone from the frame until a layout carries them again.
TEST_F(EditRunsTest, MessagesFollowEachRunsRecordAndTheFieldsBoundNow)
{
    start();
    // The first site returns in the third run, so neither a text kept from run 1 nor one kept from
    // run 2 could pass all three rows.
    const std::pair<const char*, const char*> runs[] = {
        {"C509", "Site C509 is required"}, {"C619", "Site C619 is required"}, {"C509", "Site C509 is required"}};
    for (const auto& [site, shown] : runs) {
        setRecord(std::string(site) + "20200115" "2" "3" "061");
        ASSERT_EQ(runBatch(0), 3);
        EXPECT_EQ(message(1), shown);
    }

    // With the layout gone the edit still gives a message, but the old site must not appear in it.
    ASSERT_EQ(KZ_FreeRecordLayout("LAYOUT1"), 0);
    runBatch(0);
    const std::string unbound = message(1);
    EXPECT_EQ(unbound.find("C509"), std::string::npos) << unbound;

    int32_t other = -1;
    ASSERT_EQ(KZ_AllocRecord(kRecordLength, &other), 0);
    ASSERT_EQ(KZ_InitRecordLayout(other, "LAYOUT1"), 0);
    // setRecord writes to record_, so it has to point to the record that the layout is bound to
    // now.
    record_ = other;
    setRecord("C340" "20200115" "2" "3" "061");
    runBatch(0);
    EXPECT_EQ(message(1), "Site C340 is required");
}

// Which edits an options word and the run flags pre-empt, on a record whose
// fields are all blank.
TEST_F(EditRunsTest, OptionsWordDecidesWhetherRunFlagsApply)
{
    // The edit under test fails whenever it runs, so a status of FAILED means that it was not
    // pre-empted.
    struct Case {
        const char* name;
        int32_t options;
        int32_t flags;
        int32_t expectedStatus;
    };
    // 9 is 8 + 1, so it does not equal 8 and the edit is not suppressed; its own bit 1 then skips
    // it on the blank site even though the run gives no flags. 8 | 512 is not exactly 8 either,
    // and with run flags of 0 nothing stops the edit.
    const Case cases[] = {
        {"word 0 is never pre-empted", 0, 3, KZi_STATUS_FAILED},
        {"word 512 takes the run flags", 512, 1, KZi_STATUS_SKIPEMPTY},
        {"word 512 without flags runs", 512, 0, KZi_STATUS_FAILED},
        {"exactly 8 suppresses in a batch", 8, 3, KZi_STATUS_SUPPRESSED},
        {"9 runs under its own SKIPEMPTY", 9, 0, KZi_STATUS_SKIPEMPTY},
        {"bit 8 with other bits does not suppress a batch", 8 | 512, 0, KZi_STATUS_FAILED},
    };
    start();
    setRecord("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOptions(SiteRequired, c.options);
        runBatch(c.flags);
        EXPECT_EQ(state(SiteRequired).status, c.expectedStatus);
    }
}

TEST_F(EditRunsTest, SingleFieldRunSuppressesAnyWordWithBit8AndSkipsEditsOfOtherFields)
{
    start();
    setRecord(kFullRecord);
    // The same word 9 does not suppress in a batch. A run for a single field looks at bit 8 alone,
    // whatever other bits are set.
    setOptions(SiteRequired, 9);
    int32_t count = -1;
    ASSERT_EQ(KZ_RunSingle(set_, kSite, 0, &count), 0);
    EXPECT_EQ(state(SiteRequired).status, KZi_STATUS_SUPPRESSED);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_OTHER_FIELD) << "two fields, flag 4 not given";
    EXPECT_EQ(state(SexWarns).status, KZi_STATUS_OTHER_FIELD);

    // The flag lets edits of several fields take part as long as the given field is one of them.
    // Only Site and sex fails gives a message, because Site required is still suppressed.
    ASSERT_EQ(KZ_RunSingle(set_, kSite, KZi_RUN_ALL_OF_FIELD, &count), 0);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_PASSED);
    EXPECT_EQ(state(SiteAndSexFails).status, KZi_STATUS_FAILED);
    EXPECT_EQ(count, 1);

    char name[51];
    int32_t editCount = 0, flags = 0, local = 0;
    ASSERT_EQ(KZ_GetEditSetInfo(set_, name, &editCount, &flags, &local), 0);
    EXPECT_EQ(flags, KZi_RUN_ALL_OF_FIELD);
    EXPECT_EQ(local, kSite);
    // A field number that no loaded field carries is refused as such, before the set matters.
    EXPECT_EQ(KZ_RunSingle(set_, 12345, 0, &count), KZ_ERR_SINGLE_NO_FIELD);
}

TEST_F(EditRunsTest, SkipEmptyExemptsGradeOnlyInEditsOfSeveralFields)
{
    start();
    setRecord("C509" "20200115" "2" " " "061");  // GRADE (LocalNum 485) blank
    // The blank grade stops the edit that tests it alone, but not the one that tests it together
    // with the site.
    runBatch(KZi_RUN_SKIPEMPTY);
    EXPECT_EQ(state(GradeAndSite).status, KZi_STATUS_PASSED);
    EXPECT_EQ(state(GradeAlone).status, KZi_STATUS_SKIPEMPTY);
    EXPECT_EQ(state(GradeAlone).preempted, 1);

    // A field the caller exempts counts as not tested in an edit of several fields.
    setRecord("C509" "20200115" " " "3" "061");  // SEX blank
    runBatch(KZi_RUN_SKIPEMPTY);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_SKIPEMPTY);
    // Option 4 gives SEX the treatment that GRADE has above: in an edit of several fields its
    // blank no longer skips the edit.
    int32_t exempt = 4;
    ASSERT_EQ(KZ_FieldOptions(KZ_FieldHandleByLocal(kSex, ""), &exempt), 0);
    runBatch(KZi_RUN_SKIPEMPTY);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_PASSED);
}

TEST_F(EditRunsTest, EmptyMeansBlanksUpToLengthOrFirstNul)
{
    struct Case {
        std::string site;
        bool empty;
    };
    // The site with the leading NUL is built with an explicit length; from a plain literal the
    // string would end at once and lose "ABC". "   A" shows that all four characters are examined.
    const Case cases[] = {{"    ", true}, {" A  ", false}, {std::string("\0ABC", 4), true}, {"   A", false}};
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        // Restores the full record each time, so the site is the only field that differs between
        // the cases.
        setRecord(kFullRecord);
        ASSERT_EQ(KZ_UpdateRecordEx(record_, c.site.data(), 1, 4), 0);
        runBatch(KZi_RUN_SKIPEMPTY);
        EXPECT_EQ(state(SiteRequired).status, c.empty ? KZi_STATUS_SKIPEMPTY : KZi_STATUS_FAILED);
    }
}

TEST_F(EditRunsTest, SkipFailSeesMarksOfOneFieldEditsRunBeforeIt)
{
    // "Site and sex" runs before "Site required" and sees the previous
    // record's mark; the copy after it sees this record's mark.
    EditSetMetafile m = standardEdits();
    // Positions in this set differ from the enum: 0 is Site and sex, 1 is Site required, 2 is Site
    // and sex fails.
    m.sets = {{"ORDERED", {SiteAndSex, SiteRequired, SiteAndSexFails}}};
    start(m, "ORDERED");
    setRecord(kFullRecord);
    // In the first run nothing is marked when edit 0 is reached, so it passes. Edit 1 then fails
    // and marks SITE, which skips edit 2.
    runBatch(KZi_RUN_SKIPFAIL);
    EXPECT_EQ(state(0).status, KZi_STATUS_PASSED) << "no mark yet";
    EXPECT_EQ(state(1).status, KZi_STATUS_FAILED);
    EXPECT_EQ(state(2).status, KZi_STATUS_SKIPFAIL);
    EXPECT_EQ(state(2).preempted, 1);

    // Marks are not cleared between runs, so edit 0 is now stopped by the failure of edit 1 in the
    // run before.
    runBatch(KZi_RUN_SKIPFAIL);
    EXPECT_EQ(state(0).status, KZi_STATUS_SKIPFAIL) << "the mark of the previous run";

    // A one-field edit that does not run leaves the field's mark as it was.
    setOptions(1, 8);
    runBatch(KZi_RUN_SKIPFAIL);
    EXPECT_EQ(state(0).status, KZi_STATUS_SKIPFAIL) << "a suppressed edit leaves the mark";
}

TEST_F(EditRunsTest, WarningsOffNeitherCountsNorReportsAndClearsTheMark)
{
    EditSetMetafile m = standardEdits();
    m.sets = {{"SEX", {SexWarns, SiteAndSex}}};
    m.edits[SiteAndSex].fields = {kSite, kSex};
    start(m, "SEX");
    setRecord(kFullRecord);
    EXPECT_EQ(runBatch(0), 1);
    // SexWarns comes first and marks SEX, and the edit behind it in the same run is skipped. Its
    // warning counter now stands at 2.
    runBatch(KZi_RUN_SKIPFAIL);
    EXPECT_EQ(state(1).status, KZi_STATUS_SKIPFAIL) << "the warning marked SEX";

    // With warnings off the edit still runs and its outcome is kept in the status with one more
    // bit, but the run returns 0 messages and the counter stays at 2.
    EXPECT_EQ(runBatch(KZi_RUN_WARNINGS_OFF | KZi_RUN_SKIPFAIL), 0);
    EXPECT_EQ(state(0).status, KZi_STATUS_WARNING | KZi_STATUS_WARNING_NOT_COUNTED);
    EXPECT_EQ(state(0).warnings, 2);
    EXPECT_EQ(state(1).status, KZi_STATUS_PASSED) << "the uncounted warning cleared the mark";
}

TEST_F(EditRunsTest, MessageListStopsAtTheOverflowNotice)
{
    EditSetMetafile m;
    m.nameIndex = false;
    FixtureSet all{"MANY", {}};
    // All 450 edits share message number 7, for which there is no template, and need no fields, so
    // every one of them fails on any record.
    for (int i = 0; i < 450; ++i) {
        m.edits.push_back({"Fails " + std::to_string(i), 7, {}, failLogic(), "", ""});
        all.edits.push_back(i);
    }
    m.sets = {all};
    start(m, "MANY");
    EXPECT_EQ(runBatch(0), 400);
    EXPECT_EQ(message(399), "<KETREL Message: Error message number 7 not found>");
    std::string type;
    EXPECT_EQ(message(400, &type), "Edit Engine Message: MAXIMUM OF 399 ERRORS PER RECORD EXCEEDED.");
    EXPECT_EQ(type, "E");
    // Index 398 is the 399th failure and the last one counted for its edit. Index 399 meets the
    // full list and brings the notice, so its counter stays at 0, as do those after it.
    EXPECT_EQ(state(398).failures, 1);
    EXPECT_EQ(state(399).failures, 0);
    EXPECT_EQ(state(449).failures, 0);
    int32_t flag = 0;
    ASSERT_EQ(KZ_CheckFlag(&flag, 7), 0);
    EXPECT_EQ(flag, 450) << "flags count every failure";
}

TEST_F(EditRunsTest, SuppressedFieldMarksItsEditsUntilReleased)
{
    start();
    setRecord(kFullRecord);
    const int32_t sex = KZ_FieldHandleByLocal(kSex, "");
    // Option 8 on a field reaches every edit that uses it. Site required does not use SEX and
    // still runs.
    int32_t suppress = 8;
    ASSERT_EQ(KZ_FieldOptions(sex, &suppress), 0);
    runBatch(0);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_FIELD_SUPPRESSED);
    EXPECT_EQ(state(SexWarns).status, KZi_STATUS_FIELD_SUPPRESSED);
    EXPECT_EQ(state(SiteRequired).status, KZi_STATUS_FAILED);

    int32_t release = 0;
    ASSERT_EQ(KZ_FieldOptions(sex, &release), 0);
    runBatch(0);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_PASSED);
}

TEST_F(EditRunsTest, ARowOfOptionChangesMarksTheEditsAsItsLastChangeLeavesThem)
{
    start();
    setRecord(kFullRecord);
    runBatch(0);
    ASSERT_EQ(state(SiteAndSex).status, KZi_STATUS_PASSED);
    ASSERT_EQ(state(SiteRequired).status, KZi_STATUS_FAILED);

    const int32_t sex = KZ_FieldHandleByLocal(kSex, "");
    int32_t suppress = 8, release = 0;
    // Four changes follow each other: the whole layout is suppressed, SEX released, the layout
    // released, SEX suppressed. Only SEX remains suppressed at the end, so only its edits may
    // carry the mark.
    ASSERT_EQ(KZ_RecordLayoutOptions("LAYOUT1", &suppress), 0);
    ASSERT_EQ(KZ_FieldOptions(sex, &release), 0);
    // The lookup between the changes must not disturb how they are applied.
    ASSERT_GE(KZ_FieldHandle("SITE", "S", ""), 0);
    ASSERT_EQ(KZ_RecordLayoutOptions("LAYOUT1", &release), 0);
    ASSERT_EQ(KZ_FieldOptions(sex, &suppress), 0);
    EXPECT_EQ(state(SiteAndSex).status, KZi_STATUS_FIELD_SUPPRESSED) << "the run's marks are gone too";
    // The edit failed in the run above. A change of options puts it back to 0, so statuses have to
    // be read before options are changed.
    EXPECT_EQ(state(SiteRequired).status, 0);
    EXPECT_EQ(state(GradeAlone).status, 0);

    ASSERT_EQ(KZ_FieldOptions(sex, &release), 0);
    EXPECT_EQ(state(SiteAndSex).status, 0);
    EXPECT_EQ(runBatch(0), 3);
    EXPECT_EQ(state(SexWarns).status, KZi_STATUS_WARNING);
}

TEST_F(EditRunsTest, OnlyTheFirst128SetsAreRemarkedWhenFieldOptionsChange)
{
    start();
    int32_t last = 0;
    // start loaded set 1, so the loop ends with the 129th. None is freed, because a freed set
    // might give its place to a later one.
    for (int i = 2; i <= 129; ++i) {
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&last, "ALL", &status, 1), 0) << i;
    }
    int32_t suppress = 8;
    ASSERT_EQ(KZ_FieldOptions(KZ_FieldHandleByLocal(kSex, ""), &suppress), 0);
    EXPECT_EQ(state(SexWarns).status, KZi_STATUS_FIELD_SUPPRESSED);
    set_ = last;
    EXPECT_EQ(state(SexWarns).status, 0) << "the 129th set is not recorded";
    setRecord(kFullRecord);
    // SEX is still suppressed, yet the two failing edits that use it run here: the option acts
    // through the marks put on the sets. With the marks the result would be 1.
    EXPECT_EQ(runBatch(0), 3) << "but it runs";
}

TEST_F(EditRunsTest, LogicThatDoesNotFitThePoolRunsFromTheMetafileAlike)
{
    // A slack of 0 leaves the pool just large enough and -1 makes it a byte too small. Outcomes
    // and messages must be the same both ways.
    for (int64_t slack : {int64_t{0}, int64_t{-1}}) {
        SCOPED_TRACE(slack);
        EditSetMetafile m = standardEdits();
        m.byteCodePoolSlack = slack;
        start(m);
        setRecord(kFullRecord);
        EXPECT_EQ(runBatch(0), 3);
        EXPECT_EQ(state(SiteAndSexFails).status, KZi_STATUS_FAILED);
        EXPECT_EQ(message(3), "<KETREL Message: Error message number 17 not found>");
        // Each round starts the engine anew, so it is stopped here. After the last round TearDown
        // calls KZ_Exit once more.
        KZ_Exit();
    }
}

TEST_F(EditRunsTest, NotPreloadedSetsReadEveryEditAtTheRun)
{
    start(standardEdits(), "ALL", 0);
    // Nothing was preloaded, but the missing field is the more important news and is what the
    // status reports.
    EXPECT_EQ(loadStatus_, KZi_LOAD_MISSING_FIELD) << "5 wins over 1";
    setRecord(kFullRecord);
    EXPECT_EQ(runBatch(0), 3);
    EXPECT_EQ(message(1), "Site C509 is required");
}

TEST_F(EditRunsTest, SyntaxErrorEndsTheRunAndKeepsWhatWasRecorded)
{
    EditSetMetafile m = standardEdits();
    // The broken logic sits in the second edit, so the first one has already failed and stored its
    // message when the run ends with 801.
    m.edits[SiteAndSex].byteCode = logic("`;");
    start(m);
    setRecord(kFullRecord);
    int32_t count = -1;
    EXPECT_EQ(KZ_RunBatch(set_, 0, &count), 801);
    // The count comes back as 0 although one message is in the list. After an error code the list
    // has to be asked through KZ_GetMessageCount.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(state(SiteRequired).status, KZi_STATUS_FAILED);
    EXPECT_EQ(state(GradeAlone).status, 0) << "not visited";
    int32_t messages = 0;
    KZ_GetMessageCount(&messages);
    EXPECT_EQ(messages, 1);
}

TEST_F(EditRunsTest, HandlesThatNameNoSetAreRefused)
{
    EditSetMetafile m = standardEdits();
    start(m);
    int32_t count = -1;
    EXPECT_EQ(KZ_RunBatch(0, 0, &count), KZ_ERR_BAD_EDIT_SET);
    EXPECT_EQ(KZ_RunSingle(0, kSite, 0, &count), KZ_ERR_SINGLE_BAD_EDIT_SET);
    // Freeing handle 0 is accepted and does nothing, unlike running it.
    EXPECT_EQ(KZ_FreeEditSet(0), 0);

    setRecord(kFullRecord);
    runBatch(0);
    ASSERT_EQ(KZ_FreeEditSet(set_), 0);
    int32_t set = -1, edit = -1;
    // The messages of the last run outlive the set, but they no longer lead to it, and the old
    // handle is refused by the next run.
    EXPECT_EQ(KZ_GetEditSetHandle(1, &set, &edit), 315);
    EXPECT_EQ(KZ_RunBatch(set_, 0, &count), KZ_ERR_BAD_EDIT_SET);

    int32_t handle = -1, status = -1;
    EXPECT_EQ(KZ_LoadEditSet(&handle, "NO SUCH SET", &status, 1), KZ_ERR_SET_NOT_FOUND);
    EXPECT_EQ(handle, 0);
}

TEST_F(EditRunsTest, MetafileWithoutComponentsLoadsNothing)
{
    MetafileFixture m = standardEdits().build();
    // The file has to be removed before the write, since the engine sees only what is written to
    // disk.
    m.remove("_RE_COMP.DBF");
    const std::string path = (dir_ / "nocomp.rmf").string();
    m.write(path);
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    int32_t handle = -1, status = -1, count = -1;
    // The load answers 0 but hands back handle 0, so a result of 0 alone does not prove that a set
    // was loaded.
    EXPECT_EQ(KZ_LoadEditSet(&handle, "ALL", &status, 1), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(KZ_RunBatch(handle, 0, &count), KZ_ERR_BAD_EDIT_SET);
}

TEST_F(EditRunsTest, SetListedButWithoutEditsLoadsEmpty)
{
    EditSetMetafile m = standardEdits();
    m.sets.push_back({"EMPTY", {}});
    start(m, "EMPTY");
    int32_t size = -1;
    ASSERT_EQ(KZ_GetEditSetSize(set_, &size), 0);
    // A set without edits still gets a real handle; it can be asked for its size and run, with no
    // messages as the result.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(runBatch(0), 0);
}

TEST_F(EditRunsTest, RunByNameTouchesNoSetCounters)
{
    start();
    setRecord(kFullRecord);
    // The edit is found without regard to case and adds its message to the list, but it does not
    // run as a member of the loaded set, so that set's failure counter stays at 0.
    EXPECT_EQ(KZ_RunEditByName("site REQUIRED"), 0);
    int32_t count = 0;
    KZ_GetMessageCount(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(message(1), "Site C509 is required");
    EXPECT_EQ(state(SiteRequired).failures, 0);
    EXPECT_EQ(KZ_RunEditByName("No such edit"), 1);
}

// Counts the entries of the memory table that are in use. It starts at 1 because 0 is the handle
// of no object.
int32_t objectsInUse()
{
    int32_t n = 0;
    for (int32_t h = 1; h < KZi_EntryCount(); ++h)
        n += KZi_ClassOf(h) != KZi_Class::Free ? 1 : 0;
    return n;
}

// Every memory request of a load refused in turn: the load answers a code
// and its load status, hands back no handle and leaves no object behind.
TEST_F(EditRunsTest, RefusedMemoryDuringALoadLeavesNothingBehind)
{
    start();
    // The first load settles whatever the engine allocates once; the set is then freed so that
    // every round starts without one.
    ASSERT_EQ(KZ_FreeEditSet(set_), 0);
    struct Expected {
        int32_t code;
        int32_t status;
    };
    // Maps each result code that has a load status of its own to that status. Two codes share the
    // status for lists.
    const std::map<int32_t, Expected> known = {
        {KZ_ERR_NO_MEMORY_SET, {KZ_ERR_NO_MEMORY_SET, KZi_LOAD_NO_MEMORY_SET}},
        {KZ_ERR_NO_MEMORY_ROWS, {KZ_ERR_NO_MEMORY_ROWS, KZi_LOAD_NO_MEMORY_ROWS}},
        {KZ_ERR_NO_MEMORY_REFERENCES, {KZ_ERR_NO_MEMORY_REFERENCES, KZi_LOAD_NO_MEMORY_LISTS}},
        {KZ_ERR_NO_MEMORY_NAMES, {KZ_ERR_NO_MEMORY_NAMES, KZi_LOAD_NO_MEMORY_LISTS}},
    };
    std::set<int32_t> seen;
    for (int64_t n = 1; n < 200; ++n) {
        SCOPED_TRACE(n);
        const int32_t before = objectsInUse();
        // Request number n is refused. The 0 after the load ends this, so the checks and the
        // clean-up below get their memory.
        KZi_FailNthMemoryRequest(n);
        int32_t handle = -1, status = -1;
        const int32_t code = KZ_LoadEditSet(&handle, "ALL", &status, 1);
        KZi_FailNthMemoryRequest(0);
        // A load can succeed although a request was refused. The set is freed at once, so the next
        // round's count starts from the same level.
        if (code == 0) {
            // The byte-code pool may be refused: the set then works unloaded.
            EXPECT_TRUE(status == KZi_LOAD_MISSING_FIELD || status == KZi_LOAD_NOT_PRELOADED);
            KZ_FreeEditSet(handle);
            // Fewer than n requests means that request n never came. Until then n grows by one per
            // round, so each request of the load is refused once; 200 is only a limit against an
            // endless loop.
            if (KZi_MemoryRequests() < n)
                break;  // nothing was refused: every request has been tried
            continue;
        }
        seen.insert(code);
        if (auto it = known.find(code); it != known.end()) {
            EXPECT_EQ(status, it->second.status);
            EXPECT_EQ(handle, 0);
        } else {
            // These codes follow the pattern of 31000 plus the tag of the refused allocation.
            EXPECT_GT(code, 31000) << "a memory failure of another allocation site";
        }
        EXPECT_EQ(objectsInUse(), before);
    }
    // Makes sure the loop really met all four refusals; otherwise a load that never asked for one
    // of them would go unnoticed.
    for (const auto& [code, expected] : known)
        EXPECT_TRUE(seen.count(code)) << code;
}

// Every byte of the start of a set's compiled edit list damaged in
// turn: the load and the run answer codes, never read outside the file.
TEST_F(EditRunsTest, DamagedEditListsAnswerCodes)
{
    const std::string clean = standardEdits().build().bytes();
    const size_t list = clean.find("13Site required");
    // Fails here if the text is gone from the file; without it the loop would start from a
    // meaningless position.
    ASSERT_NE(list, std::string::npos);
    const std::string path = (dir_ / "damaged.rmf").string();
    // Covers 244 positions with three values each: a digit that keeps a number readable but
    // changes it, a letter, and a NUL.
    for (size_t at = list - 4; at < list + 240; ++at) {
        for (char damage : {'9', 'x', '\0'}) {
            SCOPED_TRACE(std::to_string(at) + " " + std::to_string(damage));
            std::string bytes = clean;
            bytes[at] = damage;
            quarnel::test::writeFile(path, bytes);
            // Starts the engine again without a KZ_Exit in between; TearDown ends the last start.
            ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
            int32_t record = -1;
            ASSERT_EQ(KZ_AllocRecord(kRecordLength, &record), 0);
            ASSERT_EQ(KZ_InitRecordLayout(record, "LAYOUT1"), 0);
            int32_t handle = 0, status = 0, count = 0;
            const int32_t loaded = KZ_LoadEditSet(&handle, "ALL", &status, 1);
            // A damaged list may still load, because not every byte is checked by the load. It may
            // only end in success or in the one code for an unusable list.
            ASSERT_TRUE(loaded == 0 || loaded == KZ_ERR_SEEK_EDIT_LIST) << loaded;
            if (loaded != 0)
                continue;
            const int32_t ran = KZ_RunBatch(handle, 3, &count);
            // Flags 3 are used, so the pre-emption paths see the damaged values as well.
            EXPECT_TRUE(ran == 0 || ran == 801 || (ran >= 409 && ran <= 412)) << ran;
            char text[200];
            int32_t length = 0;
            // Goes one past the seven edits on purpose. The results are ignored; the calls only
            // have to return without reading or writing out of bounds.
            for (int32_t e = 0; e < 8; ++e)
                KZ_GetEditDescript(handle, e, 20, sizeof text, &length, text, 1);
        }
    }
}

// A compiled edit list whose counts disagree with its unit is refused, not
// read past the pools.
TEST_F(EditRunsTest, InconsistentEditListIsRefused)
{
    EditSetMetafile m = standardEdits();
    MetafileFixture f = m.build();
    // Points into f, so the change below is part of what startWith puts in place.
    EmbeddedFile* comp = f.find("_RE_COMP.DBF");
    // The set's unit claims a name pool of 1 byte.
    const std::string claim = "ESALL";
    const size_t at = comp->image.find(claim);
    ASSERT_NE(at, std::string::npos);
    // Eight characters replace eight, so every later byte of the image keeps its position and only
    // the claimed size is wrong.
    comp->image.replace(at + 52, 8, "       1");
    record_ = startWith(f, dir_.path().string());
    int32_t handle = -1, status = -1;
    EXPECT_EQ(KZ_LoadEditSet(&handle, "ALL", &status, 1), KZ_ERR_SEEK_EDIT_LIST);
}

} // namespace
} // namespace ketrel::test
