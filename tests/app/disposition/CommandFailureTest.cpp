// Commands that fail, or that a server stop cuts part-way: the program goes
// on, the registrar is told what happened, where the abstracts stand and
// what Release, the command again or the next start does; and the notes a
// failed command leaves are taken up by the command they belong to, never by
// a later start for something else.
#include "AppSession.h"
#include "ComError.h"
#include "CommandFailures.h"
#include "CrashPoints.h"
#include "DemoBundles.h"
#include "EndOfBundle.h"
#include "FileCalls.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "ModSystem.h"
#include "QuarnEngine.h"
#include "ServerDatabase.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

// The bundles are taken in by the take-in, with its fixture.
using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

constexpr uintmax_t kRecordBytes = 6694;

bool noteStands(shell::AppSession& s, const char* name) { return fs::exists(inProcessFolder(s.stores()) / name); }

fs::path rejectedFile(shell::AppSession& s) { return fs::path(s.gRejectedAbsDir) / "RejAbs.BUN"; }

uintmax_t rejectedBytes(shell::AppSession& s)
{
    const fs::path file = rejectedFile(s);
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(file, ec)) ? fs::file_size(file) : 0;
}

int32_t rejectEvents(shell::AppSession& s)
{
    return eventsNamed(*s.gTrackDB, "Reject Abstract");
}

// Each abstract with at most one reject event.
int32_t abstractsRejectedTwice(shell::AppSession& s)
{
    return repeatedEvents(*s.gTrackDB, "Reject Abstract");
}

// RejAbs.BUN made a link to a file elsewhere, as any account of the
// installation's group can; the file it leads to is never written.
struct LinkedRejectedFile : LinkedSharedFile {
    explicit LinkedRejectedFile(shell::AppSession& s) : LinkedSharedFile(rejectedFile(s)) {}
};

// Aborts the bundle in process, its file put back as CMD.DAT.
void abortTheBundle(shell::AppSession& s, HeadlessEnd& end)
{
    const int32_t bundleId = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
    end.mod().abort().AbortBundle(bundleId, {},
                                  BundleAbort::PutBack{fs::path(s.gCurrentUser->AccBunDir()) / acceptedCopyName(bundleId),
                                                       fs::path(s.gCurrentUser->RawAbsDir()) / "CMD.DAT"});
}

// Three abstracts taken in: the first held for OTH, the third rejected, the
// second marked.
std::vector<int32_t> takenInAndSetAside(shell::test::ShellInstallation& inst)
{
    const std::vector<int32_t> ids = takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    setAsideForRelease(*h.s, ids);
    return ids;
}

void expectTheReportersBox(const MessageBoxRequest& box)
{
    EXPECT_EQ(box.title, std::optional<std::string>("Error Message from ModuleSystemModule"));
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_FALSE(box.fatal);
}

// ---------------------------------------------------------------- a release refused by RejAbs.BUN

// A release whose rejected abstract cannot go into RejAbs.BUN (a link put
// in its place) keeps the program running and its note standing, says where
// the abstracts stand, and lets every later start in; once the file is
// mended, Release again or the next start finishes it, each abstract once.
TEST(ReleaseRefusedByTheRejectedFile, SaysWhereTheAbstractsStandAndIsFinishedOnceTheFileIsMended)
{
    const struct {
        const char* name;
        bool restart;   // the next start finishes it; else Release again
    } cases[] = {{"the next start", true}, {"Release again", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        const std::vector<int32_t> ids = takenInAndSetAside(inst);
        std::optional<LinkedRejectedFile> link;
        std::string firstBox;
        {
            HeadlessProgram h(inst);
            link.emplace(*h.s);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            EXPECT_NO_THROW(end.end().release(ReleaseRequest::Release));
            ASSERT_EQ(boxes.shown().size(), 1u);
            const MessageBoxRequest& box = boxes.shown()[0];
            expectTheReportersBox(box);
            firstBox = box.text;
            EXPECT_EQ(box.text.rfind("Application Error Message: (Error in releasing the bundle)\rModule: "
                                     "(SystemModule)\rFunction: (ReleaseBundle)\rSystem Error Message: " +
                                         link->file.string() + " is a link",
                                     0),
                      0u)
                << box.text;
            EXPECT_NE(box.text.find("\r\rNothing was released: 1 abstracts remain in-process, and 1 abstracts set "
                                    "aside (0 held, 1 rejected) go out at the next Release.\rOnce the file is "
                                    "mended, press Release again (choose Resume In-Process first) or start Quarnel "
                                    "again: either finishes the release."),
                      std::string::npos)
                << box.text;
            EXPECT_TRUE(link->targetUntouched());
            EXPECT_TRUE(noteStands(*h.s, "Release.pending"));
            EXPECT_EQ(inProcessIds(*h.s->gInProcessDB), std::vector<int32_t>{ids[1]});
            EXPECT_EQ(setAsideWithStatus(*h.s->gInProcessDB), (std::vector<std::pair<int32_t, std::string>>{{ids[2], "R"}}));
            EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH", ids[0]), 1);
        }
        {
            // The start with the link still there: the same box, and the
            // registrar is let in.
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            EXPECT_NO_THROW(end.recoverAtStart());
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, firstBox);
            EXPECT_TRUE(noteStands(*h.s, "Release.pending"));
            EXPECT_EQ(inProcessIds(*h.s->gInProcessDB), std::vector<int32_t>{ids[1]});
            link->mend();
            if (!c.restart) {
                boxes.clear();
                end.end().release(ReleaseRequest::Release);
                ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, then the offer of the reports";
                EXPECT_EQ(boxes.shown()[0].text.rfind("1 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
            }
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.recoverAtStart();
        if (c.restart) {
            ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, then the offer of the reports";
            EXPECT_EQ(boxes.shown()[0].text.rfind("1 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
        } else {
            EXPECT_TRUE(boxes.shown().empty());
        }
        EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 0);
        EXPECT_EQ(rejectedBytes(*h.s), kRecordBytes);
        EXPECT_EQ(dispositionOf(*h.s->gEditDB, ids[2]), "");   // accumulated with the bundle's end
        EXPECT_TRUE(link->targetUntouched());
    }
}

// A release cut by the in-process store (an I/O error, or a disk that
// stays full) once abstracts set aside have left it: the held one into the
// held store, the rejected one into RejAbs.BUN, before the rejected one
// left the set-aside table or after (the disk full once the release's own
// turn came). The boxes say which of them are out already, and that a
// rejected one still in its table is in the file; Release again finishes
// the release without writing it twice.
TEST(ReleaseCutAfterItsRejectedAbstractWasAppended, TheBoxSaysWhatHasLeftTheStoreAlready)
{
    quarnel::test::installFaultVfs();
    const struct {
        const char* name;
        const char* point;   // where the in-process store's disk fails
        quarnel::test::Fault fault;
        bool lasting;        // a disk that stays full until it is mended
        size_t boxes;
        std::vector<std::string> says;   // in the last box
        std::vector<std::pair<int32_t, std::string>> setAside;   // left in the table, by index
    } cases[] = {
        {"an I/O error before the rejected abstract left its table", "release-rejected-appended",
         quarnel::test::Fault::IoError, false, 1,
         {"\r\rNothing was released: 1 abstracts remain in-process, and 1 abstracts set aside (0 held, 1 "
          "rejected) go out at the next Release.\rOf those, the rejected abstract @2 is in RejAbs.BUN already but "
          "has not yet left the in-process store: Release, Resume In-Process or the next start lets it leave, and "
          "does not write it into RejAbs.BUN again.\r"},
         {{2, "R"}}},
        {"a full disk before the rejected abstract left its table", "release-rejected-appended",
         quarnel::test::Fault::DiskFull, true, 1,
         {"\rOf those, the rejected abstract @2 is in RejAbs.BUN already but has not yet left the in-process store"},
         {{2, "R"}}},
        {"a full disk at the release's own turn", "release-set-aside-done", quarnel::test::Fault::DiskFull, true, 2,
         {"The release did not finish.\r0 abstracts rebundled as \r(no release file: no abstract was released)\r1 "
          "abstracts remain in-process.\rOf the abstracts set aside, 2 have left the in-process store already: 1 "
          "held for a user in the held store, 1 rejected into RejAbs.BUN.\r"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        const std::vector<int32_t> ids = takenInAndSetAside(inst);
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            setCrashPointHook([&c](const CrashPoint& p) {
                if (p.name && std::string(p.name) == c.point)
                    quarnel::test::armFaults({quarnel::test::kInProcessFile,
                                              quarnel::test::kWrite | quarnel::test::kSync, 1, c.fault, c.lasting});
            });
            end.end().release(ReleaseRequest::Release);
            setCrashPointHook({});
            quarnel::test::disarmFaults();
            ASSERT_EQ(boxes.shown().size(), c.boxes);
            const std::string& last = boxes.shown().back().text;
            for (std::string says : c.says) {
                if (const size_t at = says.find("@2"); at != std::string::npos)
                    says.replace(at, 2, std::to_string(ids[2]));
                EXPECT_NE(last.find(says), std::string::npos) << says << "\nnot in:\n" << last;
            }
            EXPECT_EQ(rejectedBytes(*h.s), kRecordBytes);
            EXPECT_EQ(rejectEvents(*h.s), 1);
            EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH", ids[0]), 1);
            EXPECT_EQ(inProcessIds(*h.s->gInProcessDB), std::vector<int32_t>{ids[1]});
            std::vector<std::pair<int32_t, std::string>> setAside;
            for (const auto& [index, status] : c.setAside)
                setAside.emplace_back(ids[static_cast<size_t>(index)], status);
            EXPECT_EQ(setAsideWithStatus(*h.s->gInProcessDB), setAside);

            boxes.clear();
            end.end().release(ReleaseRequest::Release);
            ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, then the offer of the reports";
            EXPECT_EQ(boxes.shown()[0].text.rfind("1 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
            EXPECT_EQ(rejectedBytes(*h.s), kRecordBytes);
            EXPECT_EQ(rejectEvents(*h.s), 1);
            EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 0);
        }
        // The next login finds nothing left to finish.
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
        EXPECT_FALSE(noteStands(*h.s, "RejAbs.pending"));
        EXPECT_EQ(rejectedBytes(*h.s), kRecordBytes);
    }
}

// ---------------------------------------------------------------- the note of a Hold All or Reject All

// A start stopped while it goes on with a Hold All whose release had not
// begun, at any statement before that release has noted itself: the next
// start still releases the bundle, the end of the bundle done once.
TEST(WholeDispositionAtTheStart, ItsNoteStaysUntilItsReleaseHasNotedItself)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3);
    fs::path folder;
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));   // stopped before its release
        folder = inProcessFolder(h.s->stores());
        ASSERT_TRUE(fs::exists(folder / "AllDisposed.pending"));
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        bool releaseNoted = false;
        setCrashPointHook([&](const CrashPoint& p) {
            if (!p.connection || releaseNoted)
                return;
            releaseNoted = fs::exists(folder / "Release.pending");
            if (!releaseNoted && !fs::exists(folder / "AllDisposed.pending"))
                std::raise(SIGKILL);
        });
        try {
            HeadlessEnd(*h.s).recoverAtStart();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_FALSE(noteStands(*h.s, "AllDisposed.pending"));
    EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
    EXPECT_TRUE(shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetReleasedStatus()) << "the bundle's release ran";
    EXPECT_EQ(storedFailures(*h.s->gEditDB), 0) << "its end accumulated the edit results";
    EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), 3);
}

// A release RejAbs.BUN refused before any abstract left the store leaves
// its note, yet the bundle can still be aborted: nothing of it has gone
// anywhere, and the abort ends the release with the bundle. Once a held
// abstract has gone to the held store first, the abort is refused, naming
// it.
TEST(ReleaseRefusedByTheRejectedFile, TheAbortIsRefusedOnlyForWhatHasLeftTheStore)
{
    for (const bool oneHeld : {false, true}) {
        SCOPED_TRACE(oneHeld ? "one held for OTH" : "nothing held");
        shell::test::ShellInstallation inst;
        const std::vector<int32_t> ids = takeInBundle(inst, 3);
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        if (oneHeld) {
            h.s->gCurrentRecord = abstractText(*h.s->gInProcessDB, ids[0]);
            ASSERT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH"));
        }
        h.s->gCurrentRecord = abstractText(*h.s->gInProcessDB, ids[2]);
        ASSERT_TRUE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, ""));
        {
            LinkedRejectedFile link(*h.s);
            end.end().release(ReleaseRequest::Release);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_NE(boxes.shown()[0].text.find("Nothing was released"), std::string::npos) << boxes.shown()[0].text;
            EXPECT_TRUE(noteStands(*h.s, "Release.pending"));
        }
        const CommandAnswer answer =
            whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), Command::Abort, true);
        boxes.clear();
        abortTheBundle(*h.s, end);
        if (oneHeld) {
            EXPECT_EQ(answer.kind, CommandAnswer::Kind::AbstractsLeft);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, answer.why);
            EXPECT_EQ(answer.why.rfind("1 abstract of this bundle has already left the in-process store (1 held for "
                                       "a user in the held store)",
                                       0),
                      0u)
                << answer.why;
            EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
            EXPECT_TRUE(noteStands(*h.s, "Release.pending"));
            continue;
        }
        EXPECT_TRUE(answer.runs()) << answer.why;
        for (const MessageBoxRequest& b : boxes.shown())
            ADD_FAILURE() << "box: " << b.text;
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
        EXPECT_TRUE(fs::exists(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CMD.DAT"));
        EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB) + setAsideRows(*h.s->gInProcessDB), 0);
        // The next start has nothing of it to finish.
        boxes.clear();
        end.recoverAtStart();
        for (const MessageBoxRequest& b : boxes.shown())
            ADD_FAILURE() << "box at the start: " << b.text;
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
    }
}

