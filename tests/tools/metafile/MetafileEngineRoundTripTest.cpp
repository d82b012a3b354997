// Metafiles written by the writer, read back through the engine's exports:
// start-up and its refusals, layouts, edit sets, runs with message templates,
// and look-ups that go through multi-level index images.

#include "AsciiCase.h"
#include "Ketrel32.h"
#include "LayoutImport.h"
#include "MessageBox.h"
#include "MetafileBuilder.h"
#include "MetafileImage.h"
#include "TableLookup.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

using namespace quarnel::metafile;

namespace {

// Raising this needs care: the tests use "Edit 41" and message 141 as keys that do not exist.
constexpr int EditCount = 40;

// Two digits keep the names equally long, so their sorted order in the index is also their numeric
// order.
std::string editName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "Edit %02d", i);
    return name;
}

// Four items, two layouts, forty edits in two sets, a message per edit and a
// code table; every index has at most two keys per node, so each is several
// levels deep.
MetafileBuilder demo()
{
    MetafileOptions o;
    // Applies to the indexes of the engine's own tables; the code table added below sets its own
    // nodeLimits.
    o.engineNodeLimits = {2, 2};
    MetafileBuilder b(o);
    b.addItem({10, 10, "RecordType", "Record Type", "Type of Record", 1, "C", "", ' '});
    b.addItem({390, 390, "DateOfDx", "Date of Diagnosis", "Diagnosis Date", 8, "D1", "", ' '});
    b.addItem({400, 400, "PrimarySite", "Primary Site", "Site", 4, "C", "SITES.DBF.CODE", ' '});
    b.addItem({230, 230, "AgeAtDx", "Age at Diagnosis", "Age", 3, "C", "", ' '});
    // The last field starts at column 14 and is 3 long, so 14 + 3 - 1 = 16 is the shortest record
    // that holds this layout. The tests bind it to exactly that length.
    b.addLayout({1, "NAACCR10", {{10, "C", 1, 1}, {390, "D1", 2, 8}, {400, "C", 10, 4}, {230, "C", 14, 3}}});
    b.addLayout({2, "WIDE", {{400, "C", 5990, 4}}});

    EditSet all{"All edits", {}};
    EditSet few{"Few", {}};
    // Message numbers run in step with the edits: edit i reports message 100 + i, so a number
    // found in a run leads straight back to its edit.
    for (int i = 1; i <= EditCount; ++i) {
        // Even edits fail, odd ones pass.
        b.addEdit({editName(i), 100 + i, "Description of " + editName(i), "", {400},
                   i % 2 == 0 ? "@DQ;" : "@DR;", ""});
        b.addMessage(100 + i, "%E: site %V1 of %F1");
        all.edits.push_back(editName(i));
    }
    few.edits = {editName(2), editName(3)};
    b.addEditSet(all);
    b.addEditSet(few);

    auto sites = dbfTable("SITES.DBF", {{"CODE", 'C', 4}, {"LABEL", 'C', 10}}, {});
    // The codes are deliberately not in sorted order, so a row's place in the table differs from
    // its place in the index.
    for (const char* code : {"C50", "C18", "C34", "C61", "C44", "C00", "C80", "C71", "C16", "C25"})
        sites.rows.push_back({code, std::string("Site ") + code});
    sites.nodeLimits = {2, 2};
    b.addTable(sites);
    // The table has to be added first, because addIndex refuses a name it does not know.
    b.addIndex("SITES.DBF", {"CODE", {"CODE"}, false});
    return b;
}

struct BoundField {
    int32_t start = 0, localNum = 0, length = 0, handle = -1;
    std::string sName, lName, type, tName;
};

// The next field of the layout walk, or nothing once the walk answers 606.
std::optional<BoundField> nextField()
{
    // The engine keeps the position of the walk, so this takes no index. Call bind() first, since
    // its last step starts the walk, and then call this once per field. The numbers and texts are
    // copied out of local buffers, so a result stays valid after the next call.
    BoundField f;
    char s[80] = "", l[80] = "", type[8] = "", t[80] = "";
    if (KZ_GetRecordLayoutField(&f.start, &f.localNum, s, l, type, t, &f.length, &f.handle) != 0)
        return std::nullopt;
    f.sName = s;
    f.lName = l;
    f.type = type;
    f.tName = t;
    return f;
}

