// Record buffers and the binding of record layouts from the component table:
// walks, handle searches, names, options, unbinding and the field table's
// growth.

#include "EngineFrame.h"
#include "Failure.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "MetafileFixture.h"
#include "RecordLayouts.h"
#include "TempDir.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ketrel;
using ketrel::test::DbfColumn;
using ketrel::test::MemoImage;
using ketrel::test::MetafileFixture;
using ketrel::test::number;
using ketrel::test::text;

namespace {

// One item of the _RE_DDIC table with its S, L and T names, each written into a 25-character
// column. SEX has equal S and L names and AGE equal L and T names, so that fields with a repeated
// name are walked too.
struct Item {
    const char* s;
    const char* l;
    const char* t;
};

// _RE_DDIC rows 1..5.
const Item kItems[] = {
    {"SITE", "Primary Site", "Site"},
    {"DXDATE", "Date of Diagnosis", "Dx Date"},
    {"SEX", "SEX", "Sex"},
    {"AGE", "Age at Dx", "Age at Dx"},
    {"LONGFIELD", "Long Field", "Long"},
};

// One field row of a layout. start is a 1-based column and ddicRow a 1-based row of _RE_DDIC, so 1
// takes its names from SITE. layoutMetafile() adds the layout id and a zero and writes 34
// characters: 8 + 2 + 4 + 4 + 4 + 4 + 1 + 7.
struct Row {
    int64_t localNum;
    const char* type;
    int64_t start;
    int64_t length;
    int64_t ddicRow;
    char flag = ' ';
};

// One RL row of the component table. declared is kept apart from the rows, so a layout can
// announce a count its rows do not have: EMPTY declares 2 and has none.
struct Layout {
    int64_t id;
    const char* name;
    std::vector<Row> rows;
    int64_t declared;  // field count of the component row
    // When false, the component row gets block 0 instead of the number of a stored memo.
    bool withRows = true;
};

// ABSTRACT and ALTVIEW share the local numbers 400 and 390, which gives the handle searches two
// candidates. The tests rely on the positions, numbers and order given here, so a changed row
// needs changed expectations.
std::vector<Layout> layouts()
{
    // Thirty one-character fields in columns 100 to 129, with local numbers 1000 to 1029 and the
    // names of _RE_DDIC row 3. They are more than the 20 entries the field table starts with, so
    // binding WIDE makes it grow.
    std::vector<Row> wide;
    for (int i = 0; i < 30; ++i)
        wide.push_back({1000 + i, "C", 100 + i, 1, 3});
    return {
        {1, "ABSTRACT", {{400, "C", 1, 4, 1}, {390, "D1", 5, 8, 2}, {220, "C", 13, 1, 3}, {500, "I", 14, 4, 4},
                          {510, "C", 30, 20, 5}}, 5},
        {2, "ALTVIEW", {{400, "C", 1, 4, 1}, {390, "D6", 5, 10, 2}}, 2},
        {3, "EMPTY", {}, 2, false},
        {4, "WIDE", wide, 30},
    };
}

// Takes the standard metafile and replaces two of its tables whole. The record lengths include the
// one byte that dBASE puts before each record: 172 column characters make 173, and 182 make 183.
MetafileFixture layoutMetafile()
{
    MetafileFixture m = MetafileFixture::standard(7);

    std::vector<std::string> ddic;
    // The row is joined from pieces whose widths must follow ddicColumns in order. They add up to
    // 152 characters and end with FLAG; the three PAD columns get no text here.
    for (const Item& it : kItems)
        ddic.push_back(text(it.s, 25) + number(1, 4) + number(0, 8) + text(it.l, 25) + number(0, 4) + "AB" +
                       number(0, 8) + text("", 50) + text(it.t, 25) + "Y");
    const std::vector<DbfColumn> ddicColumns = {
        {"SNAME", 'C', 25}, {"NUM1", 'N', 4},  {"NUM2", 'N', 8},  {"LNAME", 'C', 25}, {"NUM3", 'N', 4},
        {"CODE", 'C', 2},   {"CLOCAL_NUM", 'N', 8}, {"LOOKUP", 'C', 50}, {"TNAME", 'C', 25}, {"FLAG", 'C', 1},
        {"PAD1", 'C', 7},   {"PAD2", 'C', 7},  {"PAD3", 'C', 6},
    };
    *m.find("_RE_DDIC.DBF") = {"_RE_DDIC.DBF", ketrel::test::dbfImage(ddicColumns, ddic), "", "",
                               static_cast<int64_t>(ddic.size()), 173};

    MemoImage memo(32);
    std::vector<std::string> comp;
    // The field rows of a layout are joined without separators into one memo, and the block number
    // that memo.add() returns goes into the component row. The memo's bytes are taken after the
    // loop, when all layouts are in it.
    for (const Layout& l : layouts()) {
        std::string rows;
        for (const Row& r : l.rows)
            rows += number(r.localNum, 8) + text(r.type, 2) + number(l.id, 4) + number(r.start, 4) + number(0, 4) +
                    number(r.length, 4) + std::string(1, r.flag) + number(r.ddicRow, 7);
        const int64_t block = l.withRows ? memo.add(rows) : 0;
        // Padding to 152 covers the columns before CMEMO (2 + 4 + 1 + 45 + 100), so that the block
        // number begins exactly in that column. The 34 equals the width of one field row as joined
        // above.
        std::string rl = "RL" + number(l.id, 4) + " " + text(l.name, 45) + number(34, 4) + number(l.declared, 4);
        comp.push_back(text(rl, 152) + number(block, 10));
    }
    // A component row of another type, which must be neither counted nor bound as a layout.
    comp.push_back(text("ES" + text("SET1", 50), 152) + number(0, 10));
    const std::vector<DbfColumn> compColumns = {
        {"CTYPE", 'C', 2}, {"CID", 'C', 4}, {"CFILL", 'C', 1}, {"CNAME", 'C', 45}, {"CNUMS", 'C', 100},
        {"CMEMO", 'C', 30},
    };
    *m.find("_RE_COMP.DBF") = {"_RE_COMP.DBF", ketrel::test::dbfImage(compColumns, comp), memo.bytes(), "",
                               static_cast<int64_t>(comp.size()), 183};
    return m;
}

// One step of a walk, with the texts copied out of the character buffers so that they outlast the
// step.
struct WalkedField {
    int32_t start, localNum, length, handle;
    std::string s, l, type, t;
};

class RecordLayoutsTest : public ::testing::Test {
protected:
    // Every test starts the engine on a newly written metafile, with no buffer allocated and no
    // layout bound. A failed start is fatal, and the test body is then not run.
    void SetUp() override
    {
        const std::string path = (dir / "layouts.rmf").string();
        layoutMetafile().write(path);
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0) << KZi_ErrorText();
    }
    // Runs after the test body, when the hook set by FieldOptionsSuppressAndExempt would write
    // through a pointer to a local that no longer exists. The hook and a pending memory failure
    // are therefore cleared before the engine is shut down.
    void TearDown() override
    {
        KZi_FailNthMemoryRequest(0);
        KZi_MarkSuppressedEditsHook = nullptr;
        KZ_Exit();
    }