// A Hold All or Reject All that fails says so in the error reporter's box,
// under the command's own message; one that changed nothing leaves no note
// and can be aborted, and one that stopped part-way cannot (some of the
// bundle has left the store): either way the next start releases nothing and
// offers no report.
TEST(FailedWholeDispositionThenAbort, TheNextStartReleasesNothing)
{
    using Setup = std::function<void(shell::AppSession&)>;
    const struct {
        const char* name;
        bool reject;
        Setup refuse;   // makes the command fail (after the first abstract when `partway`)
        bool partway;
        const char* says;
    } cases[] = {
        {"Reject All, RejAbs.BUN a link", true, [](shell::AppSession& s) { LinkedRejectedFile link(s); }, false,
         "Application Error Message: (Error in Recording the rejecting abstracts)\rModule: (SystemModule)\r"
         "Function: (RejectAllAbstracts)\rSystem Error Message: "},
        {"Hold All, the held store refusing", false,
         [](shell::AppSession& s) {
             s.gTrackDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblProcessHeld "
                                 "BEGIN SELECT RAISE(ABORT, 'the held store refuses'); END");
         },
         false,
         "Application Error Message: (Error in holding abstracts)\rModule: (SystemModule)\r"
         "Function: (HoldAllAbstracts)\rSystem Error Message: the held store refuses\r\r"
         "The abstracts are as they were before.\rHave the cause mended (your system administrator can help), then "
         "try again."},
        {"Reject All, RejAbs.BUN a link after the first abstract", true,
         [](shell::AppSession& s) {
             auto seen = std::make_shared<int>(0);
             setCrashPointHook([&s, seen](const CrashPoint& p) {
                 if (p.name && std::string(p.name) == "reject-all-removed" && ++*seen == 1)
                     LinkedRejectedFile link(s);
             });
         },
         true, "Application Error Message: (Error in Recording the rejecting abstracts)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        takeInBundle(inst, 3);
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            c.refuse(*h.s);
            EXPECT_FALSE(c.reject ? end.mod().rejected().RejectAllAbstracts() : end.mod().held().HoldAllAbstracts("OTH"));
            setCrashPointHook({});
            ASSERT_EQ(boxes.shown().size(), 1u);
            const MessageBoxRequest& box = boxes.shown()[0];
            expectTheReportersBox(box);
            if (c.partway || c.reject) {
                EXPECT_EQ(box.text.rfind(c.says, 0), 0u) << box.text;
            } else {
                EXPECT_EQ(box.text, c.says);
            }
            // One piece of advice: a refused file's own.
            if (c.reject && !c.partway) {
                EXPECT_EQ(box.text.find("Have the cause mended"), std::string::npos) << box.text;
                EXPECT_NE(box.text.find("otherwise have the link removed. Then try again.\r\rThe abstracts are "
                                        "as they were before."),
                          std::string::npos)
                    << box.text;
            }
            if (c.partway) {
                EXPECT_NE(box.text.find("\r\rRejecting stopped part-way: 1 of the 3 abstracts are rejected; the "
                                        "other 2 are still in process.\rReject All again rejects the others and "
                                        "releases the bundle; the next start leaves the others in process."),
                          std::string::npos)
                    << box.text;
            }
            EXPECT_EQ(noteStands(*h.s, "AllDisposed.pending"), c.partway);
            // The registrar mends the cause and aborts the bundle.
            std::error_code ec;
            fs::remove(rejectedFile(*h.s), ec);
            if (!c.reject)
                h.s->gTrackDB->execute("DROP TRIGGER refuse");
            boxes.clear();
            abortTheBundle(*h.s, end);
            EXPECT_EQ(boxes.shown().size(), c.partway ? 1u : 0u);
            EXPECT_EQ(noteStands(*h.s, "AllDisposed.pending"), c.partway);
            EXPECT_EQ(bundleRows(*h.s->gTrackDB), c.partway ? 1 : 0);
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.recoverAtStart();
        for (const MessageBoxRequest& b : boxes.shown())
            ADD_FAILURE() << "box: " << b.text;
        EXPECT_EQ(folderFiles(h.s->gReportsDir), 0u);
        EXPECT_TRUE(readBundleEnding(inProcessFolder(h.s->stores())).absent());
    }
}