// Layout name and needed record length of the n-th layout of the metafile.
std::pair<std::string, int32_t> layoutName(int32_t n)
{
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one. After a failure the caller sees whatever the call left in name
    // and needed.
    char name[31] = "";
    int32_t needed = -1;
    EXPECT_EQ(KZ_GetRecordLayoutName(n, name, &needed), 0);
    return {name, needed};
}

// Binds the layout to a new record of `length` bytes (its handle goes to
// `record` when given); gives the declared field count, or -1 when binding failed.
int32_t bind(const char* layout, int32_t length, int32_t* record = nullptr)
{
    int32_t slot = -1, count = -1;
    // The order matters: the layout is bound to the slot that the allocation fills in, and the
    // field walk is started for a layout already bound. The first failing call skips the others
    // and leaves `record` unchanged.
    if (KZ_AllocRecord(length, &slot) != 0 || KZ_InitRecordLayout(slot, layout) != 0
        || KZ_GetRecordLayoutInit(layout, &count) != 0)
        return -1;
    if (record)
        *record = slot;
    return count;
}

class MetafileEngineRoundTrip : public ::testing::Test {
protected:
    // The engine calls take no handle for the engine itself, so its state is shared by all tests
    // in the process and has to be shut down after each. TearDown runs before the fixture's
    // members are destroyed, so the temporary folder still exists at that point.
    void TearDown() override { KZ_Exit(); }

    // Returns the path as a string by value. Callers may take c_str() of it directly inside the
    // KZ_Init call, as the temporary lives until that full expression ends; the pointer must not
    // be kept longer.
    std::string write(const MetafileImage& img, const std::string& name)
    {
        const auto path = dir_ / name;
        img.write(path);
        return path.string();
    }

    quarnel::test::TempDir dir_;
    quarnel::ScriptedMessageBox boxes_;
};

} // namespace

TEST_F(MetafileEngineRoundTrip, StartsOnWrittenMetafilesAndRefusesDamagedOnes)
{
    const MetafileImage good(demo().build());
    // Four characters and the terminator. The starting text differs from any expected version, so
    // an engine that wrote nothing would be noticed.
    char version[5] = "xxxx";
    ASSERT_EQ(KZ_Init(write(good, "good.rmf").c_str(), version), 0);
    EXPECT_STREQ(version, "2.00");

    MetafileImage old = good;
    // Version 0.23 is accepted as well, yet the caller is still told "2.00", so the reported text
    // is not simply copied from the file.
    old.setVersion("0.23");
    std::string oldVersion = "xxxx";
    EXPECT_EQ(KZ_Init(write(old, "old.rmf").c_str(), oldVersion.data()), 0);
    EXPECT_EQ(oldVersion, "2.00");

    struct Case {
        const char* name;
        void (*damage)(MetafileImage&);
        int code;
    };
    // Each damage is made to a fresh copy of the good image, and each has its own expected code.
    // The first rename changes nothing but the case, which shows that start-up compares directory
    // names exactly, unlike MetafileImage::entry. The cut at 520 leaves 8 bytes of the directory
    // header, which starts at 512.
    const Case cases[] = {
        {"version 2.01", [](MetafileImage& m) { m.setVersion("2.01"); }, 703},
        {"directory without memo", [](MetafileImage& m) { m.setDirectoryKind(0x03); }, 712},
        {"no edit-set table", [](MetafileImage& m) { m.renameEntry("_RE_EDSE.DBF", "_re_edse.dbf"); }, 704},
        {"no buffer table", [](MetafileImage& m) { m.renameEntry("_RE_BUFF.DBF", "_RE_XXXX.DBF"); }, 705},
        {"no compiled edits", [](MetafileImage& m) { m.renameEntry("_RE_CEDI.DBF", "_RE_XXXX.DBF"); }, 707},
        {"no dictionary", [](MetafileImage& m) { m.renameEntry("_RE_DDIC.DBF", "_RE_XXXX.DBF"); }, 708},
        {"no messages", [](MetafileImage& m) { m.renameEntry("_RE_ERMS.DBF", "_RE_XXXX.DBF"); }, 709},
        {"cut inside the directory header", [](MetafileImage& m) { m.truncate(520); }, 712},
    };
    for (const auto& c : cases) {
        MetafileImage bad = good;
        c.damage(bad);
        EXPECT_EQ(KZ_Init(write(bad, "bad.rmf").c_str(), nullptr), c.code) << c.name;
    }
    EXPECT_EQ(KZ_Init((dir_ / "missing.rmf").c_str(), nullptr), 710);

    // The component table is the exception among the engine tables: start-up succeeds without it,
    // and the lack shows up as 601 when a layout is bound.
    MetafileBuilder noComponents = demo();
    noComponents.options().omitTables = {"_RE_COMP.DBF"};
    ASSERT_EQ(KZ_Init(write(MetafileImage(noComponents.build()), "nocomp.rmf").c_str(), nullptr), 0);
    int32_t record = -1;
    ASSERT_EQ(KZ_AllocRecord(16, &record), 0);
    EXPECT_EQ(KZ_InitRecordLayout(record, "NAACCR10"), 601);
}

