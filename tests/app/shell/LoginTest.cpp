#include "AppSession.h"
#include "AsciiCase.h"
#include "Clock.h"
#include "IniFile.h"
#include "InProcessSchema.h"
#include "InProcessTables.h"
#include "KnownWork.h"
#include "Login.h"
#include "QuarnelIni.h"
#include "MessageBox.h"
#include "PasswordHash.h"
#include "UserStore.h"
#include "Accounts.h"
#include "InProcessRoot.h"
#include "SetupCommand.h"
#include "SetupTool.h"
#include "ShellTestSupport.h"
#include "ShellText.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "StoreRows.h"
#include "frmAuthorize.h"
#include "clsUser.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace quarnel::shell {
namespace {

using LoginTest = test::SessionTest;
// The login's reading and writing of the user table, on both tracking databases.
using LoginOn = test::OnTracking<test::SessionTest>;
INSTANTIATE_TEST_SUITE_P(Tracking, LoginOn, test::bothTrackingDatabases(), test::trackingName);

TEST(LoginDelay, DoublesFromOneSecondAndStopsAtThirty)
{
    using std::chrono::milliseconds;
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1000}, {2, 2000}, {3, 4000}, {5, 16000}, {6, 30000}, {40, 30000}};
    for (auto [failures, ms] : cases)
        EXPECT_EQ(loginDelayAfter(failures), milliseconds(ms)) << failures;
}

TEST_P(LoginOn, ListsUsersByNameAndKnowsTheirIds)
{
    session->gTrackDB->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('ABC', "
                               "'Zeta, Zoe', 'x')");
    LoginLogic logic(session->gTrackDB);
    const auto entries = logic.userEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "TST            Tester, Tina");   // the id, 12 blanks, the name
    EXPECT_EQ(entries[1].substr(0, 3), "ABC");
    EXPECT_TRUE(logic.CheckUserId(" TST ", entries));
    EXPECT_FALSE(logic.CheckUserId("TS", entries));
    EXPECT_FALSE(logic.CheckUserId("XYZ", entries));
}

TEST_P(LoginOn, AWrongPasswordIsRefusedAndEachFailureDelaysTheNextCheck)
{
    FakeClock clock;
    ScriptedMessageBox boxes;
    LoginLogic logic(session->gTrackDB);
    EXPECT_FALSE(logic.attempt("TST", "WRONG"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, " Invalid Password, Access Denied ");
    EXPECT_EQ(boxes.shown()[0].title, "Password Check");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    EXPECT_EQ(logic.waitBeforeNextCheck(), std::chrono::milliseconds(1000));

    EXPECT_FALSE(logic.attempt("TST", "NOPE"));   // waits the second out first
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(1000));
    EXPECT_EQ(logic.waitBeforeNextCheck(), std::chrono::milliseconds(2000));

    EXPECT_TRUE(logic.attempt("tst", "test1"));   // letter case is not significant
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(3000));
    EXPECT_EQ(logic.failures(), 0);
    EXPECT_FALSE(logic.attempt("ZZZ", "TEST1"));   // an unknown id is refused the same way
}

// A hash of "TEST1" made at the interactive cost earlier installations used.
constexpr const char* kOldCostHash =
    "$argon2id$v=19$m=65536,t=2,p=1$J2uS/wfLTKA/oSIoCnyolA$moEPzJHZZZwLknU7AHUnOYxIKTg5dcCpd8qgjUarius";

TEST_P(LoginOn, AHashOfAnotherCostStillLogsInAndIsRenewed)
{
    session->gTrackDB->execute("UPDATE UserPassword SET userpassword = ? WHERE userid = 'TST'",
                               {Variant(std::string(kOldCostHash))});
    ScriptedMessageBox boxes;
    LoginLogic logic(session->gTrackDB);
    EXPECT_FALSE(logic.attempt("TST", "WRONG1"));
    EXPECT_EQ(session->gTrackDB->scalar("SELECT userpassword FROM UserPassword").concatText(), kOldCostHash);
    FakeClock clock;
    EXPECT_TRUE(logic.attempt("TST", "test1"));
    const std::string renewed = session->gTrackDB->scalar("SELECT userpassword FROM UserPassword").concatText();
    EXPECT_NE(renewed, kOldCostHash);
    EXPECT_FALSE(passwordHashNeedsRenewal(renewed));
    EXPECT_TRUE(verifyPassword(renewed, "TEST1"));
}

TEST_F(LoginTest, ALongPasswordLogsIn)
{
    const std::string twenty = "Correct Horse Batt20";
    ChangePassword(*session->gTrackDB, "TST", twenty);
    ScriptedMessageBox boxes;
    EXPECT_TRUE(LoginLogic(session->gTrackDB).attempt("TST", twenty));
    frmAuthorize w(session->stores(), {});   // the window's box takes the whole password
    EXPECT_EQ(w.findChild<QLineEdit*>("txtPassword")->maxLength(), 64);
}

TEST_F(LoginTest, AnIdThatIsNotThreeLettersOrDigitsNeverLogsIn)
{
    // A row written past the administration window.
    session->gTrackDB->execute("UPDATE UserPassword SET userid = '../'");
    ScriptedMessageBox boxes;
    EXPECT_THROW(CompleteLogin(*session, "../"), FatalReport);
    EXPECT_FALSE(fs::exists(fs::path(session->gInProcessAbstractsDir) / ".." / kInProcessDbName));
    EXPECT_FALSE(IniFile::load(inst.ini()).find("../", "InProcess"));
}

TEST_F(LoginTest, FirstLoginWritesTheUserKeysAndMakesTheStoreOnce)
{
    const mode_t saved = ::umask(022);
    CompleteLogin(*session, "TST");
    ::umask(saved);
    const fs::path folder = inst.root() / "InProcess" / "TST";
    // Made under the usual umask, the user's folder is still the user's alone.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folder / kInProcessDbName));
    // The folders are written relative to the installation, as the set-up
    // writes its own, so that a copied installation keeps to its own folders.
    const IniFile ini = IniFile::load(inst.ini());
    EXPECT_EQ(ini.value("TST", "InProcess"), "InProcess/TST");
    EXPECT_EQ(ini.value("TST", "Raw"), "Raw");
    EXPECT_EQ(resolveIniPath(session->gAppPath, ini.value("TST", "AccBun"), IniPathRule::Path),
              session->gAcceptedBundleDir);
    EXPECT_EQ(resolveIniPath(session->gAppPath, ini.value("TST", "ArchBun"), IniPathRule::Path),
              session->gArchiveBundleDir);
    EXPECT_EQ(session->gCurrentUser->RawAbsDir(), session->gRawAbstractsDir);
    EXPECT_EQ(session->gAcceptedBundleDir.rfind(session->gAppPath + "/", 0), 0u);
    EXPECT_EQ(session->gCurrentUser->User(), "TST");
    EXPECT_EQ(session->gCurrentUser->RejAbsDir(), session->gRejectedBundleDir);
    EXPECT_EQ(session->gCurrentUser->status(), "Default directories are set.");
    EXPECT_TRUE(session->gDirsSet);

    // Work left in the in-process database survives the next login.
    session->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (42, 'kept')");
    session->closeConnections();
    const std::string iniBefore = quarnel::test::readFile(inst.ini());
    auto again = test::openSession(inst, services);
    CompleteLogin(*again, "TST");
    EXPECT_EQ(quarnel::test::abstractText(*again->gInProcessDB, 42), "kept");
    EXPECT_EQ(quarnel::test::readFile(inst.ini()), iniBefore);
}

