/*
 * Drives user administration against a real tracking database: first the logic behind the window,
 * then the window itself and the editor's user list. The session comes with one user, TST (Tester,
 * Tina, password TEST1), so the expected list sizes count that user too. Each logic test loads the
 * list with refresh, starts an action or selects an entry, and feeds in the fields in the order a
 * person would. A ScriptedMessageBox alive during the test records the boxes and gives the
 * answers, so what the user is told is checked along with the stored rows. The deletion tests that
 * look at held abstracts run on both tracking databases.
 */
#include "AppSession.h"
#include "CrashPoints.h"
#include "HeldStore.h"
#include "MessageBox.h"
#include "PasswordHash.h"
#include "ShellTestSupport.h"
#include "UserAdminLogic.h"
#include "UserStore.h"
#include "frmTavUserID.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace quarnel::shell {
namespace {

// The session's own user TST is in the table before a test adds anyone, which is why one added
// user makes a list of two.
class UserAdminTest : public test::SessionTest {
protected:
    // The default lets TEST_F build the fixture without an argument and so run on SQLite.
    explicit UserAdminTest(DbProvider tracking = DbProvider::SQLite) : SessionTest(tracking) {}
    // Writes the rows directly, past the checks of the add dialogue. The password is the bare text
    // 'x', so these users suit only tests that never check a password. The name is "User " and the
    // id, which the deletion test repeats to build the list entry.
    void addUsers(const std::vector<std::string>& ids)
    {
        for (const std::string& id : ids)
            session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES (?, ?, 'x')",
                                       {Variant(id), Variant("User " + id)});
    }
    // Asks the table and not the logic's list, so a stale list cannot hide a row that was kept or
    // removed.
    bool isUser(const std::string& id)
    {
        return !session->gTrackDB->scalar("SELECT 1 FROM UserPassword WHERE userid = ?", {Variant(id)}).isEmpty();
    }
    // Gives the column as it is stored, so a test can tell a hash from the typed password.
    std::string storedPassword(const std::string& id)
    {
        return session->gTrackDB->scalar("SELECT userpassword FROM UserPassword WHERE userid = ?", {Variant(id)})
            .concatText();
    }
    // Keeps the order in which the boxes appeared. Comparing the whole list therefore also catches
    // a box too many or one in the wrong place.
    std::vector<std::string> texts(const ScriptedMessageBox& boxes)
    {
        std::vector<std::string> t;
        for (const auto& b : boxes.shown())
            t.push_back(b.text);
        return t;
    }
};

TEST_F(UserAdminTest, ListsIdsAndNamesWithoutTheBracketedPart)
{
    // The bracketed part of this name is what the list entry must drop.
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('ABC', "
                               "'Brown, Bob (night shift)', 'x')");
    UserAdminLogic logic(session->gTrackDB);
    ASSERT_TRUE(logic.refresh());
    ASSERT_EQ(logic.entries().size(), 2u);
    // The id is filled with blanks to 50 columns, here 3 letters and 47 blanks, and the name
    // follows up to the bracket. The blank before the bracket stays in the entry; select trims it
    // off below.
    EXPECT_EQ(logic.entries()[0], "ABC" + std::string(47, ' ') + "Brown, Bob ");
    const auto sel = logic.select(logic.entries()[0]);
    EXPECT_EQ(sel.user, "ABC");
    EXPECT_EQ(sel.name, "Brown, Bob");

    // With the last user gone, refresh reports that there is nothing to list.
    session->gTrackDB->execute("DELETE FROM UserPassword");
    EXPECT_FALSE(logic.refresh());   // the window is then not shown
}

