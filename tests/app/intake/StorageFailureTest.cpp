// Take-in and release when storage fails: a full disk, a read-only folder,
// a database that refuses a write. The user is told what failed and where,
// nothing is reported as done that is not, and the next attempt (or the next
// start) finishes the work with nothing lost or doubled.
//
// A full disk is a small tmpfs mounted over one folder inside a private
// mount namespace of a child process, so nothing outside the child sees it;
// where the system does not allow that (no CAP_SYS_ADMIN) those cases skip.
// A database whose disk fills up is the fault-injecting layer under SQLite
// (FaultVfs.h) failing its writes.
#include "AppSession.h"
#include "BundleIntake.h"
#include "DemoBundles.h"
#include "FaultVfs.h"
#include "FileCalls.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "SqlStatement.h"
#include "clsUser.h"

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

constexpr int kNoNamespace = 77;

// Runs `work` in a child with `folder` replaced by an empty tmpfs of
// `bytes`; returns the child's exit status (0 when its checks passed,
// kNoNamespace when no private mount could be made).
int withFullFolder(const fs::path& folder, size_t bytes, const std::function<void()>& work)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string options = "size=" + std::to_string(bytes);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kNoNamespace);
        work();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool releaseNoteStands(shell::AppSession& s) { return fs::exists(inProcessFolder(s.stores()) / "Release.pending"); }

uintmax_t releasedBytes(shell::AppSession& s)
{
    uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(s.gQuarnedAbstractsDir))
        n += fs::file_size(e.path());
    return n;
}

