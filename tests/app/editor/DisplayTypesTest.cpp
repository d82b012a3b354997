/*
 * Checks display types, the stored selections of fields that the editor shows in its grid, against
 * a real edits database. DisplayTypes reads, adds and deletes types and applies one to the grid,
 * which also sets the protected, invisible and default flags in the layout. DisplayFieldSet loads
 * a type's fields into a pair of lists and saves the list back in its order, with the flags taken
 * from arrays in the editor state. The fixture gives both the same connection and layout, so a
 * change made through one is seen by the other. The last tests need no database and pin the entry
 * texts and the moving of list entries.
 */
#include "AppSession.h"
#include "ComError.h"
#include "Connection.h"
#include "DisplayTypes.h"
#include "EditorTestSupport.h"
#include "FieldGrid.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "Recordset.h"
#include "VexFlexGrid.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// Keeps what a save reports, in order, so that the tests can compare the whole sequence.
class RecordingStatus : public FieldSetStatus {
public:
    void setStatusText(const std::string& text) override { texts.push_back(text); }
    void setProgress(int32_t percent, bool shown) override { progress.push_back({percent, shown}); }
    std::vector<std::string> texts;
    std::vector<std::pair<int32_t, bool>> progress;
};

class DisplayTypesTest : public ::testing::Test {
protected:
    // Both objects work on the session's connection and the one layout. The fixture member f is
    // declared before them and is therefore ready when they are built.
    DisplayTypesTest()
        : types(f.session().gEditDB, f.layout()), fieldSet(f.session().gEditDB, f.layout(), f.editor())
    {
    }

    // Turns a field name into the layout index that the layout's methods and the editor's flag
    // arrays are addressed by.
    int16_t field(const char* name) { return f.layout().IndexByFieldName(name); }
    Connection& db() { return *f.session().gEditDB; }
    // Reads the name column from row 1 on, because row 0 is the heading; an empty grid gives an
    // empty list.
    std::vector<std::string> gridNames()
    {
        std::vector<std::string> names;
        for (int32_t r = 1; r < grid.Rows(); ++r)
            names.push_back(grid.TextMatrix(r, kColName));
        return names;
    }
    // The stored rows of a type: "item:sequence:protected:invisible:default".
    std::vector<std::string> storedRows(int32_t id) { return test::storedDisplayFields(f.session().gEditDB, id); }

    test::EditorFixture f;
    grid::VexFlexGrid grid;
    DisplayTypes types;
    DisplayFieldSet fieldSet;
};

// Applies a type with hidden, protected, defaulted and unusable fields, then switches to all
// fields, and follows what each step does to grid and layout.
TEST_F(DisplayTypesTest, AStoredTypeAgainstAllFields)
{
    // The demo type TUMOR: diagnosis date, primary site (protected),
    // laterality, histology, behaviour, grade (default 9), diagnostic
    // confirmation (invisible); here laterality is
    // made invisible with a default, and a text field is listed too.
    db().execute("UPDATE DISPLAYFIELDS SET Invisible = 1, defaultval = '4' WHERE DisplayID = 2 AND NAACCR_Item_No = 410");
    // Item 2520 is the text field and item 77777 is a number that yields no row; both are listed
    // but must stay out of the grid.
    db().execute("INSERT INTO DISPLAYFIELDS (DisplayID, NAACCR_Item_No, FieldSequence) VALUES (2, 2520, 8), (2, 77777, 9)");
    NAACCRLayout& layout = f.layout();
    // Grade is emptied so that its default 9 can fill it, while laterality gets a value that its
    // default 4 must leave alone.
    layout.setfieldvalue(field("Grade"), "");
    layout.setfieldvalue(field("Lateral"), "2");
    // Set beforehand to show that applying a type clears flags left on fields outside it.
    layout.setFieldProtected(field("Sex"), true);

    ASSERT_TRUE(types.DisplayFieldsExist(2));
    types.ApplyDisplayFields(2, grid);
    // Nine rows are stored; laterality, confirmation, the text field and 77777 drop out, which
    // leaves these five in stored order.
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"DxDate", "PSite", "HistTypeICDO3", "BehaviorICDO3", "Grade"}));
    for (int32_t r = 1; r < grid.Rows(); ++r) {
        const auto i = static_cast<int16_t>(layoutIndexOfRow(grid, r));
        // Grid and layout point at each other: the row knows its layout index and the layout knows
        // the row. Both directions must agree after each change of display.
        EXPECT_EQ(layout.FieldRow(i), r);
        EXPECT_EQ(grid.TextMatrix(r, kColItemNo), std::to_string(layout.FieldNumber(i)));
        // Applying a type only lays out the rows; the values are not put into the grid by this
        // step, though Grade already has its 9 in the layout.
        EXPECT_EQ(grid.TextMatrix(r, kColValue), "");
    }
    EXPECT_TRUE(layout.FieldProtected(field("PSite")));
    EXPECT_FALSE(layout.FieldProtected(field("Sex")));   // reset by the stored type
    // A row of -1 means that the field is not in the grid.
    EXPECT_EQ(layout.FieldRow(field("Sex")), -1);
    EXPECT_EQ(layout.FieldRow(field("Lateral")), -1);
    EXPECT_TRUE(layout.FieldInvisible(field("Lateral")));
    EXPECT_EQ(layout.FieldDefaultVal(field("Lateral")), "4");
    EXPECT_EQ(layout.fieldvalue(field("Lateral")), "2");   // a default fills only an empty value
    EXPECT_EQ(layout.fieldvalue(field("Grade")), "9");
    EXPECT_EQ(layout.FieldRow(field("TextDxProcPE")), -1);
    test::RecordingView view;
    RecordDisplay display(f.session().stores(), f.session().inProcess(), f.editor(), layout, grid, view);
    test::QuietSeams seams;
    seams.join(display);
    // The current field is kept as a layout index. QuarnTxtItem finds its grid row from it: the
    // primary site comes after the diagnosis date, so row 2.
    f.editor().gCurrentField = field("PSite");
    display.QuarnTxtItem();
    EXPECT_EQ(view.caption, "Primary Site    (Protected)");
    EXPECT_EQ(grid.Row(), 2);

    types.ApplyAllFieldsDisplay(grid);
    std::vector<std::string> expected;
    // Only these four field types get a row in the full display, in layout order.
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i) {
        const std::string t = layout.FieldType(i);
        if (t == "S" || t == "T" || t == "F" || t == "M")
            expected.push_back(layout.FieldName(i));
    }
    EXPECT_EQ(gridNames(), expected);
    // The invisible flag hides a field within its type only; the full display shows it all the
    // same.
    EXPECT_GT(layout.FieldRow(field("Lateral")), 0);
    EXPECT_TRUE(layout.FieldProtected(field("PSite")));   // the stored type's flags stay
    EXPECT_TRUE(layout.FieldInvisible(field("Lateral")));
    EXPECT_EQ(layout.FieldRow(field("TextDxProcPE")), -1);
}