// A Hold All that the held store refuses after its first batch: the box
// says how far it came and what Hold All again and the next start do; Hold
// All again then holds the rest, each abstract once.
TEST(HoldAllCutPartWay, SaysHowFarItCameAndHoldAllAgainHoldsTheRest)
{
    shell::test::ShellInstallation inst;
    constexpr int kAbstracts = 600;   // past one batch of the move
    takeInBundle(inst, kAbstracts);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    h.s->gTrackDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblProcessHeld "
                           "WHEN (SELECT COUNT(*) FROM tblProcessHeld) >= 500 "
                           "BEGIN SELECT RAISE(ABORT, 'the held store refuses'); END");
    EXPECT_FALSE(end.mod().held().HoldAllAbstracts("OTH"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    expectTheReportersBox(boxes.shown()[0]);
    EXPECT_EQ(boxes.shown()[0].text,
              "Application Error Message: (Error in holding abstracts)\rModule: (SystemModule)\rFunction: "
              "(HoldAllAbstracts)\rSystem Error Message: the held store refuses\r\rHolding stopped part-way: 500 of "
              "the 600 abstracts are held for OTH; the other 100 are still in process.\rHold All again holds those "
              "and releases the bundle; the next start leaves them in process.\rHave the cause mended (your system "
              "administrator can help), then try again.");
    EXPECT_TRUE(noteStands(*h.s, "AllDisposed.pending"));
    EXPECT_FALSE(noteStands(*h.s, "Moves.pending"));
    h.s->gTrackDB->execute("DROP TRIGGER refuse");
    boxes.clear();
    if (end.mod().held().HoldAllAbstracts("OTH"))
        end.end().release(ReleaseRequest::HoldAll);
    EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH"), kAbstracts);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_FALSE(noteStands(*h.s, "AllDisposed.pending"));
}

// An abort after a Reject All that stopped part-way is refused before
// anything is noted or put back (the rejected abstract is in RejAbs.BUN);
// Reject All again rejects the others and releases the bundle, each
// abstract rejected once.
TEST(FailedWholeDispositionThenAbort, TheAbortIsRefusedAndRejectAllAgainFinishesTheBundle)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    int seen = 0;
    setCrashPointHook([&](const CrashPoint& p) {
        if (p.name && std::string(p.name) == "reject-all-removed" && ++seen == 1)
            LinkedRejectedFile link(*h.s);
    });
    EXPECT_FALSE(end.mod().rejected().RejectAllAbstracts());
    setCrashPointHook({});
    fs::remove(rejectedFile(*h.s));
    fs::rename(rejectedFile(*h.s).string() + ".kept", rejectedFile(*h.s));
    boxes.clear();
    abortTheBundle(*h.s, end);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("1 abstract of this bundle has already left the in-process store (1 "
                                          "rejected into RejAbs.BUN)",
                                          0),
              0u)
        << boxes.shown()[0].text;
    EXPECT_NE(boxes.shown()[0].text.find("Press Release (or Hold All or Reject All) to finish the bundle"),
              std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_FALSE(noteStands(*h.s, "Abort.pending"));
    EXPECT_FALSE(fs::exists(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CMD.DAT"));
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);

    boxes.clear();
    ASSERT_TRUE(end.mod().rejected().RejectAllAbstracts());
    end.end().release(ReleaseRequest::RejectAll);
    EXPECT_EQ(rejectedBytes(*h.s), 3 * kRecordBytes);
    EXPECT_EQ(rejectEvents(*h.s), 3);
    EXPECT_EQ(abstractsRejectedTwice(*h.s), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_FALSE(noteStands(*h.s, "AllDisposed.pending"));
}

// Mark for Release refused by a disk that fills once the edits database has
// taken the mark: the store is as it was, the edit results could not be put
// back. The box names the abstract whose edit results disagree and what puts
// them back; the next command (Release) does so first and releases nothing
// of it.
TEST(MarkRefusedWithItsEditResultsNotPutBack, TheBoxNamesTheAbstractAndTheNextCommandPutsThemBack)
{
    shell::test::ShellInstallation inst;
    const std::vector<int32_t> ids = takeInBundle(inst, 3);
    quarnel::test::installFaultVfs();
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    int32_t erring = 0;
    for (int32_t id : ids)
        if (storedFailures(*h.s->gEditDB, id) > 0) {
            erring = id;
            break;
        }
    ASSERT_NE(erring, 0);
    h.s->gCurrentRecord = shell::InProcessStore(h.s->stores(), h.s->inProcess()).pullAbstract(erring);
    setCrashPointHook([](const CrashPoint& p) {
        if (p.name && std::string(p.name) == "disposition-edits-committed")
            quarnel::test::armFaults({quarnel::test::kInProcessFile | quarnel::test::kEditsFile,
                                      quarnel::test::kWrite, 1, quarnel::test::Fault::DiskFull, true});
    });
    EXPECT_FALSE(end.mod().marks().ReleaseAbstract());
    setCrashPointHook({});
    quarnel::test::disarmFaults();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("\r\rThe abstracts are as they were before, but the edit results of abstract " +
                                         std::to_string(erring) +
                                         " in the edits database could not be put back as they were (database or "
                                         "disk is full), so they disagree with the in-process store for now: the "
                                         "next command, or the next start, puts them back first.\r"),
              std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_EQ(dispositionOf(*h.s->gEditDB, erring), "Release");

    boxes.clear();
    end.end().release(ReleaseRequest::Release);
    EXPECT_EQ(dispositionOf(*h.s->gEditDB, erring), "InProcess");
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB, erring), 1) << "erring and not marked: not released";
}

// The abort of the bundle in process whose removal of the registration the
// tracking file refuses (its writes failing): the program ends, with the
// box returned.
MessageBoxRequest abortCutByTheTrackingFile(shell::test::ShellInstallation& inst)
{
    quarnel::test::installFaultVfs();
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    quarnel::test::armFaults({quarnel::test::kTrackingFile, quarnel::test::kWrite | quarnel::test::kSync, 1,
                              quarnel::test::Fault::IoError, true});
    EXPECT_THROW(abortTheBundle(*h.s, end), FatalReport);
    quarnel::test::disarmFaults();
    EXPECT_EQ(boxes.shown().size(), 1u);
    return boxes.shown().empty() ? MessageBoxRequest{} : boxes.shown()[0];
}

fs::path putBackFile(shell::AppSession& s) { return fs::path(s.gCurrentUser->RawAbsDir()) / "CMD.DAT"; }

// The bundle aborted: its file back in the raw folder, nothing of it in the
// databases, no note left; and the next command takes the file in again.
void expectAbortedAndTakenInAgain(shell::AppSession& s)
{
    EXPECT_EQ(bundleRows(*s.gTrackDB), 0);
    EXPECT_EQ(registeredRows(*s.gTrackDB), 0);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_FALSE(noteStands(s, "Abort.pending"));
    ASSERT_TRUE(fs::exists(putBackFile(s)));
    ScriptedMessageBox boxes;
    takeIn(s, "CMD.DAT");
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 3);
    EXPECT_EQ(registeredRows(*s.gTrackDB), 3);
    EXPECT_EQ(bundleRows(*s.gTrackDB), 1);
}

// An abort whose removal of the registration the tracking file refuses
// (its writes failing) ends the program with a box that says how far it
// came (the file back in the raw folder, the abstracts out of the store)
// and that the next start finishes it; the next start does.
TEST(AbortCutByTheTrackingFile, TheBoxSaysHowFarItCameAndTheNextStartFinishesIt)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3);
    {
        const MessageBoxRequest box = abortCutByTheTrackingFile(inst);
        HeadlessProgram h(inst);
        EXPECT_TRUE(box.fatal);
        EXPECT_EQ(box.text.rfind("Application Error Message: (Error while aborting bundle.)\rModule: (DbModule)\r"
                                 "Function: (AbortBundle)\rSystem Error Message: ",
                                 0),
                  0u)
            << box.text;
        const fs::path target = putBackFile(*h.s);
        EXPECT_NE(box.text.find("\r\rThe abort is noted but stopped part-way: the bundle's file is back in the raw "
                                "folder as " +
                                target.string() +
                                ", 3 of its 3 abstracts are out of the in-process store, and its registration in "
                                "the tracking database is not yet removed.\rOnce the cause is mended, start Quarnel "
                                "again: the start finishes the abort."),
                  std::string::npos)
            << box.text;
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_TRUE(boxes.shown().empty());
    expectAbortedAndTakenInAgain(*h.s);
}

