/*
 * Tests the administrator password at two levels: AdminPasswordLogic called directly, and the
 * frmAdmin window driven by typed keys. The logic works on the hash kept in the AdminPass table of
 * gTrackDB, and load is called before the first check or change. The count of failures lives
 * outside the logic, in the caller's int or, for the window, in the session, so it outlasts a
 * single object. FakeClock stands in for the waits after a failure, and ScriptedMessageBox
 * collects the boxes.
 */
#include "AppSession.h"
#include "AdminPasswordLogic.h"
#include "Clock.h"
#include "MessageBox.h"
#include "PasswordHash.h"
#include "ShellTestSupport.h"
#include "UserStore.h"
#include "frmAdmin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace quarnel::shell {
namespace {

using Outcome = AdminPasswordLogic::Outcome;

using AdminPasswordTest = test::SessionTest;

// The password is kept in upper case, as the later tests verify it. Lower case with two blanks in
// front and one behind still passes, so the input is trimmed and raised before it is compared with
// the hash.
TEST_F(AdminPasswordTest, AcceptsThePasswordInAnyCaseAndWithBlanks)
{
    ScriptedMessageBox boxes;
    int failures = 0;
    AdminPasswordLogic logic(session->gTrackDB, failures);
    ASSERT_TRUE(logic.load());
    EXPECT_EQ(logic.check("  secret ").outcome, Outcome::OpenProtected);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AdminPasswordTest, TheThirdFailureOfARunClosesTheWindowAndEachFailureDelaysTheNextCheck)
{
    FakeClock clock;
    ScriptedMessageBox boxes;
    int failures = 0;
    {
        // This object sees two failures and goes out of scope; only the int it was given carries
        // the count on to the next one.
        AdminPasswordLogic logic(session->gTrackDB, failures);
        logic.load();
        EXPECT_EQ(logic.check("WRONG").outcome, Outcome::Stay);
        EXPECT_EQ(logic.check("WRONG").outcome, Outcome::Stay);
    }
    AdminPasswordLogic again(session->gTrackDB, failures);   // the count runs for the whole run
    again.load();
    EXPECT_EQ(again.check("WRONG").outcome, Outcome::Close);
    // Three failures but two waits: 1000 ms are spent before the second check and 2000 ms before
    // the third. The third closes the window, so no check follows that would wait.
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(1000 + 2000));   // as the login waits
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, "Invalid Password.");
    EXPECT_EQ(boxes.shown()[0].title, "Administrator Password");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
}

// The change is a small state machine, where each call takes the text for the current step and
// returns the prompt for the next. A refused text keeps the step, while a failed confirmation goes
// back to the new password and does not ask for the old one again.
TEST_F(AdminPasswordTest, AChangeTakesTheOldPasswordThenTheNewOneTwice)
{
    FakeClock clock;
    ScriptedMessageBox boxes;
    int failures = 0;
    AdminPasswordLogic logic(session->gTrackDB, failures);
    logic.load();
    EXPECT_EQ(logic.change("nope").panelText, "Enter Old Password");
    EXPECT_EQ(logic.change("Secret").panelText, "Enter New Password");
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(1000));   // a wrong old password counts as a failure
    EXPECT_EQ(logic.change("abc").panelText, "Enter New Password");   // shorter than 4
    EXPECT_EQ(logic.change(" fresh1 ").panelText, "Confirm New Password");
    EXPECT_EQ(logic.change("FRESH2").panelText, "Enter New Password");   // not confirmed
    // Step 2 is the one that takes the new password, so the next two calls enter it and confirm
    // it.
    EXPECT_EQ(logic.step(), 2);
    logic.change("fresh1");
    const auto done = logic.change("FRESH1");
    EXPECT_EQ(done.outcome, Outcome::Close);   // no protected window opens
    EXPECT_EQ(done.panelText, "Enter Old Password");

    const std::vector<std::string> texts = {boxes.shown()[0].text, boxes.shown()[1].text, boxes.shown()[2].text,
                                            boxes.shown()[3].text};
    // The first box is for the wrong old password and the second for the new one that was too
    // short; both have the same text.
    EXPECT_EQ(texts, (std::vector<std::string>{"Invalid Password.", "Invalid Password.",
                                               "Password not confirmed.  Try again.", "New password is confirmed."}));
    EXPECT_EQ(boxes.shown()[3].icon, MsgIcon::Information);

    // What is stored must be a hash: the typed text does not occur in it, the new password
    // verifies in upper case, and the old one no longer does.
    const std::string stored = *GetAdminPassword(*session->gTrackDB);
    EXPECT_EQ(stored.find("FRESH1"), std::string::npos);
    EXPECT_TRUE(verifyPassword(stored, "FRESH1"));
    EXPECT_FALSE(verifyPassword(stored, "SECRET"));
    // The change replaces the row and does not add a second one.
    EXPECT_EQ(session->gTrackDB->scalar("SELECT count(*) FROM AdminPass").toInt32(), 1);
}

