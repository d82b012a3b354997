/*
 * Starts InitDbs on real installations and checks what it leaves in the ShellSession when it
 * succeeds and how it ends when it cannot. A test typically changes the installed copy first (a
 * key of Quarnel.ini, a row, a database file, a folder), then builds a new session from it and
 * starts. The session needs its program folder and ini path before the call; connections, paths
 * and switches are read from it afterwards. Failures reach the tests in two forms: a FatalReport
 * that comes with one message box, and an exception that carries only a description. Two helpers
 * turn these into text, so a test can compare the whole message or look for its telling part.
 */
#include "InitDbs.h"

#include "ComError.h"
#include "ComponentLibraries.h"
#include "DbErrors.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "QuarnelIni.h"
#include "ShellSession.h"
#include "InstalledCopy.h"
#include "PlantedName.h"
#include "VbHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::shell;

namespace {

// A conversion library that reports a chosen version.
class FakeConversion : public ConversionLibrary {
public:
    explicit FakeConversion(std::string v) : v_(std::move(v)) {}
    void vexGet_Morvet_dll_info(char* info) override
    {
        // strncpy adds no terminator when the version has 15 characters or more; the end of the
        // text then rests on the zeros written here, so the clearing has to come first.
        std::memset(info, 0, kInfoSize);
        std::strncpy(info, v_.c_str(), 15);
    }

private:
    std::string v_;
};

// GoogleTest builds the fixture anew for each test, so a test may damage its inst_ without putting
// it back. Only tests that loop over several cases on the same copy have to restore or overwrite
// what the case before changed.
class InitDbsTest : public ::testing::Test {
protected:
    // Sets just the two paths InitDbs starts from. Each call gives a fresh session, so nothing an
    // earlier start opened or read can be mistaken for a result of the next one.
    ShellSession session() const
    {
        ShellSession s;
        s.gAppPath = programFolderFor(inst_.ini());
        s.gIniFile = inst_.ini().string();
        return s;
    }
    // Sets the versions the installation requires of the two libraries. Both are written each
    // time, so a test of one check must give the other a version that passes: "3.0.20" for the
    // conversion library, "1.03" for the staging library. There is no WHERE, so the statement
    // finds no row to change once the table has been emptied.
    void setVersions(const std::string& cs, const std::string& conversion)
    {
        edits()->execute("UPDATE versions SET csversion = ?, naaccrconversionversion = ?", {Variant(cs), Variant(conversion)});
    }
    // Opens a connection of its own to the edits database, apart from the session's. The caller's
    // shared_ptr keeps it alive; in setVersions it is a temporary that goes at the end of the
    // statement, before InitDbs starts.
    std::shared_ptr<Connection> edits()
    {
        auto c = Connection::create();
        c->open(connectionStringFor(inst_.db("QuarnEdits.mdb")), "", "");
        return c;
    }
    // The box of a fatal InitDbs, or "(none)".
    std::string fatalBox(ShellSession& s, StagingLibrary& staging, ConversionLibrary& conversion,
                         MessageBoxRequest* box = nullptr)
    {
        ScriptedMessageBox boxes;
        try {
            // Only a FatalReport is turned into text here. A ComError that is not one passes
            // through and fails the test, so "(none)" means that InitDbs returned.
            InitDbs(s, staging, conversion);
        } catch (const FatalReport& f) {
            if (box)
                *box = f.box();
            // The report is thrown in addition to the box, not in place of it: by the time it
            // arrives here exactly one box must have been shown.
            EXPECT_EQ(boxes.shown().size(), 1u);
            return f.box().text;
        }
        EXPECT_TRUE(boxes.shown().empty());
        return "(none)";
    }

    // The description of the ComError that ends InitDbs, or "(started)".
    std::string startFailure(ShellSession& s)
    {
        ScriptedMessageBox boxes;
        try {
            // Other kinds of exception leave this helper uncaught, so a test that uses it also
            // checks that the failure is a ComError.
            InitDbs(s, staging_, morvet_);
        } catch (const ComError& e) {
            return e.description();
        }
        return "(started)";
    }

