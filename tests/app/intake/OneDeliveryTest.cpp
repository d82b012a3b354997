// One delivery, one take-in: a take-in takes its raw file out of the raw
// folder before anything is noted or registered, and acts on that file
// alone from then on. Two registrars who choose one delivery take it in
// once; a take-in stopped anywhere never removes a file that has come under
// the name since; and the same records a take-in of an earlier version left
// in the raw folder are taken in again only on the registrar's word.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "CrashPoints.h"
#include "FileCalls.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "NoteFile.h"
#include "ServerDatabase.h"
#include "StoreRows.h"
#include "TempDir.h"
#include "WhatMayRun.h"
#include "clsUser.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

namespace qt = quarnel::test;
using qt::folderEntries;
using qt::readFile;
using qt::writeFile;

constexpr const char* kImportedByOtherUser =
    "#1-File has either been imported by other user or has been moved to the other folder. Click on refresh button "
    "and choose the other file #1";

// `first` runs in a child process until it reaches the point `pause` gives
// it (a call of the function it is handed); then `second` runs here, and
// then the child goes on to its end. The child's exit status (0 when none
// of its checks failed).
int whileTheFirstWaits(const std::function<void(const std::function<void()>& pause)>& first,
                       const std::function<void()>& second)
{
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 1;
        try {
            first([&] {
                char c = 'r';
                (void)!::write(ready[1], &c, 1);
                (void)!::read(go[0], &c, 1);
            });
            rc = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
        }
        ::_exit(rc);
    }
    char c = 0;
    const bool paused = ::read(ready[0], &c, 1) == 1;
    EXPECT_TRUE(paused) << "the first never reached its pause";
    if (paused)
        second();
    c = 'g';
    (void)!::write(go[1], &c, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OneDelivery : public ::testing::TestWithParam<DbProvider> {};

// The colleague's delivery in the raw folder; registrar TST presses OK, and
// while its take-in converts (or its extraction asks about a member met
// twice), registrar OTH presses OK on the same file. OTH is told the file
// was taken in by another user, and nothing of it is registered for OTH;
// TST takes it in once.
TEST_P(OneDelivery, TwoRegistrarsWhoChooseOneFileTakeItInOnce)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "an archive" : "a raw file");
        shell::test::ShellInstallation inst(GetParam());
        fs::path raw;
        {
            HeadlessProgram h(inst);
            addUser(*h.s, "OTH", "Other, Otto");
            raw = h.s->gCurrentUser->RawAbsDir();
        }
        const std::string name = zip ? "BIG.ZIP" : "BIG.TXT";
        if (zip)
            writeZip(raw / name, {{"BIG.TXT", demoBundle('9', 3)}, {"big.txt", demoBundle('9', 3)}});
        else
            writeFile(raw / name, demoBundle('9', 3));
        const int first = whileTheFirstWaits(
            [&](const std::function<void()>& pause) {
                HeadlessProgram h(inst);
                if (zip) {
                    // The extraction asks about the member met twice, as the
                    // other registrar presses OK.
                    setMessageBoxHandler([&](const MessageBoxRequest& box) {
                        if (box.text.starts_with("Overwrite "))
                            pause();
                        return MsgResult::No;
                    });
                    takeIn(*h.s, name);
                    setMessageBoxHandler({});
                    takeIn(*h.s, "BIG.TXT");
                } else {
                    ScriptedMessageBox boxes;
                    setCrashPointHook([&](const CrashPoint& p) {
                        if (p.name && std::string(p.name) == "intake-converted")
                            pause();
                    });
                    takeIn(*h.s, name);
                    setCrashPointHook({});
                    EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
                }
                EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
            },
            [&] {
                HeadlessProgram h(inst, "OTH");
                ScriptedMessageBox boxes;
                takeIn(*h.s, name);
                ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                EXPECT_EQ(boxes.shown()[0].text, kImportedByOtherUser);
                EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
                EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
            });
        EXPECT_EQ(first, 0);
        HeadlessProgram h(inst);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        EXPECT_EQ(countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration WHERE Abstractor = 'TST'"), 1);
        for (const std::string& entry : folderEntries(raw))
            EXPECT_TRUE(entry.rfind("BIG", 0) != 0 && entry.rfind("temp", 0) != 0) << entry << " left";
    }
}

