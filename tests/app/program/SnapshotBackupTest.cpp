// The administrator's hard-link snapshot of the installation on its disk
// (cp -al, as snapshot backups make them) after a registrar has worked in it:
// every file of the registrar's in-process folder then has a second name,
// in the snapshot's copy of the registrar's closed folder. The registrar's
// next login brings up the main window: the program gives each of the
// registrar's files a name of its own (a copy of the registrar's alone) and
// says so in one box, the work in process goes on, and the snapshot's copy
// is left as it was. With an empty store, with abstracts in process, with a
// take-in's note standing, with the snapshot taken while the program runs
// (a command's check of the notes then reads a note of two names whole),
// with the program killed after a change that only the store's log holds,
// and a second snapshot after the first; on both tracking databases.
#include "StartedProgram.h"

#include "AppSession.h"
#include "DamagedNotes.h"
#include "FileCalls.h"
#include "IntakeFixture.h"
#include "Login.h"
#include "SetupTool.h"
#include "ShellText.h"
#include "clsUser.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <map>
#include <set>

namespace quarnel::intake::test {
namespace {

namespace fs = std::filesystem;
namespace qt = quarnel::test;

// What stands under a name: the file's number, owner, mode, times and bytes.
std::string identity(const fs::path& file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        return "nothing";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " + qt::readFile(file);
}

// An identity (as `identity` gives it) of a file closed to every account
// but its owner, as a login leaves the file a second name kept: its number,
// owner, times and bytes as they were.
std::string closedToOthers(const std::string& what)
{
    const size_t uid = what.find(' '), mode = what.find(' ', uid + 1), end = what.find(' ', mode + 1);
    if (uid == std::string::npos || mode == std::string::npos || end == std::string::npos)
        return what;
    const auto bits = static_cast<mode_t>(std::stoul(what.substr(mode + 1, end - mode - 1)));
    return what.substr(0, mode + 1) + std::to_string(bits & ~mode_t(0077)) + what.substr(end);
}

nlink_t namesOf(const fs::path& file)
{
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 ? st.st_nlink : 0;
}

// The same for each file of a folder.
std::map<std::string, std::string> closedToOthers(std::map<std::string, std::string> files)
{
    for (auto& [name, what] : files)
        what = closedToOthers(what);
    return files;
}

// Each file of `folder` (the registrar's, or the snapshot's copy of it) by
// its name.
std::map<std::string, std::string> filesOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = identity(e.path());
    return files;
}

// The administrator's snapshot, word for word.
void snapshotAs(const fs::path& installation, const fs::path& snapshot)
{
    const std::string cp = shellCommand({"cp", "-al", installation.string(), snapshot.string()});
    const auto [status, said] = qt::runAdministrators(cp);
    ASSERT_EQ(status, 0) << cp << ": " << said;
}

struct Row {
    const char* label;
    bool work;           // a bundle taken in
    bool noteStanding;   // its first edit run due (Intake.processing)
    bool whileRunning;   // the snapshot taken while the program runs
    bool killed;         // the program killed after a change, which is in the store's log alone
    bool twice;          // a second snapshot after the first login
};

class SnapshotBackup : public ::testing::TestWithParam<DbProvider> {};

TEST_P(SnapshotBackup, TheRegistrarLogsInTheFilesGetNamesOfTheirOwnAndTheSnapshotIsLeftAsItWas)
{
    shell::test::ensureApplication();
    const Row rows[] = {
        {"an empty store", false, false, false, false, false},
        {"abstracts in process", true, false, false, false, false},
        {"a take-in's note standing", true, true, false, false, false},
        {"taken while the program runs, a take-in's note standing", true, true, true, false, false},
        {"the program killed, its last change in the store's log alone", true, false, false, true, false},
        {"a second snapshot after the first", true, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const shell::test::ShellInstallation inst(GetParam());
        const qt::TempDir snapshots;
        const fs::path folder = inst.root() / "InProcess" / "TST";
        const auto snapshotFolder = [&](int n) {
            return snapshots / ("snap" + std::to_string(n)) / "InProcess" / "TST";
        };
        std::vector<int32_t> ids;
        {
            ScriptedMessageBox boxes;
            StartedProgram tst(inst.ini(), "TST", "TEST1");
            ASSERT_EQ(tst.status, -1);
            shell::AppSession& s = tst.modules.session();
            if (row.work) {
                std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary)
                    << demoBundle('9', 3);
                takeIn(s, "B.DAT", row.noteStanding ? FirstEdits::Skip : FirstEdits::Run);
                ids = inProcessIds(*s.gInProcessDB);
                ASSERT_EQ(ids.size(), 3u);
            }
            ASSERT_EQ(fs::exists(folder / "Intake.processing"), row.noteStanding);
            if (row.whileRunning) {
                snapshotAs(inst.root(), snapshotFolder(1).parent_path().parent_path());
                ASSERT_EQ(namesOf(folder / "Intake.processing"), 2u);
                const std::string taken = identity(snapshotFolder(1) / "Intake.processing");
                // A command's check of the notes reads the note whole, and
                // gives it a name of its own.
                const std::vector<disposition::DamagedNote> damaged =
                    disposition::damagedNotes(s.gInProcessFolder->through(), inst.root());
                EXPECT_TRUE(damaged.empty()) << damaged.front().problem;
                EXPECT_EQ(namesOf(folder / "Intake.processing"), 1u);
                EXPECT_EQ(identity(snapshotFolder(1) / "Intake.processing"), closedToOthers(taken));
                EXPECT_EQ(qt::readFile(folder / "Intake.processing"), qt::readFile(snapshotFolder(1) / "Intake.processing"));
            }
        }
        if (row.killed) {
            runChildKilledAt([&] {
                const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst);
                h->s->gInProcessDB->execute("UPDATE tblProcessHeld SET PrevEditsError = 43");
                std::raise(SIGKILL);
            });
            ASSERT_TRUE(fs::exists(folder / "Inproces.mdb-wal"));
        }
        if (!row.whileRunning)
            snapshotAs(inst.root(), snapshotFolder(1).parent_path().parent_path());

        // The registrar's next login, after each snapshot.
        for (int snapshot = 1; snapshot <= (row.twice ? 2 : 1); ++snapshot) {
            SCOPED_TRACE("after snapshot " + std::to_string(snapshot));
            if (snapshot == 2)
                snapshotAs(inst.root(), snapshotFolder(2).parent_path().parent_path());
            // The snapshots as they stand before the login, and the files it
            // gives names of their own.
            std::map<int, std::map<std::string, std::string>> taken;
            for (int n = 1; n <= snapshot; ++n)
                taken[n] = filesOf(snapshotFolder(n));
            std::vector<std::string> twoNames;
            for (const auto& [name, what] : filesOf(folder))
                if (namesOf(folder / name) > 1 && name != "quarnel.lock")
                    twoNames.push_back(name);
            EXPECT_NE(std::find(twoNames.begin(), twoNames.end(), "Inproces.mdb"), twoNames.end());
            EXPECT_EQ(std::find(twoNames.begin(), twoNames.end(), "Intake.processing") != twoNames.end(),
                      row.noteStanding && !row.whileRunning && snapshot == 1);
            // The snapshots' files the login gives names of their own are
            // closed to every account but the registrar's as it leaves them.
            std::set<ino_t> given;
            for (const std::string& name : twoNames) {
                struct stat st {};
                if (::lstat((folder / name).c_str(), &st) == 0)
                    given.insert(st.st_ino);
            }
            for (auto& [n, files] : taken)
                for (auto& [name, what] : files)
                    if (given.count(static_cast<ino_t>(std::stoull(what.substr(0, what.find(' '))))))
                        what = closedToOthers(what);

            ScriptedMessageBox boxes;
            StartedProgram tst(inst.ini(), "TST", "TEST1");
            ASSERT_EQ(tst.status, -1) << (boxes.shown().empty() ? "" : boxes.shown().back().text);
            ASSERT_NE(tst.modules.program().mainWindow(), nullptr);
            EXPECT_TRUE(tst.modules.program().mainWindow()->isVisible());
            shell::AppSession& s = tst.modules.session();
            EXPECT_EQ(s.gCurrentUser->User(), "TST");
            EXPECT_EQ(inProcessIds(*s.gInProcessDB), ids);
            if (row.killed) {
                EXPECT_EQ(s.gInProcessDB->scalar("SELECT COUNT(*) FROM tblProcessHeld WHERE PrevEditsError = 43")
                              .toInt32(),
                          3);
                EXPECT_NE(std::find(twoNames.begin(), twoNames.end(), "Inproces.mdb-wal"), twoNames.end());
            }
            // The start finished the take-in the note stood for.
            EXPECT_FALSE(fs::exists(folder / "Intake.processing"));

            std::string shown;
            for (const MessageBoxRequest& b : boxes.shown())
                shown += b.text + "\n--\n";
            // Before the login, the start named the installation's databases
            // the snapshot gave a second name (each snapshot one more).
            ASSERT_EQ(boxes.shown().size(), 2u) << shown;
            EXPECT_EQ(boxes.shown()[0].text.rfind("These files of the installation have a second name", 0), 0u)
                << shown;
            EXPECT_NE(boxes.shown()[0].text.find(" (" + std::to_string(snapshot + 1) + " names)"), std::string::npos)
                << shown;
            const MessageBoxRequest& box = boxes.shown()[1];
            EXPECT_EQ(box.icon, MsgIcon::Information);
            const bool one = twoNames.size() == 1;
            EXPECT_EQ(box.text.find(std::string(one ? "This file" : "These files") + " of your in-process folder " +
                                    folder.string() +
                                    " had a second name (a hard link, as a snapshot with cp -al on the same disk makes "
                                    "them):"),
                      0u)
                << box.text;
            for (const std::string& name : twoNames)
                EXPECT_NE(box.text.find("\r\n" + (folder / name).string() + " (2 names in all)"), std::string::npos)
                    << box.text;
            EXPECT_NE(box.text.find(one ? "The file under the other name, the snapshot's copy, keeps its bytes as "
                                              "they were, closed to every account but yours"
                                        : "The files under the other names, the snapshot's copies, keep their bytes "
                                          "as they were, closed to every account but yours"),
                      std::string::npos)
                << box.text;

            // Each file of the registrar's with one name, the copies the
            // registrar's alone.
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            for (const auto& [name, what] : filesOf(folder))
                EXPECT_EQ(namesOf(folder / name), 1u) << name;
            for (const std::string& name : twoNames) {
                // The note is gone by now, its work done.
                if (::stat((folder / name).c_str(), &st) == 0) {
                    EXPECT_EQ(st.st_mode & 0077, 0u) << name;
                }
            }
            // Every snapshot as it was taken, each file now of one name.
            for (int n = 1; n <= snapshot; ++n) {
                EXPECT_EQ(filesOf(snapshotFolder(n)), taken[n]) << "snapshot " << n;
                for (const auto& [name, what] : taken[n])
                    EXPECT_EQ(namesOf(snapshotFolder(n) / name), 1u) << "snapshot " << n << ": " << name;
            }
        }
    }
}

