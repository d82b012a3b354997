/*
 * Tests the store of abstracts in process against real database files: the records, the single
 * status row, the reports of failures and the writing of one field. InProcessStore works on
 * connections and a state that the fixture shares with it, so a test can change either from
 * outside and see the store follow. Several calls also have an effect on that state, such as the
 * sort field loaded with the status or the current record changed with a field. Most failures come
 * out as fatal reports, and the tests pin the exceptions to this.
 */
#include "InProcessStore.h"

#include "ComError.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "StoreRows.h"
#include "InProcessSchema.h"
#include "InProcessState.h"
#include "InstalledCopy.h"
#include "SessionStores.h"
#include "VbHelpers.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <gtest/gtest.h>

#include <map>

using namespace quarnel;
using namespace quarnel::shell;
using namespace quarnel::test;

namespace {

// A record of type A with its reference number in columns 5955 to 5964.
std::string recordWithId(int32_t id)
{
    std::string r(6694, ' ');
    r[0] = 'A';
    r.replace(5954, 10, vb::Left(std::to_string(id) + std::string(10, ' '), 10));
    return r;
}

class InProcessStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new store, as a registrar's first login makes it.
        quarnel::test::writeFile(inst_.db("Inproces.mdb"), inprocess::newInProcessStoreImage());
        // The file must be written before this opens it. The connections are set here, after
        // store_ was built, which works because the store reaches them through stores_.
        stores_.gInProcessDB = open("Inproces.mdb");
        stores_.gEditDB = open("QuarnEdits.mdb");
    }
    std::shared_ptr<Connection> open(const std::string& name)
    {
        auto c = Connection::create();
        c->open(connectionStringFor(inst_.db(name)), "", "");
        return c;
    }
    // Puts a row straight into the table, so the readers are not tested against the store's own
    // writing.
    void addInProcess(int32_t id, int16_t errors = 0)
    {
        stores_.gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, ?)",
                                 {Variant(id), Variant(recordWithId(id)), Variant(errors)});
    }
    void setAside(int32_t id, const char* status)
    {
        stores_.gInProcessDB->execute("INSERT INTO tblProcessHeldTemp (AbsRefID, Abstract, Status) VALUES (?, ?, ?)",
                                 {Variant(id), Variant(recordWithId(id)), Variant(status)});
    }
    // Adds a result to the edit database, which is separate from the in-process one, under the
    // user id of the current state.
    void markForRelease(int32_t id)
    {
        stores_.gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, ErrorMessage, Disposition, UserID) "
                                 "VALUES (?, ?, ?, ?)",
                                 {Variant(id), Variant("a message"), Variant("Release"), Variant(inProcess_.gUserId)});
    }
    // Reads the row back from the database and not from the record in memory.
    std::string storedAbstract(int32_t id)
    {
        return abstractText(*stores_.gInProcessDB, id);
    }
    // The box of a fatal report that `f` raises.
    template <class F>
    MessageBoxRequest fatalBoxOf(F f)
    {
        // The scripted box turns a fatal report into an exception instead of the end of the
        // program. Other exceptions are not caught and fail the test.
        ScriptedMessageBox boxes;
        try {
            f();
        } catch (const FatalReport& r) {
            return r.box();
        }
        // Without a report the test is marked as failed, and a blank box lets it run on.
        ADD_FAILURE() << "no fatal report";
        return {};
    }

    test::InstalledCopy inst_;
    SessionStores stores_;
    InProcessState inProcess_;
    // Built from the two members above, so it must stay declared after them.
    InProcessStore store_{stores_, inProcess_};
};