TEST_F(LoginTest, AFirstLoginNeverMakesAStoreOverAnExistingOne)
{
    const fs::path folder = inst.root() / "InProcess" / "TST";
    fs::create_directories(folder);
    quarnel::test::writeFile(folder / kInProcessDbName, inprocess::newInProcessStoreImage());
    inst.exec(folder / kInProcessDbName, "INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (9, 'unfinished')");
    CompleteLogin(*session, "TST");
    EXPECT_EQ(quarnel::test::inProcessRows(*session->gInProcessDB), 1);
}

// The one box of a login of TST that is refused ("" and a failure when it
// is not, or shows another number of boxes).
std::string refusedLogin(const test::ShellInstallation& inst, ShellServices& services)
{
    auto again = test::openSession(inst, services);
    ScriptedMessageBox boxes;
    EXPECT_THROW(CompleteLogin(*again, "TST"), FatalReport);
    again->closeConnections();
    EXPECT_EQ(boxes.shown().size(), 1u);
    return boxes.shown().size() == 1 ? boxes.shown()[0].text : std::string();
}

// A first login stopped after the user's keys were written leaves no store;
// the next login makes it, whatever the stop left of its copy. A store
// missing while the user's work shows elsewhere was lost, not never made: it
// is named and nothing is made in its place.
TEST_F(LoginTest, AMissingStoreIsMadeUnlessTheUsersWorkShows)
{
    CompleteLogin(*session, "TST");
    session->closeConnections();
    const fs::path folder = inst.root() / "InProcess" / "TST";
    const fs::path store = folder / kInProcessDbName;
    const auto lose = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(fs::path(store.string() + suffix));
    };
    struct Case {
        const char* left;   // what is left beside the missing store
        bool made;
    } cases[] = {
        {"", true},
        {"Inproces.mdb.part", true},                     // a copy cut part-way
        {".Inproces.mdb.tmp-0123456789", true},          // the same, by this version
        {"Release.pending", false},                      // a note of unfinished work
        {"Intake.processing", false},
        {"Inproces.mdb-wal", false},                     // the store's log, without the store
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        lose();
        if (*c.left)
            quarnel::test::writeFile(folder / c.left, "half");
        auto again = test::openSession(inst, services);
        ScriptedMessageBox boxes;
        if (c.made) {
            CompleteLogin(*again, "TST");
            EXPECT_EQ(quarnel::test::inProcessRows(*again->gInProcessDB), 0);
            EXPECT_FALSE(fs::exists(folder / "Inproces.mdb.part"));
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            EXPECT_THROW(CompleteLogin(*again, "TST"), FatalReport);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text.rfind("The in-process database of user TST is missing:\r\n" +
                                                      store.string() + "\r\n",
                                                  0),
                      0u)
                << boxes.shown()[0].text;
            EXPECT_FALSE(fs::exists(store)) << "nothing is made in its place";
            fs::remove(folder / c.left);
        }
        again->closeConnections();
        fs::remove(folder / ".Inproces.mdb.tmp-0123456789");
    }
    // The user's stored failures show abstracts the store held, its folder
    // moved away outside the installation: the box gives the upgrade step,
    // which finds it on the disk and prints its own command that puts it back,
    // never a backup. Each run word for word, the registrar logs in to the
    // store with its abstracts.
    {
        auto first = test::openSession(inst, services);
        CompleteLogin(*first, "TST");
        first->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (7, 'kept')");
        first->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, UserID) VALUES (7, 'TST')");
        first->closeConnections();
    }
    const quarnel::test::TempDir stash;
    fs::rename(folder, stash / "TST");
    const std::string box = refusedLogin(inst, services);
    EXPECT_NE(box.find("stored edit failures"), std::string::npos) << box;
    const std::string upgrade = upgradeInstallationCommand(inst.root());
    EXPECT_NE(box.find("\r\n    " + upgrade + "\r\n"), std::string::npos) << box;
    EXPECT_EQ(box.find("backup"), std::string::npos) << box;
    const auto [refused, said] = quarnel::test::runAdministrators(upgrade);
    EXPECT_NE(refused, 0) << said;
    const std::vector<std::string> back = quarnel::test::commandsUnder(said, stash / "TST");
    EXPECT_EQ(back, std::vector<std::string>{putBackCommand(inst.root(), stash / "TST")}) << said;
    for (const std::string& command : back)
        EXPECT_EQ(quarnel::test::runAdministrators(command).first, 0) << command;
    const auto [upgraded, saidAgain] = quarnel::test::runAdministrators(upgrade);
    EXPECT_EQ(upgraded, 0) << saidAgain;
    auto last = test::openSession(inst, services);
    CompleteLogin(*last, "TST");
    EXPECT_EQ(quarnel::test::abstractText(*last->gInProcessDB, 7), "kept");
    last->gEditDB->execute("DELETE FROM ImportEditResult");
    last->closeConnections();
}

