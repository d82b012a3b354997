/*
 * Exercises the layout object that VexDataSets fills from a control database: index lookups,
 * per-field properties, run-time state, and the packing and cutting of text fields. Most tests use
 * a fixture that writes four control rows to a temporary database and then loads them, so the
 * checks are against real query results. Field data starts at index 1, with text fields ahead of
 * the others, and nearly all expected numbers follow from that order. Errors are caught by errorOf
 * and compared by number, source and description.
 */
#include "ControlDbFixture.h"
#include "ErrorMatchers.h"
#include "NAACCRLayout.h"
#include "VexDataSets.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::ControlDb;
using quarnel::test::ControlRow;
using quarnel::test::errorOf;

namespace {

// Ends each part of a packed memo, the last one included, so two parts carry two separators and
// not one between them.
constexpr char kSep = '\x02';

// Two ordinary fields and two text fields, read in column order:
// DxDate (1), PSite (10), TextDx (50, item 2680), TextRemarks (60, item 2520).
// Text fields first: TextDx = 1, TextRemarks = 2, DxDate = 3, PSite = 4.
class LoadedLayout : public ::testing::Test {
protected:
    // The rows have to be in the control table before the layout is requested, because the load
    // reads the table during that call.
    void SetUp() override
    {
        // Stored in capitals on purpose: the lookup test asks for "DxDate" and must still find
        // this row.
        db_.add({.fieldName = "DXDATE", .item = 390, .start = 1, .length = 8, .justification = "D"});
        db_.add({.fieldName = "PSite", .item = 400, .start = 10, .length = 4});
        db_.add({.fieldName = "TextDx", .item = 2680, .start = 50, .length = 10, .prompting = "X"});
        db_.add({.fieldName = "TextRemarks", .item = 2520, .start = 60, .length = 10, .prompting = "X"});
        layout_ = sets_.GetNAACCRLayout(-1, "ColumnStart");
    }