TEST_F(InProcessStoreTest, AbstractsAreCountedPulledUpdatedAndRemoved)
{
    EXPECT_TRUE(store_.IsInProcessEmpty());
    EXPECT_EQ(store_.getNoOfInProcessAbstracts(), 0);
    // Only 101 gets an error count and a marked edit result; both are looked at below.
    addInProcess(101, 3);
    addInProcess(102);
    markForRelease(101);
    EXPECT_FALSE(store_.IsInProcessEmpty());
    EXPECT_EQ(store_.getNoOfInProcessAbstracts(), 2);
    EXPECT_EQ(store_.pullAbstract(102), recordWithId(102));
    // A number that is not in process gives an empty text, not a failure.
    EXPECT_EQ(store_.pullAbstract(999), "");

    store_.UpdateEditResult(101, 7);
    store_.UpdateEditResult(999, 7);   // no such row: nothing
    EXPECT_EQ(editsError(*stores_.gInProcessDB, 101), 7);

    store_.RemoveAbstract(101);
    EXPECT_EQ(store_.getNoOfInProcessAbstracts(), 1);
    // Its edit results stay.
    EXPECT_EQ(storedFailures(*stores_.gEditDB, 101), 1);
}

TEST_F(InProcessStoreTest, StatusRecordIsReadAndWritten)
{
    // A new store already has its status row, so an update is enough.
    stores_.gInProcessDB->execute("UPDATE AbsStatus SET SortField = 'LastName'");
    // The return value is the held flag; the sort field arrives in the shared state as a side
    // effect.
    EXPECT_FALSE(store_.GetAbstractsStatus());
    EXPECT_EQ(inProcess_.gSortField, "LastName");

    store_.SaveAbstractsStatus(true);
    // Saving the status sets the flag in memory as well, so the two agree without another read.
    EXPECT_TRUE(inProcess_.gHeldMode);
    EXPECT_TRUE(store_.GetAbstractsStatus());
    store_.SaveActiveBundleID(1234567);
    EXPECT_EQ(store_.GetActiveBundleID(), 1234567);
    store_.SaveReleasedStatus(true);
    EXPECT_TRUE(store_.GetReleasedStatus());
    // SetTextEditingOption takes no argument: it saves the mode found in the state, which must be
    // set first.
    inProcess_.gTextEditMode = 3;
    store_.SetTextEditingOption();
    EXPECT_EQ(store_.GetTextEditingOption(), 3);

    // A NULL sort field is loaded as an empty text and replaces the "LastName" read before.
    stores_.gInProcessDB->execute("UPDATE AbsStatus SET SortField = NULL");
    store_.GetAbstractsStatus();
    EXPECT_EQ(inProcess_.gSortField, "");
}

TEST_F(InProcessStoreTest, WithoutAStatusRowReadersGiveEmptyValuesAndWritersNothing)
{
    stores_.gInProcessDB->execute("DELETE FROM AbsStatus");
    // With no row to read, the state must keep this value and not be blanked, unlike with a NULL
    // field.
    inProcess_.gSortField = "Kept";
    EXPECT_FALSE(store_.GetAbstractsStatus());
    EXPECT_EQ(inProcess_.gSortField, "Kept");
    EXPECT_EQ(store_.GetActiveBundleID(), 0);
    EXPECT_FALSE(store_.GetReleasedStatus());
    EXPECT_EQ(store_.GetTextEditingOption(), 0);
    // These three writers change nothing and raise no error; the count below shows that they do
    // not create the row either.
    store_.SaveActiveBundleID(5);
    store_.SaveReleasedStatus(true);
    store_.SetTextEditingOption();
    EXPECT_EQ(stores_.gInProcessDB->scalar("SELECT count(*) FROM AbsStatus").concatText(), "0");

    // Saving the held status is the exception among the writers: a missing row is a fatal report.
    const MessageBoxRequest box = fatalBoxOf([&] { store_.SaveAbstractsStatus(true); });
    EXPECT_EQ(box.title, std::string("Error Message from ModuleAppModule"));
    // The first 75 characters take in the application's message and the start of the module's
    // name, so the check does not depend on the wording of the system message.
    EXPECT_EQ(vb::Left(box.text, 75),
              "Application Error Message: (Error in saving abstract status)\rModule: (AppMo");
    // The flag in memory must not run ahead of a save that failed.
    EXPECT_FALSE(inProcess_.gHeldMode);
}