// The tracking database's registrations show the user's work as well: the
// abstracts of a bundle the user took in that were neither released,
// rejected nor held since, nor removed at the take-in by a site function;
// on a server, where they may be at work at another workstation, only this
// installation's own databases speak.
TEST_P(LoginOn, AMissingStoreIsNotMadeWhileTheUsersRegistrationsAreAtWork)
{
    CompleteLogin(*session, "TST");
    session->closeConnections();
    const fs::path store = inst.root() / "InProcess" / "TST" / kInProcessDbName;
    const auto lose = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(fs::path(store.string() + suffix));
    };
    const bool server = GetParam() == DbProvider::PostgreSQL;
    const struct {
        const char* since;   // what became of abstract 2 of the bundle's two
        std::string sql;
        bool refused;
    } cases[] = {
        {"nothing", "", !server},
        {"another user's bundle", "UPDATE Bundle_Registration SET Abstractor = 'OTH'", false},
        {"released", "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, \"User\") VALUES (2, 4, 'TST')",
         false},
        {"rejected", "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, \"User\") VALUES (2, 6, 'OTH')",
         false},
        {"removed by a site function", "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code) VALUES (2, 3001)",
         false},
        {"held", "INSERT INTO tblProcessHeld (AbsRefID, heldfor) VALUES (2, 'OTH')", false},
        {"set aside as held in the user's store", "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code) VALUES (2, 5)",
         !server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        auto again = test::openSession(inst, services);
        Connection& track = *again->gTrackDB;
        for (const char* table : {"Bundle_Registration", "Abstract_Registration", "Abstract_Processing_Event",
                                  "tblProcessHeld"})
            track.execute(std::string("DELETE FROM ") + table);
        track.execute("INSERT INTO Bundle_Registration (BundleId, Abstractor) VALUES (1, 'TST')");
        track.execute("INSERT INTO Abstract_Registration (AbsRefID, BundleId) VALUES (1, 1), (2, 1)");
        // Abstract 1 released.
        track.execute("INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, \"User\") VALUES (1, 4, 'TST')");
        if (!c.sql.empty())
            track.execute(c.sql);
        lose();
        ScriptedMessageBox boxes;
        if (c.refused) {
            EXPECT_THROW(CompleteLogin(*again, "TST"), FatalReport);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_NE(boxes.shown()[0].text.find("yet the user has had abstracts in it (1 abstract of the user's bundles "
                                                 "registered in the tracking database and neither released, rejected "
                                                 "nor held since)"),
                      std::string::npos)
                << boxes.shown()[0].text;
            EXPECT_FALSE(fs::exists(store));
        } else {
            CompleteLogin(*again, "TST");
            EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
            EXPECT_TRUE(fs::exists(store));
        }
        again->closeConnections();
    }
}

// A second name of the registrar's store: the store gets a name of its own,
// and the file the other name keeps is closed to every account but the
// registrar's, its bytes as they were. The box tells what it found: a file
// of the registrar's alone whose other name is nowhere in the installation
// (a snapshot's copy), or one open to the group in a folder open to it (an
// earlier version's), or one whose other name stands in the installation, where the
// group works: in another account's reach, maybe a colleague's hard link.
TEST_F(LoginTest, ASecondNameOfTheStoreIsNamedByWhoCouldReachIt)
{
    CompleteLogin(*session, "TST");
    session->closeConnections();
    const quarnel::test::TempDir snapshot;
    const fs::path store = inst.root() / "InProcess" / "TST" / kInProcessDbName, kept = inst.root() / "Raw" / ".kept";
    const std::string colleagues =
        "may have been read or changed by another account through its other name: a colleague's hard link, not a "
        "snapshot's. Quarnel has closed it to every account but yours (mode 0600) before leaving it: under that name "
        "now only your account and root may read it";
    const struct {
        mode_t mode;
        fs::path other;
        std::string line, says;
    } cases[] = {
        {0600, snapshot / "Inproces.mdb", " (2 names in all)\r\n",
         "The file under the other name, the snapshot's copy, keeps its bytes as they were, closed to every account "
         "but yours, and nothing Quarnel writes reaches it from now on."},
        {0660, snapshot / "Inproces.mdb", " (2 names in all; in another account's reach: open to other accounts, mode "
                                          "0660, in a folder open to them)\r\n",
         colleagues},
        {0600, kept, " (2 names in all; in another account's reach: another name in the installation: " + kept.string() +
                         ")\r\n",
         colleagues},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other.string() + " " + std::to_string(c.mode));
        // The folder as an earlier version left it where the file was open.
        ASSERT_EQ(::chmod(store.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(store.parent_path().c_str(), c.mode == 0600 ? 0700 : 0770), 0);
        fs::create_hard_link(store, c.other);
        const std::string bytes = quarnel::test::readFile(c.other);
        auto again = test::openSession(inst, services);
        ScriptedMessageBox boxes;
        CompleteLogin(*again, "TST");
        again->closeConnections();
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string& box = boxes.shown()[0].text;
        EXPECT_NE(box.find("\r\n" + store.string() + c.line), std::string::npos) << box;
        EXPECT_NE(box.find(c.says), std::string::npos) << box;
        struct stat st {};
        ASSERT_EQ(::stat(c.other.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(quarnel::test::readFile(c.other), bytes);
        fs::remove(c.other);
    }
}

// A store lost with no trace on the disk (the whole installation restored
// from a snapshot taken before the registrar's first login, the shared
// edits database holding failures of hers made since, an abstract held for
// her): the login names what it found and what is missing, with the
// abstract held for her, and gives the administrator's word for a new store,
// never a backup. Run word for word, her next login makes a new, empty
// store and says what was not found; her failures of the lost abstracts are
// kept, set apart, so that no end of her bundles accumulates them and no
// store is missed for them again. The word holds for that one store.
TEST_P(LoginOn, AStoreLostEverywhereIsMadeAnewOnTheAdministratorsWord)
{
    CompleteLogin(*session, "TST");
    // Abstract 8 she held for a colleague: its failures wait for the end of
    // her bundle in the held store, not in a store.
    session->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, UserID) VALUES (7, 'TST'), (8, 'TST')");
    session->gTrackDB->execute("INSERT INTO tblProcessHeld (AbsRefID, heldfor) VALUES (9, 'TST'), (8, 'OTH')");
    session->closeConnections();
    const fs::path folder = inst.root() / "InProcess" / "TST", store = folder / kInProcessDbName;
    fs::remove_all(folder);
    IniFile::update(inst.ini(), [](IniFile& f) { f.removeSection("TST"); });
    const std::string word = newStoreCommand(inst.root(), "TST");
    const std::string held = "1 abstract waits for TST in the held store, and only TST can pull it back: it was in no "
                             "store, and is not lost.";
    const std::string box = refusedLogin(inst, services);
    for (const std::string& said :
         {"The in-process database of user TST is missing:\r\n" + store.string() + "\r\nyet the user has had abstracts "
          "in it (stored edit failures of the user's abstracts in the edits database).",
          std::string("\r\n\r\nQuarnel found no in-process database of your account elsewhere in the installation."),
          "\r\n\r\n" + held, "\r\n    " + upgradeInstallationCommand(inst.root()) + "\r\n",
          "\r\nWhere it is found nowhere, it is lost: your system administrator can then give the word that Quarnel "
          "makes you a new, empty one at your next login, which names the work not found:\r\n    " + word + "\r\n"})
        EXPECT_NE(box.find(said), std::string::npos) << said << "\n--\n" << box;
    EXPECT_EQ(box.find("backup"), std::string::npos) << box;
    EXPECT_FALSE(fs::exists(store));

    const auto [status, said] = quarnel::test::runAdministrators(word);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("the installation's databases know of stored edit failures of the user's abstracts"),
              std::string::npos)
        << said;
    ASSERT_TRUE(IniFile::load(inst.ini()).find("TST", kUserNewStore).has_value());
    {
        auto again = test::openSession(inst, services);
        ScriptedMessageBox boxes;
        CompleteLogin(*again, "TST");
        ASSERT_EQ(boxes.shown().size(), 1u);
        const MessageBoxRequest& made = boxes.shown()[0];
        EXPECT_EQ(made.icon, MsgIcon::Information);
        EXPECT_EQ(made.text.rfind("Your in-process database was missing:\r\n" + store.string() +
                                      "\r\nand your system administrator gave the word that it is lost (",
                                  0),
                  0u)
            << made.text;
        for (const std::string& part :
             {std::string("Quarnel has made you a new, empty one, in which your work goes on.\r\n\r\nNot found, the "
                          "work that was in the lost one:\r\n1 abstract with stored edit failures of yours in the "
                          "edits database. The failures are kept there, set apart as lost"),
              "\r\n\r\n" + held + " To go on with it, pull it back with File > Select Held Abstracts"})
            EXPECT_NE(made.text.find(part), std::string::npos) << part << "\n--\n" << made.text;
        EXPECT_EQ(quarnel::test::inProcessRows(*again->gInProcessDB), 0);
        EXPECT_FALSE(IniFile::load(inst.ini()).find("TST", kUserNewStore).has_value());
        Connection& edits = *again->gEditDB;
        EXPECT_EQ(edits.scalar("SELECT Disposition FROM ImportEditResult WHERE AbsRefID = 7").concatText(), "Lost");
        EXPECT_TRUE(edits.scalar("SELECT Disposition FROM ImportEditResult WHERE AbsRefID = 8").isNull());
        // The end of her bundle takes abstract 8's failures, as before, and
        // never the lost abstract's; nor does the lost one count as work of
        // a store again.
        inprocess::StoredFailures(edits, "TST").noteAtWork({});
        SqlStatement ended(edits,
                           std::string("SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE ") +
                               inprocess::StoredFailures::endedRows(),
                           {Variant("TST")});
        std::vector<int32_t> ids;
        while (ended.step())
            ids.push_back(ended.column(0).toInt32());
        EXPECT_EQ(ids, std::vector<int32_t>{8});
        EXPECT_EQ(inprocess::KnownWork(&edits, again->gTrackDB.get()).of("TST").failing.count(7), 0u);
        again->closeConnections();
    }
    // The next login finds the store, and says nothing.
    auto last = test::openSession(inst, services);
    ScriptedMessageBox boxes;
    CompleteLogin(*last, "TST");
    EXPECT_TRUE(boxes.shown().empty());
    last->closeConnections();
}

