/*
 * Checks the locks that keep two users from working on one case, abstract or table at the same
 * time. Calls go through one VexConnection, whose effective user and connection are chosen just
 * before by as(). The outcome is checked in three places: the return value, the message box the
 * user would see, and the lock columns in the database. Case and abstract locks are stored in the
 * record's own row, table locks as rows of LOCKMANAGER.
 */
#include "ConnectionRegistry.h"
#include "DbErrors.h"
#include "ErrorMatchers.h"
#include "MessageBox.h"
#include "RegistryFixture.h"
#include "VexConnection.h"

#include <gtest/gtest.h>

#include <regex>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

// Two workstations on one registry file: the fixture's connection for "ABC"
// and a second one for "XYZ"; as() switches the thread's registry slot and
// user between them.
class RecordLocksTest : public ::testing::Test {
protected:
    // The seed is written before the second connection is opened on the same file.
    RecordLocksTest()
    {
        db_.seed();
        first_ = db_.registry();
        second_ = db_.openSecondConnection();
    }
    // The choice stays in the shared connection registry until the next call, so each action names
    // its user first.
    VexConnection& as(const char* user)
    {
        auto& reg = connectionRegistry();
        reg.user = user;
        // Names other than XYZ, the empty one included, get the first connection.
        reg.setSlot(ConnectionRegistry::Registry, std::string(user) == "XYZ" ? second_ : first_);
        return vex_;
    }
    // Needs at least one recorded box, since back() on an empty list is undefined.
    const MessageBoxRequest& lastBox() const { return boxes_.shown().back(); }

    test::RegistryDb db_;
    std::shared_ptr<Connection> first_, second_;
    VexConnection vex_;
    ScriptedMessageBox boxes_;
};

TEST_F(RecordLocksTest, ACaseIsTakenByOneWorkstationOnly)
{
    EXPECT_FALSE(as("ABC").CaseLockStatus("100"));
    EXPECT_TRUE(as("ABC").LockCase("100"));
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_EQ(db_.scalar("SELECT CaseLockedBy FROM Patients WHERE PatientID = 100"), Variant("ABC"));
    const std::string time = db_.scalar("SELECT CaseLockedTime FROM Patients WHERE PatientID = 100").toText();
    // A text such as 4/5/2007-9:05:07 AM matches: no leading zeros are required in month, day or
    // hour.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{1,2}/\d{1,2}/\d{4}-\d{1,2}:\d\d:\d\d [AP]M)"))) << time;

    EXPECT_FALSE(as("XYZ").LockCase("100"));
    // The box shows the name that USERS holds for the locking user, here ABC, and not the code
    // itself.
    EXPECT_EQ(lastBox().text, "Case is locked by Ann Baker.");
    EXPECT_EQ(lastBox().title, "Lock Case");
    EXPECT_EQ(lastBox().icon, MsgIcon::Stop);
    EXPECT_FALSE(as("ABC").LockCase("100"));   // no re-entry
    EXPECT_TRUE(as("XYZ").CaseLockStatus("100"));
    EXPECT_EQ(lastBox().text, "Case is locked by Ann Baker.");

    // An empty message argument still brings up the standard text.
    EXPECT_TRUE(as("XYZ").UnlockCase("100", Variant("")));   // any caller releases any case
    EXPECT_EQ(lastBox().text, "Case ID 100 is successfully unlocked.");
    // Releasing a case sets the user to Null but the time to an empty string.
    EXPECT_EQ(db_.scalar("SELECT CaseLockedBy IS NULL AND CaseLockedTime = '' FROM Patients WHERE PatientID = 100"),
              Variant(int32_t{1}));
    EXPECT_TRUE(as("XYZ").LockCase("100"));
    // QQQ has no row in USERS, so there is no name to show.
    db_.exec("UPDATE Patients SET CaseLockedBy = 'QQQ' WHERE PatientID = 101");
    EXPECT_FALSE(as("ABC").LockCase("101"));
    EXPECT_EQ(lastBox().text, "Case is locked by an unknown user.");
    // An empty user counts as unlocked, just as Null does.
    db_.exec("UPDATE Patients SET CaseLockedBy = '' WHERE PatientID = 101");
    EXPECT_TRUE(as("ABC").LockCase("101"));

    boxes_.clear();
    // Without a message argument, releasing a missing case returns false silently, whereas locking
    // one shows a box without a title.
    EXPECT_FALSE(as("ABC").UnlockCase("999"));
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_FALSE(as("ABC").LockCase("999"));
    EXPECT_EQ(lastBox().text, "Unable to find Case ID 999.");
    EXPECT_FALSE(lastBox().title);
}