TEST_F(MetafileEngineRoundTrip, LayoutsBindWithTheirFieldsAndNames)
{
    ASSERT_EQ(KZ_Init(write(MetafileImage(demo().build()), "demo.rmf").c_str(), nullptr), 0);
    int32_t count = 0;
    ASSERT_EQ(KZ_GetRecordLayoutCount(&count), 0);
    EXPECT_EQ(count, 2);
    // Layouts count from one. The needed length is the last column used: 5990 + 4 - 1 = 5993.
    EXPECT_EQ(layoutName(2), std::make_pair(std::string("WIDE"), 5993));
    // The layout was declared in upper case, so this also shows that names are matched without
    // regard to case.
    ASSERT_EQ(bind("naaccr10", 16), 4);

    struct Expected {
        int start, localNum, length;
        const char *sName, *lName, *type, *tName;
    };
    // The fields must come in the order the layout declares them, which is not the order of the
    // item numbers: 230 comes last.
    const Expected expected[] = {
        {1, 10, 1, "RecordType", "Record Type", "C", "Type of Record"},
        {2, 390, 8, "DateOfDx", "Date of Diagnosis", "D1", "Diagnosis Date"},
        {10, 400, 4, "PrimarySite", "Primary Site", "C", "Site"},
        {14, 230, 3, "AgeAtDx", "Age at Diagnosis", "C", "Age"},
    };
    for (const auto& e : expected) {
        const auto f = nextField();
        ASSERT_TRUE(f) << e.sName;
        EXPECT_EQ(f->start, e.start);
        EXPECT_EQ(f->localNum, e.localNum);
        EXPECT_EQ(f->length, e.length);
        EXPECT_EQ(f->sName, e.sName);
        EXPECT_EQ(f->lName, e.lName);
        EXPECT_EQ(f->type, e.type);
        EXPECT_EQ(f->tName, e.tName);
        // Looking the field up by its short name has to give the same handle as the walk did.
        EXPECT_EQ(KZ_FieldHandle(e.sName, "S", ""), f->handle);
    }
    EXPECT_FALSE(nextField());
}

// The layout the demo installation uses comes from the project's version 10
// field description; bound to a record of 6694 bytes, every field must sit
// where the description puts it.
TEST_F(MetafileEngineRoundTrip, VersionTenFieldDescriptionBindsWhole)
{
    const auto fields = readFieldTable(quarnel::test::sourceDir() / "setup" / "naaccr10-fields.tsv");
    MetafileBuilder b;
    importLayout(b, 10, "NAACCR 10", fields, "D8");
    ASSERT_EQ(KZ_Init(write(MetafileImage(b.build()), "v10.rmf").c_str(), nullptr), 0);

    EXPECT_EQ(layoutName(1), std::make_pair(std::string("NAACCR 10"), 6694));
    // The table reader has already dropped areas without an item number, so the bound count must
    // equal the number of parsed fields.
    ASSERT_EQ(bind("NAACCR 10", 6694), static_cast<int32_t>(fields.size()));
    for (const auto& expected : fields) {
        const auto f = nextField();
        ASSERT_TRUE(f) << expected.name;
        EXPECT_EQ(f->sName, expected.name);
        EXPECT_EQ(f->localNum, expected.itemNumber) << expected.name;
        EXPECT_EQ(f->start, expected.start) << expected.name;
        EXPECT_EQ(f->length, expected.length) << expected.name;
        // importLayout was given "D8" as its date type; a field marked D in the justification
        // column gets it, and others get "C".
        EXPECT_EQ(f->type, expected.justification == "D" ? "D8" : "C") << expected.name;
    }
}