    // Returns the slot, or records a failure and returns -1; the test goes on in that case.
    int32_t alloc(int32_t length)
    {
        int32_t hnd = -1;
        EXPECT_EQ(KZ_AllocRecord(length, &hnd), 0);
        return hnd;
    }

    // The calls pass no cursor, so the engine holds the position, and the whole list is collected
    // before anything else is called. 606 is the normal end, also on the first step of a layout
    // without fields. The layout must be bound, or the first check fails.
    std::vector<WalkedField> walk(const char* layout)
    {
        std::vector<WalkedField> out;
        int32_t count = -1;
        EXPECT_EQ(KZ_GetRecordLayoutInit(layout, &count), 0);
        for (;;) {
            WalkedField f{};
            // The names have up to 25 characters and a terminator.
            char s[26], l[26], type[5], t[26];
            const int32_t rc = KZ_GetRecordLayoutField(&f.start, &f.localNum, s, l, type, t, &f.length, &f.handle);
            if (rc == 606)
                return out;
            EXPECT_EQ(rc, 0);
            // The limit on the size ends a walk that never answers 606; the largest layout here
            // has 30 fields.
            if (rc != 0 || out.size() > 100)
                return out;
            f.s = s, f.l = l, f.type = type, f.t = t;
            out.push_back(f);
        }
    }