    test::InstalledCopy inst_;
    // As configured by default, this library satisfies a required version of 1.03 and falls short
    // of 5; the tests of the version checks count on both.
    ConfiguredStagingLibrary staging_;
    MorvetLibrary morvet_;
};

TEST_F(InitDbsTest, CompleteInstallationOpensEveryDatabase)
{
    ShellSession s = session();
    ScriptedMessageBox boxes;
    InitDbs(s, staging_, morvet_);
    EXPECT_TRUE(boxes.shown().empty());
    // The assertion stops the test at a null or closed connection, because the lines below
    // dereference gControlDB and gCatvalsDB.
    for (const auto& c : {s.gTrackDB, s.gControlDB, s.gCatvalsDB, s.gEditDB})
        ASSERT_TRUE(c && c->isOpen());
    EXPECT_EQ(s.gEditDbPath, s.gAppPath + "/Mdbs/QuarnEdits.mdb");
    EXPECT_EQ(s.gControlDbPath, inst_.db("Control.mdb").string());
    EXPECT_EQ(s.gBitmapsDir, s.gAppPath + "/Bitmaps");
    EXPECT_TRUE(std::filesystem::exists(s.gHelpFile));
    EXPECT_EQ(s.gControlDB->connectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + s.gControlDbPath + "\"");
    EXPECT_EQ(s.gControlDB->commandTimeout(), 30);
    // Both switches are 0 while the installed copy still has their columns. For gErrorOption this
    // differs from the 1 that is taken when the column is gone.
    EXPECT_EQ(s.gCSCalculation, 0);
    EXPECT_EQ(s.gErrorOption, 0);
    EXPECT_EQ(s.gCatvalsDB->scalar("SELECT count(*) FROM hospcodes").concatText(), "5");
}

TEST_F(InitDbsTest, MissingKeyEndsWithTheFatalReportAtItsStep)
{
    struct Case {
        const char* section;
        const char* key;
        // Whether the tracking database is already open when InitDbs comes to the missing key. It
        // pins the order of the steps: the four keys of Mdbs are read before anything is opened,
        // the two of Docs after the tracking database is open.
        bool trackingOpen;
        const char* meaning;
    };
    const Case cases[] = {
        {"Mdbs", "ControlDb", false, "file of the control database"},
        {"Mdbs", "CatvalsDb", false, "file of the code-values database"},
        {"Mdbs", "QuarnDbPath", false, "file of the edits database"},
        {"Mdbs", "TrackingDbConnectionString", false, "connection string of the shared tracking database"},
        {"Docs", "Bitmaps", true, "folder of the toolbar pictures"},
        {"Docs", "Help", true, "the program's help document"},
    };
    // Each case starts again from the complete text. Otherwise ControlDb, removed by the first
    // case, would still be missing in the later ones and would be the key reported every time.
    const std::string original = test::readFile(inst_.ini());
    for (const Case& c : cases) {
        // A key that is absent and a key that says "Not Available" must give the same report, so
        // each of the six keys is tried both ways.
        for (bool notAvailable : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (notAvailable ? " = Not Available" : " removed"));
            IniFile ini = IniFile::fromText(original);
            if (notAvailable)
                ini.setValue(c.section, c.key, "Not Available");
            else
                ini.removeKey(c.section, c.key);
            ini.save(inst_.ini());
            ShellSession s = session();
            MessageBoxRequest box;
            // The box's own text, then the key, where it is missing and what to do.
            EXPECT_EQ(fatalBox(s, staging_, morvet_, &box),
                      "Application Error Message: (Error in Path Creation / Quarnel.ini Not having Proper Entries)\r"
                      "Module: (DbModule)\rFunction: (InitDbs)\rSystem Error Message: The key " +
                          std::string(c.key) + " of the section [" + c.section + "] of " + inst_.ini().string() +
                          " is missing (or says \"Not Available\"): it gives the " + c.meaning + ". Add the line " +
                          c.key + "=... to that section (quarnel-setup writes every key in a new installation).");
            EXPECT_EQ(box.title, std::string("Error Message from ModuleDbModule"));
            EXPECT_EQ(s.gTrackDB != nullptr && s.gTrackDB->isOpen(), c.trackingOpen);
            // The control database is opened only after all six keys have been found, so it is
            // null even in the Docs cases, where the tracking database is open.
            EXPECT_EQ(s.gControlDB, nullptr);
            // Settings read before the missing key stay.
            EXPECT_EQ(s.gControlDbPath.empty(), std::string(c.key) == "ControlDb");
        }
    }
}