TEST_F(UserAdminTest, AddingAUserChecksTheFieldsAndStoresAHash)
{
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.startAdd();
    // Names of 4 and of 26 characters are both refused and cleared; the 9 characters of "DOE,
    // JANE" pass and move the focus on to the user id.
    EXPECT_TRUE(logic.nameEntered("ABCD").clearName);   // 4 characters
    EXPECT_TRUE(logic.nameEntered(std::string(26, 'A')).clearName);
    EXPECT_EQ(logic.nameEntered("DOE, JANE").focus, UserAdminLogic::Focus::User);
    // Two letters are too short for an id, while the three of JDO are accepted below.
    EXPECT_TRUE(logic.userLeft("JD", "DOE, JANE").clearUser);
    for (const char* bad : {"../", "A B", "J-D"})   // the id names a folder: letters and digits only
        EXPECT_TRUE(logic.userLeft(bad, "DOE, JANE").clearUser) << bad;
    EXPECT_EQ(logic.userLeft("JDO", "DOE, JANE").focus, UserAdminLogic::Focus::Pass);

    // A refused password leaves the step at 0, so the next entry still counts as the first one and
    // not as its confirmation.
    EXPECT_EQ(logic.passwordEntered("ABC", "JDO", "DOE, JANE").passLabel, "");   // 3 characters: refused
    EXPECT_EQ(logic.step(), 0);
    EXPECT_EQ(logic.passwordEntered("PASS1", "JDO", "DOE, JANE").passLabel, "Confirm Password");
    // A wrong confirmation keeps the step at 1 and the first entry remembered: PASS1 alone then
    // completes the add, without being typed twice again.
    logic.passwordEntered("PASS2", "JDO", "DOE, JANE");   // differs: asked again
    EXPECT_EQ(logic.step(), 1);
    const auto done = logic.passwordEntered("PASS1", "JDO", "DOE, JANE");
    EXPECT_TRUE(done.refreshed);
    EXPECT_EQ(done.focus, UserAdminLogic::Focus::Add);

    // Two refused names, four refused ids, one short password, one wrong confirmation and the
    // success make nine boxes, so indexes 7 and 8 below are the last two.
    const std::vector<std::string> expected = {
        "User Name should be in the specified range!", "User Name should be in the specified range!",
        "UserID should be in the specified range!",    "UserID should be in the specified range!",
        "UserID should be in the specified range!",    "UserID should be in the specified range!",
        "Password should be in described range!",
        "Password incorrect!",                          "New User Added !"};
    EXPECT_EQ(texts(boxes), expected);
    EXPECT_EQ(boxes.shown()[7].icon, MsgIcon::Stop);
    EXPECT_EQ(boxes.shown()[7].title, "Password change");
    // The two titles differ in the case of one letter, and the test holds each to its own
    // spelling.
    EXPECT_EQ(boxes.shown()[8].title, "Password Change");

    const std::string stored = storedPassword("JDO");
    // The typed password must not appear anywhere in the stored text, not even as a part of it.
    EXPECT_EQ(stored.find("PASS1"), std::string::npos);
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_TRUE(verifyPassword(stored, "PASS1"));
    // TST and the new JDO: the list was reloaded by the add itself, without another call of
    // refresh.
    EXPECT_EQ(logic.entries().size(), 2u);
}

TEST_F(UserAdminTest, AUserIdIsUnique)
{
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.startAdd();
    // The first entry only moves on to the confirmation. The clash shows at the second one, when
    // the user would be stored.
    logic.passwordEntered("PASS1", "tst", "ANOTHER, ONE");
    // "tst" clashes with TST because ids are compared without regard to case. The reply clears the
    // id and sends the focus back to it, so another can be tried.
    const auto r = logic.passwordEntered("PASS1", "tst", "ANOTHER, ONE");
    EXPECT_TRUE(r.clearUser);
    EXPECT_EQ(r.focus, UserAdminLogic::Focus::User);
    // The message quotes the id as it was typed, in lower case.
    EXPECT_EQ(boxes.shown().back().text, "The user ID tst is already in use.");
    EXPECT_EQ(session->gTrackDB->scalar("SELECT count(*) FROM UserPassword").toInt32(), 1);
    // The refused add must leave the existing user's password as it was, besides adding no row.
    EXPECT_TRUE(verifyPassword(storedPassword("TST"), "TEST1"));
}

TEST_F(UserAdminTest, AChangeAsksForTheSelectedUsersOldPasswordAndChecksTheNewOnesLength)
{
    // This user needs a real hash, since the test offers ZACK1 as a wrong password for TST and
    // checks at the end that it still opens AAA.
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('AAA', "
                               "'Zed, Zack', ?)",
                               {Variant(hashPassword("ZACK1"))});
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.startAdd();   // an add left half done
    // Brings the add to its confirmation step with HALF1 remembered. The change started below must
    // begin at step 0 and not take its first entry for that confirmation.
    logic.passwordEntered("HALF1", "", "");
    const std::string tstEntry = logic.entries()[1];   // sorted by id: AAA, TST
    logic.select(tstEntry);
    EXPECT_EQ(logic.startChange().passLabel, "Old Password");
    // ZACK1 is valid for AAA, the first in the list, so accepting it here would mean that the
    // wrong row was checked.
    logic.passwordEntered("ZACK1", "TST", "");   // the other user's password
    EXPECT_EQ(logic.step(), 0);
    // The stored password is TEST1; the lower-case entry passes because case does not count in
    // passwords.
    EXPECT_EQ(logic.passwordEntered("test1", "TST", "").passLabel, "New Password");
    // The old password stays accepted: step 1 means that only the new one is asked for again.
    logic.passwordEntered(std::string(65, 'X'), "TST", "");   // refused: 65 characters
    EXPECT_EQ(logic.step(), 1);
    const std::string twenty(20, 'n');
    // A change takes the new password at its first entry, with no confirmation as in an add.
    EXPECT_TRUE(logic.passwordEntered(twenty, "TST", "").refreshed);

    // The half-done add shows no box, so the list starts with the wrong old password.
    const std::vector<std::string> expected = {"Password incorrect!", "Password should be in described range!",
                                               "PassWord Change"};
    EXPECT_EQ(texts(boxes), expected);
    EXPECT_TRUE(verifyPassword(storedPassword("TST"), twenty));
    EXPECT_TRUE(verifyPassword(storedPassword("AAA"), "ZACK1"));
}