TEST_F(DisplayTypesTest, TheComboListsAllFieldsFirstAndATypeWithoutRowsShowsAllFields)
{
    MemoryItemList combo, list;
    // The second argument decides whether the "ALL FIELDS" entry with id 9999 is put in front of
    // the stored types.
    types.LoadDisplay(combo, true);
    types.LoadDisplay(list, false);
    ASSERT_EQ(combo.ListCount(), 3);
    EXPECT_EQ(combo.List(0), "ALL FIELDS");
    EXPECT_EQ(combo.ItemData(0), 9999);
    EXPECT_EQ(combo.List(1), "PATIENT");
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.ItemData(1), 2);

    test::RecordingView view;
    RecordDisplay display(f.session().stores(), f.session().inProcess(), f.editor(), f.layout(), grid, view);
    test::QuietSeams seams;
    seams.join(display);
    // The type exists but has no rows in DISPLAYFIELDS, so choosing it falls back to the full
    // display.
    const int32_t empty = types.AddDisplayType("EMPTY");
    display.cmbDisplay_Click(empty, types);
    const int32_t allRows = grid.Rows();
    display.cmbDisplay_Click(2, types);
    // Of the type's seven fields one is invisible; six rows and the heading make 7, and
    // gGridRowCount leaves the heading out.
    EXPECT_EQ(grid.Rows(), 7);
    EXPECT_EQ(f.editor().gGridRowCount, 6);
    display.cmbDisplay_Click(kAllFieldsId, types);
    EXPECT_EQ(grid.Rows(), allRows);
    EXPECT_EQ(f.editor().gGridRowCount, allRows - 1);
}

TEST_F(DisplayTypesTest, AStoreThatCannotBeReadEndsTheProgramFromLoadDisplay)
{
    // With the table renamed the query must fail, which stands in for a store that cannot be read.
    db().execute("ALTER TABLE DisplayTypes RENAME TO Gone");
    MemoryItemList combo;
    ScriptedMessageBox boxes;
    EXPECT_THROW(types.LoadDisplay(combo, true), FatalReport);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Error in LoadDisplay"), std::string::npos);
}