// A Quarnel.ini this account may not read (another registrar's file of
// their own group) is said to be unreadable, with its owner and group, not
// to be missing the key.
TEST_F(InitDbsTest, AQuarnelIniThisAccountMayNotReadIsSaidToBeUnreadable)
{
    const auto startText = [&] {
        ShellSession s = session();
        return fatalBox(s, staging_, morvet_);
    };
    // The account named in the message depends on who runs the tests, so the fixed text on either
    // side of it is looked for. The answer is a plain bool because it is also used inside runAs,
    // where it becomes a return code.
    const auto said = [](const std::string& text) {
        return text.find("Quarnel.ini cannot be read (Permission denied), so none of its keys, ControlDb of [Mdbs] the "
                         "first, can be. It belongs to the account ") != std::string::npos &&
               text.find("give it to the installation's group") != std::string::npos;
    };
    // Without root, mode 000 is enough: it denies reading to the file's owner too.
    if (::geteuid() != 0) {
        std::filesystem::permissions(inst_.ini(), std::filesystem::perms::none);
        EXPECT_TRUE(said(startText()));
        return;
    }
    // Root reads every file: an account of the installation's group tries.
    const auto other = test::otherAccount();
    ASSERT_TRUE(other);
    // The two groups must differ. The second call is given the first group to avoid; if they were
    // the same, the other account could read the file through its group.
    const gid_t own = test::unusedGroup(), theirs = test::unusedGroup(own);
    struct stat folder {};
    ASSERT_EQ(::stat(inst_.dir().c_str(), &folder), 0);
    // Mode 0710 lets the group of the parent folder pass through it without listing it. The
    // failure has to come from Quarnel.ini, not from a folder on the way to it.
    ASSERT_EQ(::chmod(inst_.dir().parent_path().c_str(), 0710), 0);
    // A user id of -1 leaves the owner as it is, so only the group changes. With mode 0660 below,
    // an account that is neither the owner nor in that group gets "Permission denied".
    ASSERT_EQ(::chown(inst_.ini().c_str(), static_cast<uid_t>(-1), theirs), 0);
    ASSERT_EQ(::chmod(inst_.ini().c_str(), 0660), 0);
    EXPECT_EQ(test::runAs(*other, own, folder.st_gid, [&] { return said(startText()) ? 0 : 1; }), 0);
}

TEST_F(InitDbsTest, OutdatedStagingLibraryEndsTheProgram)
{
    // The installed copy requires 1.03, so 1.02 is just too old. The message shows the version in
    // a field of ten characters: "1.02" and six blanks, then the blank before "of".
    ConfiguredStagingLibrary old("1.02");
    ShellSession s = session();
    MessageBoxRequest box;
    EXPECT_EQ(fatalBox(s, old, morvet_, &box),
              "Your dll version 1.02       of Collaborative Staging Algorithm is older than the version (1.03) this "
              "application has been configured to use. Please contact your System Administrator.");
    EXPECT_EQ(box.title, std::nullopt);   // the program's title
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_EQ(box.buttons, MsgButtons::OK);
}

TEST_F(InitDbsTest, StagingVersionComparesAsANumberCutToTenCharacters)
{
    // Required 2, library 10: passes as numbers.
    setVersions("2", "3.0.20");
    ConfiguredStagingLibrary ten("10");
    ShellSession s1 = session();
    EXPECT_EQ(fatalBox(s1, ten, morvet_), "(none)");

    // The cut decides this case. The whole 123456789012 is greater than the required 99999999999
    // and would pass; cut to ten characters it is 1234567890, which is smaller, so the start ends
    // and the message shows the cut number.
    setVersions("99999999999", "3.0.20");
    ConfiguredStagingLibrary twelve("123456789012");
    ShellSession s2 = session();
    EXPECT_NE(fatalBox(s2, twelve, morvet_).find("Your dll version 1234567890 of Collaborative"), std::string::npos);
}

