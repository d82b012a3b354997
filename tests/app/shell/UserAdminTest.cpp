#include "AppSession.h"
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

namespace quarnel::shell {
namespace {

class UserAdminTest : public test::SessionTest {
protected:
    std::string storedPassword(const std::string& id)
    {
        return session->gTrackDB->scalar("SELECT userpassword FROM UserPassword WHERE userid = ?", {Variant(id)})
            .concatText();
    }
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
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('ABC', "
                               "'Brown, Bob (night shift)', 'x')");
    UserAdminLogic logic(session->gTrackDB);
    ASSERT_TRUE(logic.refresh());
    ASSERT_EQ(logic.entries().size(), 2u);
    EXPECT_EQ(logic.entries()[0], "ABC" + std::string(47, ' ') + "Brown, Bob ");
    const auto sel = logic.select(logic.entries()[0]);
    EXPECT_EQ(sel.user, "ABC");
    EXPECT_EQ(sel.name, "Brown, Bob");

    session->gTrackDB->execute("DELETE FROM UserPassword");
    EXPECT_FALSE(logic.refresh());   // the window is then not shown
}

TEST_F(UserAdminTest, AddingAUserChecksTheFieldsAndStoresAHash)
{
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.startAdd();
    EXPECT_TRUE(logic.nameEntered("ABCD").clearName);   // 4 characters
    EXPECT_TRUE(logic.nameEntered(std::string(26, 'A')).clearName);
    EXPECT_EQ(logic.nameEntered("DOE, JANE").focus, UserAdminLogic::Focus::User);
    EXPECT_TRUE(logic.userLeft("JD", "DOE, JANE").clearUser);
    for (const char* bad : {"../", "A B", "J-D"})   // the id names a folder: letters and digits only
        EXPECT_TRUE(logic.userLeft(bad, "DOE, JANE").clearUser) << bad;
    EXPECT_EQ(logic.userLeft("JDO", "DOE, JANE").focus, UserAdminLogic::Focus::Pass);

    EXPECT_EQ(logic.passwordEntered("ABC", "JDO", "DOE, JANE").passLabel, "");   // 3 characters: refused
    EXPECT_EQ(logic.step(), 0);
    EXPECT_EQ(logic.passwordEntered("PASS1", "JDO", "DOE, JANE").passLabel, "Confirm Password");
    logic.passwordEntered("PASS2", "JDO", "DOE, JANE");   // differs: asked again
    EXPECT_EQ(logic.step(), 1);
    const auto done = logic.passwordEntered("PASS1", "JDO", "DOE, JANE");
    EXPECT_TRUE(done.refreshed);
    EXPECT_EQ(done.focus, UserAdminLogic::Focus::Add);

    const std::vector<std::string> expected = {
        "User Name should be in the specified range!", "User Name should be in the specified range!",
        "UserID should be in the specified range!",    "UserID should be in the specified range!",
        "UserID should be in the specified range!",    "UserID should be in the specified range!",
        "Password should be in described range!",
        "Password incorrect!",                          "New User Added !"};
    EXPECT_EQ(texts(boxes), expected);
    EXPECT_EQ(boxes.shown()[7].icon, MsgIcon::Stop);
    EXPECT_EQ(boxes.shown()[7].title, "Password change");
    EXPECT_EQ(boxes.shown()[8].title, "Password Change");

    const std::string stored = storedPassword("JDO");
    EXPECT_EQ(stored.find("PASS1"), std::string::npos);
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_TRUE(verifyPassword(stored, "PASS1"));
    EXPECT_EQ(logic.entries().size(), 2u);
}

TEST_F(UserAdminTest, AUserIdIsUnique)
{
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.startAdd();
    logic.passwordEntered("PASS1", "tst", "ANOTHER, ONE");
    const auto r = logic.passwordEntered("PASS1", "tst", "ANOTHER, ONE");
    EXPECT_TRUE(r.clearUser);
    EXPECT_EQ(r.focus, UserAdminLogic::Focus::User);
    EXPECT_EQ(boxes.shown().back().text, "The user ID tst is already in use.");
    EXPECT_EQ(session->gTrackDB->scalar("SELECT count(*) FROM UserPassword").toInt32(), 1);
    EXPECT_TRUE(verifyPassword(storedPassword("TST"), "TEST1"));
}

TEST_F(UserAdminTest, AChangeAsksForTheSelectedUsersOldPasswordAndChecksTheNewOnesLength)
{
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('AAA', "
                               "'Zed, Zack', ?)",
                               {Variant(hashPassword("ZACK1"))});
    ScriptedMessageBox boxes;
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.startAdd();   // an add left half done
    logic.passwordEntered("HALF1", "", "");
    const std::string tstEntry = logic.entries()[1];   // sorted by id: AAA, TST
    logic.select(tstEntry);
    EXPECT_EQ(logic.startChange().passLabel, "Old Password");
    logic.passwordEntered("ZACK1", "TST", "");   // the other user's password
    EXPECT_EQ(logic.step(), 0);
    EXPECT_EQ(logic.passwordEntered("test1", "TST", "").passLabel, "New Password");
    logic.passwordEntered(std::string(65, 'X'), "TST", "");   // refused: 65 characters
    EXPECT_EQ(logic.step(), 1);
    const std::string twenty(20, 'n');
    EXPECT_TRUE(logic.passwordEntered(twenty, "TST", "").refreshed);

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
    boxes.answer(MsgResult::No);
    boxes.answer(MsgResult::Yes);
    UserAdminLogic logic(session->gTrackDB);
    logic.refresh();
    logic.deleteSelected("AAA");
    EXPECT_EQ(logic.entries().size(), 2u);
    logic.deleteSelected("AAA");
    EXPECT_EQ(logic.entries().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Do you want to delete the selected user?");
    EXPECT_EQ(boxes.shown()[0].title, "User Deletion");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
}

TEST_F(UserAdminTest, TheWindowNeverShowsAStoredPassword)
{
    frmTavUserID w(session->stores());
    ASSERT_TRUE(w.refresh());
    w.show();
    auto* list = w.findChild<QListWidget*>("lstName");
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(w.findChild<QLineEdit*>("txtUser")->text(), "TST");
    EXPECT_EQ(w.findChild<QLineEdit*>("txtName")->text(), "Tester, Tina");
    EXPECT_TRUE(w.findChild<QLineEdit*>("txtPass")->text().isEmpty());
    EXPECT_TRUE(w.findChild<QPushButton*>("cmdChange")->isEnabled());

    // Typed letters arrive in upper case.
    w.findChild<QPushButton*>("cmdAdd")->click();
    QTest::keyClicks(w.findChild<QLineEdit*>("txtName"), "doe, jane");
    EXPECT_EQ(w.findChild<QLineEdit*>("txtName")->text(), "DOE, JANE");
    EXPECT_FALSE(w.findChild<QPushButton*>("cmdChange")->isEnabled());
}

TEST_F(UserAdminTest, TheEditorsUserListIsFilledOncePerRun)
{
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES (' AB', "
                               "'Abel, Ann', 'x')");
    QListWidget list;
    FillUserList(*session, list);
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('ZZZ', "
                               "'Aaron, Al', 'x')");
    FillUserList(*session, list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "AB");   // trimmed, in the order of the names
    EXPECT_EQ(list.item(1)->text(), "TST");
}

} // namespace
} // namespace quarnel::shell
