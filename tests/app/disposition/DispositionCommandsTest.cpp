/*
 * Runs the hold, reject, release, take-back and abort commands of DispositionCommands against a
 * recorder that plays both the disposition routines and the window. A test sets the recorder's
 * fields, queues message box answers, calls commands, and then compares the exact sequence of
 * logged calls and the box texts. Log and boxes keep growing within a test, so later steps clear
 * the log or look at the last box. The out-of-reach tests rename the tracking database file away
 * and back, and the abort tests work on real files in a temporary directory.
 */
#include "DispositionCommands.h"
#include "EditorTestSupport.h"
#include "EndOfBundle.h"
#include "IntakeJournal.h"
#include "TempDir.h"

#include "AppSession.h"
#include "ComError.h"
#include "Connection.h"
#include "MessageBox.h"
#include "clsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {
namespace {

using editor::test::EditorFixture;

// The routines and the window, recorded: each call is logged by name.
class Recorder : public DispositionRoutines, public DispositionView {
public:
    // Not logged, so a command may ask this as often as it likes without changing an expected log.
    // The answer comes from the same count that the holds lower.
    bool IsInProcessEmpty() override { return inProcess == 0; }
    // Logs before it throws, so a failed read still leaves its entry. The last argument is the
    // short text that the box is expected to quote in brackets.
    void FillUserList() override
    {
        log.push_back("FillUserList");
        if (usersUnreadable)
            throw ServerConnectionGone(-2147467259, "Connection",
                                       "The database server cannot be reached: the connection to it ended while "
                                       "nothing was in progress, so nothing was lost, and it could not be made again.",
                                       "The connection to the database server ended, and it could not be made again.");
    }
    // A success takes one abstract out of the count, which decides what ShowNextAbstract reports
    // next. A reject passes an empty heldFor, so its entry ends in a blank: "TempHoldAbstract R ".
    bool TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor) override
    {
        log.push_back(std::string("TempHoldAbstract ") + inprocess::letterOf(status) + " " + heldFor);
        if (succeed)
            --inProcess;
        return succeed;
    }
    // Leaves inProcess alone, unlike TempHoldAbstract, so after a mark for release the next
    // abstract is still found.
    bool ReleaseAbstract() override
    {
        log.push_back("ReleaseAbstract");
        return succeed;
    }
    void ReleaseAllAbstract() override { log.push_back("ReleaseAllAbstract"); }
    void UndoReleaseAllAbstract() override { log.push_back("UndoReleaseAllAbstract"); }
    // Ignores succeed and does not raise inProcess, so a take-back test sets the count it wants to
    // see afterwards.
    bool UnHoldAllAbstracts(inprocess::SetAsideStatus status) override
    {
        log.push_back(std::string("UnHoldAllAbstracts ") + inprocess::letterOf(status));
        return true;
    }
    // Empties the store in one step on success; on failure the count stays, which the test of
    // unsuccessful dispositions checks.
    bool HoldAllAbstracts(const std::string& heldFor) override
    {
        log.push_back("HoldAllAbstracts " + heldFor);
        if (succeed)
            inProcess = 0;
        return succeed;
    }
    bool RejectAllAbstracts() override
    {
        log.push_back("RejectAllAbstracts");
        return succeed;
    }
    void ReleaseBundle(ReleaseRequest request) override
    {
        // Indexed by the enumerator's number, so the names must stand in the order of
        // ReleaseRequest, starting at 0, and be extended with it.
        static const char* const names[] = {"Release", "StoreEmpty", "RejectAll", "HoldAll", "Exit"};
        log.push_back(std::string("ReleaseBundle ") + names[static_cast<int>(request)]);
    }
    // Does real file work, unlike the other routines here. With no session set, the application
    // path is empty and no filed copies are removed.
    void AbortBundle(int32_t bundleId, const fs::path& from, const fs::path& to,
                     const std::optional<FileIdentity>& replacing) override
    {
        // The routine puts the file back first, then cleans up.
        putBackBundle(session ? session->gAppPath : std::string(), from, to, 0, replacing);
        // Logged between putting the bundle back and removing the filed copies, so the entry fixes
        // the order: "copy kept file back" means the target already existed while the accepted
        // copy was still there.
        log.push_back("AbortBundle " + std::to_string(bundleId) + (fs::exists(accepted) ? " copy kept" : " copy gone") +
                      (fs::exists(target) ? " file back" : " no file"));
        if (session)
            removeFiledCopies(session->folders(), session->objects(), bundleId);
    }
    void CheckForReportGen() override { log.push_back("CheckForReportGen"); }
    void SetMnuStatus() override { log.push_back("SetMnuStatus"); }
    // The result steers the calling command: the expected logs show a RefreshTab after true, and
    // nothing further after the end of the bundle.
    bool ShowNextAbstract() override
    {
        // The empty store ends the bundle: release, the menus, the report offer.
        log.push_back(inProcess > 0 ? "ShowNextAbstract" : "ShowNextAbstract (end of bundle)");
        return inProcess > 0;
    }
    // After a take-back, true leads to RefreshTab and false to the offer of the reports.
    bool ShowAbstractAtCurrentPosition() override
    {
        log.push_back("ShowAbstractAtCurrentPosition");
        return inProcess > 0;
    }
    void RefreshTab() override { log.push_back("RefreshTab"); }
    void SetDisTabStatus() override { log.push_back("SetDisTabStatus"); }
    // The same number is in the registration row, the accepted copy's name, the zip archive's name
    // and the expected texts, so they must change together.
    int32_t activeBundleId() override { return 42; }
    // Shows the reason itself, so the abort command must not add a box of its own; the gate test
    // counts exactly one.
    bool allowsAbort() override
    {
        if (abortRefused.empty())
            return true;
        showMessageBox(abortRefused, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }

    void showUserPanel(bool shown) override { userPanel = shown; }
    std::string selectedUser() override { return user; }
    int32_t errorListCount() override { return errors; }
    // Logs just the last part of the folder, because the temporary directory in front of it is not
    // a fixed name. The returned path is the preset target whatever name was offered, and nullopt
    // stands for a cancelled dialog.
    std::optional<fs::path> saveBundleAs(const std::string& name, const fs::path& folder) override
    {
        log.push_back("SaveAs " + name + " in " + folder.filename().string());
        if (cancelSave)
            return std::nullopt;
        return target;
    }
    void setStatus(const std::string& text) override { log.push_back("status " + text); }
    // Left out of the log so that switching the busy state does not show up in the expected
    // sequences.
    void setBusy(bool) override {}

    std::vector<std::string> log;
    // Abstracts left in the store. Starting at 2 means one successful hold or reject leaves 1, so
    // there is still a next abstract to show.
    int inProcess = 2;
    // The number that the mark for release question quotes.
    int errors = 0;
    bool userPanel = false, cancelSave = false;
    bool succeed = true;   // whether the dispositions succeed
    bool usersUnreadable = false;   // the user list cannot be read (the server gone)
    std::string abortRefused;   // why the bundle can no longer be aborted
    // Empty means that no user is chosen in the panel.
    std::string user;
    // Where AbortBundle looks for the accepted copy and the restored file; set in
    // AbortTest::SetUp.
    fs::path accepted, target;
    const shell::AppSession* session = nullptr;   // whose filed copies an abort removes
};

class DispositionCommandsTest : public ::testing::Test {
protected:
    shell::AppSession& s() { return fixture.session(); }
    // Copies the texts of the boxes shown so far, oldest first, so back() is the latest one.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const auto& b : boxes.shown())
            t.push_back(b.text);
        return t;
    }