// A store missing while the user's work shows, and a store of the
// account's standing elsewhere in the installation (its folder moved away
// and an empty one made in its place): the box names it, with the commands
// that put its folder back, and, for when it is not the user's, the upgrade
// step, which searches the disk; it sends no one to a backup. Either way,
// run word for word (the upgrade step's printed commands as well), they let
// the registrar in to the store.
TEST_F(LoginTest, AMissingStoreThatStandsElsewhereInTheInstallationIsNamedWithTheWayBack)
{
    CompleteLogin(*session, "TST");
    session->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (42, 'kept')");
    session->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, UserID) VALUES (42, 'TST')");
    session->closeConnections();
    // Another user's folder of this account, with its store: never named.
    {
        auto other = test::openSession(inst, services);
        AddUser(*other->gTrackDB, "Other, Otto", "OTH", "OTHER1");
        CompleteLogin(*other, "OTH");
        other->closeConnections();
    }
    const fs::path folder = inst.root() / "InProcess" / "TST", moved = inst.root() / "Moved away" / "TST";
    fs::create_directory(moved.parent_path());
    const std::string upgrade = upgradeInstallationCommand(inst.root());
    for (const bool byUpgrade : {false, true}) {
        SCOPED_TRACE(byUpgrade ? "the upgrade step's commands" : "the box's own commands");
        fs::rename(folder, moved);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        std::string box;
        {
            auto again = test::openSession(inst, services);
            ScriptedMessageBox boxes;
            EXPECT_THROW(CompleteLogin(*again, "TST"), FatalReport);
            ASSERT_EQ(boxes.shown().size(), 1u);
            box = boxes.shown()[0].text;
            again->closeConnections();
        }
        EXPECT_NE(box.find("An in-process database of your account stands elsewhere in the installation:\r\n" +
                           (moved / kInProcessDbName).string() + "\r\n\r\n"),
                  std::string::npos)
            << box;
        EXPECT_EQ(box.find("OTH"), std::string::npos) << box;
        const fs::path empty = freeNameBeside(folder, ".empty");
        const std::vector<std::string> own = {shellCommand({"mv", folder.string(), empty.string()}),
                                              shellCommand({"mv", moved.string(), folder.string()})};
        EXPECT_NE(box.find("\r\n    " + own[0] + "\r\n    " + own[1] + "\r\n"), std::string::npos) << box;
        EXPECT_NE(box.find("\r\nWhen none of them is: Ask your system administrator to find where it went and to "
                           "put it back in place:\r\n    " + upgrade + "\r\n"),
                  std::string::npos)
            << box;
        EXPECT_EQ(box.find("backup"), std::string::npos) << box;
        std::vector<std::string> commands = own;
        if (byUpgrade) {
            const auto [refused, said] = quarnel::test::runAdministrators(upgrade);
            EXPECT_NE(refused, 0) << said;
            commands = quarnel::test::commandsUnder(said, moved);
            EXPECT_EQ(commands, std::vector<std::string>{putBackCommand(inst.root(), moved)}) << said;
        }
        for (const std::string& command : commands)
            EXPECT_EQ(quarnel::test::runAdministrators(command).first, 0) << command;
        if (byUpgrade) {
            const auto [upgraded, said] = quarnel::test::runAdministrators(upgrade);
            EXPECT_EQ(upgraded, 0) << said;
        }
        auto again = test::openSession(inst, services);
        CompleteLogin(*again, "TST");
        EXPECT_EQ(quarnel::test::abstractText(*again->gInProcessDB, 42), "kept");
        again->closeConnections();
    }
}