// The abort's note renamed into place, but its folder's flush failing (an
// I/O error): the note stands, so the box says the abort is noted, where
// the bundle stands and that the next start finishes it, never that nothing
// was changed; the next start does, without a word. Chosen, the abort stops
// before anything else is done; finished at a start, it stops after the
// stopped run's work, which the box counts from the stores.
TEST(AbortNoteNotFlushed, TheBoxSaysTheAbortIsNotedAndTheNextStartFinishesIt)
{
    const struct {
        const char* name;
        bool atStart;
        const char* afterTarget;   // what follows "is back in the raw folder as <file>"; none: the file is not
    } cases[] = {{"Abort Bundle", false, nullptr},
                 {"the start finishing an abort cut by the tracking file", true,
                  ", 3 of its 3 abstracts are out of the in-process store, and its registration in the tracking "
                  "database is not yet removed."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        takeInBundle(inst, 3);
        if (c.atStart)
            abortCutByTheTrackingFile(inst);
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            const fs::path notes = inProcessFolder(h.s->stores());
            quarnel::test::failFileCalls(notes, "fsync", EIO);
            if (c.atStart)
                EXPECT_THROW(end.recoverAtStart(), FatalReport);
            else
                EXPECT_THROW(abortTheBundle(*h.s, end), FatalReport);
            quarnel::test::stopFailingFileCalls();
            ASSERT_GT(quarnel::test::failedFileCalls(), 0);
            ASSERT_EQ(boxes.shown().size(), 1u);
            const MessageBoxRequest& box = boxes.shown()[0];
            EXPECT_TRUE(box.fatal);
            const std::string stands =
                c.afterTarget ? "the bundle's file is back in the raw folder as " + putBackFile(*h.s).string() +
                                    c.afterTarget
                              : "the bundle's file is not yet back in the raw folder, and its rows are all still in "
                                "the databases.";
            const fs::path note = h.s->gInProcessFolder->path() / "Abort.pending";
            EXPECT_NE(box.text.find("System Error Message: cannot write " + note.string() +
                                    ": flushing the folder: Input/output error\r\rThe abort is noted but stopped "
                                    "part-way: " +
                                    stands + "\rOnce the cause is mended, start Quarnel again: the start finishes "
                                             "the abort."),
                      std::string::npos)
                << box.text;
            EXPECT_EQ(box.text.find("nothing was changed"), std::string::npos) << box.text;
            EXPECT_TRUE(noteStands(*h.s, "Abort.pending"));
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        expectAbortedAndTakenInAgain(*h.s);
    }
}

// An abort done but for the removal of its note (an I/O error there): the
// box names the note and the error at once. The gate before the next
// command ends the note, so Open New Bundle takes the file in again with
// nothing left of the abort. Should the removal fail there too and the
// file be taken in all the same (the note then names a file no longer
// there), the note still stops nothing: the tab offers what the bundle
// taken in allows, the gate ends the note, and so does the next start,
// without a word, on either tracking database.
class AbortNoteNotRemoved : public ::testing::TestWithParam<DbProvider> {};

TEST_P(AbortNoteNotRemoved, IsNamedAtOnceAndNeverStopsWhatFollows)
{
    for (const bool lasting : {false, true}) {
        SCOPED_TRACE(lasting ? "the removal failing again before the take-in" : "the removal failing once");
        shell::test::ShellInstallation inst(GetParam());
        takeInBundle(inst, 3);
        fs::path note, named;
        std::string kept;
        {
            HeadlessProgram h(inst);
            HeadlessEnd end(*h.s);
            note = inProcessFolder(h.s->stores()) / "Abort.pending";
            named = h.s->gInProcessFolder->path() / "Abort.pending";
            const std::string box = "Bundle 1 was aborted, but the note of its abort, " + named.string() +
                                    ", could not be removed (Input/output error).\rNothing of the abort is left to "
                                    "do: Quarnel removes the note before your next command, or at its next start. "
                                    "Should this box come again, have the note removed.";
            {
                ScriptedMessageBox boxes;
                quarnel::test::failFileCalls(note, "unlink", EIO);
                abortTheBundle(*h.s, end);
                if (!lasting)
                    quarnel::test::stopFailingFileCalls();
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_EQ(boxes.shown()[0].text, box);
                EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Exclamation);
                EXPECT_TRUE(noteStands(*h.s, "Abort.pending"));
                EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
                EXPECT_TRUE(fs::exists(putBackFile(*h.s)));
            }
            {
                // Open New Bundle: its gate, then the take-in of the file put back.
                ScriptedMessageBox boxes;
                EXPECT_TRUE(end.mod().dispositions().allows(Command::TakeIn));
                if (lasting) {
                    ASSERT_EQ(boxes.shown().size(), 1u);
                    EXPECT_EQ(boxes.shown()[0].text, box);
                } else {
                    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
                }
                EXPECT_EQ(noteStands(*h.s, "Abort.pending"), lasting);
                quarnel::test::stopFailingFileCalls();
                boxes.clear();
                takeIn(*h.s, "CMD.DAT");
                EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
                EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
            }
            for (const Command command : {Command::Release, Command::HoldAll, Command::RejectAll, Command::Abort})
            {
                const CommandAnswer answer = whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), command, true);
                EXPECT_TRUE(answer.offered()) << static_cast<int>(command) << ": " << answer.why;
            }
            if (!lasting)
                continue;
            kept = quarnel::test::readFile(note);
            ScriptedMessageBox boxes;
            EXPECT_TRUE(end.mod().dispositions().answerNow(Command::Abort).runs());
            EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
            EXPECT_FALSE(noteStands(*h.s, "Abort.pending"));
        }
        // The same note at a start, as a program stopped since left it.
        quarnel::test::writeFile(named, kept);
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        EXPECT_FALSE(noteStands(*h.s, "Abort.pending"));
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, AbortNoteNotRemoved, shell::test::bothTrackingDatabases(), shell::test::trackingName);

// ---------------------------------------------------------------- a done note that cannot be removed

// The note of a command whose work is done but that cannot be removed (an I/O
// error at every removal of it, and at every rewrite of it as well once the
// command's last note stands): one box names it and the administrator's
// command that removes it, once however often the command writes and ends
// the note again; the program goes on as if it were gone, so that the
// command and the one after it finish, and every command the tab and the
// menus offer then runs (the gate's answer is theirs). Once the disk is
// mended, the next start removes the note without a word (finding the work
// of one it could not rewrite done).
TEST(DoneNoteNotRemoved, IsNamedOnceAndEveryCommandOfferedRuns)
{
    using Session = shell::AppSession;
    // The abstract with the reference number `id` on screen.
    const auto show = [](Session& s, int32_t id) {
        s.gCurrentRecord = shell::InProcessStore(s.stores(), s.inProcess()).pullAbstract(id);
    };
    const struct {
        const char* name;
        const char* note;
        const char* then;   // what its box says was finished
        int notes;          // how many times the command writes the note
        // The command, then the one after it; both succeed.
        std::function<bool(Session&, HeadlessEnd&, const std::vector<int32_t>&)> command, next;
    } cases[] = {
        {"Reject All", "RejAbs.pending", "Nothing it notes is left to do", 3,
         [](Session&, HeadlessEnd& end, const std::vector<int32_t>&) {
             return end.mod().rejected().RejectAllAbstracts();
         },
         [](Session&, HeadlessEnd& end, const std::vector<int32_t>&) {
             return end.end().release(ReleaseRequest::RejectAll);
         }},
        {"Hold, then Mark", "Dispositions.pending", "Nothing it notes is left to do", 1,
         [show](Session& s, HeadlessEnd& end, const std::vector<int32_t>& ids) {
             show(s, ids[0]);
             return end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
         },
         [show](Session& s, HeadlessEnd& end, const std::vector<int32_t>& ids) {
             show(s, ids[1]);
             return end.mod().marks().ReleaseAbstract();
         }},
        {"Mark, then Hold", "Dispositions.pending", "Nothing it notes is left to do", 1,
         [show](Session& s, HeadlessEnd& end, const std::vector<int32_t>& ids) {
             show(s, ids[0]);
             return end.mod().marks().ReleaseAbstract();
         },
         [show](Session& s, HeadlessEnd& end, const std::vector<int32_t>& ids) {
             show(s, ids[1]);
             return end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
         }},
        {"Hold All", "Moves.pending", "Nothing it notes is left to do", 1,
         [](Session&, HeadlessEnd& end, const std::vector<int32_t>&) {
             return end.mod().held().HoldAllAbstracts("OTH");
         },
         [](Session&, HeadlessEnd& end, const std::vector<int32_t>&) {
             return end.end().release(ReleaseRequest::HoldAll);
         }},
        {"the take-in's first edit run, then Release", "Intake.processing", "The bundle's first edit run is done", 1,
         [](Session& s, HeadlessEnd&, const std::vector<int32_t>&) {
             quarnel::test::writeFile(fs::path(s.gCurrentUser->RawAbsDir()) / "CMD.DAT", demoBundle('9', 3));
             takeIn(s, "CMD.DAT");
             return inProcessRows(*s.gInProcessDB) == 3;
         },
         [](Session&, HeadlessEnd& end, const std::vector<int32_t>&) {
             return end.end().release(ReleaseRequest::Release);
         }},
    };
    const Command commands[] = {Command::Hold,    Command::MarkForRelease, Command::Reject,  Command::HoldAll,
                                Command::MarkAll, Command::RejectAll,      Command::UnHold,  Command::UnReject,
                                Command::Unmark,  Command::Release,        Command::Abort,   Command::TakeIn,
                                Command::Pull,    Command::Resume};
    for (const bool rewritten : {true, false})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (rewritten ? "" : ", the note not rewritten either"));
        shell::test::ShellInstallation inst;
        const bool takingIn = std::string(c.note) == "Intake.processing";
        const std::vector<int32_t> ids = takingIn ? std::vector<int32_t>{} : takeInBundle(inst, 3);
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            const fs::path note = h.s->gInProcessFolder->path() / c.note;
            const fs::path failing = inProcessFolder(h.s->stores()) / c.note;
            if (rewritten) {
                quarnel::test::failFileCalls(failing, "unlink", EIO);
            } else {
                // Once the command's last note stands.
                auto seen = std::make_shared<std::pair<bool, int>>(false, 0);
                setCrashPointHook([&c, failing, seen](const CrashPoint&) {
                    const bool stands = fs::exists(failing);
                    if (stands && !seen->first && ++seen->second == c.notes)
                        quarnel::test::failFileCalls(failing, "unlink,rename to", EIO);
                    seen->first = stands;
                });
            }
            const auto told = [&] {
                std::vector<std::string> texts;
                for (const MessageBoxRequest& box : boxes.shown())
                    if (!ordinaryBox(box))
                        texts.push_back(box.text);
                return texts;
            };
            const std::vector<std::string> box = {
                "The note " + note.string() + " could not be removed (Input/output error). " + c.then +
                ": Quarnel passes the note over from now on, and removes it at its next start.\rShould this box "
                "come again, have your system administrator remove it, as root:\r\n    rm " +
                note.string()};
            EXPECT_TRUE(c.command(*h.s, end, ids));
            setCrashPointHook({});
            ASSERT_GT(quarnel::test::failedFileCalls(), 0);
            EXPECT_EQ(told(), box);
            EXPECT_EQ(quarnel::test::readFile(note).rfind("Quarnel note, format 2\nfinished\n", 0) == 0, rewritten);
            // What the windows offer now runs, and what they grey is refused.
            for (const Command command : commands) {
                const CommandAnswer offered = whatMayRun(h.s->stores(), h.s->inProcess(), h.s->objects(), command, true);
                const CommandAnswer gate = end.mod().dispositions().answerNow(command);
                EXPECT_EQ(gate.runs(), offered.runs()) << static_cast<int>(command) << ": " << gate.why << offered.why;
            }
            quarnel::test::failFileCalls(failing, "unlink", EIO);
            EXPECT_TRUE(c.next(*h.s, end, ids));
            EXPECT_EQ(told(), box) << boxesText(boxes);
            quarnel::test::stopFailingFileCalls();
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
        EXPECT_FALSE(noteStands(*h.s, c.note));
    }
}