// A raw folder on a full disk, or on a read-only one: the take-in says which
// folder and why, and nothing is taken in or lost.
TEST(FailingTakeIn, AFullOrReadOnlyRawFolderIsNamedWithTheReason)
{
    shell::test::ShellInstallation inst;
    fs::path raw;
    {
        HeadlessProgram h(inst);
        raw = h.s->gCurrentUser->RawAbsDir();
    }
    const std::string bundle = demoBundle('9', 3);   // about 18 KB
    const struct {
        const char* name;
        bool readOnly;
        const char* says;
    } cases[] = {{"full", false, "is full (No space left on device)"},
                 {"read-only", true, "could not be made in "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = withFullFolder(raw, 24 << 10, [&] {
            { std::ofstream(raw / "FULL.DAT", std::ios::binary) << bundle; }
            if (c.readOnly && ::mount(nullptr, raw.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                _exit(kNoNamespace);
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            takeIn(*h.s, "FULL.DAT");
            ASSERT_EQ(boxes.shown().size(), 1u);
            const std::string& text = boxes.shown()[0].text;
            EXPECT_EQ(text.rfind("Problem with the input file:\r\nCan't open output file.\r\n", 0), 0u) << text;
            EXPECT_NE(text.find(raw.string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            if (c.readOnly) {
                EXPECT_NE(text.find(raw.string() + ": Read-only file system."), std::string::npos) << text;
            }
            std::ifstream in(raw / "FULL.DAT", std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bundle);
            EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
            EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
            EXPECT_FALSE(fs::exists(intakeNotePath(inProcessFolder(h.s->stores()))));
        });
        if (status == kNoNamespace)
            GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(status, 0);
    }
}

// The start that completes a cut take-in cannot remove the raw file the
// take-in held (the removal refused): the box names the file, the bundle it
// was taken in as and its accepted copy; the file is out of the raw folder
// all the same, so no one is offered it again, and the next start removes
// it with the take-in's folder and has nothing to say.
TEST(FailingTakeIn, ARawFileTheStartCannotRemoveIsNeverOfferedAgain)
{
    shell::test::ShellInstallation inst;
    fs::path raw;
    {
        HeadlessProgram h(inst);
        raw = h.s->gCurrentUser->RawAbsDir();
    }
    quarnel::test::writeFile(raw / "RX.TXT", demoBundle('9', 3));
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        dieAt("intake-filed");
        takeIn(*h.s, "RX.TXT");
    });
    std::string takeInFolder;
    for (const std::string& name : folderEntries(raw))
        if (name.rfind("temp.", 0) == 0)
            takeInFolder = name;
    ASSERT_FALSE(takeInFolder.empty());
    const fs::path held = fs::canonical(raw) / takeInFolder / "received" / "RX.TXT";
    ASSERT_TRUE(fs::is_regular_file(held)) << "held out of the raw folder";
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        quarnel::test::failFileCalls(held, "unlink", EACCES);
        HeadlessEnd(*h.s).recoverAtStart();
        quarnel::test::stopFailingFileCalls();
        ASSERT_EQ(quarnel::test::failedFileCalls(), 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  "RX.TXT was taken in as bundle 1, whose accepted copy is " +
                      (fs::path(h.s->gCurrentUser->AccBunDir()) / "A0000001.BUN").string() +
                      ", but it could not be removed from " + (raw / takeInFolder / "received").string() +
                      ", where the take-in set it apart from the raw folder (Permission denied).\r\rIt is no longer "
                      "in the raw folder, so it is not offered again, and the next start of Quarnel removes it.");
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        EXPECT_FALSE(fs::exists(raw / "RX.TXT"));
        EXPECT_FALSE(fs::exists(intakeNotePath(inProcessFolder(h.s->stores()))));
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
    EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
    for (const std::string& name : folderEntries(raw))
        EXPECT_TRUE(name != "RX.TXT" && name.rfind("temp.", 0) != 0) << name << " left";
}

class FailingRelease : public ::testing::Test {
protected:
    // Three abstracts taken in and marked for release.
    FailingRelease()
    {
        HeadlessProgram h(inst);
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "REL.DAT", std::ios::binary) << demoBundle('9', 3); }
        ScriptedMessageBox boxes;
        takeIn(*h.s, "REL.DAT");
        ids = inProcessIds(*h.s->gInProcessDB);
        for (int32_t id : ids)
            h.s->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, EditName, Disposition, UserID) VALUES (?, "
                                  "'E1', 'InProcess', ?)",
                                  {Variant(id), Variant(h.s->gUserId)});
        NoDispositionHost host;
        ModSystem(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host).marks().ReleaseAllAbstract();
    }

    // The release that failed said so, and left every abstract in process
    // with the note that has the next start finish it.
    static void expectFailedAndNothingLost(shell::AppSession& s, const ScriptedMessageBox& boxes,
                                           const std::vector<int32_t>& ids, const std::string& engineSays)
    {
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_NE(boxes.shown()[0].text.find(engineSays), std::string::npos) << boxes.shown()[0].text;
        EXPECT_EQ(boxes.shown()[1].text.rfind("The release did not finish.\r0 abstracts rebundled as \r(no release file: no abstract was released)\r3 abstracts "
                                              "remain in-process.", 0),
                  0u)
            << boxes.shown()[1].text;
        EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Stop);
        EXPECT_EQ(inProcessIds(*s.gInProcessDB), ids);
        EXPECT_TRUE(releaseNoteStands(s));
        EXPECT_FALSE(shell::InProcessStore(s.stores(), s.inProcess()).GetReleasedStatus());
        // Nothing of it left the store, so it still gives way to an abort.
        EXPECT_TRUE(whatMayRun(s.stores(), s.inProcess(), s.objects(), Command::Abort, true).runs());
    }

    // The next start releases every abstract once.
    void expectNextStartReleasesOnce()
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        EXPECT_TRUE(end.end().completePending());
        ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, then the offer of the reports";
        EXPECT_EQ(boxes.shown()[0].text.rfind("3 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
        EXPECT_TRUE(inProcessIds(*h.s->gInProcessDB).empty());
        EXPECT_FALSE(releaseNoteStands(*h.s));
        EXPECT_EQ(releasedBytes(*h.s), 3u * (6694u + 2u));
        EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Relase Abstract"), 3);
        EXPECT_EQ(failuresWithDispositionOtherThan(*h.s->gEditDB, "Released"), 0);
    }

    shell::test::ShellInstallation inst;
    std::vector<int32_t> ids;
};