// A take-in stopped once its abstracts were registered, before it removed
// its file (killed there, or the note's removal failing); the colleague puts
// the next delivery under the same name. What finishes the take-in (the
// next start, Resume In-Process) removes the file the take-in held, never
// the new delivery, which is then taken in as any other.
TEST_P(OneDelivery, WhatFinishesAStoppedTakeInNeverRemovesTheNextDelivery)
{
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed before its file was removed" : "its note's removal failing");
        shell::test::ShellInstallation inst(GetParam());
        fs::path raw, notes;
        {
            HeadlessProgram h(inst);
            raw = h.s->gCurrentUser->RawAbsDir();
            notes = h.s->gInProcessFolder->path();
        }
        writeFile(raw / "RS.TXT", demoBundle('9', 3));
        if (killed) {
            runChildKilledAt([&] {
                HeadlessProgram h(inst);
                ScriptedMessageBox boxes;
                dieAt("intake-registered-abstracts");
                takeIn(*h.s, "RS.TXT");
            });
        } else {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            qt::failFileCalls(disposition::inProcessFolder(h.s->stores()) / "Intake.pending", "unlink", EIO);
            takeIn(*h.s, "RS.TXT", FirstEdits::Skip);
            qt::stopFailingFileCalls();
            ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
            EXPECT_EQ(boxes.shown()[0].text,
                      "The note " + (h.s->gInProcessFolder->path() / "Intake.pending").string() +
                          " could not be removed (Input/output error). The bundle is taken in whole; Resume "
                          "In-Process finishes the take-in (so does the next start of Quarnel) and runs its edits.");
            // What is offered is what runs: Resume finishes it.
            EXPECT_TRUE(disposition::whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(),
                                                disposition::Command::Resume, false)
                            .runs());
        }
        EXPECT_FALSE(fs::exists(raw / "RS.TXT")) << "out of the raw folder once the take-in held it";
        const std::string delivery = demoBundle('9', 2);
        writeFile(raw / "RS.TXT", delivery);

        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
        EXPECT_FALSE(fs::exists(disposition::intakeNotePath(notes)));
        EXPECT_EQ(readFile(raw / "RS.TXT"), delivery) << "the next delivery untouched";
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        for (const std::string& entry : folderEntries(raw))
            EXPECT_EQ(entry.rfind("temp", 0), std::string::npos) << entry << " left";
        setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
        HeadlessEnd(*h.s).end().release(disposition::ReleaseRequest::Release);
        boxes.clear();
        takeIn(*h.s, "RS.TXT");
        EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 2);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 5);
    }
}