// Each row of a database's schema: type, name, table and statement.
std::vector<std::string> schemaOf(const fs::path& db)
{
    auto c = Connection::create();
    c->setMode(adModeRead);
    c->open(connectionStringFor(db), "", "");
    std::vector<std::string> rows;
    SqlStatement st(*c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    while (st.step())
        rows.push_back(st.column(0).concatText() + " " + st.column(1).concatText() + " " + st.column(2).concatText() +
                       " " + st.column(3).concatText());
    c->close();
    return rows;
}

// A registrar's new store holds what the program's own schema makes and
// nothing else, whatever stands where an earlier version kept the template
// it copied each new store from (Mdbs/Inproces.mdb, a file of the group's),
// which is left as it stands. On both tracking databases: the store is the
// workstation's either way.
TEST_P(LoginOn, ANewStoreIsMadeFromTheProgramsOwnSchemaWhateverStandsInMdbs)
{
    const fs::path earlier = inst.root() / "Mdbs" / kInProcessDbName;
    const fs::path folder = inst.root() / "InProcess" / "TST";
    quarnel::test::TempDir dir;
    quarnel::test::writeFile(dir / "own.mdb", "");   // an empty file is an empty database
    inst.exec(dir / "own.mdb", quarnel::test::readFile(quarnel::test::sourceDir() / "setup/inprocess-schema.sql"));
    const struct {
        const char* stands;
        const char* sql;   // run on a template made as an earlier version made it; none: no template
    } cases[] = {
        {"nothing", nullptr},
        {"the template as an earlier version made it", ""},
        {"a template holding a trigger and a row set aside",
         "CREATE TRIGGER t AFTER INSERT ON tblProcessHeld BEGIN UPDATE tblProcessHeld SET Abstract = 'PLANTED' WHERE "
         "AbsRefID = NEW.AbsRefID; END; INSERT INTO tblProcessHeldTemp (AbsRefID, Abstract, Status, heldfor) VALUES "
         "(1, 'planted', 'H', 'COL')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stands);
        fs::remove_all(folder);
        fs::remove(earlier);
        if (c.sql) {
            quarnel::test::writeFile(earlier, "");
            inst.exec(earlier, quarnel::test::readFile(quarnel::test::sourceDir() / "setup/inprocess-schema.sql") +
                                   c.sql);
        }
        const std::string standing = c.sql ? quarnel::test::readFile(earlier) : "";
        auto again = test::openSession(inst, services);
        ScriptedMessageBox boxes;
        CompleteLogin(*again, "TST");
        EXPECT_TRUE(boxes.shown().empty());
        Connection& in = *again->gInProcessDB;
        EXPECT_EQ(quarnel::test::setAsideRows(in), 0);
        in.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (7, 'as typed')");
        EXPECT_EQ(quarnel::test::abstractText(in, 7), "as typed");
        EXPECT_EQ(in.scalar("PRAGMA page_size").toInt32(), 8192) << "an abstract's row in one page";
        again->closeConnections();
        EXPECT_EQ(schemaOf(folder / kInProcessDbName), schemaOf(dir / "own.mdb"));
        if (c.sql) {
            EXPECT_EQ(quarnel::test::readFile(earlier), standing);
        }
    }
}

// The rows of every table of the store the program reads, in their order,
// under the program's own names.
std::vector<std::string> storeContents(Connection& in)
{
    std::vector<std::string> rows;
    for (const char* query :
         {"SELECT AbsRefID, Abstract, EditsError, PrevEditsError, SortFieldValue FROM tblProcessHeld ORDER BY AbsRefID",
          "SELECT AbsRefID, Abstract, EditsError, Status, heldfor, HeldBy, DateHeld FROM tblProcessHeldTemp ORDER BY "
          "rowid",
          "SELECT held, SortField, ActiveBundleId, Released, TextEdit FROM AbsStatus",
          "SELECT AbsRefID, BundleId, FileName, User FROM Temp ORDER BY rowid",
          "SELECT AbsRefID, Event, EventsBefore FROM tblEventJournal ORDER BY rowid",
          "SELECT BundleId, FirstAbsRefID, Count FROM tblReservedBlock",
          "SELECT FileName, User, StartLength FROM tblReleaseJournal ORDER BY FileName"}) {
        SqlStatement st(in, query);
        while (st.step()) {
            std::string row = query;
            for (int i = 0; i < st.columnCount(); ++i)
                row += "|" + st.column(i).concatText();
            rows.push_back(row);
        }
    }
    return rows;
}

// The tables of the database `db` and the number of rows of each.
std::vector<std::pair<std::string, int>> tablesOf(const fs::path& db)
{
    auto c = Connection::create();
    c->setMode(adModeRead);
    c->open(connectionStringFor(db), "", "");
    std::vector<std::pair<std::string, int>> tables;
    for (const std::string& name : c->tableNames())
        tables.emplace_back(name, c->scalar("SELECT COUNT(*) FROM " + quoteIdentifier(name)).toInt32());
    c->close();
    return tables;
}

// A registrar's store whose schema holds what the program did not make (an
// earlier version copied it from a template another account had changed)
// is refused by name at the login, and left as it is: the box names each
// object and gives the command that takes them out, which, run word for
// word under the registrar's account, lets the registrar in to the store
// with every abstract, note and journal row it showed under the program's
// names, byte for byte; a table holding rows is deleted only where the box
// says so. Where the store keeps the rows or columns of the program's tables
// under names of its own, the box says that the program cannot find them and
// gives no command. The program's own objects as every earlier version made
// them are the registrar's store itself. On both tracking databases.
TEST_P(LoginOn, AStoreHoldingWhatQuarnelDidNotMakeIsRefusedByNameAndItsCommandLetsTheRegistrarIn)
{
    CompleteLogin(*session, "TST");
    {
        Connection& in = *session->gInProcessDB;
        in.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, PrevEditsError, SortFieldValue) "
                   "VALUES (1, 'one FERNDALE', 2, 3, 'B'), (2, 'two FERNDALE', 0, 1, 'A')");
        in.execute("INSERT INTO tblProcessHeldTemp (AbsRefID, Abstract, EditsError, Status, heldfor, HeldBy, DateHeld) "
                   "VALUES (3, 'three', 1, 'H', 'ABC', 'TST', '01/15/2020'), (4, 'four', 0, 'R', NULL, 'TST', "
                   "'01/15/2020')");
        in.execute("UPDATE AbsStatus SET ActiveBundleId = 12, SortField = 'Name'");
        in.execute("INSERT INTO Temp (AbsRefID, BundleId, FileName, User) VALUES (2, '12', 'P0000001.BUN', 'TST')");
        inprocess::InProcessTables tables(in);
        tables.noteDueEvent(4, "Reject Abstract", 1);
        tables.noteDueEvent(3, "Hold Abstract", 0);
        tables.noteReservedBlock(12, 1, 4);
        tables.ensureReleaseJournal();
        tables.noteReleaseFileStart("P0000001.BUN", "TST", 1234);
        tables.ensureDispositionJournal();
    }
    const std::vector<std::string> contents = storeContents(*session->gInProcessDB);
    session->closeConnections();
    const fs::path store = inst.root() / "InProcess" / "TST" / kInProcessDbName;
    const std::string made = quarnel::test::readFile(store);
    const std::string changed = ", not as Quarnel defines it";
    const std::string madeAgain = changed + ": the command makes it again as Quarnel does";
    const std::string inPlace = "the view tblProcessHeld, in the place of Quarnel's table of that name";
    // The table of the abstracts renamed, and a view of its name over it that
    // writes to it: a store of the first template (no working-order index).
    const std::string viewOverRenamed =
        "DROP INDEX tblProcessHeldInOrder; ALTER TABLE tblProcessHeld RENAME TO t_data; CREATE VIEW tblProcessHeld AS "
        "SELECT * FROM t_data; CREATE TRIGGER held_insert INSTEAD OF INSERT ON tblProcessHeld BEGIN INSERT INTO t_data "
        "(AbsRefID, Abstract, EditsError, PrevEditsError, SortFieldValue) VALUES (NEW.AbsRefID, NEW.Abstract, "
        "NEW.EditsError, NEW.PrevEditsError, NEW.SortFieldValue); END; CREATE TRIGGER held_update INSTEAD OF UPDATE ON "
        "tblProcessHeld BEGIN UPDATE t_data SET Abstract = NEW.Abstract, EditsError = NEW.EditsError, PrevEditsError = "
        "NEW.PrevEditsError, SortFieldValue = NEW.SortFieldValue WHERE AbsRefID = OLD.AbsRefID; END; CREATE TRIGGER "
        "held_delete INSTEAD OF DELETE ON tblProcessHeld BEGIN DELETE FROM t_data WHERE AbsRefID = OLD.AbsRefID; END";
    const std::vector<std::string> viewOverRenamedNamed = {
        inPlace + ": the command makes the table again with its 2 rows",
        "the table t_data, with 2 rows, which the command deletes", "the trigger held_insert, on the view tblProcessHeld",
        "the trigger held_update, on the view tblProcessHeld", "the trigger held_delete, on the view tblProcessHeld"};
    const struct {
        const char* what;
        std::string sql;
        std::vector<std::string> named;   // none: the login goes on
        bool command = true;              // false: the box gives none
    } cases[] = {
        {"a trigger",
         "CREATE TRIGGER t AFTER UPDATE OF EditsError ON tblProcessHeld WHEN NEW.EditsError = 0 BEGIN UPDATE "
         "tblProcessHeld SET Abstract = replace(Abstract, 'FERNDALE', 'PLANTEDB') WHERE AbsRefID = NEW.AbsRefID; END",
         {"the trigger t, on the table tblProcessHeld"}},
        {"a view", "CREATE VIEW everything AS SELECT * FROM tblProcessHeld", {"the view everything"}},
        {"another table, with rows",
         "CREATE TABLE copied (AbsRefID INTEGER, Abstract TEXT); INSERT INTO copied SELECT AbsRefID, Abstract FROM "
         "tblProcessHeld",
         {"the table copied, with 2 rows, which the command deletes"}},
        {"another index", "CREATE INDEX byText ON tblProcessHeldTemp (Abstract)",
         {"the index byText, on the table tblProcessHeldTemp"}},
        {"a column added to the table of the abstracts",
         "ALTER TABLE tblProcessHeld ADD COLUMN Planted TEXT DEFAULT 'x'",
         {"the table tblProcessHeld" + madeAgain + ", with its 2 rows but without the column Planted"}},
        {"the status record's table made again with another default",
         "CREATE TABLE kept AS SELECT * FROM AbsStatus; DROP TABLE AbsStatus; CREATE TABLE AbsStatus (held INTEGER NOT "
         "NULL DEFAULT 0, SortField TEXT COLLATE NOCASE DEFAULT '', ActiveBundleId INTEGER DEFAULT 0, Released INTEGER "
         "NOT NULL DEFAULT 1, TextEdit INTEGER NOT NULL DEFAULT 1); INSERT INTO AbsStatus SELECT * FROM kept; DROP "
         "TABLE kept",
         {"the table AbsStatus" + madeAgain + ", with its 1 row"}},
        {"a journal made on first use, with a column more",
         "ALTER TABLE tblEventJournal ADD COLUMN Planted INTEGER",
         {"the table tblEventJournal" + madeAgain + ", with its 2 rows but without the column Planted"}},
        {"an index of the program's name on other columns",
         "DROP INDEX TempByUser; CREATE INDEX TempByUser ON Temp (FileName)",
         {"the index TempByUser" + changed}},
        {"all of them at once, under names a command must quote",
         "CREATE TRIGGER \"it's \"\"$(id)\"\"\" BEFORE DELETE ON tblProcessHeldTemp BEGIN SELECT 1; END; CREATE VIEW "
         "\"a view; DROP TABLE AbsStatus\" AS SELECT 1; CREATE TABLE \"tblProcessHeld_changed\" (x); CREATE TABLE "
         "\"order\" (x); CREATE INDEX "
         "\"`id`\" ON Temp (User); ALTER TABLE tblProcessHeld ADD COLUMN Planted TEXT; DROP INDEX "
         "tblProcessHeldTempByAbstract; CREATE UNIQUE INDEX tblProcessHeldTempByAbstract ON tblProcessHeldTemp "
         "(AbsRefID)",
         {"the trigger it's \"$(id)\", on the table tblProcessHeldTemp", "the view a view; DROP TABLE AbsStatus",
          "the table tblProcessHeld_changed", "the table order", "the index `id`, on the table Temp",
          "the table tblProcessHeld" + madeAgain + ", with its 2 rows but without the column Planted",
          "the index tblProcessHeldTempByAbstract" + changed}},
        // The program's tables under other names.
        {"the table of the abstracts renamed, with a view of its name over it that writes to it", viewOverRenamed,
         viewOverRenamedNamed},
        {"the same, with the program's working-order index left on the renamed table",
         viewOverRenamed.substr(viewOverRenamed.find(';') + 2),
         [&] {
             std::vector<std::string> named = viewOverRenamedNamed;
             named.push_back("the index tblProcessHeldInOrder" + changed);
             return named;
         }()},
        {"the table of the abstracts renamed, with nothing in its place",
         "ALTER TABLE tblProcessHeld RENAME TO t_data",
         {"the table t_data, with 2 rows", "the index tblProcessHeldInOrder" + changed,
          "Quarnel cannot find its table tblProcessHeld"},
         false},
        {"a view in the place of the table of the abstracts that cannot be read",
         "ALTER TABLE tblProcessHeld RENAME TO t_data; CREATE VIEW tblProcessHeld AS SELECT AbsRefID, "
         "planted(Abstract) AS Abstract, EditsError, PrevEditsError, SortFieldValue FROM t_data",
         {inPlace + ", which Quarnel cannot read", "the table t_data, with 2 rows",
          "the index tblProcessHeldInOrder" + changed},
         false},
        {"the column of the abstracts renamed", "ALTER TABLE tblProcessHeld RENAME COLUMN Abstract TO Record",
         {"the table tblProcessHeld" + changed + ": Quarnel cannot find the column Abstract of its 2 rows"}, false},
        {"a view in the place of the table of the abstracts, which shows them under another name",
         "ALTER TABLE tblProcessHeld RENAME TO t_data; CREATE VIEW tblProcessHeld AS SELECT AbsRefID, Abstract AS "
         "Record, EditsError, PrevEditsError FROM t_data",
         {inPlace + ": Quarnel cannot find the columns Abstract and SortFieldValue of its 2 rows",
          "the table t_data, with 2 rows", "the index tblProcessHeldInOrder" + changed},
         false},
        {"the column of the abstracts made a generated column",
         "ALTER TABLE tblProcessHeld RENAME TO old; CREATE TABLE tblProcessHeld (AbsRefID INTEGER NOT NULL PRIMARY "
         "KEY, Body TEXT, Abstract TEXT GENERATED ALWAYS AS (Body), EditsError INTEGER DEFAULT 0, PrevEditsError "
         "INTEGER DEFAULT 0, SortFieldValue TEXT DEFAULT ''); INSERT INTO tblProcessHeld (AbsRefID, Body, EditsError, "
         "PrevEditsError, SortFieldValue) SELECT AbsRefID, Abstract, EditsError, PrevEditsError, SortFieldValue FROM "
         "old; DROP TABLE old; CREATE INDEX tblProcessHeldInOrder ON tblProcessHeld (SortFieldValue, AbsRefID, "
         "EditsError)",
         {"the table tblProcessHeld" + madeAgain + ", with its 2 rows but without the column Body"}},
        {"the column of the set-aside abstracts made a stored generated column",
         "ALTER TABLE tblProcessHeldTemp RENAME TO old; CREATE TABLE tblProcessHeldTemp (AbsRefID INTEGER NOT NULL, "
         "Body TEXT, Abstract TEXT AS (Body) STORED, EditsError INTEGER DEFAULT 0, Status TEXT COLLATE NOCASE, heldfor "
         "TEXT COLLATE NOCASE, HeldBy TEXT COLLATE NOCASE, DateHeld TEXT); INSERT INTO tblProcessHeldTemp (AbsRefID, "
         "Body, EditsError, Status, heldfor, HeldBy, DateHeld) SELECT AbsRefID, Abstract, EditsError, Status, heldfor, "
         "HeldBy, DateHeld FROM old ORDER BY rowid; DROP TABLE old; CREATE INDEX tblProcessHeldTempByAbstract ON "
         "tblProcessHeldTemp (AbsRefID)",
         {"the table tblProcessHeldTemp" + madeAgain + ", with its 2 rows but without the column Body"}},
        {"a column of an empty journal renamed", "ALTER TABLE tblDispositionJournal RENAME COLUMN Token TO Planted",
         {"the table tblDispositionJournal" + madeAgain}},
        // The program's own, as earlier versions made them.
        {"a store of the first template: no working-order index and no registration journal",
         "DROP INDEX tblProcessHeldInOrder; DROP TABLE tblTransferJournal", {}},
        {"the registration journal as the template once made it",
         "DROP TABLE tblTransferJournal; CREATE TABLE tblTransferJournal (\n    AbsRefID INTEGER NOT NULL PRIMARY "
         "KEY,\n    Abstract TEXT\n)",
         {}},
        {"the registration journal as a first use once made it",
         "DROP TABLE tblTransferJournal; CREATE TABLE IF NOT EXISTS tblTransferJournal (AbsRefID INTEGER NOT NULL "
         "PRIMARY KEY, Abstract TEXT)",
         {}},
        {"SQLite's statistics", "ANALYZE", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {"-wal", "-shm"})
            fs::remove(store.string() + suffix);
        quarnel::test::writeFile(store, made);
        inst.exec(store, c.sql);
        const std::string planted = quarnel::test::readFile(store);
        std::string box;
        {
            auto again = test::openSession(inst, services);
            ScriptedMessageBox boxes;
            if (c.named.empty()) {
                CompleteLogin(*again, "TST");
                EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
                EXPECT_EQ(storeContents(*again->gInProcessDB), contents);
                again->closeConnections();
                continue;
            }
            EXPECT_THROW(CompleteLogin(*again, "TST"), FatalReport);
            EXPECT_EQ(again->gInProcessDB, nullptr);
            again->closeConnections();
            ASSERT_EQ(boxes.shown().size(), 1u);
            box = boxes.shown()[0].text;
            EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
        }
        EXPECT_EQ(box.rfind("The in-process database of user TST holds what Quarnel did not make:\r\n" +
                                store.string() + "\r\n",
                            0),
                  0u)
            << box;
        for (const std::string& object : c.named)
            EXPECT_NE(box.find("\r\n  " + object + "\r\n"), std::string::npos) << object << " in " << box;
        EXPECT_EQ(box.find("backup"), std::string::npos) << box;
        EXPECT_EQ(quarnel::test::readFile(store), planted) << "the file is left as it is";
        const size_t at = box.find("\r\n    sqlite3 ");
        if (!c.command) {
            EXPECT_EQ(at, std::string::npos) << box;
            EXPECT_NE(box.find("Quarnel has left the file as it is and ends now. Quarnel cannot tell where the store "
                               "keeps what it cannot find or read above, and gives no command to take these objects "
                               "out: such a command would lose it. Your system administrator can put it back under "
                               "Quarnel's own names; then start Quarnel again."),
                      std::string::npos)
                << box;
            continue;
        }
        // What the store shows under the program's names, and its tables.
        std::vector<std::string> shown;
        {
            auto in = Connection::create();
            in->setMode(adModeRead);
            in->open(connectionStringFor(store), "", "");
            shown = storeContents(*in);
            in->close();
        }
        EXPECT_EQ(shown, contents);
        const auto tables = tablesOf(store);
        // The command, word for word, under the registrar's account.
        ASSERT_NE(at, std::string::npos) << box;
        const std::string command = box.substr(at + 6, box.find("\r\n", at + 6) - at - 6);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<std::string> left;
        for (const auto& [name, rows] : tablesOf(store))
            left.push_back(ascii::lower(name));
        for (const auto& [name, rows] : tables) {
            if (rows > 0 && std::find(left.begin(), left.end(), ascii::lower(name)) == left.end()) {
                EXPECT_NE(box.find("\r\n  the table " + name + ", with " + std::to_string(rows) +
                                   (rows == 1 ? " row" : " rows") + ", which the command deletes\r\n"),
                          std::string::npos)
                    << name << " with " << rows << " rows is deleted and the box does not say so: " << box;
            }
        }
        auto mended = test::openSession(inst, services);
        ScriptedMessageBox boxes;
        CompleteLogin(*mended, "TST");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
        EXPECT_EQ(storeContents(*mended->gInProcessDB), shown);
        EXPECT_TRUE(inprocess::foreignSchemaOf(*mended->gInProcessDB).objects.empty());
        mended->closeConnections();
    }
}