TEST_F(FailingRelease, OnAFullDiskItSaysSoAndTheNextStartFinishesIt)
{
    fs::path released;
    {
        HeadlessProgram h(inst);
        released = h.s->gQuarnedAbstractsDir;
    }
    const int status = withFullFolder(released, 8192, [&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
        expectFailedAndNothingLost(*h.s, boxes, ids, "No space left on device");
        EXPECT_EQ(releasedBytes(*h.s), 0u) << "no part of a release file stays";
    });
    if (status == kNoNamespace)
        GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(status, 0);
    expectNextStartReleasesOnce();
}

// The disk under the in-process store full before the release begins: the
// release says so in the error box and what to do, and nothing has begun
// (no note, the abstracts in process, the bundle still abortable).
TEST_F(FailingRelease, AFullDiskUnderTheStoreStopsTheReleaseBeforeItBegins)
{
    fs::path folder;
    {
        HeadlessProgram h(inst);
        folder = h.s->gInProcessFolder->path();
    }
    std::map<fs::path, std::string> files;
    uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
        bytes += files[e.path().filename()].size();
    }
    const int status = withFullFolder(folder, bytes + (256 << 10), [&] {
        for (const auto& [name, text] : files)
            std::ofstream(folder / name, std::ios::binary) << text;
        HeadlessProgram h(inst);
        {
            // Every block left taken once the store is open.
            std::ofstream filler(folder / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                filler.flush();
        }
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
        ASSERT_EQ(boxes.shown().size(), 1u);
        const MessageBoxRequest& box = boxes.shown()[0];
        EXPECT_EQ(box.title, std::optional<std::string>("Error Message from ModuleSystemModule"));
        EXPECT_EQ(box.text.rfind("Application Error Message: (Releasing the bundle did not succeed.)", 0), 0u)
            << box.text;
        EXPECT_NE(box.text.find("Make room on the disk"), std::string::npos) << box.text;
        EXPECT_EQ(inProcessIds(*h.s->gInProcessDB), ids);
        EXPECT_FALSE(releaseNoteStands(*h.s));
        EXPECT_TRUE(whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), Command::Abort, true).runs());
    });
    if (status == kNoNamespace)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0);
}

// The store refuses to let the released abstracts go (as SQLite does on a
// full disk): the release files are put back as they were.
TEST_F(FailingRelease, WhenTheStoreRefusesTheFilesArePutBack)
{
    {
        HeadlessProgram h(inst);
        h.s->gInProcessDB->execute("CREATE TRIGGER refuse BEFORE DELETE ON tblProcessHeld "
                                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
        expectFailedAndNothingLost(*h.s, boxes, ids, "database or disk is full");
        EXPECT_EQ(releasedBytes(*h.s), 0u);
        h.s->gInProcessDB->execute("DROP TRIGGER refuse");
    }
    expectNextStartReleasesOnce();
}

// The release folder cannot be flushed once a release file is renamed into
// place: the file is put back to what it held, as the boxes say, and the
// next start releases every abstract once.
TEST_F(FailingRelease, WhenItsFolderCannotBeFlushedTheFileInPlaceIsPutBack)
{
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        quarnel::test::failFileCalls(h.s->gQuarnedAbstractsDir, "fsync", EIO);
        HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
        quarnel::test::stopFailingFileCalls();
        ASSERT_GT(quarnel::test::failedFileCalls(), 0);
        expectFailedAndNothingLost(*h.s, boxes, ids, "Input/output error");
        EXPECT_NE(boxes.shown()[0].text.find("Nothing was released; the release files are as they were."),
                  std::string::npos)
            << boxes.shown()[0].text;
        EXPECT_EQ(releasedBytes(*h.s), 0u) << "the release file is as the boxes say";
    }
    expectNextStartReleasesOnce();
}