TEST_F(InProcessStoreTest, FailuresAreFatalReportsExceptForIsInProcessEmpty)
{
    // A missing table makes the next queries fail in the database itself.
    stores_.gInProcessDB->execute("DROP TABLE tblProcessHeld");
    const MessageBoxRequest box = fatalBoxOf([&] { store_.getNoOfInProcessAbstracts(); });
    EXPECT_EQ(box.title, std::string("Error Message from ModuleDbModule"));
    EXPECT_NE(box.text.find("(Error in getting number of in process abstracts.)"), std::string::npos);
    EXPECT_NE(box.text.find("Function: (getNoOfInProcessAbstracts)"), std::string::npos);
    EXPECT_NE(box.text.find("tblProcessHeld"), std::string::npos);   // the database's own message

    ScriptedMessageBox boxes;
    // This one lets the database's exception through to the caller, with no box.
    EXPECT_THROW(store_.IsInProcessEmpty(), ComError);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(InProcessStoreTest, UpdateDataRecordWritesOneFieldAndStoresTheRecord)
{
    VexConnection vex;
    vex.setControl(vex.Connect(connectionStringFor(inst_.db("Control.mdb")), 3, 30, 30));
    VexDataSets sets;
    const auto layout = sets.GetNAACCRLayout(-1, "ColumnStart");
    const int16_t lastName = layout->IndexByFieldName("LastName");
    // The start counts from 1, as vb::Mid does; the replace below therefore takes one off.
    const int32_t start = layout->FieldStart(lastName);
    const int32_t length = layout->FieldLength(lastName);
    // The field must be clearly longer than "AB", or the test of the leftover tail would show
    // nothing.
    ASSERT_GT(length, 5);

    addInProcess(7);
    inProcess_.gCurrentRecord = recordWithId(7);
    // Fills the field with x in the current record only, so any x left in the stored abstract
    // would come from a value that was not blank-filled.
    inProcess_.gCurrentRecord.replace(static_cast<size_t>(start - 1), static_cast<size_t>(length),
                                      std::string(length, 'x'));

    std::string shorter = "AB";
    store_.UpdateDataRecord(*layout, lastName, shorter);
    // A shorter value leaves no old tail: the field takes it blank-filled.
    EXPECT_EQ(vb::Mid(storedAbstract(7), start, length), "AB" + std::string(length - 2, ' '));

    // Four characters too many: they are cut off, and the four columns after the field stay blank.
    std::string longer(static_cast<size_t>(length + 4), 'L');
    store_.UpdateDataRecord(*layout, lastName, longer);
    EXPECT_EQ(vb::Mid(storedAbstract(7), start, length + 4), std::string(length, 'L') + "    ");
    // The record keeps its length, so no later field has moved.
    EXPECT_EQ(storedAbstract(7).size(), 6694u);

    std::string empty;
    store_.UpdateDataRecord(*layout, lastName, empty);
    // The value is passed by reference and comes back as it was stored, here as blanks over the
    // whole field.
    EXPECT_EQ(empty, std::string(length, ' '));
    EXPECT_EQ(vb::Mid(storedAbstract(7), start, length), std::string(length, ' '));

    // A record whose number is not in process changes on screen only.
    inProcess_.gCurrentRecord = recordWithId(8);
    std::string v = "Z";
    store_.UpdateDataRecord(*layout, lastName, v);
    EXPECT_EQ(vb::Mid(inProcess_.gCurrentRecord, start, 1), "Z");
    // Still only abstract 7: the update did not add a row for 8.
    EXPECT_EQ(store_.getNoOfInProcessAbstracts(), 1);

    // A field index outside the layout reaches the caller, not the reporter.
    ScriptedMessageBox boxes;
    // A wrong index is the calling code's error, so it arrives as a ComError and no box is shown.
    EXPECT_THROW(store_.UpdateDataRecord(*layout, 30000, v), ComError);
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace
