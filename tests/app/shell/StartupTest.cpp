#include "AppSession.h"
#include "MessageBox.h"
#include "IniFile.h"
#include "QuarnelIni.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "PlantedName.h"
#include "Startup.h"
#include "SharedFileNames.h"
#include "frmMainMDI.h"
#include "clsUser.h"
#include "QuarnEngine.h"
#include "NAACCRLayout.h"

#include <QLabel>
#include <QLockFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace fs = std::filesystem;

namespace quarnel::shell {
namespace {

// Records the bundle engine's settings in the order start-up gives them.
class RecordingEngine : public BundleEngineSetup {
public:
    std::vector<std::string> calls;
    bool crlf = false;
    std::string user, inProcessDir, quarnedDir;
    std::shared_ptr<Connection> track;
    std::shared_ptr<NAACCRLayout> layout;

    void setTrackDB(std::shared_ptr<Connection> c) override { calls.push_back("TrackDB"), track = c; }
    void setInProcessDB(std::shared_ptr<Connection>) override { calls.push_back("InProcessDB"); }
    void setEditDB(std::shared_ptr<Connection>) override { calls.push_back("EditDB"); }
    void setAccBunDir(const std::string&) override { calls.push_back("AccBunDir"); }
    void setArchBunDir(const std::string&) override { calls.push_back("ArchBunDir"); }
    void setInProcessDir(const std::string& d) override { calls.push_back("InProcessDir"), inProcessDir = d; }
    void setRawAbsDir(const std::string&) override { calls.push_back("RawAbsDir"); }
    void setQuarnedAbsDir(const std::string& d) override { calls.push_back("QuarnedAbsDir"), quarnedDir = d; }
    void setRejAbsDir(const std::string&) override { calls.push_back("RejAbsDir"); }
    void setRejBunDir(const std::string&) override { calls.push_back("RejBunDir"); }
    void setUser(const std::string& u) override { calls.push_back("User"), user = u; }
    void setCrlf(bool on) override { calls.push_back("crlf"), crlf = on; }
    void setRecordLayout(std::shared_ptr<NAACCRLayout> l) override { calls.push_back("RecordLayout"), layout = l; }
    void setInstallationFolder(const std::string&) override { calls.push_back("InstallationFolder"); }
};

class StartupTest : public ::testing::Test {
protected:
    explicit StartupTest(DbProvider tracking = DbProvider::SQLite) : inst(tracking) {}
    void SetUp() override
    {
        test::ensureApplication();
        services.engine = &engine;
        session.services = &services;
        session.gIniFile = inst.ini().string();
        options.splashMs = 0;
        options.lockFolder = QString::fromStdString(lockDir.path().string());
        options.showLogin = [this](AppSession&, const std::function<void(const std::string&)>& onLogin) {
            ++loginsShown;
            if (!loginAs.empty()) {
                onLogin(loginAs);
                statusAtLogin = session.gCurrentUser->status();
            }
            return !loginAs.empty();
        };
    }

    // Lets other accounts pass every folder above the installation, as /home
    // does. False when a folder above the temporary folder is closed to them.
    bool letOthersPassToTheInstallation()
    {
        using P = fs::perms;
        const fs::path tmp = fs::temp_directory_path();
        for (fs::path up = tmp; up != up.root_path(); up = up.parent_path())
            if ((fs::status(up).permissions() & P::others_exec) == P::none)
                return false;
        for (fs::path up = inst.root().parent_path(); up != tmp && up != up.root_path(); up = up.parent_path())
            fs::permissions(up, P::others_exec, fs::perm_options::add);
        return true;
    }

    // A fresh program started up to its login, where no one logs in: the
    // text of the start-up warning, "" when none was shown.
    std::string startUpWarning()
    {
        ScriptedMessageBox boxes;
        AppSession fresh;
        fresh.services = &services;
        fresh.gIniFile = inst.ini().string();
        QuarnelProgram program(fresh, options);
        EXPECT_EQ(program.Main(), 0);
        if (boxes.shown().empty())
            return "";
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Exclamation);
        return boxes.shown()[0].text;
    }