// The abstracts have left the store into their file, but the edits database
// refuses their "Released" mark: the release says it did not finish, and the
// next one completes the marks and events without writing anything twice.
TEST_F(FailingRelease, MarksRefusedAfterTheReleaseAreCompletedByTheNextOne)
{
    {
        HeadlessProgram h(inst);
        h.s->gEditDB->execute("CREATE TRIGGER refuse BEFORE UPDATE ON ImportEditResult "
                              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
        ASSERT_EQ(boxes.shown().size(), 2u);
        const std::string holds = (fs::path(h.s->gQuarnedAbstractsDir) / "P0000001.BUN").string() +
                                  " holds all 3 abstracts of the release; all of them have left the in-process store.";
        EXPECT_NE(boxes.shown()[0].text.find("The abstracts are released: " + holds), std::string::npos)
            << boxes.shown()[0].text;
        EXPECT_EQ(boxes.shown()[1].text.rfind("The release did not finish.\r" + holds + "\r", 0), 0u)
            << boxes.shown()[1].text;
        EXPECT_TRUE(inProcessIds(*h.s->gInProcessDB).empty());
        EXPECT_TRUE(releaseNoteStands(*h.s));
        h.s->gEditDB->execute("DROP TRIGGER refuse");
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    EXPECT_TRUE(end.end().completePending());
    ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, then the offer of the reports";
    // The summary of the release as a whole: what its first run wrote, and
    // where.
    const fs::path file = fs::path(h.s->gQuarnedAbstractsDir) / "P0000001.BUN";
    EXPECT_EQ(boxes.shown()[0].text, "3 abstracts rebundled as \r" + file.string() + "\r0 abstracts remain in-process.");
    EXPECT_EQ(releasedBytes(*h.s), 3u * (6694u + 2u));
    EXPECT_EQ(failuresWithDispositionOtherThan(*h.s->gEditDB, "Released"), 0);
    EXPECT_EQ(countRows(*h.s->gInProcessDB, "SELECT COUNT(*) FROM Temp"), 0);
}

// ---------------------------------------------------------------- dispositions on a full disk

class FullDiskDisposition : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quarnel::test::installFaultVfs(); }
    void TearDown() override { quarnel::test::disarmFaults(); }

    // Three abstracts taken in, each with a stored edit failure; the first
    // marked for release, the second held for OTH. Returns their ids.
    static std::vector<int32_t> prepare(const shell::test::ShellInstallation& inst)
    {
        HeadlessProgram h(inst);
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "D.DAT", std::ios::binary) << demoBundle('9', 3); }
        ScriptedMessageBox boxes;
        takeIn(*h.s, "D.DAT");
        const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
        for (int32_t id : ids)
            h.s->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, EditName, Disposition, UserID) VALUES (?, "
                                  "'E1', 'InProcess', ?)",
                                  {Variant(id), Variant(h.s->gUserId)});
        h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 1");
        NoDispositionHost host;
        ModSystem mod(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host);
        showOnScreen(*h.s, ids[0]);
        EXPECT_TRUE(mod.marks().ReleaseAbstract());
        showOnScreen(*h.s, ids[1]);
        EXPECT_TRUE(mod.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"));
        EXPECT_TRUE(boxes.shown().empty());
        return ids;
    }

    static void showOnScreen(shell::AppSession& s, int32_t id)
    {
        s.gCurrentRecord = abstractText(*s.gInProcessDB, id);
    }

    // The stores as a disposition may change them.
    static std::string state(shell::AppSession& s)
    {
        std::ostringstream o;
        for (const char* sql : {"SELECT AbsRefID, EditsError, PrevEditsError FROM tblProcessHeld ORDER BY AbsRefID",
                                "SELECT AbsRefID, Status, heldfor FROM tblProcessHeldTemp ORDER BY AbsRefID"}) {
            SqlStatement st(*s.gInProcessDB, sql);
            while (st.step())
                o << st.column(0).concatText() << " " << st.column(1).concatText() << " "
                  << st.column(2).concatText() << "\n";
        }
        SqlStatement st(*s.gEditDB, "SELECT AbsRefID, Disposition FROM ImportEditResult ORDER BY AbsRefID");
        while (st.step())
            o << st.column(0).concatText() << " " << st.column(1).concatText() << "\n";
        return o.str();
    }
};