    // Declared first, so it is built before sets_ and destroyed after it. Its constructor sets up
    // the connection registry that the load depends on.
    ControlDb db_;
    VexDataSets sets_;
    std::shared_ptr<NAACCRLayout> layout_;
};

// Covers a layout that was constructed directly and never went through VexDataSets.
TEST(NAACCRLayoutNew, IsEmptyUntilLoaded)
{
    NAACCRLayout l;
    EXPECT_EQ(l.FieldsCount(), 0);
    EXPECT_EQ(l.IndexByFieldName("DxDate"), -1);
    EXPECT_EQ(l.IndexByNAACCRItemNo(390), -1);
    EXPECT_EQ(l.RecordLength(vexRecordTypeA), 0);
    // For the same unknown name, IndexByFieldName returns -1 while FieldIndex raises, so callers
    // must choose the one whose failure they handle.
    auto e = errorOf([&] { l.FieldIndex("DxDate"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040526));
    EXPECT_EQ(e->source, "NAACCRLayout");
    EXPECT_EQ(e->description, "Invalid Field Name: DxDate");
    // The record type column has no usable value until a load or the setter supplies one. Reading
    // it raises instead of giving 0, and after setColRecType(3) it reads back as 3.
    EXPECT_EQ(errorOf([&] { l.ColRecType(); })->number, 13);
    // Before loading, even index 0 is a bad index.
    EXPECT_EQ(errorOf([&] { l.FieldName(0); })->number, static_cast<int32_t>(0x80040516));
    // FieldRow belongs to the members that raise plain error 9 for a bad index, unlike FieldName
    // just above.
    EXPECT_EQ(errorOf([&] { l.FieldRow(0); })->number, 9);
    l.setColRecType(3);
    EXPECT_EQ(l.ColRecType(), 3);
}

// Members split into two families. Twelve raise a number of their own, running from 0x80040516 to
// 0x80040521, with a source text and "Invalid index". The others raise error 9 with an empty
// source. Callers may tell members apart by these numbers, so a new member needs a row here.
TEST_F(LoadedLayout, BadIndexRaisesEachMembersOwnError)
{
    const struct {
        const char* member;
        uint32_t number;
        const char* source;
        std::function<void(NAACCRLayout&, int16_t)> call;
    } cases[] = {
        {"FieldName", 0x80040516, "VexData.NAACCRLayout.FieldName", [](auto& l, int16_t i) { l.FieldName(i); }},
        {"FieldNumber", 0x80040517, "VexData.NAACCRLayout.FieldNumber", [](auto& l, int16_t i) { l.FieldNumber(i); }},
        {"FieldLength", 0x80040518, "VexData.NAACCRLayout.FieldLength", [](auto& l, int16_t i) { l.FieldLength(i); }},
        {"FieldStart", 0x80040519, "VexData.NAACCRLayout.FieldStart", [](auto& l, int16_t i) { l.FieldStart(i); }},
        {"FieldType", 0x8004051A, "VexData.NAACCRLayout.FieldType", [](auto& l, int16_t i) { l.FieldType(i); }},
        {"FieldPrompting", 0x8004051B, "VexData.NAACCRLayout.FieldType", [](auto& l, int16_t i) { l.FieldPrompting(i); }},
        {"FieldDescription", 0x8004051C, "VexData.NAACCRLayout.FieldDescription",
         [](auto& l, int16_t i) { l.FieldDescription(i); }},
        {"FieldJustification", 0x8004051D, "VexData.NAACCRLayout.FieldJustification",
         [](auto& l, int16_t i) { l.FieldJustification(i); }},
        {"IsPatientField", 0x8004051E, "VexData.NAACCRLayout.IsPatientField", [](auto& l, int16_t i) { l.IsPatientField(i); }},
        {"IsAbstractField", 0x8004051F, "VexData.NAACCRLayout.IsAbstractField",
         [](auto& l, int16_t i) { l.IsAbstractField(i); }},
        {"IsMedicalSummaryField", 0x80040520, "VexData.NAACCRLayout.IsMedicalSummaryField",
         [](auto& l, int16_t i) { l.IsMedicalSummaryField(i); }},
        {"IsProtected", 0x80040521, "VexData.NAACCRLayout.IsProtected", [](auto& l, int16_t i) { l.IsProtected(i); }},
        {"FieldProtected", 9, "", [](auto& l, int16_t i) { l.FieldProtected(i); }},
        {"setFieldProtected", 9, "", [](auto& l, int16_t i) { l.setFieldProtected(i, true); }},
        {"fieldvalue", 9, "", [](auto& l, int16_t i) { l.fieldvalue(i); }},
        {"setfieldvalue", 9, "", [](auto& l, int16_t i) { l.setfieldvalue(i, "x"); }},
        {"FieldInvisible", 9, "", [](auto& l, int16_t i) { l.FieldInvisible(i); }},
        {"FieldRow", 9, "", [](auto& l, int16_t i) { l.FieldRow(i); }},
        {"setFieldRow", 9, "", [](auto& l, int16_t i) { l.setFieldRow(i, 1); }},
        {"FieldDefaultVal", 9, "", [](auto& l, int16_t i) { l.FieldDefaultVal(i); }},
        {"FieldAbsTable", 9, "", [](auto& l, int16_t i) { l.FieldAbsTable(i); }},
        {"FieldPatTable", 9, "", [](auto& l, int16_t i) { l.FieldPatTable(i); }},
        {"FieldMedTable", 9, "", [](auto& l, int16_t i) { l.FieldMedTable(i); }},
        {"FieldCriticalFlag", 9, "", [](auto& l, int16_t i) { l.FieldCriticalFlag(i); }},
        {"FieldPromptingValue", 9, "", [](auto& l, int16_t i) { l.FieldPromptingValue(i); }},
        {"UnknownValues", 9, "", [](auto& l, int16_t i) { l.UnknownValues(i); }},
    };
    // With four fields loaded the bad indexes are -1 and 5. Index 0 is not among them, because a
    // loaded layout has a slot there.
    for (const auto& c : cases) {
        for (int16_t bad : {int16_t(-1), int16_t(layout_->FieldsCount() + 1)}) {
            SCOPED_TRACE(std::string(c.member) + " at " + std::to_string(bad));
            auto e = errorOf([&] { c.call(*layout_, bad); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->number, static_cast<int32_t>(c.number));
            EXPECT_EQ(e->source, c.source);
            // The description is compared only for the family with its own numbers; for error 9
            // just number and source are fixed.
            if (c.number != 9) {
                EXPECT_EQ(e->description, "Invalid index");
            }
        }
        // The last index is valid for every member.
        EXPECT_FALSE(errorOf([&] { c.call(*layout_, layout_->FieldsCount()); })) << c.member;
    }
    // No operation fills the validation keys.
    EXPECT_EQ(errorOf([&] { layout_->ValidateKey(1); })->number, 9);
    // A bad record type raises, whereas a valid type on a layout that was never loaded gives
    // length 0.
    for (int32_t type : {0, 4}) {
        auto e = errorOf([&] { layout_->RecordLength(type); });
        EXPECT_EQ(e->number, static_cast<int32_t>(0x80040514));
        EXPECT_EQ(e->source, "VexData.NAACCRLayout.RecordLength");
        EXPECT_EQ(e->description, "Invalid record type");
    }
}

// Slot 0 exists only to make the arrays count from 1. Reading it succeeds with empty values, so a
// caller that passes 0 by mistake gets no error.
TEST_F(LoadedLayout, IndexZeroHoldsEmptyValues)
{
    EXPECT_EQ(layout_->FieldName(0), "");
    EXPECT_EQ(layout_->FieldNumber(0), 0);
    EXPECT_EQ(layout_->FieldRow(0), 0);
    EXPECT_FALSE(layout_->FieldProtected(0));
    // A loaded field starts with row -1, which tells it apart from slot 0, whose row is 0.
    EXPECT_EQ(layout_->FieldRow(1), -1);
}

// The load orders text fields among themselves and then the rest among themselves. DXDATE starts
// at column 1, yet gets index 3 because both text fields come before it.
TEST_F(LoadedLayout, TextFieldsTakeTheFirstIndexes)
{
    EXPECT_EQ(layout_->FieldsCount(), 4);
    EXPECT_EQ(layout_->TextFieldsCount(), 2);
    EXPECT_EQ(layout_->FieldName(1), "TextDx");
    EXPECT_EQ(layout_->FieldName(2), "TextRemarks");
    EXPECT_EQ(layout_->FieldName(3), "DXDATE");
    EXPECT_EQ(layout_->FieldName(4), "PSite");
    EXPECT_EQ(layout_->FieldType(1), "X");
    EXPECT_EQ(layout_->FieldStart(3), 1);
    EXPECT_EQ(layout_->FieldLength(3), 8);
    EXPECT_EQ(layout_->FieldJustification(3), "D");
    EXPECT_EQ(layout_->FieldDescription(4), "Description of PSite");
    EXPECT_EQ(layout_->IsPatientField(4), -1);   // a true Boolean column reads as -1
    EXPECT_EQ(layout_->IsMedicalSummaryField(4), 0);
    EXPECT_EQ(layout_->FieldAbsTable(4), 1);
    // Text-field item numbers by index, and their order by item number.
    EXPECT_EQ(layout_->TextField(1), 2680);
    // TextField is indexed in field order and not by item number: 2680 stands before 2520 because
    // TextDx starts at column 50 and TextRemarks at 60.
    EXPECT_EQ(layout_->TextField(2), 2520);
    EXPECT_EQ(layout_->TextField(0), 0);
    // The text-field table has slots 0 to 20, so 21 is the first index beyond it however few text
    // fields are loaded.
    EXPECT_EQ(errorOf([&] { layout_->TextField(21); })->number, 9);
    // The caller's three entries are replaced by the whole table of 21 slots. Neither the old size
    // nor the old contents survive.
    std::vector<int16_t> items{1, 2, 3};
    EXPECT_TRUE(layout_->getTextFields(items).isEmpty());
    EXPECT_EQ(items.size(), 21u);
    EXPECT_EQ(items[1], 2680);
    // The three lengths come from the fixture's version 10 row and do not depend on the fields
    // that were added.
    EXPECT_EQ(layout_->RecordLength(vexRecordTypeA), 100);
    EXPECT_EQ(layout_->RecordLength(vexRecordTypeC), 80);
    EXPECT_EQ(layout_->RecordLength(vexRecordTypeI), 60);
}

// Names are matched without regard to case: "DxDate" finds DXDATE and "psite" finds PSite. Both
// kinds of index lookup report a miss as -1; only FieldIndex turns it into an error.
TEST_F(LoadedLayout, LookUpsByNameAndItemNumber)
{
    EXPECT_EQ(layout_->IndexByFieldName("DxDate"), 3);
    EXPECT_EQ(layout_->FieldIndex("psite"), 4);
    EXPECT_EQ(layout_->IndexByFieldName("Nope"), -1);
    EXPECT_EQ(layout_->IndexByNAACCRItemNo(2520), 2);
    EXPECT_EQ(layout_->IndexByNAACCRItemNo(1), -1);
    auto e = errorOf([&] { layout_->FieldIndex("Nope"); });
    EXPECT_EQ(e->description, "Invalid Field Name: Nope");
}

// Item numbers need not be unique in the control table. Both rows here carry 500 and occupy
// indexes 1 and 2, and the lookup must settle on 1.
TEST(NAACCRLayoutLookUp, EqualItemNumbersGiveTheLowerIndex)
{
    ControlDb db;
    db.add({.fieldName = "First", .item = 500, .start = 1, .length = 1});
    db.add({.fieldName = "Second", .item = 500, .start = 2, .length = 1});
    VexDataSets sets;
    auto l = sets.GetNAACCRLayout();
    EXPECT_EQ(l->IndexByNAACCRItemNo(500), 1);
}

// Values set after the load live in the layout object, and GetControlArrays hands them out as
// copies.
TEST_F(LoadedLayout, RunTimeStateAndIndependentCopies)
{
    layout_->setFieldRow(3, 7);
    layout_->setFieldProtected(3, true);
    layout_->setFieldInvisible(4, true);
    layout_->setfieldvalue(3, "20240101");
    layout_->setFieldDefaultVal(4, "C509");
    layout_->setFieldCriticalFlag(3, 5);
    // Protection set as a bool is read back by IsProtected as -1, the same form in which true
    // Boolean columns are returned.
    EXPECT_EQ(layout_->IsProtected(3), -1);
    EXPECT_TRUE(layout_->FieldInvisible(4));
    EXPECT_EQ(layout_->fieldvalue(3), "20240101");
    EXPECT_EQ(layout_->FieldDefaultVal(4), "C509");

    std::vector<std::string> name, type, desc, just, def;
    std::vector<int16_t> num, start, len, med, pat, abs, medNo, patNo, absNo, prot, invis, crit, row;
    layout_->GetControlArrays(name, num, start, len, type, desc, just, med, pat, abs, medNo, patNo, absNo, prot, invis,
                              def, crit, row);
    // The empty vectors are sized by the call to four fields plus slot 0, so the same index works
    // in the layout and in the copies.
    ASSERT_EQ(name.size(), 5u);
    EXPECT_EQ(name[3], "DXDATE");
    EXPECT_EQ(row[3], 7);
    EXPECT_EQ(prot[3], -1);
    EXPECT_EQ(crit[3], 5);
    EXPECT_EQ(def[4], "C509");
    // Changing the layout after the copy was taken must not reach the caller's array, which keeps
    // 7.
    layout_->setFieldRow(3, 9);
    EXPECT_EQ(row[3], 7);

    // A Null unknown-values text is refused and stores nothing.
    layout_->setUnknownValues(3, Variant("99999999"));
    // The refusal has to come before the assignment; otherwise the earlier "99999999" would be
    // lost.
    EXPECT_EQ(errorOf([&] { layout_->setUnknownValues(3, Variant::null()); })->number, 94);
    EXPECT_EQ(layout_->UnknownValues(3), "99999999");
}

// The order inside a memo is by item number and not by index. Item 2520 is index 2 and item 2680
// is index 1, so values[2] "c" is written first and values[1] follows. Stored memos can be read
// back only while both directions use this order.
TEST_F(LoadedLayout, MemoTextPacksTextFieldsInItemNumberOrder)
{
    // Text-value list by field index: 1 = TextDx (2680), 2 = TextRemarks (2520).
    std::vector<std::string> values{"", " ab ", "c"};
    std::string memo;
    // " ab " is trimmed as it is packed, so its outer blanks cannot be recovered from the memo.
    EXPECT_EQ(layout_->CompressMemoText(memo, values), 0);
    EXPECT_EQ(memo, std::string("c") + kSep + "ab" + kSep);

    // Unpacking sends the parts back through the same item-number order: the first part lands in
    // back[2], the second in back[1].
    std::vector<std::string> back(3);
    EXPECT_EQ(layout_->GetMemoTextArray(memo, back), 0);
    EXPECT_EQ(back[1], "ab");
    EXPECT_EQ(back[2], "c");

    // An empty memo counts as a normal state and not as one with missing parts: the result is 0,
    // and old values in the list are blanked.
    std::string empty;
    back = {"", "old", "old"};
    EXPECT_EQ(layout_->GetMemoTextArray(empty, back), 0);
    EXPECT_EQ(back, (std::vector<std::string>{"", "", ""}));
}

// The result compares the parts found with the text fields: -1 for too few, 0 for a match, 1 for
// too many. A short memo is also completed in the caller's string, so the argument can change even
// though the call reads from it.
TEST_F(LoadedLayout, MemoTextWithTooFewOrTooManyParts)
{
    // One part for two text fields: it goes to the lower item number.
    std::string memo = std::string(" first ") + kSep;
    std::vector<std::string> back(3, "old");
    // One separator is present and two are needed, so one is appended to the memo and the field
    // without a part becomes empty.
    EXPECT_EQ(layout_->GetMemoTextArray(memo, back), -1);
    EXPECT_EQ(back[2], " first ");   // not trimmed on the way out
    EXPECT_EQ(back[1], "");
    EXPECT_EQ(memo, std::string(" first ") + kSep + kSep);

    // No separator at all: both parts are missing.
    memo = "abc";
    // Text with no separator is still kept as the first part, and both separators are then
    // appended.
    EXPECT_EQ(layout_->GetMemoTextArray(memo, back), -1);
    EXPECT_EQ(back[2], "abc");
    EXPECT_EQ(memo, std::string("abc") + kSep + kSep);

    // Three parts meet two text fields. The first two are stored, the third is ignored, and 1
    // reports the surplus.
    memo = std::string("a") + kSep + "b" + kSep + "extra" + kSep;
    EXPECT_EQ(layout_->GetMemoTextArray(memo, back), 1);
    EXPECT_EQ(back[1], "b");

    // A list too small for the text fields.
    std::vector<std::string> small(2);
    memo = std::string("a") + kSep + "b" + kSep;
    // The list has indexes 0 and 1, but TextRemarks needs index 2. The size must therefore be the
    // number of text fields plus one.
    auto e = errorOf([&] { layout_->GetMemoTextArray(memo, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040523));
    EXPECT_EQ(e->source, "VexObjects.NAACCRLayOut.GetMemoTextArray");
    EXPECT_EQ(e->description, "Subscript out of range");
    // Filled beforehand so that the check below can tell a cleared memo from one that was left
    // untouched.
    memo = "earlier memo";
    e = errorOf([&] { layout_->CompressMemoText(memo, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040522));
    EXPECT_EQ(e->source, "VexObjects.NAACCRLayOut.CompressMemoText_rtn");
    EXPECT_EQ(memo, "") << "a failed build leaves no earlier memo behind";
}

// With no text fields the expected number of separators is 0, so a memo holding a single one
// already has too many. The value list needs only slot 0, and packing it gives an empty memo.
TEST(NAACCRLayoutMemo, WithoutTextFieldsAnySeparatorIsExtra)
{
    ControlDb db;
    db.add({.fieldName = "Only", .item = 10, .start = 1, .length = 1});
    VexDataSets sets;
    auto l = sets.GetNAACCRLayout();
    std::vector<std::string> values(1);
    std::string memo = std::string(1, kSep);
    EXPECT_EQ(l->GetMemoTextArray(memo, values), 1);
    memo.clear();
    EXPECT_EQ(l->CompressMemoText(memo, values), 0);
    EXPECT_EQ(memo, "");
}

// A record may end in the middle of a text field or before it. The part that exists is used and
// trimmed, and a field wholly beyond the end is empty.
TEST_F(LoadedLayout, TextFieldsCutFromARecord)
{
    std::string record(55, ' ');
    // Column 50 is offset 49, and the six characters fill columns 50 to 55. TextDx would run to
    // column 59, so the cut has to stop at the end of the record.
    record.replace(49, 6, " hello");   // TextDx starts at 50; the record ends at 55
    std::vector<std::string> texts{"stale"};
    EXPECT_EQ(layout_->GetTextFromNAACCRRec(record, texts), 0);
    // The list is rebuilt with slot 0 and one entry for each text field, so the stale entry does
    // not remain.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "hello");
    EXPECT_EQ(texts[2], "");   // the record ends before column 60
}

// Null start and length columns load as 0. A start of 0 names no column, so cutting a field of
// length 3 from there raises an error.
TEST(NAACCRLayoutText, ZeroLengthIsEmptyAndZeroStartFails)
{
    ControlDb db;
    db.add({.fieldName = "NoWidth", .item = 2520, .start = 5, .length = std::nullopt, .prompting = "X"});
    db.add({.fieldName = "NoStart", .item = 2530, .start = std::nullopt, .length = 3, .prompting = "X"});
    db.add({.fieldName = "Other", .item = 10, .start = 1, .length = 1});
    VexDataSets sets;
    auto l = sets.GetNAACCRLayout();
    EXPECT_EQ(l->FieldLength(l->FieldIndex("NoWidth")), 0);
    EXPECT_EQ(l->FieldStart(l->FieldIndex("NoStart")), 0);
    // Old texts are put in first, since a caller that carries on after the error must not take the
    // previous record's texts for this one's.
    std::vector<std::string> texts{"earlier", "record's", "texts"};
    auto e = errorOf([&] { l->GetTextFromNAACCRRec("abcdefgh", texts); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040524));
    EXPECT_EQ(e->source, "VexObjects.NAACCRLayOut.GetTextFromNAACCRRec");
    EXPECT_EQ(e->description, "Invalid procedure call or argument");
    EXPECT_EQ(texts, std::vector<std::string>(3, "")) << "a failed cut leaves no earlier texts behind";
}

} // namespace