TEST_F(InitDbsTest, ConversionVersionComparesAsDottedNumbers)
{
    struct Case {
        const char* required;
        const char* library;
        bool passes;
    };
    // The parts are compared as numbers from the left: 3.0.27 passes for 3.0.9 because 27 is more
    // than 9, and 3.0.27 fails for 3.1 because 0 is less than 1. Blanks around the required
    // version do not count, and 3.0 is met by 3.0.0.
    const Case cases[] = {
        {"2", "10", true},           // as text "2" would sort after "10"
        {"3.0.9", "3.0.27", true},
        {"3.0.27", "3.0.27", true},  // an equal version passes
        {" 3.0 ", "3.0.0", true},
        {"3.1", "3.0.27", false},
        {"10", "9.9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.required) + " / " + c.library);
        // 1.03 lets the staging check pass, so that the start gets as far as the conversion check.
        setVersions("1.03", c.required);
        FakeConversion lib(c.library);
        ShellSession s = session();
        const std::string box = fatalBox(s, staging_, lib);
        if (c.passes)
            EXPECT_EQ(box, "(none)");
        else
            EXPECT_EQ(box, "Your dll version " + std::string(c.library) +
                               " of NAACCR Conversion is older than the version (" + vb::Trim(c.required) +
                               ") this application has been configured to use. Please contact your System "
                               "Administrator.");
    }
}

TEST_F(InitDbsTest, BothOutdatedShowsOnlyTheStagingMessage)
{
    // Both requirements are above what the default libraries report. The staging check comes first
    // and ends the start, so the conversion library's message never appears; fatalBox also checks
    // that only one box was shown.
    setVersions("5", "99");
    ShellSession s = session();
    EXPECT_NE(fatalBox(s, staging_, morvet_).find("Collaborative Staging"), std::string::npos);
}

TEST_F(InitDbsTest, EditConfigurationWithoutTheSwitchColumnsTakesTheDefaults)
{
    auto e = edits();
    // Values other than the defaults show that the switches come from the table. When the columns
    // are dropped below, the defaults 0 and 1 must replace them in a new session.
    e->execute("UPDATE EditConfigOptions SET CSCalculation = 3, erroroption = 2");
    ShellSession s1 = session();
    InitDbs(s1, staging_, morvet_);
    EXPECT_EQ(s1.gCSCalculation, 3);
    EXPECT_EQ(s1.gErrorOption, 2);

    e->execute("ALTER TABLE EditConfigOptions DROP COLUMN CSCalculation");
    e->execute("ALTER TABLE EditConfigOptions DROP COLUMN erroroption");
    ShellSession s2 = session();
    InitDbs(s2, staging_, morvet_);
    EXPECT_EQ(s2.gCSCalculation, 0);
    EXPECT_EQ(s2.gErrorOption, 1);
}

TEST_F(InitDbsTest, VersionsWithoutARowOrAMissingDatabaseRaiseToTheCaller)
{
    edits()->execute("DELETE FROM versions");
    ShellSession s1 = session();
    // This box recorder covers both starts, so the check at the end says that neither of them
    // showed a box: these failures are left to the caller to report.
    ScriptedMessageBox boxes;
    EXPECT_THROW(InitDbs(s1, staging_, morvet_), ComError);

    std::filesystem::remove(inst_.db("Catvals.mdb"));
    ShellSession s2 = session();
    EXPECT_THROW(InitDbs(s2, staging_, morvet_), ComError);
    EXPECT_TRUE(boxes.shown().empty());
}

// A database file that is empty (0 bytes: SQLite opens it as a database
// without tables) is named as such, before a later step fails on a missing
// table.
TEST_F(InitDbsTest, AnEmptyDatabaseFileIsNamedWithWhatToDo)
{
    for (const char* file : {"Tracking.mdb", "Control.mdb", "Catvals.mdb", "QuarnEdits.mdb"}) {
        SCOPED_TRACE(file);
        // A new installation for each file; with a shared one, a file emptied earlier could be the
        // one reported. The session is therefore set up by hand, since session() describes inst_.
        test::InstalledCopy inst;
        std::filesystem::resize_file(inst.db(file), 0);
        ShellSession s;
        s.gAppPath = programFolderFor(inst.ini());
        s.gIniFile = inst.ini().string();
        const std::string failure = startFailure(s);
        EXPECT_NE(failure.find(inst.db(file).string() + " is empty (0 bytes)"), std::string::npos) << failure;
        EXPECT_NE(failure.find("Put back the database from a backup"), std::string::npos) << failure;
    }
}

// An installation's Quarnel.ini of the older form gives the edits database
// as "/Mdbs/QuarnEdits.mdb", a path from the root here: the error says so
// and what to write.
TEST_F(InitDbsTest, ADatabasePathFromTheRootThatMeantTheInstallationSaysToDropTheSlash)
{
    IniFile ini = IniFile::load(inst_.ini());
    ini.setValue("Mdbs", "QuarnDbPath", "/Mdbs/QuarnEdits.mdb");
    ini.save(inst_.ini());
    ShellSession s = session();
    EXPECT_EQ(startFailure(s),
              "Could not find file '/Mdbs/QuarnEdits.mdb'. Quarnel.ini (" + inst_.ini().string() +
                  ") names it in [Mdbs] QuarnDbPath=/Mdbs/QuarnEdits.mdb. A path beginning with \"/\" is taken "
                  "from the root of the file system; the installation's file is " + s.gAppPath +
                  "/Mdbs/QuarnEdits.mdb: drop the leading \"/\" (QuarnDbPath=Mdbs/QuarnEdits.mdb).");
    // A path that is nowhere: the key and the value tried.
    ini.setValue("Mdbs", "ControlDb", "Mdbs/Gone.mdb");
    ini.save(inst_.ini());
    ShellSession s2 = session();
    const std::string failure = startFailure(s2);
    EXPECT_NE(failure.find("names it in [Mdbs] ControlDb=Mdbs/Gone.mdb. Give the path of the file of the control "
                           "database there"),
              std::string::npos)
        << failure;
}

// A tracking connection string whose provider is misspelt names neither a
// server nor a file: the key, the file and the provider to write.
TEST_F(InitDbsTest, AMisspeltTrackingProviderNamesTheKeyAndTheProviderToWrite)
{
    const struct {
        const char* value;
        const char* says;
    } cases[] = {
        {"Provider=Postgres;Host=server-name;Database=quarnel_tracking;User ID=registrar",
         "its Provider=Postgres is no provider Quarnel knows"},
        {"Host=server-name;Database=quarnel_tracking", "it has no Provider"},
    };
    // Each case overwrites the same key, so the file needs no restoring between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile ini = IniFile::load(inst_.ini());
        ini.setValue("Mdbs", "TrackingDbConnectionString", c.value);
        ini.save(inst_.ini());
        ShellSession s = session();
        const std::string failure = startFailure(s);
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // message begins with this text.
        EXPECT_EQ(failure.rfind("TrackingDbConnectionString of " + inst_.ini().string() + " names no tracking "
                                "database: " + c.says + ", and it has no Data Source.",
                                0),
                  0u)
            << failure;
        EXPECT_NE(failure.find("A tracking database on a server is named by Provider=PostgreSQL"), std::string::npos);
    }
}