    EditorFixture fixture;
    ScriptedMessageBox boxes;
    Recorder r;
    // Declared last because its initialiser uses fixture and r, and members are built in order of
    // declaration. The recorder is passed twice, once as the routines and once as the view.
    DispositionCommands commands{fixture.session().stores(), fixture.session().folders(), fixture.session().inProcess(),
                                 fixture.session().objects(), r, r};
};

// Hold and Hold All with the users unreadable (the tracking database's
// server gone): the box says that nothing was held, and the panel stays shut.
TEST_F(DispositionCommandsTest, HoldWithTheUsersUnreadableSaysNothingWasHeld)
{
    r.usersUnreadable = true;
    // Hold All still sets the tab status after the failed read, while Hold stops right at it,
    // hence the different logs.
    const struct {
        const char* name;
        void (DispositionCommands::*command)();
        const char* notDone;
        std::vector<std::string> log;
    } cases[] = {
        {"Hold", &DispositionCommands::hold, "the abstract was not held", {"FillUserList"}},
        {"Hold All", &DispositionCommands::holdAll, "no abstract was held", {"FillUserList", "SetDisTabStatus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the first case's box too, and the count of one
        // would fail.
        boxes.clear();
        r.log.clear();
        (commands.*c.command)();
        EXPECT_FALSE(r.userPanel);
        EXPECT_EQ(r.log, c.log);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, std::string("The list of users could not be read from the tracking "
                                                     "database, so ") +
                                             c.notDone +
                                             "; nothing was changed.\r\n(The connection to the database server "
                                             "ended, and it could not be made again.)\r\nTry again once the "
                                             "database server can be reached.");
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    }
}

TEST_F(DispositionCommandsTest, HoldOpensTheUserPanelAndCancelHoldsNothing)
{
    commands.hold();
    EXPECT_TRUE(r.userPanel);
    EXPECT_FALSE(commands.HoldAllRequested());
    commands.usersCancel();
    EXPECT_FALSE(r.userPanel);
    // Both entries come from hold(); the cancel adds none.
    EXPECT_EQ(r.log, (std::vector<std::string>{"FillUserList", "RefreshTab"}));

    // OK with no user chosen keeps the panel open.
    commands.hold();
    // The user is still empty here, so OK answers with a box and logs no hold.
    commands.usersOk();
    EXPECT_TRUE(r.userPanel);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Select the user for whom you want to hold the abstract."}));

    // With a user: held, the next abstract shown, the panel hidden.
    r.user = "OTH";
    // Drops the entries of the second hold(), leaving just what OK does. The hold then lowers the
    // count from 2 to 1, so a next abstract is shown and the tab refreshed again.
    r.log.clear();
    commands.usersOk();
    EXPECT_EQ(r.log, (std::vector<std::string>{"TempHoldAbstract H OTH", "RefreshTab", "ShowNextAbstract", "RefreshTab"}));
    EXPECT_FALSE(r.userPanel);
}

TEST_F(DispositionCommandsTest, HoldAllAsksAndThenReleasesAsAHoldAll)
{
    commands.holdAll();
    EXPECT_TRUE(commands.HoldAllRequested());
    r.user = "OTH";
    boxes.answer(MsgResult::Cancel);
    commands.usersOk();
    // Cancel on the question returns to the open panel with the hold of all still pending, so the
    // second OK works without another holdAll().
    EXPECT_TRUE(r.userPanel);
    EXPECT_EQ(texts().back(), "All in-process abstracts will be held for OTH and the bundle released");
    r.log.clear();
    boxes.answer(MsgResult::OK);
    commands.usersOk();
    // The bundle ends through ReleaseBundle, so no next abstract is asked for.
    EXPECT_EQ(r.log, (std::vector<std::string>{"HoldAllAbstracts OTH", "ReleaseBundle HoldAll"}));
    EXPECT_FALSE(r.userPanel);
}

TEST_F(DispositionCommandsTest, MarkForReleaseAsksNamingTheErrorCount)
{
    boxes.answer(MsgResult::No);
    commands.markForRelease();
    // The answer No must leave no trace at all, not even a refresh.
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Do you want to release this abstract inspite of 0 error(s) in it.");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
    boxes.answer(MsgResult::Yes);
    commands.markForRelease();
    EXPECT_EQ(r.log, (std::vector<std::string>{"ReleaseAbstract", "RefreshTab", "ShowNextAbstract", "RefreshTab"}));
}

TEST_F(DispositionCommandsTest, RejectingTheLastAbstractEndsTheBundle)
{
    // With one abstract left the reject takes the count to 0, so ShowNextAbstract reports the end
    // of the bundle and the second RefreshTab does not follow.
    r.inProcess = 1;
    commands.reject();
    EXPECT_EQ(r.log, (std::vector<std::string>{"TempHoldAbstract R ", "RefreshTab", "ShowNextAbstract (end of bundle)"}));
    EXPECT_TRUE(boxes.shown().empty());

    // Reject on the empty store asks; Cancel only refreshes.
    r.log.clear();
    // The store is empty by now, so reject() has no abstract to act on and offers to release the
    // bundle instead.
    boxes.answer(MsgResult::Cancel);
    commands.reject();
    EXPECT_EQ(r.log, (std::vector<std::string>{"RefreshTab"}));
    EXPECT_EQ(texts().back(), "Do you want to release the bundle?");
}

TEST_F(DispositionCommandsTest, RejectAllAndReleaseAskFirst)
{
    boxes.answer(MsgResult::Cancel);
    commands.rejectAll();
    EXPECT_TRUE(r.log.empty());
    boxes.answer(MsgResult::OK);
    commands.rejectAll();
    // The tab status is set after the bundle release, so it reflects the state that the release
    // leaves behind.
    EXPECT_EQ(r.log, (std::vector<std::string>{"RejectAllAbstracts", "ReleaseBundle RejectAll", "SetDisTabStatus"}));

    r.log.clear();
    boxes.answer(MsgResult::No);
    commands.release();
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(boxes.shown().back().text, "Are you sure you want to release the bundle?");
    EXPECT_EQ(boxes.shown().back().icon, MsgIcon::Exclamation);
    boxes.answer(MsgResult::Yes);
    commands.release();
    EXPECT_EQ(r.log, (std::vector<std::string>{"ReleaseBundle Release"}));
}

// A tracking database out of reach when a command opens it afresh: the
// command says so and does nothing; once it can be reached again, the same
// command goes ahead (the closed connection is opened again).
TEST_F(DispositionCommandsTest, ATrackingDatabaseOutOfReachStopsTheCommandUntilItIsBack)
{
    const fs::path file = s().gTrackDB->dataSource();
    const fs::path away = file.string() + ".away";
    r.user = "OTH";
    const struct {
        const char* name;
        std::function<void()> command;
        const char* notDone;
        std::vector<std::string> log;
    } cases[] = {
        {"release", [&] { boxes.answer(MsgResult::Yes), commands.release(); }, "the bundle was not released",
         {"ReleaseBundle Release"}},
        {"hold", [&] { commands.usersOk(); }, "the hold was not made",
         {"TempHoldAbstract H OTH", "RefreshTab", "ShowNextAbstract", "RefreshTab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the file from anything that opens it by name, while the connection already open
        // stays open, as checked below.
        fs::rename(file, away);
        r.log.clear();
        c.command();
        EXPECT_TRUE(r.log.empty());
        const std::string said = boxes.shown().back().text;
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix. The detail after it may vary and is checked by the search for "Could not find
        // file".
        EXPECT_EQ(said.rfind("The tracking database cannot be reached, so " + std::string(c.notDone) +
                                 "; nothing was changed. Try again once it can be reached.",
                             0),
                  0u)
            << said;
        EXPECT_NE(said.find("Could not find file"), std::string::npos) << said;
        // The connection stays as it was, for the commands that do not
        // open it afresh.
        EXPECT_TRUE(s().gTrackDB->isOpen());

        fs::rename(away, file);
        c.command();
        EXPECT_EQ(r.log, c.log);
        EXPECT_TRUE(s().gTrackDB->isOpen());
        // A successful hold has lowered the count to 1; the reset gives a following case the same
        // store.
        r.inProcess = 2;
    }
}

// Release with the tracking database out of reach says what did not
// happen, by what Release would have done: the bundle released, or the
// release under way finished, or the end of a released bundle finished.
TEST_F(DispositionCommandsTest, ReleaseOutOfReachNamesWhatDidNotHappen)
{
    const fs::path file = s().gTrackDB->dataSource();
    const fs::path away = file.string() + ".away";
    const fs::path notes = inProcessFolder(s().stores());
    // Shared beginning of the three texts for a bundle that is already released. What follows
    // shrinks with the stage: Released lists summary, reports and accumulation, Reports lists the
    // last two, and Accumulate just the last.
    const std::string released = "the end of the bundle was not finished: the bundle is released, and ";
    const struct {
        const char* name;
        std::optional<EndStage> stage;   // the end of a bundle noted at this stage
        std::string notDone;
    } cases[] = {
        {"nothing under way", std::nullopt, "the bundle was not released"},
        {"a release under way", EndStage::Release, "the release under way was not finished"},
        {"its summary due", EndStage::Released,
         released + "its summary, its edit reports and the accumulation of its edit results wait"},
        {"its reports due", EndStage::Reports,
         released + "its edit reports and the accumulation of its edit results wait"},
        {"its accumulation due", EndStage::Accumulate,
         released + "the accumulation of its edit results waits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clears the note of the previous case, or one left by the setup, so that the case without
        // a stage really has none. The error code overload keeps a failed removal from throwing.
        fs::remove(bundleEndingPath(notes), ec);
        if (c.stage) {
            BundleEnding e;
            e.stage = *c.stage;
            e.bundleId = 42;
            // Must be written before the command runs, since the stage noted in this folder
            // decides which wording the box uses.
            writeBundleEnding(notes, e);
        }
        fs::rename(file, away);
        r.log.clear();
        boxes.answer(MsgResult::Yes);
        commands.release();
        // Put back before the checks, so the next case finds the file to rename.
        fs::rename(away, file);
        EXPECT_TRUE(r.log.empty());
        const std::string said = boxes.shown().back().text;
        EXPECT_EQ(said.rfind("The tracking database cannot be reached, so " + c.notDone +
                                 "; nothing was changed. Try again once it can be reached.\r\n(",
                             0),
                  0u)
            << said;
    }
}

// A disposition that did not succeed (it said why) ends its command: no
// next abstract, no release of the bundle after a hold or reject of all.
TEST_F(DispositionCommandsTest, ADispositionThatDidNotSucceedEndsItsCommandWithTheCountsAsTheyStand)
{
    r.succeed = false;
    r.user = "OTH";
    // No box answers are queued in this test although some of these commands ask first, so the
    // expected logs also rely on the scripted box letting an unanswered question go ahead.
    const struct {
        const char* name;
        std::function<void()> command;
        std::vector<std::string> log;
    } cases[] = {
        {"mark", [&] { commands.markForRelease(); }, {"ReleaseAbstract", "RefreshTab"}},
        {"reject", [&] { commands.reject(); }, {"TempHoldAbstract R ", "RefreshTab"}},
        {"hold", [&] { commands.hold(), commands.usersOk(); },
         {"FillUserList", "RefreshTab", "TempHoldAbstract H OTH", "RefreshTab"}},
        {"hold all", [&] { commands.holdAll(), commands.usersOk(); },
         {"FillUserList", "SetDisTabStatus", "HoldAllAbstracts OTH", "RefreshTab"}},
        {"reject all", [&] { commands.rejectAll(); }, {"RejectAllAbstracts", "SetDisTabStatus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.log.clear();
        c.command();
        EXPECT_EQ(r.log, c.log);
        // No unsuccessful routine lowers the count, so the cases all start from the same store of
        // 2.
        EXPECT_EQ(r.inProcess, 2);
    }
}

TEST_F(DispositionCommandsTest, UnholdWithNothingLeftOffersTheReports)
{
    // An empty store makes ShowAbstractAtCurrentPosition return false, which leads to
    // CheckForReportGen; with a count of 1 below, the same command path ends in RefreshTab.
    r.inProcess = 0;
    commands.takeBackHeld();
    EXPECT_EQ(r.log, (std::vector<std::string>{"UnHoldAllAbstracts H", "ShowAbstractAtCurrentPosition", "SetMnuStatus",
                                               "CheckForReportGen"}));
    r.log.clear();
    r.inProcess = 1;
    commands.takeBackRejected();
    EXPECT_EQ(r.log, (std::vector<std::string>{"UnHoldAllAbstracts R", "ShowAbstractAtCurrentPosition", "SetMnuStatus",
                                               "RefreshTab"}));
}

// Adds real accepted, raw and archive folders for the current user, with an accepted copy and two
// zip archives in them. The bundle is not registered by the setup, so that a test can also abort
// an unregistered one.
class AbortTest : public DispositionCommandsTest {
protected:
    void SetUp() override
    {
        s().gCurrentUser->setAccBunDir((dir / "accepted").string());
        s().gCurrentUser->setRawAbsDir((dir / "raw").string());
        fs::create_directories(dir / "accepted");
        fs::create_directories(dir / "raw");
        s().gCurrentUser->setArchBunDir((dir / "archive").string());
        fs::create_directories(dir / "archive");
        // Folders of the installation's group outside it, as the keys may
        // name them.
        struct stat inst {};
        // The group of the application folder is read so that the temporary folders can be given
        // the same one.
        ASSERT_EQ(::stat(s().gAppPath.c_str(), &inst), 0);
        for (const char* folder : {"accepted", "archive", "raw"}) {
            // A user id of -1 leaves the owner as it is and changes just the group.
            ASSERT_EQ(::chown((dir / folder).c_str(), static_cast<uid_t>(-1), inst.st_gid), 0);
            // Set explicitly because the mode given at creation depends on the umask; owner and
            // group get full access, others none.
            ASSERT_EQ(::chmod((dir / folder).c_str(), 0770), 0);
        }
        r.session = &s();
        // The command's own message spells the ending ".Bun", so the successful abort also shows
        // that this file is found without regard to case.
        r.accepted = dir / "accepted" / "A0000042.BUN";
        // Named but not created, so its existence after an abort proves that the bundle was put
        // back.
        r.target = dir / "raw" / "NORTH.BUN";
        std::ofstream(r.accepted, std::ios::binary) << "bundle bytes";
        // The zip archives of this bundle (named in another case) and of another.
        std::ofstream(zip, std::ios::binary) << "zip of 42";
        std::ofstream(otherZip, std::ios::binary) << "zip of 41";
    }
    // The registered name is a full Windows path; the save dialog is expected to be offered just
    // its last part, NORTH.BUN.
    void registerBundle()
    {
        s().gTrackDB->execute("INSERT INTO Bundle_Registration (BundleId, FileName) VALUES (42, 'C:\\in\\NORTH.BUN')");
    }
    // Must stay ahead of zip and otherZip, whose initialisers use it.
    quarnel::test::TempDir dir;
    fs::path zip = dir / "archive" / "z0000042.bun";
    fs::path otherZip = dir / "archive" / "Z0000041.BUN";
};

TEST_F(AbortTest, RefusesWithoutRegistrationOrAcceptedCopyAndChangesNothing)
{
    // The accepted copy exists at this point, so the missing registration alone causes the
    // refusal.
    commands.abort();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "Can not find bundle registration information for BundleID = 42\r\nAbort can not proceed.");
    EXPECT_EQ(boxes.shown()[0].title, " Quarnel");

    registerBundle();
    // Now the registration is there and the copy is not, which brings out the second refusal. The
    // log stays empty in both cases, so the save dialog was not reached either.
    fs::remove(r.accepted);
    commands.abort();
    EXPECT_EQ(boxes.shown().back().text, "Can't find file " + (dir / "accepted" / "A0000042.Bun").string() +
                                             " to copy. Abort can not proceed.");
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(fs::exists(zip));
}

// An abort its gate refuses (abstracts of the bundle have left the store)
// is refused before anything else, the file dialog included.
TEST_F(AbortTest, RefusedByItsGateBeforeAnythingElse)
{
    registerBundle();
    r.abortRefused = "Abstracts of this bundle have already left the in-process store";
    commands.abort();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, r.abortRefused);
    EXPECT_EQ(r.log, std::vector<std::string>{"RefreshTab"}) << "the counts as the stores now stand, nothing else";
    EXPECT_TRUE(fs::exists(r.accepted));
    EXPECT_FALSE(fs::exists(r.target));
}

TEST_F(AbortTest, CancelledSaveAsChangesNothing)
{
    registerBundle();
    r.cancelSave = true;
    commands.abort();
    // The dialog is the last step before any change: after the cancel no AbortBundle entry
    // follows.
    EXPECT_EQ(r.log, (std::vector<std::string>{"SaveAs NORTH.BUN in raw"}));
    EXPECT_TRUE(fs::exists(r.accepted));
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(r.target));
}

TEST_F(AbortTest, CopiesTheBundleBackCleansTheDatabasesThenDeletesTheAcceptedCopyAndTheZipArchive)
{
    registerBundle();
    commands.abort();
    // The entry was written while the accepted copy still existed, so its absence below shows that
    // it was deleted after the file was back.
    EXPECT_EQ(r.log, (std::vector<std::string>{"SaveAs NORTH.BUN in raw", "AbortBundle 42 copy kept file back",
                                               "status Ready."}));
    EXPECT_FALSE(fs::exists(r.accepted));
    // The lower-case name z0000042.bun is matched to bundle 42, while the archive of bundle 41
    // beside it must survive.
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_TRUE(fs::exists(otherZip));
    EXPECT_EQ(quarnel::test::readFile(r.target), "bundle bytes");
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace
} // namespace quarnel::disposition::test