// The login killed just before each of its file calls in the registrar's
// folder reaches the system, on the folder as a snapshot left it each time:
// the store under its name is whole, with the registrar's abstracts, the
// snapshot's files are as they were taken, and the next login goes on and
// gives every file a name of its own.
TEST(SnapshotBackupKilled, ALoginKilledAtAnyFileCallLosesNothing)
{
    const shell::test::ShellInstallation inst;
    const qt::TempDir snapshots;
    const fs::path folder = inst.root() / "InProcess" / "TST", taken = snapshots / "snap" / "InProcess" / "TST";
    std::vector<int32_t> ids;
    {
        const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst);
        std::ofstream(fs::path(h->s->gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', 3);
        ScriptedMessageBox boxes;
        takeIn(*h->s, "B.DAT");
        ids = inProcessIds(*h->s->gInProcessDB);
        ASSERT_EQ(ids.size(), 3u);
    }
    snapshotAs(inst.root(), snapshots / "snap");
    const std::map<std::string, std::string> asTaken = filesOf(taken);
    // The registrar's folder as the snapshot left it: each file a second
    // name of the snapshot's.
    const auto asTheSnapshotLeftIt = [&] {
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            fs::remove(e.path());
        for (const auto& [name, what] : asTaken)
            fs::create_hard_link(taken / name, folder / name);
    };
    // The login: "" when it goes on to the registrar's abstracts, with no
    // box but the one about names of their own.
    const auto logsIn = [&]() -> std::string {
        ScriptedMessageBox boxes;
        const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst);
        if (inProcessIds(*h->s->gInProcessDB) != ids)
            return "other abstracts in the store";
        for (const MessageBoxRequest& box : boxes.shown())
            if (box.icon != MsgIcon::Information || boxes.shown().size() > 1)
                return box.text;
        return "";
    };
    long killed = 0;
    for (long n = 1; n < 100; ++n) {
        SCOPED_TRACE("killed at file call " + std::to_string(n));
        asTheSnapshotLeftIt();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            qt::armFileCalls(folder, n);
            const bool in = logsIn().empty();
            qt::disarmFileCalls();
            ::_exit(in ? 100 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 100)
            break;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the login failed without a kill";
        ++killed;
        EXPECT_EQ(inProcessIds(folder / "Inproces.mdb"), ids);
        EXPECT_EQ(closedToOthers(filesOf(taken)), closedToOthers(asTaken));
        EXPECT_EQ(logsIn(), "");
        // (A lock file the kill left moved aside holds nothing, and is
        // never read.)
        for (const auto& [name, what] : filesOf(folder))
            if (!name.ends_with(".replaced")) {
                EXPECT_EQ(namesOf(folder / name), 1u) << name;
            }
        EXPECT_EQ(filesOf(taken), closedToOthers(asTaken));
    }
    // At least the copy's write and flush, its rename and the folder's flush.
    EXPECT_GE(killed, 4);
}

INSTANTIATE_TEST_SUITE_P(Tracking, SnapshotBackup, shell::test::bothTrackingDatabases(), shell::test::trackingName);

} // namespace
} // namespace quarnel::intake::test