TEST_F(InitDbsTest, TrackingWritesWaitForALockAndFailAsRetryable)
{
    ShellSession s = session();
    InitDbs(s, staging_, morvet_);
    // A second workstation on the same file.
    auto other = Connection::create();
    // A short timeout, set before the connection is opened, so that the blocked write below gives
    // up soon.
    other->setCommandTimeout(1);
    other->open(s.gTrackConnectString, "", "");

    s.gTrackDB->beginTrans();
    // The update takes the write lock of the database file, and the open transaction keeps it
    // until commitTrans. The other connection's write therefore has to wait and then fail with
    // Locked.
    s.gTrackDB->execute("UPDATE BundleID SET BundleId = BundleId + 1");
    try {
        other->execute("UPDATE BundleID SET BundleId = BundleId + 1");
        ADD_FAILURE() << "the write did not wait for the lock";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), dberr::Locked);
    }
    s.gTrackDB->commitTrans();
    EXPECT_EQ(other->execute("UPDATE BundleID SET BundleId = BundleId + 1"), 1);
    // Two updates went through, one from each connection, taking the number from 1 to 3. Had the
    // blocked attempt also counted, it would be 4.
    EXPECT_EQ(other->scalar("SELECT BundleId FROM BundleID").concatText(), "3");
}

