/*
 * Tests how VexDataSets builds a layout from the control database. A load first finds the
 * version's parameters and record lengths, then reads the control table rows for the current
 * application, with text fields first, and works out table numbers and column lists. Failures in
 * the first stage reach the caller directly; failures while reading fields also show a message box
 * and arrive as error 1317. Repeated calls refill one layout object, so the order of loads and
 * checks matters. The last tests cover the critical-field flags, which are loaded separately.
 */
#include "ConnectionRegistry.h"
#include "ControlDbFixture.h"
#include "ErrorMatchers.h"
#include "MessageBox.h"
#include "VexDataSets.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::ControlDb;
using quarnel::test::ControlRow;
using quarnel::test::errorOf;

namespace {

// Each test starts with an empty control table and adds the rows it needs before it asks for a
// layout.
class GetNAACCRLayoutTest : public ::testing::Test {
protected:
    void addTwoFields()
    {
        db_.add({.fieldName = "DxDate", .item = 390, .start = 1, .length = 8});
        db_.add({.fieldName = "PSite", .item = 400, .start = 10, .length = 4});
    }

    // Expects the load to fail through the loader's failure path.
    void expectFormatError(const std::string& description, const std::string& orderBy = "ColumnStart")
    {
        // Takes the place of the real message box and records what would be shown, so it has to
        // exist before the load starts.
        ScriptedMessageBox boxes;
        auto e = errorOf([&] { sets_.GetNAACCRLayout(-1, orderBy); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number, 1317);
        EXPECT_EQ(e->source, "LoadNCCRFields");
        EXPECT_NE(e->description.find(description), std::string::npos) << e->description;
        // Exactly one box: the failure must be reported once, even though the error also travels
        // on to the caller.
        ASSERT_EQ(boxes.shown().size(), 1u);
        const auto& box = boxes.shown()[0];
        EXPECT_EQ(box.title, "Control Database Format Error");
        EXPECT_EQ(box.icon, MsgIcon::Stop);
        EXPECT_EQ(box.buttons, MsgButtons::OK);
        // A search backwards from position 0 can match only at the very start, so this tests a
        // prefix. The error code after it differs from case to case.
        EXPECT_EQ(box.text.rfind("Error loading NAACCR fields. The program will terminate after you click ok.\r\n"
                                 "Error Code: ",
                                 0),
                  0u);
        // The user sees the same description as the caller receives.
        EXPECT_NE(box.text.find("Error description: " + e->description), std::string::npos);
    }

    ControlDb db_;
    VexDataSets sets_;
};

// Version 10 is chosen over 9 by number, even though the update below makes 9 the current one.
TEST_F(GetNAACCRLayoutTest, LoadsTheVersionParametersAndRecordLengths)
{
    addTwoFields();
    db_.exec("INSERT INTO NAACCRParameters VALUES (9, 'CtlV10', 'X9', 'G9', 'Old.emf', 0)");
    db_.exec("INSERT INTO \"NAACCR Versions\" VALUES ('9', 90, 50, 70, 19, 1, 30)");
    db_.exec("UPDATE NAACCRParameters SET \"current\" = (NAACCRVersion = 9)");

    auto l = sets_.GetNAACCRLayout();   // the highest version, whatever its current flag
    EXPECT_EQ(l->Version(), "10");
    EXPECT_EQ(l->ControlTable(), "CtlV10");
    EXPECT_EQ(l->NAACCRExchgValue(), "XCHG");
    EXPECT_EQ(l->NAACCRGlobalValue(), "GLOBAL");
    // The table holds only a file name; the folder is Edits under the installation until
    // setEditsFolder names another one.
    EXPECT_EQ(l->MetaFileName(), (db_.installDir() / "Edits" / "Demo.emf").string());
    EXPECT_EQ(l->LengthOfAbstract(), 100);
    EXPECT_EQ(l->LengthOfIncidence(), 60);
    EXPECT_EQ(l->LengthOfConfidential(), 80);
    EXPECT_EQ(l->ColVersionID(), 19);
    EXPECT_EQ(l->ColRecType(), 1);
    EXPECT_EQ(l->ColProjects(), 30);

    // This reloads the object that l points to, so the version 10 checks on l had to come before
    // it.
    EXPECT_EQ(sets_.GetNAACCRLayout(9)->LengthOfAbstract(), 90);
    sets_.setEditsFolder("/opt/quarnel/Edits");
    EXPECT_EQ(sets_.GetNAACCRLayout(10)->MetaFileName(), "/opt/quarnel/Edits/Demo.emf");
}

// Two tables must know the version, and each failure has its own number. Version 7 has no
// parameter row at all. Version 11 gets one, but has no row with record lengths.
TEST_F(GetNAACCRLayoutTest, MissingVersionRowsFail)
{
    addTwoFields();
    auto e = errorOf([&] { sets_.GetNAACCRLayout(7); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040450));
    EXPECT_EQ(e->source, "NAACCRLayout");
    EXPECT_EQ(e->description, "NAACCR Parameters not found in the control database.");

    db_.exec("INSERT INTO NAACCRParameters VALUES (11, 'CtlV10', 'X', 'G', 'Demo.emf', 0)");
    e = errorOf([&] { sets_.GetNAACCRLayout(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, 1115);
    EXPECT_EQ(e->source, "NAACCRLayout");
    EXPECT_EQ(e->description, "NAACCR Version 11 not found in the control database.");

    // Version 10 is requested by number because 11 is now the highest and would fail earlier. A
    // Null parameter then raises 94.
    db_.exec("UPDATE NAACCRParameters SET NAACCRDATAEXCHG = NULL WHERE NAACCRVersion = 10");
    EXPECT_EQ(errorOf([&] { sets_.GetNAACCRLayout(10); })->number, 94);
}

// The name is joined to the Edits folder, so anything that could lead elsewhere is refused.
// Backslashes count as separators too, on every platform.
TEST_F(GetNAACCRLayoutTest, MetafileNameMustBeAPlainFileName)
{
    addTwoFields();
    for (const char* bad : {"../../etc/passwd", "sub/Demo.emf", "..\\Demo.emf", "..", ""}) {
        db_.exec("UPDATE NAACCRParameters SET NAACCRMetaFile = '" + std::string(bad) + "'");
        auto e = errorOf([&] { sets_.GetNAACCRLayout(); });
        ASSERT_TRUE(e) << bad;
        EXPECT_EQ(e->source, "NAACCRLayout");
        EXPECT_NE(e->description.find("not a plain file name"), std::string::npos);
    }
}

// The second call returns the same pointer with new contents. Code that kept the first result sees
// three fields as well, and run-time state such as the row set to 4 is back at -1.
TEST_F(GetNAACCRLayoutTest, EveryCallReloadsTheSameObject)
{
    addTwoFields();
    auto first = sets_.GetNAACCRLayout();
    first->setFieldRow(1, 4);
    db_.add({.fieldName = "Sex", .item = 220, .start = 20, .length = 1});
    auto second = sets_.GetNAACCRLayout();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->FieldsCount(), 3);
    EXPECT_EQ(second->FieldRow(1), -1);
}

// The ordering column applies within the text group and within the others, never across them. By
// item number the text fields give D (2520), B (2680), followed by C (100), A (300).
TEST_F(GetNAACCRLayoutTest, TextFieldsComeFirstWhateverTheOrderingColumn)
{
    db_.add({.fieldName = "A", .item = 300, .start = 1, .length = 1});
    db_.add({.fieldName = "C", .item = 100, .start = 10, .length = 1});
    db_.add({.fieldName = "B", .item = 2680, .start = 50, .length = 5, .prompting = "X"});
    db_.add({.fieldName = "D", .item = 2520, .start = 60, .length = 5, .prompting = "X"});
    const struct {
        const char* orderBy;
        std::vector<std::string> names;
    } cases[] = {
        {"ColumnStart", {"B", "D", "A", "C"}},
        {"naaccr_item_no", {"D", "B", "C", "A"}},
        {"FieldName", {"B", "D", "A", "C"}},
    };
    for (const auto& c : cases) {
        auto l = sets_.GetNAACCRLayout(-1, c.orderBy);
        std::vector<std::string> names;
        for (int16_t i = 1; i <= l->FieldsCount(); ++i)
            names.push_back(l->FieldName(i));
        EXPECT_EQ(names, c.names) << c.orderBy;
        EXPECT_EQ(l->TextFieldsCount(), 2);
    }
}

// The application name in the registry decides which rows count. The row with forOv false is left
// out at first, and it appears once the name is changed, without any change to the table.
TEST_F(GetNAACCRLayoutTest, OnlyTheApplicationsRowsAreRead)
{
    addTwoFields();
    db_.add({.fieldName = "TavOnly", .item = 9000, .start = 30, .length = 1, .forOv = false});
    EXPECT_EQ(sets_.GetNAACCRLayout()->FieldsCount(), 2);
    connectionRegistry().applicationName = "tavimor";
    EXPECT_EQ(sets_.GetNAACCRLayout()->FieldsCount(), 3);   // every fixture row is in the central layout
}

// Each mask bit stands for one table: 1, 2, 4 and 8 give tables 1, 2, 3 and 4. Mask 3 names two
// tables and reports the lower, 1; a Null mask gives 0. The table count is 4 because the largest
// mask is 8, while the patient masks all keep their default of 1.
TEST_F(GetNAACCRLayoutTest, TableMasksGiveTableNumbersCountsAndColumnLists)
{
    db_.add({.fieldName = "One", .item = 1, .start = 1, .length = 1, .absMask = 1});
    db_.add({.fieldName = "Two", .item = 2, .start = 2, .length = 1, .absMask = 2});
    db_.add({.fieldName = "Both", .item = 3, .start = 3, .length = 1, .absMask = 3});
    db_.add({.fieldName = "Four", .item = 4, .start = 4, .length = 1, .absMask = 4});
    db_.add({.fieldName = "Eight", .item = 5, .start = 5, .length = 1, .absMask = 8});
    db_.add({.fieldName = "Text", .item = 2520, .start = 6, .length = 1, .prompting = "X", .absMask = 1});
    db_.add({.fieldName = "None", .item = 7, .start = 7, .length = 1, .absMask = std::nullopt});
    auto l = sets_.GetNAACCRLayout();
    EXPECT_EQ(l->FieldAbsTable(l->FieldIndex("Both")), 1);
    EXPECT_EQ(l->FieldAbsTable(l->FieldIndex("Eight")), 4);
    EXPECT_EQ(l->FieldAbsTable(l->FieldIndex("None")), 0);
    EXPECT_EQ(l->AbsTableCnt(), 4);
    EXPECT_EQ(l->PatTableCnt(), 1);
    const auto& lists = connectionRegistry().absTableColumns;
    // Each list begins with the key column. "Both" is missing because its mask has two bits, and
    // "Text" because it is a text field, although its mask is 1.
    EXPECT_EQ(lists[1], "AbsRefID,One");   // text fields and mixed masks are in no list
    EXPECT_EQ(lists[2], "AbsRefID,Two");
    EXPECT_EQ(lists[3], "AbsRefID,Four");
}

// The count is the position of the highest bit in the largest mask: 5 is 4 + 1 and gives 3, 10 is
// 8 + 2 and gives 4.
TEST_F(GetNAACCRLayoutTest, LargestMaskGivesTheTableCount)
{
    for (auto [mask, count] : {std::pair{1, 1}, {2, 2}, {4, 3}, {5, 3}, {10, 4}}) {
        // Leaves F as the only row, so each round's mask is the largest one.
        db_.exec("DELETE FROM CtlV10");
        db_.add({.fieldName = "F", .item = 1, .start = 1, .length = 1, .medMask = mask});
        EXPECT_EQ(sets_.GetNAACCRLayout()->MedTableCnt(), count) << mask;
    }
}

// Whatever is wrong with the rows, the caller sees the same number, source and message box; only
// the description tells the cases apart.
TEST_F(GetNAACCRLayoutTest, MalformedControlTablesFailWith1317)
{
    // A case changes a table that is good up to that point, so its failure comes from that one
    // change. The ordering column is part of the case because it can be the bad input itself.
    struct Case {
        const char* name;
        std::function<void(ControlDb&)> spoil;
        const char* description;
        const char* orderBy = "ColumnStart";
    };
    // Several cases sit just past a limit: 21 text fields against a table of 20, mask 11 where 10
    // still loads, and column 40000 where a signed 16-bit number ends at 32767.
    const Case cases[] = {
        {"21 text fields",
         [](ControlDb& db) {
             for (int i = 0; i < 21; ++i)
                 db.add({.fieldName = "T" + std::to_string(i), .item = 2500 + i, .start = 100 + i, .length = 1,
                         .prompting = "X"});
         },
         "Subscript out of range"},
        {"a mask above 10", [](ControlDb& db) { db.add({.fieldName = "Bad", .item = 9, .start = 40, .length = 1, .absMask = 11}); },
         "Subscript out of range"},
        {"a Null field name", [](ControlDb& db) { db.add({.fieldName = "", .item = 9, .start = 40, .length = 1}); },
         "Invalid use of Null"},
        {"a Null item number", [](ControlDb& db) { db.exec("UPDATE CtlV10 SET NAACCR_Item_No = NULL WHERE FieldName = 'PSite'"); },
         "Type mismatch"},
        {"a Null grid flag", [](ControlDb& db) { db.exec("UPDATE CtlV10 SET patGrid = NULL"); }, "Invalid use of Null"},
        {"a start beyond 16 bits", [](ControlDb& db) { db.exec("UPDATE CtlV10 SET ColumnStart = 40000"); }, "Overflow"},
        {"a lower-case text code counted but not taken",
         [](ControlDb& db) { db.add({.fieldName = "Lower", .item = 2520, .start = 40, .length = 1, .prompting = "x"}); },
         "Subscript out of range"},
        {"no rows for the application", [](ControlDb& db) { db.exec("UPDATE CtlV10 SET CTL_Array_ov = 0"); },
         "Division by zero"},
        {"every mask of a family empty", [](ControlDb& db) { db.exec("UPDATE CtlV10 SET pattable = NULL"); },
         "Invalid procedure call or argument"},
        {"a control table that does not exist",
         [](ControlDb& db) { db.exec("UPDATE NAACCRParameters SET ControlTableName = 'CtlV10; DROP TABLE CtlV10'"); },
         "is not a table of the control database"},
        {"an ordering column that is not a column", [](ControlDb&) {}, "is not a column of the control table",
         "ColumnStart; DROP TABLE CtlV10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, which may have changed rows or the table name, before the two
        // good fields go in again.
        db_.exec("DELETE FROM CtlV10");
        db_.exec("UPDATE NAACCRParameters SET ControlTableName = 'CtlV10'");
        addTwoFields();
        c.spoil(db_);
        expectFormatError(c.description, c.orderBy);
        // Two cases put a DROP TABLE statement where a name is expected. The table must still
        // exist, which shows that the text was not run as SQL.
        EXPECT_TRUE(db_.connection()->tableName("CtlV10"));
    }
}

// A failed load does not restore the layout, so an object obtained earlier can hold a text-field
// count larger than its table. The text members have to stop at the table's end and raise their
// own errors.
TEST_F(GetNAACCRLayoutTest, TextMembersFailCleanlyAfterALoadThatCountedTooManyTextFields)
{
    addTwoFields();
    // Taken from a good load, because the failing one returns nothing; both work on the same
    // object.
    auto l = sets_.GetNAACCRLayout();
    for (int i = 0; i < 21; ++i)
        db_.add({.fieldName = "T" + std::to_string(i), .item = 2500 + i, .start = 100 + i, .length = 1,
                 .prompting = "X"});
    expectFormatError("Subscript out of range");
    ASSERT_EQ(l->TextFieldsCount(), 21);   // the failed load leaves its count behind

    // The walks over the text fields stop at the table's 20 entries.
    std::vector<std::string> values(64);
    std::string memo;
    // The inputs are ample: 21 separators match the count, the 64 values exceed it, and the
    // 200-character record reaches past column 120. The error can therefore come only from the
    // text-field table.
    std::string parts(21, '\x02');
    std::vector<std::string> texts;
    const struct {
        const char* member;
        uint32_t number;
        std::function<void()> call;
    } cases[] = {
        {"CompressMemoText", 0x80040522, [&] { l->CompressMemoText(memo, values); }},
        {"GetMemoTextArray", 0x80040523, [&] { l->GetMemoTextArray(parts, values); }},
        {"GetTextFromNAACCRRec", 0x80040524, [&] { l->GetTextFromNAACCRRec(std::string(200, 'x'), texts); }},
    };
    for (const auto& c : cases) {
        auto e = errorOf(c.call);
        ASSERT_TRUE(e) << c.member;
        EXPECT_EQ(e->number, static_cast<int32_t>(c.number)) << c.member;
        EXPECT_EQ(e->description, "Subscript out of range") << c.member;
    }
}

// The first load succeeds, so the later failure must come from emptying the slot. Reading the
// empty slot gives an unopened connection, and the first query on it raises 3704 instead of the
// 1317 used for bad rows.
TEST_F(GetNAACCRLayoutTest, AnUnopenedControlConnectionFailsThroughTheLoader)
{
    addTwoFields();
    sets_.GetNAACCRLayout();
    connectionRegistry().setSlot(ConnectionRegistry::Control, nullptr);
    // The version queries come first and fail with the closed connection's own error.
    EXPECT_EQ(errorOf([&] { sets_.GetNAACCRLayout(); })->number, 3704);
}

// Adds a text field to the two ordinary ones, which fixes the indexes: TextRemarks is 1, DxDate 2
// and PSite 3.
class LoadCriticalFieldsTest : public GetNAACCRLayoutTest {
protected:
    void SetUp() override
    {
        db_.add({.fieldName = "TextRemarks", .item = 2520, .start = 60, .length = 10, .prompting = "X"});
        addTwoFields();
        layout_ = sets_.GetNAACCRLayout();
    }
    std::shared_ptr<NAACCRLayout> layout_;
};

// Project n sets bit n - 1 of the field's flag. Projects 1 and 3 on item 2520 give 1 + 4 = 5,
// project 15 gives 16384 and project 2 gives 2. Flags are cleared before the rows are applied, or
// PSite would keep its 64 and end at 66.
TEST_F(LoadCriticalFieldsTest, SetsOneBitPerProject)
{
    layout_->setFieldCriticalFlag(3, 64);   // cleared by the load
    db_.exec("INSERT INTO CRITICALFIELDS VALUES (2520, 1), (2520, 3), (390, 15), (400, 2)");
    layout_->LoadCriticalFields();
    EXPECT_EQ(layout_->FieldCriticalFlag(1), 5);
    EXPECT_EQ(layout_->FieldCriticalFlag(2), 16384);
    EXPECT_EQ(layout_->FieldCriticalFlag(3), 2);
}

// An item number that is not in the layout is reported in a box that names item and project, and
// then raises the error of FieldNumber for a bad index.
TEST_F(LoadCriticalFieldsTest, UnknownItemAndProjectOverflowFail)
{
    db_.exec("INSERT INTO CRITICALFIELDS VALUES (9999, 2)");
    ScriptedMessageBox boxes;
    auto e = errorOf([&] { layout_->LoadCriticalFields(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040517));
    EXPECT_EQ(e->source, "VexData.NAACCRLayout.FieldNumber");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "ERROR: NAACCR_Item_No 9999 in project 2 not found in arrays in LoadCritFieldCheck");
    EXPECT_FALSE(boxes.shown()[0].title.has_value());

    // The unknown item is removed so that only the project number can fail. Project 16 would need
    // the value 32768, one more than a signed 16-bit flag can hold, so 15 is the highest usable
    // project.
    db_.exec("DELETE FROM CRITICALFIELDS");
    db_.exec("INSERT INTO CRITICALFIELDS VALUES (390, 16)");
    EXPECT_EQ(errorOf([&] { layout_->LoadCriticalFields(); })->number, 6);
}

} // namespace