TEST_F(UserAdminTest, DeleteAsksFirst)
{
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('AAA', "
                               "'Zed, Zack', 'x')");
    ScriptedMessageBox boxes;
    // Answers are used in the order they are queued: the first deletion is declined and the second
    // confirmed.
    boxes.answer(MsgResult::No);
    boxes.answer(MsgResult::Yes);
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.deleteSelected("AAA");
    // After No both AAA and TST are still listed.
    EXPECT_EQ(logic.entries().size(), 2u);
    logic.deleteSelected("AAA");
    EXPECT_EQ(logic.entries().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Do you want to delete the selected user?");
    EXPECT_EQ(boxes.shown()[0].title, "User Deletion");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
}

using UserAdminOn = test::OnTracking<UserAdminTest>;

// The abstract waits for `user` and was held by `by`. The text is made from the id, so records can
// be told apart.
inprocess::HeldAbstract heldFor(int32_t id, const std::string& user, const std::string& by)
{
    return {id, "record " + std::to_string(id), 1, user, by, "03/04/2024"};
}

// Builds the whole refusal box. The count picks the verb form: 1 gives "1 abstract waits", 3 gives
// "3 abstracts wait". The caller must pass the matching pronoun, "it" or "them", which is repeated
// through the advice.
std::string refusal(const std::string& id, int held, const std::string& them)
{
    return "The user " + id + " is not deleted: " + std::to_string(held) + (held == 1 ? " abstract waits" : " abstracts wait") +
           " for " + id + " in the held store, and only " + id + " can pull " + them + " back.\r\n\r\nTo pass " +
           them + " to a colleague, log in as " + id + ", pull " + them + " back with File > Select Held Abstracts, "
           "and hold " + them + " for that colleague or release " + them + ". Then the user " + id +
           " can be deleted.";
}

// A user for whom abstracts wait in the held store is kept, with a box that
// says how many and how they reach a colleague, until the user has pulled
// them back; the abstracts held for others count for no one else.
TEST_P(UserAdminOn, AUserStaysWhileAbstractsWaitForTheUserInTheHeldStore)
{
    // With TST these make four users, the number expected after both refusals.
    addUsers({"EVE", "FRA", "DEM"});
    Connection& track = *session->gTrackDB;
    inprocess::HeldStore held(track);
    // Three of the holds are for EVE, counting the one written "eve", and one is for FRA. DEM, who
    // made three of them, has none waiting, so counting by the holder would give other numbers.
    held.hold(heldFor(101, "EVE", "DEM"));
    held.hold(heldFor(102, "EVE", "FRA"));
    held.hold(heldFor(103, "eve", "DEM"));   // the id is one whatever its letters' case
    held.hold(heldFor(104, "FRA", "DEM"));
    ScriptedMessageBox boxes;   // every question answered Yes
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();

    for (const auto& [id, count, them] : {std::tuple<std::string, int, std::string>{"EVE", 3, "them"},
                                          {"FRA", 1, "it"}}) {
        SCOPED_TRACE(id);
        // Starts each round with an empty record, so indexes 0 and 1 are this user's question and
        // refusal.
        boxes.clear();
        // Selects the user as a click on the list would, so that the check of selectedUser below
        // shows the selection surviving a refusal.
        logic.select(userListEntry(id, "User " + id));
        const UserAdminLogic::Reply r = logic.deleteSelected(id);
        EXPECT_FALSE(r.refreshed);
        // The refusal comes after the question was answered Yes, not in place of it.
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text, "Do you want to delete the selected user?");
        EXPECT_EQ(boxes.shown()[1].text, refusal(id, count, them));
        EXPECT_EQ(boxes.shown()[1].title, "User Deletion");
        EXPECT_EQ(boxes.shown()[1].buttons, MsgButtons::OK);
        EXPECT_TRUE(isUser(id));
        EXPECT_EQ(logic.selectedUser(), id);
    }
    EXPECT_EQ(logic.entries().size(), 4u);

    // EVE pulls hers back (on whichever workstation): then she may go.
    for (int32_t id : {101, 102, 103})
        ASSERT_TRUE(held.claim(id, held.read(id)->hold));
    boxes.clear();
    EXPECT_TRUE(logic.deleteSelected("EVE").refreshed);
    // Only the question appears: nothing waits for EVE any more, so there is no second box.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(isUser("EVE"));
    EXPECT_TRUE(isUser("FRA"));
    // Deleting EVE must leave the hold for FRA in the store.
    EXPECT_EQ(held.heldFor("FRA").size(), 1u);
    // TST, FRA and DEM remain.
    EXPECT_EQ(logic.entries().size(), 3u);
}