// Reject All cut by the edits database once its first abstract, whose record
// type the registrar had changed, has left the store: the rejection left on
// its way is finished by finding the record in RejAbs.BUN (by the abstract's
// length, not its column 1), and the abstract gets its one reject event.
TEST(RejectAllCutAfterAnAbstractOfAnotherRecordTypeLeft, ItsRejectEventIsWrittenOnce)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3);
    quarnel::test::installFaultVfs();
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    const int32_t first = inprocess::InProcessTables(*h.s->gInProcessDB).idsInStoredOrder().front();
    h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET Abstract = 'N' || substr(Abstract, 2) WHERE AbsRefID = ?",
                               {Variant(first)});
    bool armed = false;
    setCrashPointHook([&armed](const CrashPoint& p) {
        if (p.name && std::string(p.name) == "reject-all-removed" && !armed) {
            armed = true;
            quarnel::test::armFaults({quarnel::test::kEditsFile, quarnel::test::kWrite | quarnel::test::kSync, 1,
                                      quarnel::test::Fault::IoError, false});
        }
    });
    EXPECT_FALSE(end.mod().rejected().RejectAllAbstracts());
    setCrashPointHook({});
    quarnel::test::disarmFaults();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Rejecting stopped part-way: 1 of the 3 abstracts are rejected; the other 2 "
                                         "are still in process."),
              std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_FALSE(noteStands(*h.s, "RejAbs.pending"));
    EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Reject Abstract", first), 1);
    EXPECT_EQ(rejectedBytes(*h.s), kRecordBytes);
}

// A run of the edits over the store (as Resume In-Process runs it) after
// Mark All, stopped once its counts are stored (the store refusing the marks'
// clearing): the marked abstracts are still marked in the store, as their
// edit results say, so a release takes them.
TEST(EditRunStoppedAfterMarkAll, TheMarkedAbstractsStayMarkedInTheStore)
{
    shell::test::ShellInstallation inst;
    takeInBundle(inst, 3);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    ASSERT_TRUE(end.mod().marks().ReleaseAllAbstract());
    const std::vector<int32_t> marked = inprocess::StoredFailures(*h.s->gEditDB, "TST").markedIds();
    ASSERT_FALSE(marked.empty());
    h.s->gInProcessDB->execute("CREATE TRIGGER refuse BEFORE UPDATE OF EditsError ON tblProcessHeld "
                               "WHEN NEW.EditsError = 0 BEGIN SELECT RAISE(ABORT, 'the store refuses'); END");
    EXPECT_THROW(runFirstEdits(*h.s), FatalReport);
    h.s->gInProcessDB->execute("DROP TRIGGER refuse");
    for (int32_t id : marked)
        EXPECT_EQ(h.s->gInProcessDB->scalar("SELECT EditsError FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)})
                      .toInt32(),
                  0)
            << id;
}

// ---------------------------------------------------------------- a server stop part-way

using quarnel::test::ServerAway;

// Stops the server at the `n`-th pass of the named point.
void stopServerAt(ServerAway& server, const std::string& point, int n)
{
    auto seen = std::make_shared<int>(0);
    setCrashPointHook([&server, point, n, seen](const CrashPoint& p) {
        if (p.name && point == p.name && ++*seen == n)
            server.leave();
    });
}

// Reject All cut by a server stop after its second abstract left the store:
// the box says it stopped part-way, where the abstracts stand and what Reject
// All again or the next start does; either then writes every abstract's one
// reject event.
TEST(RejectAllCutByAServerStop, TheBoxSaysWhereItStoppedAndNoRejectEventIsLost)
{
    const struct {
        const char* name;
        bool restart;
    } cases[] = {{"Reject All again", false}, {"the next start, then Reject All", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
        const std::vector<int32_t> ids = takeInBundle(inst, 5);
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            ServerAway server(*h.s->gTrackDB);
            stopServerAt(server, "reject-all-removed", 2);
            EXPECT_FALSE(end.mod().rejected().RejectAllAbstracts());
            setCrashPointHook({});
            ASSERT_EQ(boxes.shown().size(), 1u);
            const MessageBoxRequest& box = boxes.shown()[0];
            expectTheReportersBox(box);
            EXPECT_EQ(box.text.rfind("Application Error Message: (Error in Recording the rejecting abstracts)\r"
                                     "Module: (SystemModule)\rFunction: (RejectAllAbstracts)\rSystem Error Message: "
                                     "The connection to the database server ended, and it could not be made again: Could not connect "
                                     "to the database server (",
                                     0),
                      0u)
                << box.text;
            EXPECT_NE(box.text.find("accepting connections.\r\rRejecting stopped part-way: 2 of the 5 abstracts are rejected (the "
                                    "rejection of abstract " + std::to_string(ids[1]) + " is not finished); the other "
                                    "3 are still in process.\rResume In-Process finishes that rejection, then Reject "
                                    "All again rejects the others and releases the bundle; the next start finishes "
                                    "that rejection and "
                                    "leaves the others in process.\rTry again once the database server can be "
                                    "reached."),
                      std::string::npos)
                << box.text;
            EXPECT_EQ(box.text.find("nothing was lost"), std::string::npos) << box.text;
            EXPECT_EQ(box.text.find("nothing was in progress"), std::string::npos) << box.text;
            server.back();
            if (!c.restart) {
                boxes.clear();
                if (end.mod().rejected().RejectAllAbstracts())
                    end.end().release(ReleaseRequest::RejectAll);
            }
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        if (c.restart) {
            end.recoverAtStart();
            EXPECT_EQ(rejectEvents(*h.s), 2) << "the event of the abstract on its way is written";
            EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
            EXPECT_FALSE(noteStands(*h.s, "AllDisposed.pending"));
            if (end.mod().rejected().RejectAllAbstracts())
                end.end().release(ReleaseRequest::RejectAll);
        }
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        EXPECT_EQ(rejectedBytes(*h.s), 5 * kRecordBytes);
        EXPECT_EQ(rejectEvents(*h.s), 5);
        EXPECT_EQ(abstractsRejectedTwice(*h.s), 0);
        EXPECT_FALSE(noteStands(*h.s, "RejAbs.pending"));
    }
}

// Select Held Abstracts cut by a server stop after its first batch: the
// program ends with a box that says how far the pull came and what the next
// start does; the next start finishes the batch on its way.
TEST(PullCutByAServerStop, TheBoxSaysHowFarItCameAndTheNextStartFinishesIt)
{
    shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    constexpr int kHeld = 600;   // past one batch of the pull
    takeInBundle(inst, kHeld, FirstEdits::Skip);
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        ASSERT_TRUE(end.mod().held().HoldAllAbstracts("TST"));
        ASSERT_EQ(heldRowsFor(*h.s->gTrackDB, "TST"), kHeld);
    }
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        // The store emptied by the Hold All is ready for the pull.
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        const std::vector<int32_t> ids = heldIdsFor(*h.s->gTrackDB, "TST");
        ServerAway server(*h.s->gTrackDB);
        stopServerAt(server, "pull-noted", 2);
        EXPECT_THROW(end.mod().held().MoveAbstractsFromHeldToInProc(ids), FatalReport);
        setCrashPointHook({});
        ASSERT_EQ(boxes.shown().size(), 1u);
        const MessageBoxRequest& box = boxes.shown()[0];
        EXPECT_TRUE(box.fatal);
        EXPECT_EQ(box.text.rfind("Application Error Message: (Error in pulling the held abstracts back)\rModule: "
                                 "(SystemModule)\rFunction: (MoveAbstractsFromHeldToInProc)\rSystem Error Message: "
                                 "The connection to the database server ",
                                 0),
                  0u)
            << box.text;
        EXPECT_NE(box.text.find("accepting connections.\rPulling back stopped part-way: 500 of the 600 abstracts are in process, and "
                                "the next start finishes the pull of 100 more that were on their way.\rStart "
                                "Quarnel again once the database server can be reached."),
                  std::string::npos)
            << box.text;
        EXPECT_EQ(box.text.find("nothing was lost"), std::string::npos) << box.text;
        server.back();
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), kHeld);
    EXPECT_EQ(heldRows(*h.s->gTrackDB), 0);
    EXPECT_FALSE(noteStands(*h.s, "Moves.pending"));
}