    test::ShellInstallation inst;
    quarnel::test::TempDir lockDir;
    test::FakeServices services;
    RecordingEngine engine;
    AppSession session;
    QuarnelProgram::Options options;
    int loginsShown = 0;
    std::string loginAs;
    std::string statusAtLogin;
};

// Start-up's steps that reach the tracking database, on both.
using StartupOn = test::OnTracking<StartupTest>;
INSTANTIATE_TEST_SUITE_P(Tracking, StartupOn, test::bothTrackingDatabases(), test::trackingName);

TEST_F(StartupTest, ALockFolderThatIsALinkOrAnotherUsersIsRefused)
{
    fs::create_directory(lockDir / "real");
    fs::create_directory_symlink(lockDir / "real", lockDir / "link");
    options.lockFolder = QString::fromStdString((lockDir / "link").string());
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    EXPECT_EQ(program.Main(), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("symbolic link"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(loginsShown, 0);
    EXPECT_FALSE(fs::exists(lockDir / "real" / "quarnel.lock"));
}

TEST_F(StartupTest, TheLockFolderIsTheUsersAlone)
{
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    program.Main();
    EXPECT_EQ(fs::status(lockDir.path()).permissions(), fs::perms::owner_all);
}

TEST_F(StartupTest, ASecondCopyIsRefusedBeforeAnythingOpens)
{
    QLockFile running(options.lockFolder + "/quarnel.lock");
    ASSERT_TRUE(running.tryLock(0));
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    EXPECT_EQ(program.Main(), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "Quarnel is already running.  Running multiple instances of this program at the same time is not "
              "allowed.");
    EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::OK);
    EXPECT_EQ(session.gTrackDB, nullptr);
    EXPECT_TRUE(session.gAppPath.empty());
    EXPECT_EQ(loginsShown, 0);
}

// A second login session of the same account (a runtime folder of its
// own) on the same installation: the user's in-process store is guarded by
// its own lock, so the second copy ends at its login with the message of a
// second copy, before it opens the store; once the first copy has ended the
// store is free again.
TEST_F(StartupTest, ASecondCopyOnTheSameInProcessStoreEndsAtItsLogin)
{
    loginAs = "TST";
    ScriptedMessageBox boxes;
    auto first = std::make_unique<QuarnelProgram>(session, options);
    ASSERT_EQ(first->Main(), -1);

    quarnel::test::TempDir otherSession;
    AppSession other;
    other.services = &services;
    other.gIniFile = inst.ini().string();
    QuarnelProgram::Options second = options;
    second.lockFolder = QString::fromStdString(otherSession.path().string());
    second.showLogin = [](AppSession&, const std::function<void(const std::string&)>& onLogin) {
        onLogin("TST");
        return true;
    };
    {
        QuarnelProgram program(other, second);
        EXPECT_THROW(program.Main(), FatalReport);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kAlreadyRunning);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    EXPECT_EQ(other.gInProcessDB, nullptr);

    first->mainWindow()->close();
    first.reset();
    boxes.clear();
    AppSession later;
    later.services = &services;
    later.gIniFile = inst.ini().string();
    QuarnelProgram program(later, second);
    EXPECT_EQ(program.Main(), -1);
    EXPECT_TRUE(boxes.shown().empty());
    program.mainWindow()->close();
}

TEST_P(StartupOn, NoCurrentNAACCRParametersEndsStartUpBeforeTheLogin)
{
    inst.exec(inst.controlDb(), "UPDATE NAACCRParameters SET \"current\" = 0");
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    EXPECT_EQ(program.Main(), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
    EXPECT_NE(boxes.shown()[0].text.find("NAACCRParameters"), std::string::npos) << boxes.shown()[0].text;
    ASSERT_NE(session.gTrackDB, nullptr);
    EXPECT_TRUE(session.gTrackDB->isOpen());   // the databases were opened first
    EXPECT_EQ(loginsShown, 0);
}

TEST_P(StartupOn, QuitAtTheLoginEndsBeforeTheBundleEngineIsSetUp)
{
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    EXPECT_EQ(program.Main(), 0);
    EXPECT_EQ(loginsShown, 1);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(program.mainWindow(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
}

// What another account can reach counts: a file it may read behind folders
// it may pass, or a folder it may list. A tracking database on a server is
// no file of this computer, and is not looked for.
TEST_P(StartupOn, AnInstallationOrTrackingDatabaseOpenToOtherAccountsIsWarnedOfAndStartUpGoesOn)
{
    using P = fs::perms;
    const fs::path root = inst.root(), mdbs = root / "Mdbs", tracking = mdbs / "Tracking.mdb";
    if (!letOthersPassToTheInstallation())
        GTEST_SKIP() << "a folder above the temporary folder is closed to others";
    const struct {
        const char* label;
        P folders;   // others' bits on the installation folder and Mdbs
        P files;     // others' bits on the database files
        std::vector<fs::path> warned;
    } cases[] = {
        {"closed", P::none, P::none, {}},
        {"files readable behind closed folders", P::none, P::others_read, {}},
        {"folders 0711, files 0644", P::others_exec, P::others_read, {mdbs / "Control.mdb", tracking}},
        {"files writable", P::others_exec, P::others_write, {mdbs / "Control.mdb", tracking}},
        {"installation folder listable", P::others_read | P::others_exec, P::none, {root}},
    };
    const P others = P::others_all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const fs::path& folder : {root, mdbs})
            fs::permissions(folder, (fs::status(folder).permissions() & ~others) | c.folders);
        for (const auto& e : fs::directory_iterator(mdbs))
            fs::permissions(e.path(), (e.status().permissions() & ~others) | c.files);
        const std::string text = startUpWarning();
        EXPECT_EQ(text.empty(), c.warned.empty()) << text;
        for (const fs::path& p : c.warned)
            EXPECT_EQ(text.find("\n" + p.string() + "\n") != std::string::npos,
                      p != tracking || GetParam() == DbProvider::SQLite)
                << text;
        if (!c.warned.empty() && c.folders != (P::others_read | P::others_exec)) {
            EXPECT_EQ(text.find("\n" + root.string() + "\n"), std::string::npos) << text;
        }
    }
}

// The folders the program writes health data into count as the databases
// do, with everything in them: those of the installation, and those
// Quarnel.ini names elsewhere (a path on another disk), the system's and
// each user's.
TEST_F(StartupTest, DataFoldersOpenToOtherAccountsAreWarnedOfWhereverTheyAre)
{
    using P = fs::perms;
    if (!letOthersPassToTheInstallation())
        GTEST_SKIP() << "a folder above the temporary folder is closed to others";
    const fs::path root = inst.root();
    quarnel::test::TempDir disk;   // another disk
    const fs::path released = root / "Released", release = released / "P0000042.BUN";
    const fs::path reports = disk / "reports", report = reports / "R0000042.TXT", raw = disk / "tst-raw";
    for (const fs::path& folder : {reports, raw})
        fs::create_directory(folder);
    quarnel::test::writeFile(release, "released abstracts");
    quarnel::test::writeFile(report, "a report");
    ASSERT_TRUE(WriteQuarnelIni(inst.ini(), "SystemDefaultDirs", "Reports ", reports.string()));
    ASSERT_TRUE(WriteQuarnelIni(inst.ini(), "TST", "Raw", raw.string()));

    const P open = P::others_read | P::others_exec;
    const struct {
        const char* label;
        std::vector<std::pair<fs::path, P>> others;   // others' bits given, on a closed installation
        std::vector<fs::path> warned;
    } cases[] = {
        {"closed", {}, {}},
        {"installation 0711, Released 0755 with files 0644",
         {{root, P::others_exec}, {released, open}, {release, P::others_read}},
         {released, release}},
        {"files 0644 in a folder others cannot pass",
         {{root, P::others_exec}, {released, P::none}, {release, P::others_read}},
         {}},
        {"a reports folder on another disk, 0755 with files 0644",
         {{disk.path(), P::others_exec}, {reports, open}, {report, P::others_read}},
         {reports, report}},
        {"a report others may change, behind folders they may pass",
         {{disk.path(), P::others_exec}, {reports, P::others_exec}, {report, P::others_write}},
         {report}},
        {"a user's raw folder on another disk that others may write",
         {{disk.path(), P::others_exec}, {raw, P::others_write | P::others_exec}},
         {raw}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const fs::path& p : {root, released, release, disk.path(), reports, report, raw})
            fs::permissions(p, P::others_all, fs::perm_options::remove);
        for (const auto& [path, bits] : c.others)
            fs::permissions(path, bits, fs::perm_options::add);
        const std::string text = startUpWarning();
        EXPECT_EQ(text.empty(), c.warned.empty()) << text;
        for (const fs::path& p : {root, released, release, reports, report, raw}) {
            const bool warned = std::find(c.warned.begin(), c.warned.end(), p) != c.warned.end();
            EXPECT_EQ(text.find("\n" + p.string() + "\n") != std::string::npos, warned) << p << "\n" << text;
        }
    }
}

// What lets another account move the data (Quarnel.ini names the folders
// and the tracking database), put another database in a database's place or
// change the edits so that failing abstracts pass is named too, each behind
// an installation folder others may pass but not list.
TEST_F(StartupTest, WhatLetsAnotherAccountMoveTheDataOrChangeTheEditsIsWarnedOf)
{
    using P = fs::perms;
    if (!letOthersPassToTheInstallation())
        GTEST_SKIP() << "a folder above the temporary folder is closed to others";
    const fs::path root = inst.root(), mdbs = root / "Mdbs", edits = root / "Edits";
    fs::path metafile;
    for (const auto& e : fs::directory_iterator(edits))
        metafile = e.path();
    ASSERT_FALSE(metafile.empty());
    const struct {
        const char* label;
        std::vector<std::pair<fs::path, P>> others;   // others' bits given, on a closed installation
        fs::path warned;
    } cases[] = {
        {"Quarnel.ini writable", {{inst.ini(), P::others_write}}, inst.ini()},
        {"Mdbs writable", {{mdbs, P::others_write | P::others_exec}}, mdbs},
        {"the edits metafile writable", {{edits, P::others_exec}, {metafile, P::others_write}}, metafile},
        {"the edits folder writable", {{edits, P::others_write | P::others_exec}}, edits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const fs::path& p : {root, inst.ini(), mdbs, edits, metafile})
            fs::permissions(p, P::others_all, fs::perm_options::remove);
        fs::permissions(root, P::others_exec, fs::perm_options::add);
        for (const auto& [path, bits] : c.others)
            fs::permissions(path, bits, fs::perm_options::add);
        const std::string text = startUpWarning();
        EXPECT_NE(text.find("\n" + c.warned.string() + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\n" + root.string() + "\n"), std::string::npos) << text;
    }
}

// A data folder of another group than the installation's lets that group's
// accounts in, unless every one of them is an account of the installation's
// group too (a registrar's own group). It is named with the group.
TEST_F(StartupTest, DataReachableThroughAnotherGroupIsWarnedOfWithTheGroup)
{
    const auto other = quarnel::test::otherAccount();
    if (!other || ::geteuid() != 0)
        GTEST_SKIP() << "giving folders to another group needs root";
    if (!letOthersPassToTheInstallation())
        GTEST_SKIP() << "a folder above the temporary folder is closed to others";
    const fs::path root = inst.root(), reports = root / "Reports", report = reports / "R0000042.TXT";
    quarnel::test::writeFile(report, "a report");
    ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
    // A group no account outside the installation is in: no one else gets in.
    gid_t lonely = quarnel::test::unusedGroup();
    for (const gid_t g : {other->gid, lonely}) {
        SCOPED_TRACE(g);
        for (const fs::path& p : {reports, report})
            ASSERT_EQ(::chown(p.c_str(), static_cast<uid_t>(-1), g), 0);
        ASSERT_EQ(::chmod(reports.c_str(), 02750), 0);
        const std::string text = startUpWarning();
        if (g == lonely) {
            EXPECT_EQ(text, "");
            continue;
        }
        const group* named = ::getgrgid(g);
        ASSERT_NE(named, nullptr);
        const std::string through = std::string(" (group ") + named->gr_name + ")\n";
        EXPECT_NE(text.find("\n" + reports.string() + through), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + report.string() + through), std::string::npos) << text;
        EXPECT_NE(text.find("Accounts of a group other than the installation's"), std::string::npos) << text;
    }
}

// Folders of the installation that do not pass its group on (no
// set-group-id bit) are named, for an account whose own group is another,
// where the program cannot give what it makes there the installation's
// group: the databases' folder, whose journals the database library makes;
// and, for an account outside the group that may write a folder all the
// same (its owner), that folder.
TEST_F(StartupTest, SharedFoldersThatCannotKeepTheGroupAreNamed)
{
    const auto accounts = std::optional(quarnel::test::madeUpGroupOfTwo());
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another account needs root";
    if (!letOthersPassToTheInstallation())
        GTEST_SKIP() << "a folder above the temporary folder is closed to others";
    const fs::path root = inst.root(), mdbs = root / "Mdbs", released = root / "Released";
    // The installation of the accounts' group, its folders without the bit.
    const gid_t installation = accounts->group, own = quarnel::test::unusedGroup();
    ASSERT_EQ(::chown(root.c_str(), static_cast<uid_t>(-1), installation), 0);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::chown(e.path().c_str(), static_cast<uid_t>(-1), installation), 0);
    for (const fs::path& folder : {root, mdbs, released})
        fs::permissions(folder, fs::perms::set_gid, fs::perm_options::remove);
    AppSession s;
    s.gIniFile = inst.ini().string();
    s.gAppPath = root.string();
    s.gControlDbPath = (mdbs / "Control.mdb").string();
    s.gEditDbPath = (mdbs / "QuarnEdits.mdb").string();
    // The start-up warning in a process of the account, of `group` besides
    // its own: whether it names exactly the folders `named`.
    const auto names = [&](gid_t group, const std::vector<std::string>& named, const std::vector<fs::path>& not_) {
        return quarnel::test::runAs(accounts->first, own, group, [&] {
            ScriptedMessageBox boxes;
            WarnOfDataOutsideTheGroup(s);
            const std::string said = boxes.shown().empty() ? "" : boxes.shown()[0].text;
            bool right = said.find("does not get the installation's group") != std::string::npos &&
                         said.find("chmod g+s") != std::string::npos;
            for (const std::string& n : named)
                right = right && said.find("\n" + n) != std::string::npos;
            for (const fs::path& n : not_)
                right = right && said.find("\n" + n.string() + " (") == std::string::npos;
            if (!right)
                std::fprintf(stderr, "%s\n", said.c_str());
            return right ? 0 : 1;
        });
    };
    // A registrar: only the databases' journals.
    EXPECT_EQ(names(installation, {mdbs.string() + " (the journal of a change to a database there gets the group of "
                                                   "the account that makes the change"},
                    {root, released}),
              0);
    // An account outside the group that owns the installation folder.
    ASSERT_EQ(::chown(root.c_str(), accounts->first.uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(inst.ini().c_str(), accounts->first.uid, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(names(own, {root.string() + " (the account " + accounts->first.name + " is not in the group "}, {}), 0);
}

// The start-up names a folder of the users' in-process folders that is not
// the installation's, as each registrar's login will refuse it: without the
// sticky bit, another account's, missing, or outside the installation (its
// key set to a folder elsewhere), with the fix.
TEST_F(StartupTest, AFolderOfTheUsersFoldersThatIsNotTheInstallationsIsNamed)
{
    const fs::path root = inst.root(), inProcess = root / "InProcess";
    quarnel::test::TempDir elsewhere;
    struct stat st {};
    ASSERT_EQ(::stat(inProcess.c_str(), &st), 0);
    // The upgrade step as the README runs it: the tool of this build by its
    // full path, never a name the shell looks for.
    const std::string upgrade = "\n    sudo " + (quarnel::test::binaryDir() / "tools" / "quarnel-setup").string() +
                                " --upgrade-installation " + root.string() + "\n";
    const struct Case {
        const char* label;
        bool needsRoot;
        std::function<void()> change;
        std::vector<std::string> named;
    } cases[] = {
        {"the installation's", false, [] {}, {}},
        {"without the sticky bit", false, [&] { ASSERT_EQ(::chmod(inProcess.c_str(), 0770), 0); },
         {inProcess.string() + ", lacks the sticky bit", upgrade}},
        {"another account's", true, [&] { ASSERT_EQ(::chown(inProcess.c_str(), 65534, st.st_gid), 0); },
         {inProcess.string() + ", is not the installation's: it belongs to the account nobody", upgrade}},
        {"missing", false, [&] { fs::rename(inProcess, root / "InProcess.old"); },
         {inProcess.string() + ", is missing.", upgrade}},
        {"the installation folder itself", false,
         [&] { WritePrivateProfileString("SystemDefaultDirs", "InProcessAbstracts ", ".", inst.ini()); },
         {"InProcessAbstracts=InProcess"}},
        {"outside the installation", false,
         [&] { WritePrivateProfileString("SystemDefaultDirs", "InProcessAbstracts ", elsewhere.path().string(), inst.ini()); },
         {elsewhere.path().string() + ", lies outside the installation folder",
          "InProcessAbstracts=InProcess"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        c.change();
        const std::string text = startUpWarning();
        EXPECT_EQ(text.empty(), c.named.empty()) << text;
        for (const std::string& n : c.named)
            EXPECT_NE(text.find(n), std::string::npos) << text;
        // Back as the installation tool made it.
        WritePrivateProfileString("SystemDefaultDirs", "InProcessAbstracts ", "InProcess", inst.ini());
        if (fs::exists(root / "InProcess.old"))
            fs::rename(root / "InProcess.old", inProcess);
        ASSERT_EQ(::chown(inProcess.c_str(), st.st_uid, st.st_gid), 0);
        ASSERT_EQ(::chmod(inProcess.c_str(), st.st_mode & 07777), 0);
    }
}

// A hard-link snapshot gives the shared databases a second name: one box
// says so, once for the installation (the record beside the edits database
// is every registrar's), and again only for a name it has not told of: a
// further snapshot, or one made after a start found the files alone again.
// A tracking database on a server is no file, and only the edits database
// (and the others of Mdbs) can have a second name.
TEST_P(StartupOn, ASecondNameOfASharedDatabaseIsToldOnceAndANewOneAgain)
{
    const fs::path mdbs = inst.root() / "Mdbs", record = mdbs / kSecondNamesTold;
    const bool trackingFile = GetParam() == DbProvider::SQLite;
    const fs::path edits = mdbs / "QuarnEdits.mdb", tracking = mdbs / "Tracking.mdb";
    quarnel::test::TempDir snapshots;
    // A snapshot of the databases' folder, as cp -al makes it.
    const auto snapshot = [&](const std::string& name) {
        fs::create_directory(snapshots.path() / name);
        for (const auto& e : fs::directory_iterator(mdbs))
            fs::create_hard_link(e.path(), snapshots.path() / name / e.path().filename());
    };
    const struct {
        const char* step;
        std::function<void()> act;
        std::string names;   // "" where no box comes up
    } steps[] = {
        {"no snapshot", [] {}, ""},
        {"a snapshot", [&] { snapshot("daily.0"); }, " (2 names)"},
        {"the next start", [] {}, ""},
        {"a second snapshot", [&] { snapshot("daily.1"); }, " (3 names)"},
        {"one of them removed", [&] { fs::remove_all(snapshots.path() / "daily.0"); }, ""},
        {"the other removed", [&] { fs::remove_all(snapshots.path() / "daily.1"); }, ""},
        {"a snapshot made again", [&] { snapshot("daily.0"); }, " (2 names)"},
        {"the record removed", [&] { fs::remove(record); }, " (2 names)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        const std::string text = startUpWarning();
        if (step.names.empty()) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find("\n" + edits.string() + step.names + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find(tracking.string() + step.names) != std::string::npos, trackingFile) << text;
        for (const char* said : {"it is no backup", "Never open a snapshot's copy in place",
                                 "\"Backing up and restoring an installation\"", "\".backup BACKUPFILE\""})
            EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
        // The record is the group's, as the databases are.
        const fs::perms mode = fs::status(record).permissions();
        EXPECT_EQ(mode & (fs::perms::group_read | fs::perms::group_write | fs::perms::others_all),
                  fs::perms::group_read | fs::perms::group_write);
    }
    // Nothing has a second name: the record is gone.
    EXPECT_TRUE(fs::remove_all(snapshots.path() / "daily.0"));
    EXPECT_EQ(startUpWarning(), "");
    EXPECT_FALSE(fs::exists(record));
}

TEST_P(StartupOn, ALoginBringsUpTheMainWindowAndSetsUpTheBundleEngineInOrder)
{
    loginAs = "TST";
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    ASSERT_EQ(program.Main(), -1) << (boxes.shown().empty() ? "" : boxes.shown()[0].text);
    EXPECT_EQ(statusAtLogin, "Default directories are set.");
    ASSERT_NE(program.mainWindow(), nullptr);
    EXPECT_TRUE(program.mainWindow()->isVisible());
    EXPECT_EQ(program.mainWindow()->findChild<QLabel*>("pnlStatus")->text(), "Ready");

    EXPECT_EQ(session.gNAACCRMetafile.rfind(session.gAppPath + "/Edits/", 0), 0u);
    ASSERT_NE(session.gNAACCRLayout, nullptr);
    EXPECT_GT(session.gNAACCRLayout->FieldsCount(), 0);
    // Every key field is found, whatever the case the control table spells it in.
    for (const auto& key : session.gKeyFields)
        EXPECT_GT(key.start, 0) << key.name;

    const std::vector<std::string> order = {"TrackDB",      "InProcessDB", "EditDB",   "AccBunDir", "ArchBunDir",
                                            "InProcessDir", "RawAbsDir",   "QuarnedAbsDir", "RejAbsDir",
                                            "RejBunDir",    "User",        "crlf",     "RecordLayout",
                                            "InstallationFolder"};
    EXPECT_EQ(engine.calls, order);
    EXPECT_TRUE(engine.crlf);
    EXPECT_EQ(engine.user, "TST");
    EXPECT_EQ(engine.track, session.gTrackDB);
    EXPECT_EQ(engine.layout, session.gNAACCRLayout);
    EXPECT_EQ(engine.inProcessDir, session.gCurrentUser->InProcessAbsDir());
    EXPECT_EQ(engine.quarnedDir, session.gQuarnedAbstractsDir);
    EXPECT_TRUE(boxes.shown().empty());
    program.mainWindow()->close();
}

TEST_P(StartupOn, TheProgramsOwnBundleEngineIsTheOneSetUp)
{
    services.engine = nullptr;
    loginAs = "TST";
    ScriptedMessageBox boxes;
    QuarnelProgram program(session, options);
    ASSERT_EQ(program.Main(), -1);
    ASSERT_NE(session.gBundleEngine, nullptr);
    EXPECT_EQ(session.gBundleEngine->User(), "TST");
    EXPECT_TRUE(session.gBundleEngine->crlf());
    EXPECT_EQ(session.gBundleEngine->InProcessDir(), session.gCurrentUser->InProcessAbsDir());
    EXPECT_EQ(session.gBundleEngine->QuarnedAbsDir(), session.gQuarnedAbstractsDir);
    program.mainWindow()->close();
}

} // namespace
} // namespace quarnel::shell