TEST_F(MetafileEngineRoundTrip, EditSetsLoadRunAndFindTheirMessageTemplates)
{
    ASSERT_EQ(KZ_Init(write(MetafileImage(demo().build()), "demo.rmf").c_str(), nullptr), 0);
    int32_t sets = 0;
    ASSERT_EQ(KZ_GetEditSetCount(&sets), 0);
    EXPECT_EQ(sets, 2);
    char setName[51];
    // Sets are numbered from one in the order they were added, and the buffer holds a name of 50
    // characters plus the terminator.
    ASSERT_EQ(KZ_GetEditSetName(2, setName), 0);
    EXPECT_STREQ(setName, "Few");

    int32_t record = -1;
    ASSERT_EQ(bind("NAACCR10", 16, &record), 4);
    // Sixteen characters laid out as NAACCR10: "A", the date in 8, "C50 " in 4 and "064" in 3.
    ASSERT_EQ(KZ_UpdateRecord(record, "A20240101C50 064"), 0);

    // Both ways of loading must behave the same in every later step; only the status differs, 0
    // with preloading and 1 without.
    for (int32_t preload : {1, 0}) {
        int32_t set = 0, status = -1;
        ASSERT_EQ(KZ_LoadEditSet(&set, "all edits", &status, preload), 0);
        EXPECT_EQ(status, preload == 1 ? 0 : 1);
        int32_t size = 0;
        ASSERT_EQ(KZ_GetEditSetSize(set, &size), 0);
        ASSERT_EQ(size, EditCount);
        char name[51];
        // Edits within a set count from zero, unlike sets and messages, so 6 is "Edit 07".
        ASSERT_EQ(KZ_GetEditName(set, 6, name), 0);
        EXPECT_STREQ(name, "Edit 07");

        char text[200];
        int32_t length = 0;
        ASSERT_EQ(KZ_GetEditDescript(set, 6, 77, sizeof text, &length, text, 2), 0);
        EXPECT_STREQ(text, "Description of Edit 07");
        // No edit in demo() has a help text, and the engine answers -1 for that.
        EXPECT_EQ(KZ_GetEditHelp(set, 6, 77, sizeof text, &length, text, 2), -1);

        int32_t messages = 0;
        ASSERT_EQ(KZ_RunBatch(set, 0, &messages), 0) << "preload " << preload;
        // Only the even edits fail, so 40 edits give 20 messages.
        ASSERT_EQ(messages, EditCount / 2);
        for (int32_t m = 1; m <= messages; ++m) {
            char type[2] = "";
            ASSERT_EQ(KZ_GetMessageText(type, m, text, sizeof text), 0);
            EXPECT_STREQ(type, "E");
            // Message m comes from edit 2m: the third is from "Edit 06" and sets flag 106. %V1
            // appears as "C50" without the blank that fills the 4-character field, and %F1 as the
            // item's last name text, "Site".
            EXPECT_EQ(std::string(text), editName(2 * m) + ": site C50 of Site") << m;
            int32_t flag = 0;
            ASSERT_EQ(KZ_CheckFlag(&flag, 100 + 2 * m), 0);
            EXPECT_GE(flag, 1);
        }
        // Freed inside the loop so that the second pass loads the set again instead of meeting the
        // one from the first.
        KZ_FreeEditSet(set);
    }
}