// `work` with the server stopping at the first pass of `point` (none: at
// the first transaction of the tracking database once the store is empty):
// the text of its one box, which ends the program; the server is back.
std::string fatalBoxOfAStop(shell::AppSession& s, const char* point, const std::function<void()>& work)
{
    ScriptedMessageBox boxes;
    ServerAway server(*s.gTrackDB);
    bool away = false;
    if (point)
        stopServerAt(server, point, 1);
    else {
        Connection& in = *s.gInProcessDB;
        setCrashPointHook([&](const CrashPoint& p) {
            if (!away && p.connection && p.connection->provider() == DbProvider::PostgreSQL && p.statement &&
                std::string(p.statement) == "BEGIN" && inProcessRows(in) == 0) {
                away = true;
                server.leave();
            }
        });
    }
    EXPECT_THROW(work(), FatalReport);
    setCrashPointHook({});
    EXPECT_TRUE(point || away);
    server.back();
    EXPECT_EQ(boxes.shown().size(), 1u);
    if (boxes.shown().empty())
        return {};
    EXPECT_TRUE(boxes.shown()[0].fatal);
    return boxes.shown()[0].text;
}

// An abort cut by a server stop: the box gives the cause alone (not the
// connection's "nothing was lost", which is of one statement), says the
// abort is noted, where the bundle stands with the counts the abort read
// before the stop, or, finishing a stopped run's abort at a start, from the
// in-process store (none when it had read none), and that the next start
// finishes it once the server can be reached; the next start does.
TEST(AbortCutByAServerStop, TheBoxSaysWhatTheNoteHoldsAndTheNextStartFinishesIt)
{
    const struct {
        const char* name;
        const char* point;         // the server stops at its first pass; none: at the removal of the registration
        bool atStart;              // the abort cut once the file is back, then its finishing at the start
        const char* afterTarget;   // what follows "is back in the raw folder as <file>"
    } cases[] = {{"once the file is back", "abort-put-back", false, ", and its rows are all still in the databases."},
                 {"as the registration is removed", nullptr, false,
                  ", 3 of its 3 abstracts are out of the in-process store, and its registration in the tracking "
                  "database is not yet removed."},
                 {"the start finishing it, once the file is back again", "abort-put-back", true,
                  ", and 3 abstracts are still in the in-process store; the tracking database could not be read."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
        takeInBundle(inst, 3);
        if (c.atStart) {
            HeadlessProgram h(inst);
            HeadlessEnd end(*h.s);
            fatalBoxOfAStop(*h.s, "abort-put-back", [&] { abortTheBundle(*h.s, end); });
        }
        {
            HeadlessProgram h(inst);
            HeadlessEnd end(*h.s);
            const std::string box = fatalBoxOfAStop(*h.s, c.point, [&] {
                if (c.atStart)
                    end.recoverAtStart();
                else
                    abortTheBundle(*h.s, end);
            });
            EXPECT_EQ(box.rfind("Application Error Message: (Error while aborting bundle.)\rModule: (DbModule)\r"
                                "Function: (AbortBundle)\rSystem Error Message: The connection to the database "
                                "server ",
                                0),
                      0u)
                << box;
            EXPECT_NE(box.find("\r\rThe abort is noted but stopped part-way: the bundle's file is back in the raw "
                               "folder as " +
                               putBackFile(*h.s).string() + c.afterTarget +
                               "\rOnce the database server can be reached, start Quarnel again: the start finishes "
                               "the abort."),
                      std::string::npos)
                << box;
            EXPECT_EQ(box.find("nothing was lost"), std::string::npos) << box;
            EXPECT_EQ(box.find("nothing was in progress"), std::string::npos) << box;
            EXPECT_TRUE(noteStands(*h.s, "Abort.pending"));
            EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        expectAbortedAndTakenInAgain(*h.s);
    }
}

// A release cut by a server stop once its abstracts have left the store:
// its boxes say one thing (the abstracts are released, their events and
// edit results are finished later), and the next start finishes them.
TEST(ReleaseCutByAServerStop, ItsBoxesAgreeAndTheNextStartFinishesIt)
{
    shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    takeInBundle(inst, 3);
    {
        HeadlessProgram h(inst);
        NoDispositionHost host;
        ModSystem(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host).marks().ReleaseAllAbstract();
    }
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        ServerAway server(*h.s->gTrackDB);
        // The first transaction of the tracking database once the abstracts
        // have left the store: their release events.
        Connection& in = *h.s->gInProcessDB;
        bool away = false;
        setCrashPointHook([&](const CrashPoint& p) {
            if (!away && p.connection && p.connection->provider() == DbProvider::PostgreSQL && p.statement &&
                std::string(p.statement) == "BEGIN" && inProcessRows(in) == 0) {
                away = true;
                server.leave();
            }
        });
        end.end().release(ReleaseRequest::Release);
        setCrashPointHook({});
        ASSERT_TRUE(away);
        ASSERT_EQ(boxes.shown().size(), 2u);
        const std::string& first = boxes.shown()[0].text;
        const std::string holds = (fs::path(h.s->gQuarnedAbstractsDir) / "P0000001.BUN").string() +
                                  " holds all 3 abstracts of the release; all of them have left the in-process store.";
        EXPECT_NE(first.find("(Error in creating release file. The abstracts are released: " + holds +
                             " Finishing the release (the next release, or the next start of Quarnel) completes their "
                             "release events and edit results.)"),
                  std::string::npos)
            << first;
        EXPECT_NE(first.find("System Error Message: The connection to the database server was lost: "),
                  std::string::npos)
            << first;
        EXPECT_EQ(first.find("not saved"), std::string::npos) << first;
        EXPECT_EQ(boxes.shown()[1].text.rfind("The release did not finish.\r" + holds + "\rOnce the cause is mended, ",
                                              0),
                  0u)
            << boxes.shown()[1].text;
        server.back();
    }
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    ASSERT_EQ(boxes.shown().size(), 2u) << "the summary, then the offer of the reports";
    EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Relase Abstract"), 3);
    EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
}

// The end of a bundle cut by a server stop as its reports are written (OK
// to the offer, the server gone): the box says the end stopped part-way and
// what finishes it; Open New Bundle waits while the server is away, then it
// (or the next start) writes and offers the reports before the edit results
// are accumulated.
TEST(EndOfBundleCutByAServerStop, WhatFinishesItWritesAndOffersTheReports)
{
    const struct {
        const char* name;
        bool restart;
    } cases[] = {{"Open New Bundle", false}, {"the next start", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
        takeInBundle(inst, 3);
        const auto offered = [](const std::vector<MessageBoxRequest>& boxes) {
            return std::count_if(boxes.begin(), boxes.end(), [](const MessageBoxRequest& b) {
                return b.text == "Press OK to view, print, or save the KETREL report.?";
            });
        };
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            end.mod().marks().ReleaseAllAbstract();
            ServerAway server(*h.s->gTrackDB);
            const MessageBoxHandler answer = setMessageBoxHandler({});
            setMessageBoxHandler([&](const MessageBoxRequest& box) {
                const MsgResult r = answer(box);
                if (box.text.rfind("Press OK to view", 0) == 0)
                    server.leave();
                return r;
            });
            end.end().release(ReleaseRequest::Release);
            setMessageBoxHandler(answer);
            ASSERT_EQ(boxes.shown().size(), 3u) << "the summary, the offer, the failure";
            const std::string& box = boxes.shown()[2].text;
            EXPECT_NE(box.find("\r\rThe end of the bundle stopped part-way: its edit reports were not written.\rOnce "
                               "the database server can be reached, Open New Bundle, Select Held Abstracts or the "
                               "next start of Quarnel finishes it: the reports are written and offered first, then "
                               "the edit results accumulated."),
                      std::string::npos)
                << box;
            EXPECT_EQ(box.find("nothing was lost"), std::string::npos) << box;
            EXPECT_TRUE(end.viewedReports.empty());
            EXPECT_EQ(folderFiles(h.s->gReportsDir), 0u);
            const NoteRead<BundleEnding> note = readBundleEnding(inProcessFolder(h.s->stores()));
            ASSERT_TRUE(note.whole());
            EXPECT_EQ(note->stage, EndStage::Reports);
            if (!c.restart) {
                // Still away: the new bundle waits, the end as it was.
                boxes.clear();
                EXPECT_FALSE(end.end().finishLeftOver());
                ASSERT_EQ(boxes.shown().size(), 2u) << "the offer, the failure";
                EXPECT_NE(boxes.shown()[1].text.find("The end of the bundle stopped part-way"), std::string::npos);
                EXPECT_TRUE(readBundleEnding(inProcessFolder(h.s->stores())).whole());
                server.back();
                boxes.clear();
                EXPECT_TRUE(end.end().finishLeftOver());
                EXPECT_EQ(offered(boxes.shown()), 1);
                EXPECT_EQ(end.viewedReports.size(), 2u);
            }
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.recoverAtStart();
        EXPECT_EQ(offered(boxes.shown()), c.restart ? 1 : 0);
        EXPECT_EQ(end.viewedReports.size(), c.restart ? 2u : 0u);
        EXPECT_EQ(folderFiles(h.s->gReportsDir), 2u);
        EXPECT_EQ(storedFailures(*h.s->gEditDB), 0);
        EXPECT_GT(accumulatedRowsOfBundle(*h.s->gTrackDB, 1), 0);
        EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
    }
}

// The end of a bundle whose accumulation fails (the tracking file's disk
// failing) once its report offer is answered, OK or Cancel: the box says
// the end stopped part-way, how far it came and what finishes it, and the
// program goes on; once the disk is mended, what the box names (Open New
// Bundle's finish of the end first, or the next start) accumulates the edit
// results once, offering only reports that were written.
TEST(EndOfBundleAccumulationFailing, OkOrCancelToTheReportOfferSaysWhatFinishesIt)
{
    quarnel::test::installFaultVfs();
    const struct {
        const char* name;
        MsgResult answer;
        const char* says;
        size_t reports;
    } answers[] = {
        {"OK", MsgResult::OK,
         "\r\rThe end of the bundle stopped part-way: its edit reports were written, but its edit results are not "
         "yet accumulated.\rOnce the cause is mended, Open New Bundle, Select Held Abstracts or the next start of "
         "Quarnel finishes it",
         2},
        {"Cancel", MsgResult::Cancel,
         "\r\rThe end of the bundle stopped part-way: its edit reports were declined, and its edit results are not "
         "yet accumulated.\rOnce the cause is mended, Open New Bundle, Select Held Abstracts or the next start of "
         "Quarnel finishes it: the edit results are then accumulated.",
         0},
    };
    for (const auto& c : answers)
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (restart ? ", then the next start" : ", then Open New Bundle"));
            shell::test::ShellInstallation inst;
            takeInBundle(inst, 3);
            {
                HeadlessProgram h(inst);
                ScriptedMessageBox boxes;
                HeadlessEnd end(*h.s);
                end.mod().marks().ReleaseAllAbstract();
                const MessageBoxHandler scripted = setMessageBoxHandler({});
                setMessageBoxHandler([&](const MessageBoxRequest& box) {
                    const MsgResult r = scripted(box);
                    if (box.text.rfind("Press OK to view", 0) != 0)
                        return r;
                    quarnel::test::armFaults({quarnel::test::kTrackingFile,
                                              quarnel::test::kWrite | quarnel::test::kSync, 1,
                                              quarnel::test::Fault::IoError, true});
                    return c.answer;
                });
                EXPECT_NO_THROW(end.end().release(ReleaseRequest::Release));
                setMessageBoxHandler(scripted);
                quarnel::test::disarmFaults();
                ASSERT_EQ(boxes.shown().size(), 3u) << "the summary, the offer, the failure";
                const MessageBoxRequest& box = boxes.shown()[2];
                EXPECT_FALSE(box.fatal);
                EXPECT_NE(box.text.find("disk I/O error"), std::string::npos) << box.text;
                EXPECT_NE(box.text.find(c.says), std::string::npos) << box.text;
                EXPECT_EQ(folderFiles(h.s->gReportsDir), c.reports);
                const NoteRead<BundleEnding> note = readBundleEnding(inProcessFolder(h.s->stores()));
                ASSERT_TRUE(note.whole());
                EXPECT_EQ(note->stage, EndStage::Accumulate);
                if (!restart) {
                    boxes.clear();
                    EXPECT_TRUE(end.end().finishLeftOver());
                    EXPECT_EQ(boxes.shown().size(), c.reports > 0 ? 1u : 0u) << "the reports written, offered";
                }
            }
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd(*h.s).recoverAtStart();
            EXPECT_EQ(boxes.shown().size(), restart && c.reports > 0 ? 1u : 0u);
            EXPECT_EQ(storedFailures(*h.s->gEditDB), 0);
            EXPECT_GT(accumulatedRowsOfBundle(*h.s->gTrackDB, 1), 0);
            EXPECT_FALSE(noteStands(*h.s, "Release.pending"));
            EXPECT_EQ(folderFiles(h.s->gReportsDir), c.reports);
        }
}