// A hold for the user that another workstation is writing when the
// deletion begins is counted: the deletion waits for it, and no hold comes
// between its look at the held store and the delete.
TEST_P(UserAdminOn, AHoldWrittenWhileTheUserIsDeletedIsCounted)
{
    addUsers({"EVE"});
    // A second connection to the same database plays the other workstation, with transactions of
    // its own.
    auto other = Connection::create();
    other->setConnectionString(session->gTrackDB->connectionString());
    other->open();
    Connection* const deleting = session->gTrackDB.get();
    // `written` keeps the deletion from starting before the hold is in the open transaction;
    // `counted` tells the workstation that the deletion has reached the held store.
    std::promise<void> written, counted;
    std::future<void> countedSoon = counted.get_future();
    bool signalled = false;
    // Only the deleting connection may signal: the workstation's own work on tblProcessHeld must
    // not count as the deletion's look. The flag is needed because setting a promise a second time
    // throws.
    setCrashPointHook([&](const CrashPoint& p) {
        if (p.connection == deleting && p.statement && std::string(p.statement).find("FROM tblProcessHeld") !=
                                                             std::string::npos && !signalled) {
            signalled = true;
            counted.set_value();
        }
    });
    std::thread workstation([&] {
        // The hold stays uncommitted while the deletion starts, which is the moment under test.
        Transaction t(*other);
        inprocess::HeldStore(*other).hold(heldFor(201, "EVE", "DEM"));
        written.set_value();
        // Committed once the deletion has looked, or after a while when the
        // deletion waits for it.
        countedSoon.wait_for(std::chrono::seconds(1));
        t.commit();
    });
    // Without this wait the deletion could finish before the hold was written, and the test would
    // prove nothing.
    written.get_future().wait();
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.deleteSelected("EVE");
    workstation.join();
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    setCrashPointHook({});
    ASSERT_EQ(boxes.shown().size(), 2u);
    // The hold was not yet committed when the deletion began, and it is still counted as the one
    // that keeps EVE.
    EXPECT_EQ(boxes.shown()[1].text, refusal("EVE", 1, "it"));
    EXPECT_TRUE(isUser("EVE"));
}