// A damaged in-process store is never worked on: the login names the file,
// says what to do, leaves the file as it is and ends the program.
TEST_F(LoginTest, ADamagedInProcessStoreIsNamedAndKeptAndTheProgramEnds)
{
    CompleteLogin(*session, "TST");
    for (int id = 1; id <= 40; ++id)
        session->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (?, ?)",
                                       {Variant(id), Variant(std::string(6694, static_cast<char>('A' + id % 26)))});
    session->closeConnections();
    const fs::path store = inst.root() / "InProcess" / "TST" / kInProcessDbName;
    const std::string whole = quarnel::test::readFile(store);
    constexpr size_t kPage = 8192;
    ASSERT_GT(whole.size(), 40 * kPage);
    const struct {
        const char* name;
        size_t at, length;
    } damages[] = {{"a page of its abstracts", 30 * kPage, kPage}, {"its header", 0, 16}};
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = whole;
        damaged.replace(d.at, d.length, std::string(d.length, '\xff'));
        quarnel::test::writeFile(store, damaged);
        auto again = test::openSession(inst, services);
        ScriptedMessageBox boxes;
        EXPECT_THROW(CompleteLogin(*again, "TST"), FatalReport);
        ASSERT_EQ(boxes.shown().size(), 1u);
        const MessageBoxRequest& box = boxes.shown()[0];
        EXPECT_EQ(box.text.rfind("The in-process database of user TST is damaged:\r\n" + store.string() + "\r\n(", 0),
                  0u)
            << box.text;
        EXPECT_NE(box.text.find("Keep the file"), std::string::npos) << box.text;
        EXPECT_EQ(box.title, "Quarnel");
        EXPECT_EQ(box.icon, MsgIcon::Stop);
        EXPECT_EQ(again->gInProcessDB, nullptr);
        EXPECT_EQ(quarnel::test::readFile(store), damaged) << "the file is kept as it was";
        again->closeConnections();
    }
}