// ---------------------------------------------------------------- a take-in cut part-way

// CUT.DAT, three abstracts, put in the registrar's raw folder; registered
// one a batch.
void putCutBundle(shell::AppSession& s)
{
    { std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "CUT.DAT", std::ios::binary) << demoBundle('9', 3); }
    s.gBundleEngine->setCommitEvery(1);
}

// A take-in whose registration stops after its first abstract: its boxes
// name the store that failed (the in-process store as such, never the
// tracking database; a server gone in the middle of the registration
// without "nothing was lost"), what was kept and what completes it, and a
// release is refused with that same way out. Once the cause is mended, Open
// New Bundle completes it and says so.
TEST(TakeInCutPartWay, ItsBoxesNameWhatFailedWhatWasKeptAndWhatCompletesIt)
{
    const struct {
        const char* name;
        DbProvider provider;
        // Makes the registration stop after its first abstract; returns the mend.
        std::function<std::function<void()>(shell::AppSession&)> cut;
        int registered;
        std::string stoppedBy, advice;
    } cases[] = {
        {"the in-process store refuses", DbProvider::SQLite,
         [](shell::AppSession& s) -> std::function<void()> {
             s.gInProcessDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblProcessHeld WHEN (SELECT COUNT(*) "
                                     "FROM tblProcessHeld) >= 1 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
             return [&s] { s.gInProcessDB->execute("DROP TRIGGER refuse"); };
         },
         1, "What stopped it: the in-process store ",
         "Once that is mended, choose Resume In-Process: it completes the take-in and runs the edits"},
        // None in the store: the main window offers Open New Bundle, not Resume.
        {"the in-process store refuses the first", DbProvider::SQLite,
         [](shell::AppSession& s) -> std::function<void()> {
             s.gInProcessDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblProcessHeld "
                                     "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
             return [&s] { s.gInProcessDB->execute("DROP TRIGGER refuse"); };
         },
         0, "What stopped it: the in-process store ",
         "Once that is mended, choose Open New Bundle and press OK: the take-in is completed first"},
        {"the server goes away", DbProvider::PostgreSQL,
         [](shell::AppSession& s) -> std::function<void()> {
             auto server = std::make_shared<ServerAway>(*s.gTrackDB);
             stopServerAt(*server, "register-committed", 1);
             return [server] {
                 setCrashPointHook({});
                 server->back();
             };
         },
         1, "What stopped it: the tracking database (The connection to the database server ",
         "Once the tracking database can be reached, choose Resume In-Process: it completes the take-in and runs "
         "the edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst(c.provider);
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        putCutBundle(*h.s);
        const std::function<void()> mend = c.cut(*h.s);
        takeIn(*h.s, "CUT.DAT");
        ASSERT_EQ(boxes.shown().size(), 2u) << "the engine's box, then the take-in's";
        const std::string& took = boxes.shown()[1].text;
        EXPECT_EQ(took.rfind("The take-in of CUT.DAT did not finish: " + std::to_string(c.registered) +
                                 " of its 3 abstracts are registered and kept in your in-process store, and none of "
                                 "them is shown for editing until all are; CUT.DAT is kept out of the raw folder "
                                 "until then, so that no one takes it in a second time.\r",
                             0),
                  0u)
            << took;
        EXPECT_NE(took.find(c.stoppedBy), std::string::npos) << took;
        EXPECT_NE(took.find(c.advice), std::string::npos) << took;
        for (const MessageBoxRequest& box : boxes.shown()) {
            EXPECT_EQ(box.text.find("nothing was lost"), std::string::npos) << box.text;
            EXPECT_EQ(box.text.find("nothing was in progress"), std::string::npos) << box.text;
            if (c.provider == DbProvider::SQLite) {
                EXPECT_EQ(box.text.find("tracking database"), std::string::npos) << box.text;
            }
        }

        // The release waits for the take-in, with the same way out.
        if (c.registered > 0) {
            boxes.clear();
            HeadlessEnd end(*h.s);
            end.end().release(ReleaseRequest::Release);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text,
                      "The take-in of the bundle is not finished (not all of its abstracts are registered), so its "
                      "abstracts cannot be released yet.\rOnce what stopped it is mended (its box said what), choose "
                      "Resume In-Process, or start Quarnel again: either completes the take-in, and the abstracts "
                      "can be released after their edits have run.");
        }

        mend();
        boxes.clear();
        takeIn(*h.s, "CUT.DAT");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind("The bundle taken in before (CUT.DAT) was not finished; it has been "
                                              "finished now",
                                              0),
                  0u)
            << boxes.shown()[0].text;
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    }
}