TEST_F(RecordLocksTest, AbstractLocks)
{
    EXPECT_TRUE(as("ABC").LockAbstract(2));
    EXPECT_FALSE(as("XYZ").LockAbstract(2));
    EXPECT_EQ(lastBox().text, "Abstract is locked by Ann Baker.");
    EXPECT_FALSE(lastBox().title);
    EXPECT_FALSE(as("XYZ").LockAbstract(99));
    EXPECT_EQ(lastBox().text, "Unable to find Abstract ID 99.");

    EXPECT_TRUE(as("XYZ").UnLockAbstract(2, Variant()));
    EXPECT_EQ(lastBox().text, "Abstract ID 2 is successfully unlocked.");
    EXPECT_EQ(lastBox().title, "Unlock Case");
    EXPECT_EQ(lastBox().icon, MsgIcon::Information);
    // Unlike a case, a released abstract has both lock columns set to Null.
    EXPECT_EQ(db_.scalar("SELECT AbstractLockedBy IS NULL AND AbstractLockedT IS NULL FROM Abstracts WHERE AbsRefID = 2"),
              Variant(int32_t{1}));
    EXPECT_FALSE(as("XYZ").UnLockAbstract(99));
    EXPECT_EQ(lastBox().title, "UnLock Abstract");
}

TEST_F(RecordLocksTest, AnEmptyUserLocksNothing)
{
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one initializer list.
    for (auto call : {+[](VexConnection& v) { v.LockAbstract(1); }, +[](VexConnection& v) { v.LockCase("100"); }}) {
        const auto e = errorOf([&] { call(as("")); });
        ASSERT_TRUE(e);
        EXPECT_NE(e->description.find("user"), std::string::npos);
    }
    std::string tables = "ABS";
    EXPECT_EQ(errorOf([&] { as("").TablesLocked(tables); })->number, -2147220498);
    // The refused calls must leave no mark behind, neither on an abstract nor in the lock manager.
    EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM Abstracts WHERE AbstractLockedBy IS NOT NULL"), Variant(int32_t{0}));
    EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM LOCKMANAGER WHERE LOCKSTATUS = 'L'"), Variant(int32_t{0}));
}