// The records of a bundle taken in before, again in the raw folder under
// whatever name (a delivery sent twice, an earlier version's take-in that
// left its file, a file put beside under a new name): the take-in asks,
// naming the bundle, its file, when and by whom it was taken in, and No (the
// answer Enter gives) leaves the file as it is with nothing registered; Yes
// takes it in. Should the next delivery come under its name while the
// question is up, the file goes beside with a box that says whose records it
// holds, and chosen there it is asked of again. Other records under that
// name are taken in without a word.
TEST_P(OneDelivery, TheSameRecordsTakenInBeforeUnderAnyNameGoInAgainOnlyOnTheRegistrarsWord)
{
    shell::test::ShellInstallation inst(GetParam());
    const std::string bundle = demoBundle('9', 3);
    ScriptedMessageBox boxes;
    {
        HeadlessProgram first(inst);
        writeFile(fs::path(first.s->gCurrentUser->RawAbsDir()) / "RS.TXT", bundle);
        takeIn(*first.s, "RS.TXT");
        ASSERT_TRUE(boxes.shown().empty()) << boxesText(boxes);
        setAsideForRelease(*first.s, inProcessIds(*first.s->gInProcessDB));
        HeadlessEnd(*first.s).end().release(disposition::ReleaseRequest::Release);
        // A tracking file of an earlier version has no table of the bundles'
        // first abstracts (an earlier build indexed every abstract's names
        // in its place): the start makes it, with the bundle registered
        // before.
        if (GetParam() == DbProvider::SQLite)
            first.s->gTrackDB->executeScript("DROP TABLE Bundle_FirstAbstract; CREATE INDEX "
                                             "Abstract_RegistrationByName ON Abstract_Registration (LastName, "
                                             "FirstName)");
    }
    HeadlessProgram h(inst);
    const fs::path raw = h.s->gCurrentUser->RawAbsDir();
    EXPECT_EQ(countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM Bundle_FirstAbstract f JOIN Abstract_Registration a ON "
                                        "a.AbsRefID = f.AbsRefID AND a.BundleId = f.BundleId AND a.LastName = "
                                        "f.LastName AND a.FirstName = f.FirstName WHERE f.BundleId = 1 AND "
                                        "f.AbsRefID = (SELECT MIN(AbsRefID) FROM Abstract_Registration)"),
              1);
    EXPECT_EQ(countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM Bundle_FirstAbstract"), 1);
    if (GetParam() == DbProvider::SQLite) {
        EXPECT_EQ(countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                            "'Abstract_RegistrationByName'"),
                  0);
    }
    const std::string when = countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration") == 1
                                 ? h.s->gTrackDB->scalar("SELECT TimeStamp FROM Bundle_Registration").concatText()
                                 : std::string();
    ASSERT_GE(when.size(), 16u);
    const std::string shown = when.substr(5, 2) + "/" + when.substr(8, 2) + "/" + when.substr(0, 4) + when.substr(10, 6);
    const std::string bundle1 = "bundle 1 (RS.TXT), taken in on " + shown + " by TST";
    const auto question = [&](const std::string& name) {
        return name + " holds the same abstracts as " + bundle1 + ": it was taken in before. Taken in again, its "
               "abstracts would be registered, edited and released twice.\r\n\r\nDo you want to take it in again "
               "all the same? No leaves it in the raw folder as it is.";
    };

    for (const std::string name : {"rs.txt", "NAACCR.TXT"}) {
        SCOPED_TRACE(name);
        writeFile(raw / name, bundle);
        boxes.clear();
        takeIn(*h.s, name);
        ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
        EXPECT_EQ(boxes.shown()[0].text, question(name));
        EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(boxes.shown()[0].defaultAnswer, MsgResult::No);
        EXPECT_EQ(readFile(raw / name), bundle);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
        for (const std::string& entry : folderEntries(raw))
            EXPECT_EQ(entry.rfind("temp", 0), std::string::npos) << entry << " left";
    }
    fs::remove(raw / "rs.txt");

    // The next delivery comes as NAACCR.TXT while the question is up: No
    // puts the file beside, and says whose records it holds; chosen under
    // its new name, it is asked of again.
    const std::string next = demoBundle('9', 2);
    {
        const MessageBoxHandler scripted = setMessageBoxHandler({});
        setMessageBoxHandler([&](const MessageBoxRequest& box) {
            if (box.buttons == MsgButtons::YesNo)
                writeFile(raw / "NAACCR.TXT", next);
            return scripted(box);
        });
        boxes.clear();
        takeIn(*h.s, "NAACCR.TXT");
        setMessageBoxHandler(scripted);
    }
    ASSERT_EQ(boxes.shown().size(), 2u) << boxesText(boxes);
    EXPECT_EQ(boxes.shown()[1].text,
              "NAACCR.TXT is back in the raw folder as " + (raw / "NAACCR-2.TXT").string() +
                  ": another file has come under its name, " + (raw / "NAACCR.TXT").string() +
                  ", since it was chosen, and stays as it is. NAACCR-2.TXT holds the same abstracts as " + bundle1 +
                  ": taken in again, its abstracts would be registered, edited and released twice.");
    EXPECT_EQ(readFile(raw / "NAACCR.TXT"), next);
    EXPECT_EQ(readFile(raw / "NAACCR-2.TXT"), bundle);
    boxes.clear();
    takeIn(*h.s, "NAACCR-2.TXT");
    ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
    EXPECT_EQ(boxes.shown()[0].text, question("NAACCR-2.TXT"));
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    fs::remove(raw / "NAACCR-2.TXT");
    fs::remove(raw / "NAACCR.TXT");

    // Other records under the name: the same abstracts in another order.
    const size_t record = bundle.size() / 3;
    const std::string reordered = bundle.substr(record, record) + bundle.substr(0, record) + bundle.substr(2 * record);
    ASSERT_NE(reordered, bundle);
    writeFile(raw / "OTHER.TXT", reordered);
    fs::rename(raw / "OTHER.TXT", raw / "RS.TXT");
    boxes.clear();
    takeIn(*h.s, "RS.TXT");
    EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 2);
    setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
    HeadlessEnd(*h.s).end().release(disposition::ReleaseRequest::Release);

    // The registrar's explicit word.
    writeFile(raw / "RS.TXT", bundle);
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    takeIn(*h.s, "RS.TXT");
    ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
    EXPECT_EQ(boxes.shown()[0].text, question("RS.TXT"));
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 3);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    EXPECT_FALSE(fs::exists(raw / "RS.TXT"));
}