// The disk that fills up under the in-process store or under the edits
// database at a disposition: the program goes on, says what did not happen,
// why and what to do, and both stores are as they were; once there is room
// again the same disposition succeeds.
TEST_F(FullDiskDisposition, KeepsTheProgramRunningAndTheStoresAsTheyWere)
{
    using Run = std::function<bool(ModSystem&, shell::AppSession&, const std::vector<int32_t>&)>;
    const struct {
        const char* name;
        Run run;
        const char* says;
    } dispositions[] = {
        {"mark all", [](ModSystem& m, shell::AppSession&, const auto&) { return m.marks().ReleaseAllAbstract(); },
         "Marking every abstract for release did not succeed"},
        {"mark", [](ModSystem& m, shell::AppSession& s, const auto& ids) {
             showOnScreen(s, ids[2]);
             return m.marks().ReleaseAbstract();
         }, "Marking the abstract"},
        {"unmark all", [](ModSystem& m, shell::AppSession&, const auto&) { return m.marks().UndoReleaseAllAbstract(); },
         "Taking the release marks back did not succeed"},
        {"hold", [](ModSystem& m, shell::AppSession& s, const auto& ids) {
             showOnScreen(s, ids[2]);
             return m.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
         }, "Holding the abstract"},
        {"reject", [](ModSystem& m, shell::AppSession& s, const auto& ids) {
             showOnScreen(s, ids[0]);
             return m.setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, "");
         }, "Rejecting the abstract"},
        {"take back", [](ModSystem& m, shell::AppSession&, const auto&) { return m.setAside().UnHoldAllAbstracts(inprocess::SetAsideStatus::Held); },
         "Taking the held abstracts back did not succeed"},
    };
    const struct {
        const char* name;
        unsigned files;
    } disks[] = {{"under the store", quarnel::test::kInProcessFile},
                 {"under the edits database", quarnel::test::kEditsFile}};
    for (const auto& d : dispositions)
        for (const auto& disk : disks) {
            SCOPED_TRACE(std::string(d.name) + ", the disk full " + disk.name);
            shell::test::ShellInstallation inst;
            const std::vector<int32_t> ids = prepare(inst);
            HeadlessProgram h(inst);
            NoDispositionHost host;
            ModSystem mod(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host);
            const std::string before = state(*h.s);
            ScriptedMessageBox boxes;
            quarnel::test::armFaults({disk.files, quarnel::test::kWrite, 1, quarnel::test::Fault::DiskFull, true});
            EXPECT_FALSE(d.run(mod, *h.s, ids));
            EXPECT_GT(quarnel::test::faultsStruck(), 0);
            quarnel::test::disarmFaults();
            ASSERT_EQ(boxes.shown().size(), 1u);
            const MessageBoxRequest& box = boxes.shown()[0];
            EXPECT_EQ(box.text.rfind("Application Error Message: (" + std::string(d.says), 0), 0u) << box.text;
            EXPECT_EQ(box.title, std::optional<std::string>("Error Message from ModuleSystemModule"));
            EXPECT_NE(box.text.find("database or disk is full"), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("The abstracts are as they were before."), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("Make room on the disk"), std::string::npos) << box.text;
            EXPECT_EQ(box.icon, MsgIcon::None) << "the error reporter's box";
            EXPECT_EQ(state(*h.s), before);
            // With room again, the same disposition goes through.
            boxes.clear();
            EXPECT_TRUE(d.run(mod, *h.s, ids));
            EXPECT_NE(state(*h.s), before);
            EXPECT_TRUE(boxes.shown().empty());
        }
}

} // namespace
} // namespace quarnel::intake::test