TEST_F(DisplayTypesTest, TypesAreAddedAndDeletedInOneTransactionEach)
{
    EXPECT_EQ(types.AddDisplayType("SEER D1"), 3);
    // The quote and the bar must come back unchanged, so the name may not disturb the statement
    // that stores it.
    EXPECT_EQ(types.AddDisplayType("O'HARA|X"), 4);
    EXPECT_EQ(db().scalar("SELECT DISPLAYNAME FROM DISPLAYTYPES WHERE DISPLAYID = 4").toText(), "O'HARA|X");
    db().execute("INSERT INTO DISPLAYFIELDS (DisplayID, NAACCR_Item_No, FieldSequence) VALUES (3, 220, 1)");

    EXPECT_EQ(types.DeleteDisplayType("3"), 0);
    EXPECT_TRUE(db().scalar("SELECT 1 FROM DISPLAYTYPES WHERE DISPLAYID = 3").isEmpty());
    EXPECT_TRUE(db().scalar("SELECT 1 FROM DISPLAYFIELDS WHERE DisplayID = 3").isEmpty());
    // The id arrives as text and has to be a plain number. Otherwise error 13, type mismatch, is
    // raised before anything is deleted; the count of 3 below confirms that types 1, 2 and 4 are
    // still there.
    for (const char* bad : {"", "3 OR 1=1", "x"}) {
        try {
            types.DeleteDisplayType(bad);
            ADD_FAILURE() << bad;
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 13) << bad;
        }
    }
    EXPECT_EQ(db().scalar("SELECT count(*) FROM DISPLAYTYPES").toInt32(), 3);

    // The id after 9998 skips the "ALL FIELDS" id; an empty table starts at 1.
    db().execute("UPDATE DISPLAYTYPES SET DISPLAYID = 9998 WHERE DISPLAYID = 4");
    EXPECT_EQ(types.AddDisplayType("NEXT"), 10000);
    db().execute("DELETE FROM DISPLAYFIELDS");
    db().execute("DELETE FROM DISPLAYTYPES");
    EXPECT_EQ(types.AddDisplayType("FIRST"), 1);
    // A level of 0 shows that no add or delete, refused ones included, left a transaction open.
    EXPECT_EQ(db().transactionLevel(), 0);
}

TEST_F(DisplayTypesTest, AFieldSetIsLoadedWithItsFlagsAndSavedWholeOrNotAtAll)
{
    MemoryItemList from, to;
    // Offers the fields as the window does, with the layout index as item data; that index ties an
    // entry to its field in both lists.
    for (int16_t i = 1; i <= f.layout().FieldsCount(); ++i)
        if (f.layout().FieldType(i) != "X" && f.layout().FieldType(i) != "E")
            from.AddItem(f.layout().FieldDescription(i), i);
    const int32_t fromCount = from.ListCount();
    // Moves the type's seven fields from the first list to the second and sets their flags in the
    // editor arrays and the layout.
    fieldSet.LoadDisplayFieldSet(2, from, to);
    std::vector<std::string> texts;
    for (const auto& e : to.entries())
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Date of Diagnosis\t", "Primary Site\tp", "Laterality\t",
                                               "Histologic Type ICD-O-3\t", "Behavior Code ICD-O-3\t", "Grade\t=9",
                                               "Diagnostic Confirmation\ti"}));
    EXPECT_EQ(from.ListCount(), fromCount - 7);
    EXPECT_EQ(from.findData(field("PSite")), -1);
    EXPECT_TRUE(f.editor().gDispProtected[static_cast<size_t>(field("PSite"))]);
    EXPECT_EQ(f.editor().gDispDefault[static_cast<size_t>(field("Grade"))], "9");
    EXPECT_TRUE(f.layout().FieldProtected(field("PSite")));
    const std::vector<std::string> before = storedRows(2);

    // A field the layout does not have fails part-way: the old set stays.
    RecordingStatus status;
    // Put in at position 3, so three good entries come before it and the save fails with work
    // already done. The rollback has to bring the old rows back.
    to.AddItem("Bogus\t", 30000, 3);
    EXPECT_THROW(fieldSet.SaveDisplayFieldSet(2, to, status), ComError);
    EXPECT_EQ(storedRows(2), before);
    EXPECT_EQ(db().transactionLevel(), 0);
    to.RemoveItem(3);

    // Grade moved to the top, laterality made invisible, the grade's default removed.
    to.setListIndex(5);
    // Entry 5 is Grade, counted from 0. The list is both source and target here, which makes this
    // a move within it.
    MoveListItem(to, to, 0);
    // The flags are changed in the arrays and not in the entry text, because the save takes them
    // from the arrays.
    f.editor().gDispInvisible[static_cast<size_t>(field("Lateral"))] = true;
    f.editor().gDispDefault[static_cast<size_t>(field("Grade"))].clear();
    RecordingStatus saved;
    fieldSet.SaveDisplayFieldSet(2, to, saved);
    // The sequence is numbered anew from 1 in list order, so Grade, now first, has 1 and its
    // removed default is stored as NULL.
    EXPECT_EQ(storedRows(2), (std::vector<std::string>{"440:1:0:0:NULL", "390:2:0:0:NULL", "400:3:1:0:NULL",
                                                       "410:4:0:1:NULL", "522:5:0:0:NULL", "523:6:0:0:NULL",
                                                       "490:7:0:1:NULL"}));
    EXPECT_EQ(saved.texts, (std::vector<std::string>{" Updating ...", " Display field set is updated."}));
    ASSERT_GE(saved.progress.size(), 2u);
    // The bar reaches 100 while shown and is then hidden with 0.
    EXPECT_EQ(saved.progress[saved.progress.size() - 2], (std::pair<int32_t, bool>{100, true}));
    EXPECT_EQ(saved.progress.back(), (std::pair<int32_t, bool>{0, false}));

    MemoryItemList none;
    RecordingStatus emptied;
    // Saving an empty list removes the stored rows; with no field to write, the " Updating ..."
    // text does not appear.
    fieldSet.SaveDisplayFieldSet(2, none, emptied);
    EXPECT_TRUE(storedRows(2).empty());
    EXPECT_FALSE(types.DisplayFieldsExist(2));
    EXPECT_EQ(emptied.texts, (std::vector<std::string>{" Display field set is updated."}));
}