// An unpacking of DELIV.ZIP (one member of three abstracts) killed at each
// of its file calls in turn; then, in the second column, the colleague OTH
// (another account: the stopped unpacking's folder is out of OTH's reach)
// takes in the member should it be in the raw folder, and the next delivery
// (other records) arrives as DELIV.TXT. The next start, then a registrar who
// takes in (or unpacks) whatever the raw folder lists, answering every
// question by its default: the delivery is registered once, never lost and
// never twice, no file is said taken by another user that no one took, and
// no folder of the unpacking is left.
TEST_P(OneDelivery, AnUnpackingKilledAnywhereLeavesItsDeliveryToBeTakenInOnce)
{
    const std::string member = demoBundle('9', 3);
    // Other records: the same abstracts in another order.
    const std::string next = demoBundle('9', 4).substr(member.size() / 3);
    bool killed = true;
    for (long call = 1; killed; ++call)
        for (const bool colleague : {false, true}) {
            SCOPED_TRACE("killed at file call " + std::to_string(call) + (colleague ? ", the colleague after" : ""));
            shell::test::ShellInstallation inst(GetParam());
            fs::path raw;
            std::vector<std::string> before;
            {
                HeadlessProgram h(inst);
                addUser(*h.s, "OTH", "Other, Otto");
                raw = fs::canonical(h.s->gCurrentUser->RawAbsDir());
                before = folderEntries(raw);
            }
            writeZip(raw / "DELIV.ZIP", {{"DELIV.TXT", member}});
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                HeadlessProgram h(inst);
                ScriptedMessageBox boxes;
                qt::armFileCalls(raw, call);
                takeIn(*h.s, "DELIV.ZIP");
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            killed = WIFSIGNALED(status);
            std::vector<std::string> said;
            const auto keep = [&](const ScriptedMessageBox& boxes) {
                for (const MessageBoxRequest& box : boxes.shown())
                    said.push_back(box.text);
            };
            if (colleague) {
                if (fs::exists(raw / "DELIV.TXT")) {
                    // The stopped unpacking's folder, another account's.
                    std::vector<int> held;
                    for (const std::string& entry : folderEntries(raw))
                        if (entry.starts_with("temp1.")) {
                            held.push_back(::open((raw / entry).c_str(), O_RDONLY | O_DIRECTORY));
                            ::flock(held.back(), LOCK_EX | LOCK_NB);
                        }
                    HeadlessProgram h(inst, "OTH");
                    ScriptedMessageBox boxes;
                    takeIn(*h.s, "DELIV.TXT");
                    keep(boxes);
                    setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
                    HeadlessEnd(*h.s).end().release(disposition::ReleaseRequest::Release);
                    for (const int fd : held)
                        ::close(fd);
                }
                writeFile(raw / "DELIV.TXT.next", next);
                if (!fs::exists(raw / "DELIV.TXT"))
                    fs::rename(raw / "DELIV.TXT.next", raw / "DELIV.TXT");
            }
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd(*h.s).recoverAtStart();
            // Whatever the raw folder lists is taken in, an archive unpacked
            // first (a file left by a No is chosen again, and left again).
            for (int round = 0; round < 4; ++round)
                for (const std::string& entry : folderEntries(raw)) {
                    if (std::find(before.begin(), before.end(), entry) != before.end() || entry.ends_with(".next") ||
                        !fs::is_regular_file(raw / entry))
                        continue;
                    const int32_t bundles = bundleRows(*h.s->gTrackDB);
                    takeIn(*h.s, entry);
                    if (bundleRows(*h.s->gTrackDB) > bundles) {
                        setAsideForRelease(*h.s, inProcessIds(*h.s->gInProcessDB));
                        HeadlessEnd(*h.s).end().release(disposition::ReleaseRequest::Release);
                    }
                }
            keep(boxes);
            EXPECT_EQ(countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration b WHERE (SELECT COUNT(*) "
                                                "FROM Abstract_Registration a WHERE a.BundleId = b.BundleId) = 3"),
                      colleague ? 2 : 1)
                << "the delivery (and the next one) registered once each" << boxesText(boxes) << "\n  in "
                << [&] {
                       std::string listed;
                       for (const std::string& entry : folderEntries(raw))
                           listed += " " + entry;
                       return listed;
                   }();
            for (const std::string& text : said)
                EXPECT_NE(text, kImportedByOtherUser);
            for (const std::string& entry : folderEntries(raw))
                EXPECT_FALSE(entry.starts_with("temp")) << entry << " left";
            if (::testing::Test::HasFailure())
                return;
        }
}