// Any account of the installation's group may rename what the installation
// folder holds and edit Quarnel.ini: a link in place of Mdbs, or a key naming
// a database in a folder outside the installation that is not the group's,
// may lead to databases the user may write and the group may not (another
// installation's). The start refuses that folder by its name, and opens
// none of its databases; a folder of the group outside is taken.
TEST_F(InitDbsTest, ADatabaseFolderThatIsNotTheInstallationsIsRefusedByName)
{
    namespace fs = std::filesystem;
    const fs::path mdbs = inst_.dir() / "Mdbs";
    test::TempDir tmp;
    const fs::path other = tmp / "other", group = tmp / "group";
    // Both folders get the same working databases and differ only in mode: 0700 shuts the group
    // out, 0770 lets it write. A refusal of the first is thus about the folder, not about its
    // files.
    for (const fs::path& folder : {other, group}) {
        fs::copy(mdbs, folder);
        ::chmod(folder.c_str(), folder == other ? 0700 : 0770);
    }
    const std::string original = test::readFile(inst_.ini());
    const auto dataSource = [](const fs::path& file) { return connectionStringFor(file); };
    struct Case {
        const char* label;
        // Run inside the loop, not when the table is built, so that each change is made on an
        // installation that has been put back. It uses the locals above by reference.
        std::function<void()> plant;
        std::string refused;   // the folder named; "" when the start goes on
        std::string saying;
    };
    const Case cases[] = {
        {"a link in place of Mdbs",
         [&] {
             // The real folder is only moved aside, so that the end of the loop can put it back.
             // The refusal must name Mdbs, the path the installation uses, and give the link's
             // target as the reason.
             fs::rename(mdbs, inst_.dir() / "Mdbs.real");
             fs::create_directory_symlink(other, mdbs);
         },
         mdbs.string(), mdbs.string() + " is a symbolic link to " + other.string()},
        {"ControlDb naming a folder outside that is not the group's",
         [&] { WriteQuarnelIni(inst_.ini(), "Mdbs", "ControlDb", (other / "Control.mdb").string()); }, other.string(),
         "it lies outside the installation folder"},
        {"the tracking database named in such a folder",
         [&] {
             WriteQuarnelIni(inst_.ini(), "Mdbs", "TrackingDbConnectionString", dataSource(other / "Tracking.mdb"));
         },
         other.string(), "it lies outside the installation folder"},
        {"ControlDb naming a folder of the group outside",
         [&] { WriteQuarnelIni(inst_.ini(), "Mdbs", "ControlDb", (group / "Control.mdb").string()); }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.plant();
        // Taken after the change and before the start. Comparing contents and folder listing
        // afterwards shows that a refused folder was not written to, not even by a journal file
        // that opening a database might leave.
        const auto before = test::readFile(other / "Tracking.mdb") + test::readFile(other / "Control.mdb");
        const std::vector<std::string> entries = test::folderEntries(other);
        ShellSession s = session();
        ScriptedMessageBox boxes;
        std::string failure = "(started)";
        try {
            InitDbs(s, staging_, morvet_);
        } catch (const std::exception& e) {
            // Any standard exception is taken as the failure here, and its text is checked below.
            failure = e.what();
        }
        if (c.refused.empty()) {
            EXPECT_EQ(failure, "(started)");
        } else {
            EXPECT_EQ(failure.rfind("The database folder " + c.refused + " is not used: ", 0), 0u) << failure;
            EXPECT_NE(failure.find(c.saying), std::string::npos) << failure;
            // A refusal must come before the control database is opened; a connection left open
            // would mean that the folder had been used after all.
            EXPECT_FALSE(s.gControlDB && s.gControlDB->isOpen());
        }
        EXPECT_EQ(test::readFile(other / "Tracking.mdb") + test::readFile(other / "Control.mdb"), before);
        EXPECT_EQ(test::folderEntries(other), entries) << "no journal was made there";
        // Put back for the next case.
        if (fs::is_symlink(mdbs)) {
            // Removing a symbolic link removes the link and leaves the folder it points to. It has
            // to go first, because the real folder is moved back to the same name.
            fs::remove(mdbs);
            fs::rename(inst_.dir() / "Mdbs.real", mdbs);
        }
        test::writeFile(inst_.ini(), original);
    }
}

TEST(InitDbsOnTheTool, AnInstallationOfQuarnelSetupStartsAndIsSound)
{
    test::TempDir tmp;
    const std::filesystem::path dir = tmp / "site";
    const std::string tool = (test::binaryDir() / "tools" / "quarnel-setup").string();
    // The single quotes keep paths with blanks in one piece for the shell. The test stops unless
    // the tool ends with status 0, since there would be no installation to start.
    ASSERT_EQ(std::system(("'" + tool + "' '" + dir.string() + "' --admin-password Adm1n > /dev/null").c_str()), 0);

    ShellSession s;
    s.gIniFile = (dir / "Quarnel.ini").string();
    s.gAppPath = programFolderFor(s.gIniFile);
    // The staging library the program binds, and the conversion library.
    BoundStagingLibrary staging;
    MorvetLibrary morvet;
    ScriptedMessageBox boxes;
    InitDbs(s, staging, morvet);
    EXPECT_TRUE(boxes.shown().empty());

    // Each entry of Mdbs is opened through a connection of its own while the session is still
    // open. SQLite answers integrity_check with the single row "ok" when it finds nothing wrong,
    // and with descriptions of the damage otherwise.
    for (const auto& e : std::filesystem::directory_iterator(dir / "Mdbs")) {
        auto c = Connection::create();
        c->open(connectionStringFor(e.path()), "", "");
        EXPECT_EQ(c->scalar("PRAGMA integrity_check").concatText(), "ok") << e.path();
    }
}

} // namespace
