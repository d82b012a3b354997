/*
 * Exercises the editing of a record's project flags through two in-memory lists, one of all
 * projects and one of those the record belongs to. Flags are read from the current record into the
 * second list, projects are moved in or out, and Command1_Click writes the list back as flags to
 * both the session's record and the store. The tests compare the two copies, and check the
 * messages given when a move is refused.
 */
#include "AppSession.h"
#include "Connection.h"
#include "EditorTestSupport.h"
#include "MessageBox.h"
#include "StoreRows.h"
#include "RecordProjects.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

class RecordProjectsTest : public ::testing::Test {
protected:
    RecordProjectsTest() : projects(f.session().stores(), f.session().inProcess(), total, exist)
    {
        record = test::placeDemoBundle(f.session()).front();
    }

    // Shows the record with these flags at columns 5925 to 5944.
    void show(const std::string& flags)
    {
        // Replaces twenty characters with twenty, so the fields behind the flags keep their
        // columns. Offset 5924 is column 5925, counted from one.
        record.replace(5924, 20, flags);
        f.session().gCurrentRecord = record;
        exist.Clear();
        projects.FillProjectList();
        projects.PopulateExistProjectList();
    }
    // Reads the flags back from the store and not from the session, so a save that missed the
    // database would show.
    std::string storedFlags()
    {
        return quarnel::test::abstractText(*f.session().gInProcessDB, 1001).substr(5924, 20);
    }

    test::EditorFixture f;
    MemoryItemList total, exist;
    RecordProjects projects;
    std::string record;
};

// The flag at position n stands for project n. Starting with 1 and 5 set, adding project 3 (index
// 2 of the list) and removing project 1 leaves 3 and 5. Emptying the list later clears 3, but 5
// stays set because no listed project accounts for it.
TEST_F(RecordProjectsTest, FlagsRoundTripAndAPositionWithoutAProjectIsKept)
{
    // Projects 1 to 3 are listed; position 5 has no PROJECTS row.
    show("10001000000000000000");
    ASSERT_EQ(total.ListCount(), 3);
    ASSERT_EQ(exist.ListCount(), 1);
    EXPECT_EQ(exist.List(0), "Breast screening follow-up");
    EXPECT_EQ(exist.ItemData(0), 1);

    total.setListIndex(2);
    projects.cmdMove_Click();
    exist.setListIndex(0);
    projects.cmdRemove_Click();
    projects.Command1_Click();
    EXPECT_EQ(f.session().gCurrentRecord.substr(5924, 20), "00101000000000000000");
    EXPECT_EQ(storedFlags(), "00101000000000000000");
    EXPECT_EQ(f.session().gCurrentRecord.size(), record.size());

    show(f.session().gCurrentRecord.substr(5924, 20));
    ASSERT_EQ(exist.ListCount(), 1);
    EXPECT_EQ(exist.ItemData(0), 3);

    exist.Clear();
    projects.Command1_Click();
    EXPECT_EQ(storedFlags(), "00001000000000000000");
}

TEST_F(RecordProjectsTest, RefusedAdditionsAndRemovals)
{
    // Id 25 lies beyond the twenty flag positions, so the project can be listed but not added to a
    // record.
    f.session().gEditDB->execute("INSERT INTO PROJECTS (ProjectId, ProjectName) VALUES (25, 'Too far')");
    show("00000000000000000000");
    EXPECT_EQ(exist.ListCount(), 0);
    ScriptedMessageBox boxes;
    projects.cmdMove_Click();   // nothing selected
    total.setListIndex(0);
    projects.cmdMove_Click();
    projects.cmdMove_Click();   // already listed
    total.setListIndex(total.findData(25));
    projects.cmdMove_Click();   // cannot be recorded
    projects.cmdRemove_Click();   // nothing selected
    // The boxes come in the order of the refused clicks. The one move that succeeded, the first
    // after a selection, shows no box and accounts for the single entry left at the end.
    ASSERT_EQ(boxes.shown().size(), 4u);
    EXPECT_EQ(boxes.shown()[0].text, "Select the item from the list of projects");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
    EXPECT_EQ(boxes.shown()[1].text, "Selected Project is already in Existing Project List");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Exclamation);
    EXPECT_NE(boxes.shown()[2].text.find("1 to 20"), std::string::npos);
    EXPECT_EQ(boxes.shown()[3].text, "Please make sure that there is more than one project in existing project list "
                                     "box and one of them is selcted.");
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.title.value_or(""), "Projects");
    EXPECT_EQ(exist.ListCount(), 1);
}

// When the table yields no rows, refilling leaves the three entries of the earlier fill in place.
TEST_F(RecordProjectsTest, AnEmptyProjectTableKeepsThePreviousList)
{
    show("00000000000000000000");
    f.session().gEditDB->execute("DELETE FROM PROJECTS");
    projects.FillProjectList();
    EXPECT_EQ(total.ListCount(), 3);
}

} // namespace
} // namespace quarnel::editor