TEST(DisplayFieldSetTest, EntryTextsCarryTheFlags)
{
    // The tab is there even without flags, so the description can be cut off at it. Behind it come
    // p, i and the default in that order, set apart by commas.
    EXPECT_EQ(DisplayFieldSet::entryText("Sex", false, false, ""), "Sex\t");
    EXPECT_EQ(DisplayFieldSet::entryText("Sex", true, true, ""), "Sex\tp,i");
    EXPECT_EQ(DisplayFieldSet::entryText("Sex", true, false, "1"), "Sex\tp,=1");
    EXPECT_EQ(DisplayFieldSet::entryText("Sex", false, true, "9"), "Sex\ti,=9");
}

TEST(MoveListItemTest, MovesBetweenAndWithinLists)
{
    // Builds a list from texts and item data and selects one entry; -1 selects none.
    const auto make = [](std::vector<std::pair<std::string, int32_t>> entries, int32_t selected) {
        MemoryItemList l;
        for (auto& [t, d] : entries)
            l.AddItem(t, d);
        l.setListIndex(selected);
        return l;
    };
    const auto texts = [](const MemoryItemList& l) {
        std::string out;
        for (const auto& e : l.entries())
            out += e.text + "|";
        return out;
    };
    // Counts the calls of the callback, which is expected once per entry moved from one list to
    // another.
    int hidden = 0;
    const auto hide = [&hidden] { ++hidden; };

    // Back to lstFrom: in item-data order, flags dropped; the source selects its next entry.
    MemoryItemList from = make({{"A", 1}, {"C", 3}}, -1), to = make({{"B\tp,=1", 2}, {"D\t", 4}}, 0);
    // A target of -1 means sorted by item data: B has 2 and lands between A with 1 and C with 3.
    // Its text is cut at the tab.
    MoveListItem(to, from, -1, hide);
    EXPECT_EQ(texts(from), "A|B|C|");
    EXPECT_EQ(from.ListIndex(), -1);
    EXPECT_EQ(texts(to), "D\t|");
    EXPECT_EQ(to.ListIndex(), 0);
    EXPECT_EQ(hidden, 1);

    // Into lstTo after its selected entry, which becomes the selected one.
    from.setListIndex(2);
    // The selected entry of the target is 0, so C goes in at position 1.
    MoveListItem(from, to, to.ListIndex() + 1, hide);
    EXPECT_EQ(texts(to), "D\t|C|");
    EXPECT_EQ(to.ListIndex(), 1);
    EXPECT_EQ(from.ListIndex(), 1);   // the last entry was moved: the new last is selected

    // Within one list: down (index + 2), up (index - 1), onto itself, nothing selected.
    MemoryItemList seq = make({{"1", 1}, {"2", 2}, {"3", 3}}, 0);
    // The target counts positions before the entry is taken out. Entry 0 sent to 2 therefore ends
    // at index 1, just below its neighbour.
    MoveListItem(seq, seq, 2);
    EXPECT_EQ(texts(seq), "2|1|3|");
    EXPECT_EQ(seq.ListIndex(), 1);
    MoveListItem(seq, seq, 0);
    EXPECT_EQ(texts(seq), "1|2|3|");
    MoveListItem(seq, seq, 0);
    // Within a single list -1 asks for no sorting and leaves the order alone.
    MoveListItem(seq, seq, -1);
    EXPECT_EQ(texts(seq), "1|2|3|");
    seq.setListIndex(-1);
    // With nothing selected there is nothing to move, so the callback is not called either and the
    // count stays at 2.
    MoveListItem(seq, from, -1, hide);
    EXPECT_EQ(texts(seq), "1|2|3|");
    EXPECT_EQ(hidden, 2);
}

} // namespace
} // namespace quarnel::editor