TEST_F(MetafileEngineRoundTrip, TableLookUpsFindEveryKeyThroughMultiLevelIndexes)
{
    const MetafileImage img(demo().build());
    ASSERT_EQ(KZ_Init(write(img, "demo.rmf").c_str(), nullptr), 0);
    const auto cedi = img.entry("_RE_CEDI.DBF");

    for (int i = 1; i <= EditCount; ++i) {
        std::string row;
        char key[8];
        // The key must be right-justified to 4 characters like the stored number; for i = 1 it is
        // " 101".
        std::snprintf(key, sizeof key, "%4d", 100 + i);
        ASSERT_EQ(ketrel::KZi_TableLookup(key, "_RE_ERMS.DBF.NUM", 1, 0, row, 0), 1) << key;
        EXPECT_EQ(row, std::string(key) + "%E: site %V1 of %F1");

        const std::string name = quarnel::ascii::upper(editName(i));
        // Rows stand in declaration order after a 225-byte header, and the position points past
        // the deletion flag. "Edit 02" therefore lies 225 + 1 + 95 = 321 bytes into the table.
        const std::int64_t expected = static_cast<std::int64_t>(cedi.filePosition) + 225 + 1 + 95 * (i - 1);
        EXPECT_EQ(ketrel::KZi_IndexedRowPosition(name, "_RE_CEDI.DBF.EDIT_NAME", 0), expected) << name;
    }
    // A look-up that finds nothing returns 0 and must leave the caller's row alone; the position
    // look-up answers -1 instead.
    std::string row = "untouched";
    EXPECT_EQ(ketrel::KZi_TableLookup(" 141", "_RE_ERMS.DBF.NUM", 1, 0, row, 0), 0);
    EXPECT_EQ(row, "untouched");
    EXPECT_EQ(ketrel::KZi_IndexedRowPosition("EDIT 41", "_RE_CEDI.DBF.EDIT_NAME", 0), -1);

    ASSERT_EQ(ketrel::KZi_TableLookup("     400", "_RE_DDIC.DBF.CLOCAL_NUM", 1, 8, row, 0), 1);
    EXPECT_EQ(row.substr(0, 11), "PrimarySite");
    // The look-up name follows columns of 25 + 4 + 8 + 25 + 14 characters, hence offset 76.
    EXPECT_EQ(row.substr(76, 14), "SITES.DBF.CODE");

    // These include the lowest and the highest of the ten codes, so the search has to reach both
    // ends of the index.
    for (const char* code : {"C00", "C16", "C50", "C80"}) {
        ASSERT_EQ(ketrel::KZi_TableLookup(code, "SITES.DBF.CODE", 1, 0, row, 0), 1) << code;
        // The label column is 10 wide and "Site C00" has 8 characters, so the row comes back
        // without its trailing blanks.
        EXPECT_EQ(row, std::string(code) + " Site " + code);
    }
    // Between two keys: mode 3 gives the lower one, mode 2 the higher one.
    ASSERT_EQ(ketrel::KZi_TableLookup("C17", "SITES.DBF.CODE", 1, 0, row, 3), 1);
    EXPECT_EQ(row.substr(0, 3), "C16");
    ASSERT_EQ(ketrel::KZi_TableLookup("C17", "SITES.DBF.CODE", 1, 0, row, 2), 1);
    EXPECT_EQ(row.substr(0, 3), "C18");
}

TEST_F(MetafileEngineRoundTrip, EditsAreFoundByNameAndChoiceListsWalkTheIndex)
{
    ASSERT_EQ(KZ_Init(write(MetafileImage(demo().build()), "demo.rmf").c_str(), nullptr), 0);
    ASSERT_EQ(bind("NAACCR10", 16), 4);

    for (int i = 1; i <= EditCount; ++i) {
        const std::string name = quarnel::ascii::lower(editName(i));
        // The answer is 0 for the even edits too, although they fail, so it tells that the edit
        // was found and run and not what its verdict was. An unknown name gives 1.
        EXPECT_EQ(KZ_RunEditByName(name.c_str()), 0) << name;
    }
    EXPECT_EQ(KZ_RunEditByName("Edit 41"), 1);

    char widths[32] = {};
    int32_t total = 0, rows = -1;
    ASSERT_EQ(KZ_InitChoices("SITES.DBF.CODE", "", widths, &total, &rows), 0);
    EXPECT_EQ(widths[0], 2);
    // The widths of the two columns, CODE with 4 and LABEL with 10.
    EXPECT_EQ(total, 14);
    EXPECT_EQ(rows, 10);
    KZ_FreeChoices();

    // A field's look-up definition comes from its dictionary row.
    ASSERT_EQ(KZ_InitFieldChoices(400, "", widths, &total, &rows), 0);
    EXPECT_EQ(rows, 10);
    KZ_FreeChoices();
    // Item 230 was declared with an empty look-up definition, so there is no list to open and the
    // call answers 901.
    EXPECT_EQ(KZ_InitFieldChoices(230, "", widths, &total, &rows), 901);
}