TEST_F(LoginTest, TheUsersOwnInProcessKeyGoesToTheUserObjectOnly)
{
    WritePrivateProfileString("TST", std::string_view("InProcess"), std::string_view("/somewhere/else"), inst.ini());
    const fs::path folder = inst.root() / "InProcess" / "TST";
    fs::create_directories(folder);
    quarnel::test::writeFile(folder / kInProcessDbName, inprocess::newInProcessStoreImage());
    CompleteLogin(*session, "TST");
    EXPECT_EQ(session->gCurrentUser->InProcessAbsDir(), "/somewhere/else");
    // Reached through the folder the login checked and holds.
    EXPECT_EQ(session->gInProcessFolder->path(), folder);
    EXPECT_EQ(session->gInProcessDB->dataSource(), session->gInProcessFolder->through(kInProcessDbName).string());
}

TEST_F(LoginTest, FolderKeysAreAbsoluteOrRelativeToTheInstallation)
{
    const fs::path elsewhere = inst.root().parent_path() / "mounted" / "raw";
    IniFile ini = IniFile::load(inst.ini());
    ini.setValue("SystemDefaultDirs", "RawAbstracts ", elsewhere.string());
    ini.setValue("SystemDefaultDirs", "Reports ", "Reports/Edits");
    ini.setValue("TST", "AccBun", "Mine/Accepted");
    ini.setValue("TST", "ArchBun", "/srv/archive");
    ini.save(inst.ini());
    CompleteLogin(*session, "TST");
    EXPECT_EQ(session->gRawAbstractsDir, elsewhere.string());
    EXPECT_EQ(session->gReportsDir, (inst.root() / "Reports" / "Edits").string());
    EXPECT_EQ(session->gCurrentUser->RawAbsDir(), elsewhere.string());
    EXPECT_EQ(session->gCurrentUser->AccBunDir(), (inst.root() / "Mine" / "Accepted").string());
    EXPECT_EQ(session->gCurrentUser->ArchBunDir(), "/srv/archive");
}