// Once a user is deleted, a box names what the event log shows set aside
// for the user in registrars' stores, with who set each aside and when, and
// where it goes: each registered abstract whose last event is its hold for
// the user and that the held store does not hold. One released since (in
// the same second too), held for another since, or in the held store is not
// named, nor one set aside for another user.
TEST_P(UserAdminOn, DeletingAUserNamesWhatIsSetAsideForTheUserInRegistrarsStores)
{
    addUsers({"EVE", "DEM", "FRA"});
    Connection& track = *session->gTrackDB;
    // Registers 1 to 6 only; the event for 7 below has no registration to go with it.
    for (int32_t id = 1; id <= 6; ++id)
        track.execute("INSERT INTO Abstract_Registration (AbsRefID, BundleId) VALUES (?, 1)", {Variant(id)});
    // Logs each event as done by TST, the name the box must give as the one who set the abstract
    // aside.
    const auto event = [&](int32_t id, int code, const std::string& when, const std::string& comment) {
        track.execute("INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\", "
                      "comment) VALUES (?, ?, ?, 'TST', ?)",
                      {Variant(id), Variant(code), Variant(when), Variant(comment)});
    };
    // Two of the event codes of the log; only these matter to the cases below.
    constexpr int kRelease = 4, kHold = 5;
    const std::string ten = "2024-03-04 10:00:00", eleven = "2024-03-04 11:00:00";
    // Abstracts 1 and 2 are the ones to be named for EVE, the second although its comment has the
    // id in lower case.
    event(1, kHold, ten, "Held for EVE");
    event(2, kHold, eleven, "Held for eve");
    event(3, kHold, ten, "Held for EVE");
    // Hold and release carry the same time, so the time alone cannot tell which came last; the
    // later entry must win.
    event(3, kRelease, ten, "");
    event(4, kHold, ten, "Held for EVE");
    // The later hold moves abstract 4 from EVE to DEM, so it belongs in DEM's box.
    event(4, kHold, eleven, "Held for DEM");
    event(5, kHold, ten, "Held for EVE");
    // Abstract 5 is already in the held store, so its event no longer means that it lies in a
    // registrar's store.
    inprocess::HeldStore(track).hold(heldFor(5, "FRA", "TST"));
    // EVE is only the beginning of this id, so the comment must be matched to its end.
    event(6, kHold, ten, "Held for EVELYN");
    event(7, kHold, ten, "Held for EVE");   // registered no longer (its bundle aborted)
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();

    // The closing advice is the same for one abstract and for several; the words before it change
    // between singular and plural.
    const std::string goes = " for the registrar who releases it instead, who can pull it back with File > Select "
                             "Held Abstracts, and hold it for a colleague or release it. One taken back into process "
                             "since stays in process.";
    // EVE has two abstracts and DEM one, which covers both wordings. DEM is deleted second, when
    // EVE is already gone.
    for (const auto& [id, said] : std::vector<std::pair<std::string, std::string>>{
             {"EVE", "The user EVE is deleted.\r\n\r\nThe tracking database shows 2 abstracts set aside for EVE in "
                     "registrars' stores, to be held for EVE at their release: 1 (set aside by TST at " + ten +
                         "), 2 (set aside by TST at " + eleven + "). Their release holds each" + goes},
             {"DEM", "The user DEM is deleted.\r\n\r\nThe tracking database shows 1 abstract set aside for DEM in a "
                     "registrar's store, to be held for DEM at its release: 4 (set aside by TST at " + eleven +
                         "). Its release holds it" + goes}}) {
        SCOPED_TRACE(id);
        boxes.clear();
        EXPECT_TRUE(logic.deleteSelected(id).refreshed);
        // The question comes first, then the box with the names, which follows a deletion that has
        // taken place.
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[1].text, said);
        EXPECT_EQ(boxes.shown()[1].title, "User Deletion");
        EXPECT_FALSE(isUser(id));
    }
}

// Runs each UserAdminOn test once for either kind of tracking database.
INSTANTIATE_TEST_SUITE_P(Tracking, UserAdminOn, test::bothTrackingDatabases(), test::trackingName);

TEST_F(UserAdminTest, TheWindowNeverShowsAStoredPassword)
{
    frmTavUserID w(session->stores());
    ASSERT_TRUE(w.refresh());
    w.show();
    auto* list = w.findChild<QListWidget*>("lstName");
    ASSERT_EQ(list->count(), 1);
    // A list widget takes its mouse events on the viewport, and visualItemRect gives the place in
    // the viewport's coordinates, so the click must go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(w.findChild<QLineEdit*>("txtUser")->text(), "TST");
    EXPECT_EQ(w.findChild<QLineEdit*>("txtName")->text(), "Tester, Tina");
    // The selection fills in the id and the name but leaves the password field blank, so not even
    // the hash reaches the screen.
    EXPECT_TRUE(w.findChild<QLineEdit*>("txtPass")->text().isEmpty());
    EXPECT_TRUE(w.findChild<QPushButton*>("cmdChange")->isEnabled());

    // Typed letters arrive in upper case.
    w.findChild<QPushButton*>("cmdAdd")->click();
    QTest::keyClicks(w.findChild<QLineEdit*>("txtName"), "doe, jane");
    EXPECT_EQ(w.findChild<QLineEdit*>("txtName")->text(), "DOE, JANE");
    // While a user is being added, the button for a change is off, though it was on after the
    // selection.
    EXPECT_FALSE(w.findChild<QPushButton*>("cmdChange")->isEnabled());
}

TEST_F(UserAdminTest, TheEditorsUserListIsFilledOncePerRun)
{
    // The blank before AB is there to show the trimming; the name Abel sorts before Tester.
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES (' AB', "
                               "'Abel, Ann', 'x')");
    QListWidget list;
    FillUserList(*session, list);
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('ZZZ', "
                               "'Aaron, Al', 'x')");
    // ZZZ was added in between, and Aaron would sort first. The list still has two entries, so the
    // second call neither reads the new user nor appends the old ones again.
    FillUserList(*session, list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "AB");   // trimmed, in the order of the names
    EXPECT_EQ(list.item(1)->text(), "TST");
}

} // namespace
} // namespace quarnel::shell