// The take-in's note cannot be flushed to disk (its folder's flush fails) at
// each of its stages: the error report names the note and what failed, says
// what was kept and what finishes the take-in; once mended, Open New Bundle
// does that and says what it did: a take-in not filed is undone (then taken
// in again), one filed is completed.
TEST(TakeInNoteNotFlushed, TheReportSaysWhatWasKeptAndOpenNewBundleFinishesIt)
{
    const struct {
        const char* name;
        const char* after;   // the failure begins after this point; none: at once
        bool filed;
    } cases[] = {{"the note of the take-in begun", nullptr, false},
                 {"the note of the bundle registered", "intake-converted", false},
                 {"the note of the bundle filed", "intake-registered", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        putCutBundle(*h.s);
        const fs::path notes = inProcessFolder(h.s->stores());
        if (!c.after)
            quarnel::test::failFileCalls(notes, "fsync", EIO);
        else
            setCrashPointHook([&](const CrashPoint& p) {
                if (p.name && std::string(p.name) == c.after)
                    quarnel::test::failFileCalls(notes, "fsync", EIO);
            });
        takeIn(*h.s, "CUT.DAT");
        setCrashPointHook({});
        quarnel::test::stopFailingFileCalls();
        ASSERT_GT(quarnel::test::failedFileCalls(), 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string& report = boxes.shown()[0].text;
        EXPECT_EQ(report.rfind("Error occurred in cmdOk_Click() event.\r\nError: cannot write " +
                                   (h.s->gInProcessFolder->path() / "Intake.pending").string() +
                                   ": flushing the folder: Input/output error(5)"
                                   "\r\n\r\n",
                               0),
                  0u)
            << report;
        EXPECT_NE(report.find(c.filed ? "Once the cause is mended, choose Open New Bundle and press OK: the take-in "
                                        "is completed first"
                                      : "Nothing of CUT.DAT was taken in, and it is back in the raw folder. Once the "
                                        "cause is mended, choose Open New Bundle and take it in again"),
                  std::string::npos)
            << report;
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);

        boxes.clear();
        takeIn(*h.s, "CUT.DAT");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find(c.filed ? "; it has been finished now" : "; what was begun of it has "
                                                                                      "been undone"),
                  std::string::npos)
            << boxes.shown()[0].text;
        if (!c.filed) {
            boxes.clear();
            takeIn(*h.s, "CUT.DAT");
            EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        }
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
        EXPECT_FALSE(fs::exists(fs::path(h.s->gCurrentUser->RawAbsDir()) / "CUT.DAT"));
    }
}

// ---------------------------------------------------------------- a single hold or rejection whose event is refused

// A Hold or a Reject whose event the tracking database refuses (its file's
// writes failing, or the server stopping once the abstract is set aside):
// the abstract is set aside all the same and the box names it and says its
// event is kept; the next command, or the next start, writes the event, and
// after the release the abstract has it exactly once. Set aside twice while
// the database refuses, it has both.
TEST(SetAsideWithItsEventRefused, TheEventIsKeptAndWrittenOnceByTheNextCommandOrTheStart)
{
    using inprocess::SetAsideStatus;
    const struct {
        const char* name;
        SetAsideStatus status;
        DbProvider provider;
        bool twice;     // rejected, taken back and rejected again while the database refuses
        bool restart;   // the next start writes it; else the next command (Mark for Release)
    } cases[] = {
        {"Hold, the tracking file failing, then Mark for Release", SetAsideStatus::Held, DbProvider::SQLite, false,
         false},
        {"Reject, the tracking file failing, then the next start", SetAsideStatus::Rejected, DbProvider::SQLite, false,
         true},
        {"Reject twice, the tracking file failing, then Mark for Release", SetAsideStatus::Rejected,
         DbProvider::SQLite, true, false},
        {"Hold, the server stopping, then the next start", SetAsideStatus::Held, DbProvider::PostgreSQL, false, true},
        {"Reject, the server stopping, then Mark for Release", SetAsideStatus::Rejected, DbProvider::PostgreSQL, false,
         false},
    };
    quarnel::test::installFaultVfs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst(c.provider);
        const std::vector<int32_t> ids = takeInBundle(inst, 3);
        const int32_t id = ids[0];
        const bool held = c.status == SetAsideStatus::Held;
        const char* event = held ? "Hold Abstract" : "Reject Abstract";
        const int expected = c.twice ? 2 : 1;
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            const auto show = [&](int32_t shown) {
                h.s->gCurrentRecord = shell::InProcessStore(h.s->stores(), h.s->inProcess()).pullAbstract(shown);
            };
            std::optional<ServerAway> server;
            if (c.provider == DbProvider::SQLite) {
                quarnel::test::armFaults({quarnel::test::kTrackingFile, quarnel::test::kWrite | quarnel::test::kSync,
                                          1, quarnel::test::Fault::IoError, true});
            } else {
                server.emplace(*h.s->gTrackDB);
                stopServerAt(*server, "disposition-edits-committed", 1);
            }
            show(id);
            EXPECT_TRUE(end.mod().setAside().TempHoldAbstract(c.status, held ? "OTH" : ""));
            if (c.twice) {
                EXPECT_TRUE(end.mod().setAside().UnHoldAllAbstracts(c.status));
                show(id);
                EXPECT_TRUE(end.mod().setAside().TempHoldAbstract(c.status, ""));
            }
            setCrashPointHook({});
            quarnel::test::disarmFaults();
            if (server)
                server->back();
            ASSERT_EQ(boxes.shown().size(), c.twice ? 2u : 1u);
            const MessageBoxRequest& box = boxes.shown()[0];
            expectTheReportersBox(box);
            EXPECT_EQ(box.text.rfind("Application Error Message: (The event \"" + std::string(event) +
                                         "\" of the abstract " + std::to_string(id) +
                                         " could not be written.)\rModule: (SystemModule)\rFunction: "
                                         "(TempHoldAbstract)\rSystem Error Message: ",
                                     0),
                      0u)
                << box.text;
            EXPECT_NE(box.text.find("\r\rThe abstract " + std::to_string(id) + " is " +
                                    (held ? "held for OTH, set aside until the release"
                                          : "set aside to be rejected at the release") +
                                    ". Its event is kept in the in-process store: the next command, or the next "
                                    "start, writes it (a single time) as soon as the tracking database takes it; "
                                    "Hold All, Reject All and Release wait until it is written.\rHave the cause "
                                    "mended (your system administrator can help); nothing needs to be done again."),
                      std::string::npos)
                << box.text;
            EXPECT_EQ(setAsideWithStatus(*h.s->gInProcessDB),
                      (std::vector<std::pair<int32_t, std::string>>{{id, held ? "H" : "R"}}));
            EXPECT_EQ(eventsNamed(*h.s->gTrackDB, event, id), 0);
            if (!c.restart) {
                boxes.clear();
                show(ids[1]);
                EXPECT_TRUE(end.mod().marks().ReleaseAbstract());
                EXPECT_TRUE(boxes.shown().empty());
                EXPECT_EQ(eventsNamed(*h.s->gTrackDB, event, id), expected);
            }
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.recoverAtStart();
        EXPECT_EQ(eventsNamed(*h.s->gTrackDB, event, id), expected);
        end.end().release(ReleaseRequest::Release);
        EXPECT_EQ(eventsNamed(*h.s->gTrackDB, event, id), expected);
        if (held)
            EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH", id), 1);
        else
            EXPECT_EQ(rejectedBytes(*h.s), kRecordBytes);
        EXPECT_TRUE(setAsideWithStatus(*h.s->gInProcessDB).empty());
    }
}

// A Hold stopped once the abstract is set aside, before its event is
// written or once it is written but still noted: the next start leaves the
// event exactly once, and a start after it adds none.
TEST(SetAsideStopped, TheNextStartLeavesItsEventOnce)
{
    for (const char* stop : {"set-aside-committed", "due-event-written"}) {
        SCOPED_TRACE(stop);
        shell::test::ShellInstallation inst;
        const std::vector<int32_t> ids = takeInBundle(inst, 2);
        runChildKilledAt([&] {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            h.s->gCurrentRecord = shell::InProcessStore(h.s->stores(), h.s->inProcess()).pullAbstract(ids[0]);
            dieAt(stop);
            end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
        });
        for (int start = 1; start <= 2; ++start) {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd end(*h.s);
            end.recoverAtStart();
            EXPECT_EQ(eventsNamed(*h.s->gTrackDB, "Hold Abstract", ids[0]), 1) << "start " << start;
            EXPECT_EQ(setAsideWithStatus(*h.s->gInProcessDB),
                      (std::vector<std::pair<int32_t, std::string>>{{ids[0], "H"}}));
        }
    }
}

} // namespace
} // namespace quarnel::disposition::test