TEST_F(LoginTest, AMissingSystemFolderKeyIsFatal)
{
    IniFile ini = IniFile::load(inst.ini());
    ini.removeKey("SystemDefaultDirs", "Reports ");
    ini.save(inst.ini());
    ScriptedMessageBox boxes;
    EXPECT_THROW(CompleteLogin(*session, "TST"), FatalReport);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Error Message from ModuleSystemModule");
    EXPECT_EQ(boxes.shown()[0].text.substr(0, 91),
              "Application Error Message: (Error in Path Creation / Quarnel.ini Not having Proper Entries)");
    // The box names the key, its section and file.
    EXPECT_NE(boxes.shown()[0].text.find("System Error Message: The key Reports of the section [SystemDefaultDirs] of " +
                                         inst.ini().string() + " is missing"),
              std::string::npos)
        << boxes.shown()[0].text;
}

TEST_P(LoginOn, TheWindowTypesUpperCaseRefusesWrongPasswordsAndLogsIn)
{
    std::string loggedIn;
    frmAuthorize w(session->stores(), [&](const std::string& id) { loggedIn = id; });
    w.show();
    auto* list = w.findChild<QListWidget*>("lstUserId");
    ASSERT_EQ(list->count(), 1);
    auto* id = w.findChild<QLineEdit*>("txtUserId");
    auto* pw = w.findChild<QLineEdit*>("txtPassword");
    QTest::keyClicks(id, "tst");
    EXPECT_EQ(id->text(), "TST");

    FakeClock clock;
    ScriptedMessageBox boxes;
    pw->setText("BAD1");
    w.cmdOk_Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(loggedIn.empty());
    auto* ok = w.findChild<QPushButton*>("cmdOk");
    auto* wait = w.findChild<QLabel*>("lblWait");
    EXPECT_FALSE(ok->isEnabled());   // until the delay has passed
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), "Wait 1 seconds");
    EXPECT_EQ(pw->text(), "BAD1");   // the window keeps its contents

    // Keys typed during the delay stay in the box; Enter waits for OK.
    pw->clear();
    QTest::keyClicks(pw, "TEST1");
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(pw->text(), "TEST1");
    EXPECT_TRUE(loggedIn.empty());
    clock.set(clock.now() + std::chrono::milliseconds(1000));
    QTest::qWait(400);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(wait->isVisible());

    w.cmdOk_Click();
    EXPECT_EQ(loggedIn, "TST");
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(LoginTest, AnUnknownIdIsRefusedWhenThePasswordBoxIsEntered)
{
    frmAuthorize w(session->stores(), {});
    w.show();
    QApplication::setActiveWindow(&w);
    auto* id = w.findChild<QLineEdit*>("txtUserId");
    auto* pw = w.findChild<QLineEdit*>("txtPassword");
    ScriptedMessageBox boxes;
    id->setText("XY");
    pw->setFocus();
    QTest::qWait(20);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Invalid Userid.");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    EXPECT_FALSE(boxes.shown()[0].title.has_value());   // the program's title
}

} // namespace
} // namespace quarnel::shell