// The unpacking of DELIV.ZIP cannot remove its own folders (a failing disk:
// every removal in its folder fails, that of the folder its archive was
// marked in and that of the file inflated). The box names what is left; the
// member placed in the raw folder, the delivery's only copy, stays, and
// chosen it is taken in, never said taken by another user.
TEST_P(OneDelivery, AnUnpackingWhoseFoldersCannotBeRemovedLeavesItsMemberToBeTakenIn)
{
    shell::test::ShellInstallation inst(GetParam());
    HeadlessProgram h(inst);
    const fs::path raw = fs::canonical(h.s->gCurrentUser->RawAbsDir());
    const std::string member = demoBundle('9', 3);
    writeZip(raw / "DELIV.ZIP", {{"DELIV.TXT", member}});
    ScriptedMessageBox boxes;
    qt::failFileCalls(raw / "temp1.*" / "*", "unlink", EIO);
    takeIn(*h.s, "DELIV.ZIP");
    qt::stopFailingFileCalls();
    EXPECT_EQ(qt::failedFileCalls(), 2);
    ASSERT_EQ(boxes.shown().size(), 2u) << boxesText(boxes);
    const std::string& text = boxes.shown()[1].text;
    EXPECT_TRUE(text.starts_with("DELIV.ZIP was unpacked, but " + raw.string() + "/temp1.")) << text;
    EXPECT_TRUE(text.ends_with("/0.DELIV.TXT could not be removed (Input/output error); they are out of the raw "
                               "folder, and the next start of Quarnel removes them."))
        << text;
    EXPECT_EQ(readFile(raw / "DELIV.TXT"), member);
    boxes.clear();
    takeIn(*h.s, "DELIV.TXT");
    EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    for (const std::string& entry : folderEntries(raw))
        EXPECT_FALSE(entry.starts_with("temp") || entry.starts_with("DELIV")) << entry << " left";
}

INSTANTIATE_TEST_SUITE_P(Tracking, OneDelivery, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) { return quarnel::test::providerName(info.param); });

} // namespace
} // namespace quarnel::intake::test