TEST_F(RecordLocksTest, ACaseIdThatIsNoNumberFails)
{
    const auto e = errorOf([&] { as("ABC").LockCase("abc"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, -2147220501);
    // LockCase reports itself as the source of the error, while CaseLockStatus gives the bare
    // library name.
    EXPECT_EQ(e->source, "VexObjects.VexConnection.LockCase");
    EXPECT_EQ(errorOf([&] { as("ABC").CaseLockStatus("x"); })->source, "VexObjects");
}

TEST_F(RecordLocksTest, TablesAreLockedAllOrNone)
{
    // The list is a run of three-letter table codes. Outer blanks are trimmed in the caller's own
    // string, leaving ABS and PAT.
    std::string tables = "  ABSPAT  ";
    EXPECT_TRUE(as("ABC").TablesLocked(tables));
    EXPECT_EQ(tables, "ABSPAT");
    // Each row is joined as code, status and user: ABSLABC is ABS, L, ABC. MED- is a row with a
    // Null status, shown as a dash, and an empty user.
    EXPECT_EQ(db_.scalar("SELECT group_concat(TABLENAME || coalesce(LOCKSTATUS, '-') || USERID, ',') FROM LOCKMANAGER"),
              Variant("ABSLABC,PATLABC,MED-"));

    // MED comes first and is free, but PAT and ABS are held by ABC. Its status staying Null shows
    // that a refused list leaves no partial lock.
    std::string three = "MEDPATABS";
    EXPECT_FALSE(as("XYZ").TablesLocked(three));
    EXPECT_EQ(lastBox().title, "Lock Tables");
    EXPECT_EQ(lastBox().icon, MsgIcon::Information);
    EXPECT_EQ(lastBox().text.rfind("Some Table(s) in the Database are currently locked", 0), 0u);
    EXPECT_EQ(db_.scalar("SELECT LOCKSTATUS IS NULL FROM LOCKMANAGER WHERE TABLENAME = 'MED'"), Variant(int32_t{1}));

    EXPECT_FALSE(as("XYZ").TablesLocked(three, Variant("Come back later.")));
    EXPECT_EQ(lastBox().text, "Come back later.");

    // MED is known and free, yet it stays unmarked because the second code is unknown.
    std::string unknown = "MEDZZZ";
    EXPECT_FALSE(as("XYZ").TablesLocked(unknown));
    EXPECT_EQ(lastBox().text, "Unable to identity table name for locking purpose.  Contact your administrator.");
    EXPECT_EQ(db_.scalar("SELECT LOCKSTATUS IS NULL FROM LOCKMANAGER WHERE TABLENAME = 'MED'"), Variant(int32_t{1}));

    // Four letters do not divide into three-letter codes, and blanks trim to an empty list.
    for (const char* bad : {"ABCD", "   "}) {
        std::string list = bad;
        EXPECT_FALSE(as("XYZ").TablesLocked(list));
        EXPECT_EQ(lastBox().text, "Unable to understand procedure parameters.  Contact your administrator.");
        EXPECT_EQ(lastBox().icon, MsgIcon::Stop);
    }

    std::string release = "PATABS";
    EXPECT_TRUE(as("XYZ").TablesUnlocked(release));   // any caller releases any table
    EXPECT_EQ(db_.scalar("SELECT group_concat(TABLENAME || coalesce(LOCKSTATUS, '-') || USERID, ',') FROM LOCKMANAGER"),
              Variant("ABSU,PATU,MED-"));
    // Both tables are locked again, now for XYZ, so that the failing release below has locks to
    // act on.
    EXPECT_TRUE(as("XYZ").TablesLocked(release));
    // A code without a row fails with the database's own error; the codes
    // before it are released, the ones after it are not reached.
    std::string missing = "ABSZZZPAT";
    const auto e = errorOf([&] { as("XYZ").TablesUnlocked(missing); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, dberr::NoCurrentRecord);
    // A released row has status U and an empty user, which join to just U.
    EXPECT_EQ(db_.scalar("SELECT LOCKSTATUS || USERID FROM LOCKMANAGER WHERE TABLENAME = 'ABS'"), Variant("U"));
    EXPECT_EQ(db_.scalar("SELECT LOCKSTATUS || USERID FROM LOCKMANAGER WHERE TABLENAME = 'PAT'"), Variant("LXYZ"));
}

// Once the lock manager is open, a database failure while the list is
// checked or released reaches the caller with the database's own number;
// no box is shown and nothing is marked.
TEST_F(RecordLocksTest, DatabaseFailuresAfterTheLockManagerOpensAreRaisedAsTheyAre)
{
    struct Case {
        const char* name;
        const char* damage;
        int32_t number;
    };
    // The cases share one database, so the order matters: after the DROP there would be no table
    // left to delete from.
    const Case cases[] = {
        {"empty lock manager", "DELETE FROM LOCKMANAGER", dberr::NoCurrentRecord},
        {"lock manager gone", "DROP TABLE LOCKMANAGER", dberr::CommandError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec(c.damage);
        boxes_.clear();
        // TablesLocked can rewrite its argument, so each call gets a string of its own.
        std::string lock = "ABS", unlock = "ABS";
        const auto locked = errorOf([&] { as("XYZ").TablesLocked(lock); });
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked->number, c.number);
        const auto unlocked = errorOf([&] { as("XYZ").TablesUnlocked(unlock); });
        ASSERT_TRUE(unlocked);
        EXPECT_EQ(unlocked->number, c.number);
        EXPECT_TRUE(boxes_.shown().empty());
    }
}

TEST_F(RecordLocksTest, ABusyLockManagerIsReportedNotRetriedForEver)
{
    // With no waiting time the second connection gives up at once instead of slowing the test.
    second_->setLockWaitMilliseconds(0);
    first_->beginTrans();   // another workstation is writing
    // Changes no value but takes the write lock. SQLite locks the whole database file, so a write
    // to USERS also blocks one to LOCKMANAGER.
    first_->execute("UPDATE USERS SET NAME = NAME");
    std::string tables = "ABS";
    EXPECT_FALSE(as("XYZ").TablesLocked(tables));
    EXPECT_EQ(lastBox().title, "Lock Test");
    EXPECT_NE(lastBox().text.find("Lock Manager is currently inaccessable."), std::string::npos);
    first_->rollbackTrans();
    EXPECT_TRUE(as("XYZ").TablesLocked(tables));
}

} // namespace