    quarnel::test::TempDir dir;
    quarnel::ScriptedMessageBox boxes;
};

// Slot 0 is freed and handed out again before 2 is touched. Later the buffer of length 0 occupies
// slot 0 and the one of 25 still holds 1, so the next allocation gets 2.
TEST_F(RecordLayoutsTest, RecordBuffersTakeTheLowestFreeSlot)
{
    EXPECT_EQ(alloc(6000), 0);
    EXPECT_EQ(alloc(25), 1);
    EXPECT_EQ(KZ_FreeRecord(0), 0);
    EXPECT_EQ(alloc(10), 0);
    EXPECT_EQ(KZ_FreeRecord(0), 0);
    EXPECT_EQ(KZ_FreeRecord(0), -1) << "not in use any more";

    // A slot of length 0 is taken but never in use.
    const int32_t zero = alloc(0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(alloc(5), 2);
    char out[8] = {};
    EXPECT_EQ(KZ_SetRecord(zero, 'x'), -1);
    EXPECT_EQ(KZ_UpdateRecord(zero, "x"), -1);
    EXPECT_EQ(KZ_UpdateRecordEx(zero, "x", 1, 1), -1);
    EXPECT_EQ(KZ_RetrieveRecord(zero, out), -1);
    EXPECT_EQ(KZ_GetRecordPtr(zero), nullptr);
    // The slot cannot be given back either: freeing it answers as for a slot not in use.
    EXPECT_EQ(KZ_FreeRecord(zero), -1);
    EXPECT_EQ(KZ_InitRecordLayout(zero, "ABSTRACT"), -1);
    // None of these numbers was handed out, and they get the same answers as the slot of length 0.
    for (int32_t bad : {-1, 256, 200}) {
        EXPECT_EQ(KZ_GetRecordPtr(bad), nullptr);
        EXPECT_EQ(KZ_SetRecord(bad, ' '), -1);
        EXPECT_EQ(KZ_FreeRecord(bad), -1);
    }
}

TEST_F(RecordLayoutsTest, AllTheSlotsCanBeTaken)
{
    for (int i = 0; i < KZi_RECORD_SLOTS; ++i)
        ASSERT_EQ(alloc(1), i);
    // A marker value: the refused call must leave the caller's variable alone.
    int32_t hnd = 77;
    EXPECT_EQ(KZ_AllocRecord(1, &hnd), -1);
    EXPECT_EQ(hnd, 77);
}

TEST_F(RecordLayoutsTest, RecordTextsAreBlankPaddedAndCut)
{
    const int32_t r = alloc(25);
    char* p = KZ_GetRecordPtr(r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 26), std::string(26, '\0')) << "zero-filled, and terminated";

    EXPECT_EQ(KZ_UpdateRecord(r, "0123456789"), 0);
    EXPECT_EQ(std::string(p), "0123456789" + std::string(15, ' '));
    // 40 characters go in and 25 stay, and the byte behind them must still be the terminator.
    EXPECT_EQ(KZ_UpdateRecord(r, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"), 0);
    EXPECT_EQ(std::string(p), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(p[25], '\0');

    // Start is 1-based and the length tells how many columns are overwritten: 3 for 5 fills
    // columns 3 to 7 with "xyz" and two blanks, and H in column 8 stays.
    EXPECT_EQ(KZ_UpdateRecordEx(r, "xyz", 3, 5), 0);
    EXPECT_EQ(std::string(p), "ABxyz  HIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(KZ_UpdateRecordEx(r, "123456", 23, 3), 0);
    EXPECT_EQ(std::string(p), "ABxyz  HIJKLMNOPQRSTUV123");
    // Columns 24 to 26 would pass the end at 25, so the call is refused instead of cut.
    EXPECT_EQ(KZ_UpdateRecordEx(r, "x", 24, 3), -2);
    EXPECT_EQ(KZ_UpdateRecordEx(r, "x", 1, 0), -2);
    EXPECT_EQ(KZ_UpdateRecordEx(r, "x", 0, 1), -2);
    // Added in 32 bits the two would wrap to -2 and pass an upper limit, so the range check must
    // not depend on such a sum.
    EXPECT_EQ(KZ_UpdateRecordEx(r, "x", 2147483647, 2147483647), -2);

    EXPECT_EQ(KZ_SetRecord(r, 0x100 + '#'), 0);
    EXPECT_EQ(std::string(p), std::string(25, '#')) << "only the low 8 bits";
    char out[32];
    // The filling shows whether the byte after the 25 copied ones is touched. A caller has to
    // terminate the text itself.
    std::memset(out, '!', sizeof out);
    EXPECT_EQ(KZ_RetrieveRecord(r, out), 0);
    EXPECT_EQ(std::string(out, 26), std::string(25, '#') + "!") << "no terminator";
}

TEST_F(RecordLayoutsTest, BindsALayoutAndWalksItsFields)
{
    const int32_t r = alloc(6000);
    // Layout names are compared without regard to case; this test uses three spellings of one
    // name.
    ASSERT_EQ(KZ_InitRecordLayout(r, "abstract"), 0);
    int32_t count = 0;
    ASSERT_EQ(KZ_GetRecordLayoutInit("Abstract", &count), 0);
    EXPECT_EQ(count, 5);

    const std::vector<WalkedField> fields = walk("ABSTRACT");
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].localNum, 400);
    EXPECT_EQ(fields[0].start, 1);
    EXPECT_EQ(fields[0].length, 4);
    EXPECT_EQ(fields[0].s, "SITE");
    EXPECT_EQ(fields[0].l, "Primary Site");
    EXPECT_EQ(fields[0].t, "Site");
    EXPECT_EQ(fields[0].type, "C");
    EXPECT_EQ(fields[1].type, "D1");
    EXPECT_EQ(fields[1].t, "Dx Date");
    EXPECT_EQ(fields[2].l, "SEX") << "an L name equal to the S name";
    EXPECT_EQ(fields[3].t, "Age at Dx") << "a T name equal to the L name";
    EXPECT_EQ(fields[4].start, 30);
    // Handles follow the order of the field rows, not the local numbers, which run 400, 390, 220,
    // 500, 510.
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_GT(fields[i].handle, fields[i - 1].handle) << "table order";

    // The walk ends for good.
    int32_t start = 0;
    // Null outputs are passed because nothing is left to deliver; this says nothing about a step
    // that finds a field.
    EXPECT_EQ(KZ_GetRecordLayoutField(&start, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 606);
    // Values read from the bound buffer.
    KZ_UpdateRecord(r, "C50920010315F");
    // The layout divides the 13 characters: columns 1 to 4 hold C509, 5 to 12 the date and 13 the
    // F. The buffer was filled after the binding, so values are read from it when asked for.
    EXPECT_STREQ(KZi_ValueByLocal(390), "20010315");
    EXPECT_STREQ(KZi_FieldValue(fields[2].handle), "F");
}

// The field at 14 with length 4 ends at 17 and fits into 25 characters; the one at 30 does not.
// Binding still succeeds and the count stays 5, so a caller must end its walk at 606 and not by
// the count.
TEST_F(RecordLayoutsTest, FieldsThatDoNotFitTheBufferAreLeftOut)
{
    const int32_t r = alloc(25);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    int32_t count = 0;
    ASSERT_EQ(KZ_GetRecordLayoutInit("ABSTRACT", &count), 0);
    EXPECT_EQ(count, 5) << "the declared count";
    const std::vector<WalkedField> fields = walk("ABSTRACT");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields.back().localNum, 500);
}

// 607 stands for a layout already bound, whichever of the two calls asks, 602 for an unknown one,
// -1 for a bad buffer and 605 for a known layout that is not bound.
TEST_F(RecordLayoutsTest, BindingErrors)
{
    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    EXPECT_EQ(KZ_InitRecordLayout(r, "abstract"), 607);
    EXPECT_EQ(KZ_InitAltRecordLayout(r, "ABSTRACT"), 607);
    EXPECT_EQ(KZ_InitRecordLayout(r, "NO SUCH LAYOUT"), 602);
    EXPECT_EQ(KZ_InitRecordLayout(r, "SET1"), 602) << "an edit-set row is no layout";
    EXPECT_EQ(KZ_InitRecordLayout(r, nullptr), 602);
    EXPECT_EQ(KZ_InitRecordLayout(9, "ALTVIEW"), -1);
    int32_t count = 0;
    EXPECT_EQ(KZ_GetRecordLayoutInit("ALTVIEW", &count), 605);

    // Without a metafile nothing can be bound.
    char none[5] = "NONE";
    // The engine is started again without KZ_Exit() in between. A new buffer is allocated
    // afterwards, so that the 601 comes from the absent metafile and not from a bad handle.
    ASSERT_EQ(KZ_Init("NONE", none), 0);
    const int32_t again = alloc(100);
    EXPECT_EQ(KZ_InitRecordLayout(again, "ABSTRACT"), 601);
    EXPECT_EQ(KZ_GetRecordLayoutCount(&count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(RecordLayoutsTest, ListsTheLayoutsWithTheLengthTheyNeed)
{
    int32_t count = 0;
    ASSERT_EQ(KZ_GetRecordLayoutCount(&count), 0);
    EXPECT_EQ(count, 4);
    const int32_t r = alloc(6000);
    // One layout is bound before the listing, so that the last two checks can show that asking for
    // lengths neither binds nor unbinds.
    ASSERT_EQ(KZ_InitRecordLayout(r, "ALTVIEW"), 0);

    // The length is the greatest start + length - 1 of the fields: 30 + 20 - 1 = 49 for ABSTRACT
    // and 5 + 10 - 1 = 14 for ALTVIEW. EMPTY needs 0, whatever count it declares.
    struct Case {
        int32_t n;
        const char* name;
        int32_t length;
    } cases[] = {{1, "ABSTRACT", 49}, {2, "ALTVIEW", 14}, {3, "EMPTY", 0}, {4, "WIDE", 129}};
    for (const Case& c : cases) {
        char name[31];
        int32_t length = -1;
        ASSERT_EQ(KZ_GetRecordLayoutName(c.n, name, &length), 0);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(length, c.length) << c.name;
    }
    char name[31] = "unchanged";
    int32_t length = 0;
    EXPECT_EQ(KZ_GetRecordLayoutName(5, name, &length), -1);
    EXPECT_EQ(KZ_GetRecordLayoutName(0, name, &length), -1);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(KZ_GetRecordLayoutInit("ALTVIEW", &count), 0) << "still bound";
    EXPECT_EQ(KZ_GetRecordLayoutInit("ABSTRACT", &count), 605) << "still not bound";
}

TEST_F(RecordLayoutsTest, HandleSearchesPreferPrimaryFields)
{
    const int32_t primary = alloc(100);
    const int32_t alternate = alloc(100);
    // The alternate layout is bound first on purpose: a search that took the earliest binding
    // would return altSite where the primary field is expected.
    ASSERT_EQ(KZ_InitAltRecordLayout(alternate, "ALTVIEW"), 0);
    ASSERT_EQ(KZ_InitRecordLayout(primary, "ABSTRACT"), 0);
    const int32_t altSite = KZ_FieldHandle("SITE", "S", "ALTVIEW");
    const int32_t site = KZ_FieldHandle("site", "s", "");
    ASSERT_GE(altSite, 0);
    ASSERT_GE(site, 0);
    EXPECT_NE(site, altSite);
    EXPECT_EQ(KZi_FieldAt(altSite)->options, KZi_FIELD_ALTERNATE);
    // A null layout name and an empty one both search all the bound layouts.
    EXPECT_EQ(KZ_FieldHandle("SITE", "S", nullptr), site);
    EXPECT_EQ(KZ_FieldHandle("primary site", "L", ""), site);
    EXPECT_EQ(KZ_FieldHandle("Site", "T", "abstract"), site);
    EXPECT_EQ(KZ_FieldHandle("Site", "X", ""), -1);
    EXPECT_EQ(KZ_FieldHandle("Nowhere", "S", ""), -1);
    EXPECT_EQ(KZ_FieldHandle("SITE", "S", "EMPTY"), -1) << "a layout that is not bound";

    EXPECT_EQ(KZ_FieldHandleByLocal(390, ""), KZ_FieldHandle("DXDATE", "S", "ABSTRACT"));
    EXPECT_EQ(KZ_FieldHandleByLocal(390, "altview"), KZ_FieldHandle("DXDATE", "S", "ALTVIEW"));
    EXPECT_EQ(KZ_FieldHandleByLocal(999, ""), -1);
    // This search considers primary fields alone. Once ABSTRACT is unbound it answers -2, while
    // KZ_FieldHandleByLocal() falls back to the alternate field.
    EXPECT_EQ(KZi_FieldByLocalPrimary(400), site);

    // Only the alternate layout left: its field answers.
    ASSERT_EQ(KZ_FreeRecordLayout("ABSTRACT"), 0);
    EXPECT_EQ(KZ_FieldHandle("SITE", "S", ""), altSite);
    EXPECT_EQ(KZ_FieldHandleByLocal(400, ""), altSite);
    EXPECT_EQ(KZi_FieldByLocalPrimary(400), -2);
}

TEST_F(RecordLayoutsTest, NamesAndLocalNumbersByHandle)
{
    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    const int32_t h = KZ_FieldHandle("DXDATE", "S", "");
    char name[26];
    ASSERT_EQ(KZ_FieldName(h, "l", name), 0);
    EXPECT_STREQ(name, "Date of Diagnosis");
    ASSERT_EQ(KZ_FieldName(h, "T", name), 0);
    EXPECT_STREQ(name, "Dx Date");
    std::strcpy(name, "kept");
    // The return value is 0 here too, so the unchanged buffer is the caller's one sign of an
    // unknown kind.
    EXPECT_EQ(KZ_FieldName(h, "Q", name), 0);
    EXPECT_STREQ(name, "kept") << "an unknown kind copies nothing";
    EXPECT_EQ(KZ_LocalNumFromHnd(h), 390);

    // Five fields occupy a table of 20, so the last entry is free. That entry, the index one past
    // the end and -1 are refused alike.
    const int32_t free = KZi_FieldCount() - 1;
    ASSERT_TRUE(KZi_FieldAt(free)->isFree());
    for (int32_t bad : {free, KZi_FieldCount(), -1}) {
        EXPECT_EQ(KZ_FieldName(bad, "S", name), -1);
        EXPECT_EQ(KZ_LocalNumFromHnd(bad), -1);
    }
    ASSERT_EQ(KZ_FreeRecordLayout("ABSTRACT"), 0);
    // A handle ends with its binding. Freed entries are reused, so a handle kept longer can later
    // stand for another field.
    EXPECT_EQ(KZ_FieldName(h, "S", name), -1);
    EXPECT_EQ(KZ_LocalNumFromHnd(h), -1);
}

TEST_F(RecordLayoutsTest, FieldOptionsSuppressAndExempt)
{
    int remarks = 0;
    // The hook's lambda captures nothing and reaches the local counter through this static
    // pointer.
    static int* counter;
    counter = &remarks;
    KZi_MarkSuppressedEditsHook = [] { ++*counter; };
    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    const int32_t h = KZ_FieldHandle("SITE", "S", "");

    // Each call sets both marks anew: 12 sets the two, and the 0 after it clears them. The upper
    // bit of 0x108 changes neither.
    struct Case {
        int32_t options;
        bool suppressed, exempt;
    } cases[] = {{8, true, false}, {4, false, true}, {12, true, true}, {0, false, false}, {0x108, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        int32_t options = c.options;
        ASSERT_EQ(KZ_FieldOptions(h, &options), 0);
        EXPECT_EQ((KZi_FieldAt(h)->options & KZi_FIELD_SUPPRESSED) != 0, c.suppressed);
        EXPECT_EQ((KZi_FieldAt(h)->options & KZi_FIELD_SKIPEMPTY_EXEMPT) != 0, c.exempt);
    }
    int32_t options = 8;
    EXPECT_EQ(KZ_FieldOptions(KZi_FieldCount(), &options), 606);
    EXPECT_EQ(remarks, 0) << "a row of option changes leaves the edits' marks due";
    int32_t messages = 0;
    // Serves as an ordinary export that brings the pending marks up to date; the message count
    // itself is not looked at.
    ASSERT_EQ(KZ_GetMessageCount(&messages), 0);
    EXPECT_EQ(remarks, 1) << "renewed once, before the next other export";
    ASSERT_EQ(KZ_GetMessageCount(&messages), 0);
    EXPECT_EQ(remarks, 1);

    ASSERT_EQ(KZ_RecordLayoutOptions("abstract", &options), 0);
    for (const WalkedField& f : walk("ABSTRACT"))
        EXPECT_TRUE(KZi_FieldAt(f.handle)->options & KZi_FIELD_SUPPRESSED);
    // The walk has already renewed the marks that the layout's options left due, so the count
    // starts again from 0 for the next case.
    remarks = 0;
    EXPECT_EQ(KZ_RecordLayoutOptions("EMPTY", &options), 605);
    ASSERT_EQ(KZ_GetMessageCount(&messages), 0);
    EXPECT_EQ(remarks, 1) << "edits are re-marked after a 605 too";

    // Options leave the alternate marks alone.
    const int32_t alt = alloc(100);
    ASSERT_EQ(KZ_InitAltRecordLayout(alt, "ALTVIEW"), 0);
    // 0 clears the two option marks; overwriting the whole value would also wipe the mark that
    // tells the searches a field is alternate.
    options = 0;
    ASSERT_EQ(KZ_RecordLayoutOptions("ALTVIEW", &options), 0);
    EXPECT_EQ(KZi_FieldAt(KZ_FieldHandle("SITE", "S", "ALTVIEW"))->options, KZi_FIELD_ALTERNATE);
}

TEST_F(RecordLayoutsTest, UnbindingFreesTheFieldsForTheNextBinding)
{
    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    // The handles are collected before the unbinding, because a walk needs a bound layout.
    const std::vector<WalkedField> before = walk("ABSTRACT");
    ASSERT_EQ(KZ_FreeRecordLayout("Abstract"), 0);
    EXPECT_EQ(KZ_FreeRecordLayout("ABSTRACT"), 605);
    for (const WalkedField& f : before)
        EXPECT_TRUE(KZi_FieldAt(f.handle)->isFree());
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    const std::vector<WalkedField> after = walk("ABSTRACT");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front().handle, before.front().handle) << "the free entries are reused";

    // A layout bound without fields unbinds with 606, and is gone after it.
    ASSERT_EQ(KZ_InitRecordLayout(r, "EMPTY"), 0);
    // The binding succeeded although the component row declares 2 fields and there are no rows for
    // them.
    EXPECT_TRUE(walk("EMPTY").empty());
    EXPECT_EQ(KZ_FreeRecordLayout("EMPTY"), 606);
    int32_t count = 0;
    EXPECT_EQ(KZ_GetRecordLayoutInit("EMPTY", &count), 605);
}

TEST_F(RecordLayoutsTest, TheFieldTableGrowsForALayout)
{
    EXPECT_EQ(KZi_FieldCount(), 20) << "a _RE_BUFF count of 7 is raised to 20";
    const int32_t r = alloc(6000);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    // ABSTRACT has taken 5 of the 20 entries. The 15 left are too few for 30 more fields, so the
    // table must reach at least 35.
    ASSERT_EQ(KZ_InitRecordLayout(r, "WIDE"), 0);
    EXPECT_GE(KZi_FieldCount(), 35);
    const std::vector<WalkedField> wide = walk("WIDE");
    ASSERT_EQ(wide.size(), 30u);
    EXPECT_EQ(wide[29].localNum, 1029);
    EXPECT_EQ(wide[29].s, "SEX");
    EXPECT_EQ(walk("ABSTRACT").size(), 5u) << "earlier bindings survive the growth";
    // Reads through the earlier layout once more: its fields must still lead to the buffer after
    // the table has grown.
    KZ_UpdateRecord(r, "C509");
    EXPECT_STREQ(KZi_ValueByLocal(400), "C509");
}

TEST_F(RecordLayoutsTest, FreeingABufferDetachesItsLayouts)
{
    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    const int32_t h = KZ_FieldHandle("SITE", "S", "");
    ASSERT_EQ(KZ_FreeRecord(r), 0);
    // Cleared first, so that the status checked below comes from this one read.
    KZi_Marks().fieldStatus = 0;
    EXPECT_STREQ(KZi_FieldValue(h), "");
    EXPECT_EQ(KZi_Marks().fieldStatus, KZi_FIELD_STATUS_MISSING);
    // Writing to a field without a buffer is no error, and the layout stays bound and can be
    // walked.
    EXPECT_EQ(KZ_UpdateField(h, "C509", ""), 0);
    EXPECT_EQ(walk("ABSTRACT").size(), 5u);
}

TEST_F(RecordLayoutsTest, OutOfMemoryNamesTheAllocationSite)
{
    // The argument picks the request to refuse, counted from here. It strikes once: the alloc(100)
    // below succeeds without a reset. The three places tried in this test answer with different
    // codes.
    KZi_FailNthMemoryRequest(1);
    int32_t hnd = -1;
    EXPECT_EQ(KZ_AllocRecord(10, &hnd), 31003);

    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    ASSERT_EQ(KZ_FreeRecordLayout("ABSTRACT"), 0);
    KZi_FailNthMemoryRequest(1);
    EXPECT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 31914) << "the names block";

    // A refused growth of the field table releases it: nothing is left to
    // reach, and the exports answer as for no fields.
    ASSERT_EQ(KZ_FreeRecordLayout("ABSTRACT"), 0);
    // The refused binding had left ABSTRACT registered, as the unbinding just before returns 0 and
    // not 605. It has to come first, since a layout still bound is answered with 607.
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    // With 15 entries free, the 30 fields of WIDE need a larger table, and that request is the one
    // refused.
    KZi_FailNthMemoryRequest(1);
    EXPECT_EQ(KZ_InitRecordLayout(r, "WIDE"), 32025);
    KZi_FailNthMemoryRequest(0);
    EXPECT_EQ(KZi_FieldCount(), 0);
    EXPECT_EQ(KZ_FieldHandle("SITE", "S", ""), -1);
    // ABSTRACT still counts as bound, so the walk starts with 0 but finds no field.
    EXPECT_TRUE(walk("ABSTRACT").empty());
    EXPECT_EQ(KZi_ValueByLocal(400), nullptr);
}

TEST_F(RecordLayoutsTest, RecordWrittenMarksFollowTheEngineVariable)
{
    const int32_t r = alloc(100);
    ASSERT_EQ(KZ_InitRecordLayout(r, "ABSTRACT"), 0);
    int32_t written = -1;
    // The state is told twice: 1001 with 0 while there is no mark, and 0 with 1 once the variable
    // has been set. Clearing brings the first pair back.
    EXPECT_EQ(KZ_RecWritten("ABSTRACT", &written), 1001);
    EXPECT_EQ(written, 0);

    ASSERT_EQ(KZ_SetVarIndex("_BUFDIRTY", "Y", 1), 0);
    ASSERT_EQ(KZ_SetVarIndex("_BUFDIRTY", "Y", -2), 0);
    EXPECT_EQ(KZ_RecWritten("abstract", &written), 0);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(KZ_RecWritten("ALTVIEW", &written), 0) << "not bound: minus its id";
    EXPECT_EQ(written, 1);

    EXPECT_EQ(KZ_RecWriteClear("ABSTRACT"), 0);
    EXPECT_EQ(KZ_RecWritten("ABSTRACT", &written), 1001);
    EXPECT_EQ(written, 0);
}

} // namespace