// Typed as a user types: a wrong password and Enter, then the right one
// straight away. Enter checks once; while the wait runs the window says so,
// ignores Enter and keeps the keys; after it the right password opens.
TEST_F(AdminPasswordTest, TheRightPasswordTypedStraightAfterAWrongOneOpensOnceTheWaitIsOver)
{
    FakeClock clock;
    ScriptedMessageBox boxes;
    session->gUserAdminMode = false;
    frmAdmin w(*session);
    w.show();
    auto* box = w.findChild<QLineEdit*>("txtPassword");
    auto* ok = w.findChild<QPushButton*>("cmdOk");
    auto* wait = w.findChild<QLabel*>("lblWait");
    EXPECT_FALSE(wait->isVisible());

    QTest::keyClicks(box, "WRONG");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(boxes.shown().size(), 1u);   // one check for one Enter
    EXPECT_EQ(boxes.shown()[0].text, "Invalid Password.");
    EXPECT_EQ(session->adminFailedChecks, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), "Wait 1 seconds");

    // Selecting all makes the new keys replace whatever the box still holds.
    box->selectAll();
    QTest::keyClicks(box, "secret");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "secret");   // kept, not checked yet
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(clock.slept().count(), 0);   // the window never blocks

    // The wait is measured on the fake clock, which is moved on by exactly the 1000 ms due. The
    // 400 ms of real time only let the event loop run, so that the window notices.
    clock.set(clock.now() + std::chrono::milliseconds(1000));
    QTest::qWait(400);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(wait->isVisible());
    // The kept text is not checked by itself when the wait ends; it takes another Enter.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(AdminPasswordTest, AnInstallationWithoutAPasswordRefusesTheWindow)
{
    session->gTrackDB->execute("DELETE FROM AdminPass");
    ScriptedMessageBox boxes;
    frmAdmin w(*session);
    // Nothing here closes the window, so exec has to come back on its own; if it waited for input,
    // the test would hang.
    EXPECT_EQ(w.exec(), QDialog::Rejected);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Administrator Password");
    EXPECT_FALSE(w.isVisible());
}

// A hash carries its own cost (m=65536,t=2,p=1 here), so it can be verified whatever cost is now
// in use. A successful check is the moment when the plain password is at hand, and the new hash is
// made and stored then.
TEST_F(AdminPasswordTest, AHashOfAnotherCostStillOpensTheWindowAndIsRenewed)
{
    // "SECRET" hashed at the interactive cost earlier installations used.
    const std::string old =
        "$argon2id$v=19$m=65536,t=2,p=1$9I5s5EK/ZD6DUP1y/vwRiQ$8Gom7vxOQ2RhjsokC5GMxY+AhQboH8souF1gIPKAqgM";
    session->gTrackDB->execute("UPDATE AdminPass SET AdminPass = ?", {Variant(old)});
    ScriptedMessageBox boxes;
    int failures = 0;
    AdminPasswordLogic logic(session->gTrackDB, failures);
    ASSERT_TRUE(logic.load());
    EXPECT_EQ(logic.check("secret").outcome, Outcome::OpenProtected);
    const std::string renewed = *GetAdminPassword(*session->gTrackDB);
    EXPECT_NE(renewed, old);
    // The renewed hash no longer asks for renewal, so later checks leave it as it is.
    EXPECT_FALSE(passwordHashNeedsRenewal(renewed));
    EXPECT_TRUE(verifyPassword(renewed, "SECRET"));
}

TEST_F(AdminPasswordTest, TheWindowsBoxesTakeSixtyFourMaskedCharacters)
{
    frmAdmin w(*session);
    auto* tabs = w.findChild<QTabWidget*>("tabOperation");
    EXPECT_EQ(tabs->tabText(0), "Check Password");
    EXPECT_EQ(tabs->tabText(1), "Change Password");
    for (const char* name : {"txtPassword", "txtChangePassword"}) {
        auto* box = w.findChild<QLineEdit*>(name);
        EXPECT_EQ(box->maxLength(), 64);
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    }
    EXPECT_EQ(w.windowTitle(), "Administrator's Password");
    // A fresh window starts the change at its first step.
    EXPECT_EQ(w.findChild<QLabel*>("pnlMsg")->text(), "Enter Old Password");
}

} // namespace
} // namespace quarnel::shell
