// Notes of the crash safety that cannot be read whole, and notes whose work
// the stores do not confirm: nothing of them is done, the start names them,
// and the registrar goes on where that is safe. (The program's own start
// with every note kind damaged every way: tests/app/program.)
#include "AppSession.h"
#include "BundleAbort.h"
#include "DamagedNotes.h"
#include "HeldAbstracts.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeFixture.h"
#include "NoteDamage.h"
#include "QuarnEngine.h"
#include "ReleaseFile.h"
#include "ShellServices.h"
#include "SqlStatement.h"
#include "TempDir.h"
#include "clsUser.h"

#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

// The bundles are taken in by the take-in, with its fixture.
using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

// Every kind's note cut at every byte, and damaged every other way, is read
// as damaged (never as no note, never acted on); whole, it is read whole.
TEST(NoteReaders, ReadANoteWholeOrNameWhatIsWrongWithIt)
{
    quarnel::test::TempDir dir;
    const fs::path folder = dir / "notes", aside = dir / "aside";
    fs::create_directories(folder);
    fs::create_directories(aside);
    // A folder its group may enter: a second name of a note there may be
    // another account's way to it (in the account's own folder it is a
    // snapshot's, below).
    fs::permissions(folder, fs::perms(0750));
    const NoteFacts facts = notedFactsIn(dir.path());
    for (NoteKind kind : kNoteKinds) {
        SCOPED_TRACE(noteFileName(kind));
        const std::string whole = wholeNote(kind, facts);
        quarnel::test::writeFile(notePath(folder, kind), whole);
        EXPECT_TRUE(damagedNotes(folder, facts.installation).empty()) << damagedNotes(folder, facts.installation).front().problem;
        const auto expectDamaged = [&](const std::string& what, const std::string& problem) {
            const std::vector<DamagedNote> damaged = damagedNotes(folder, facts.installation);
            ASSERT_EQ(damaged.size(), 1u) << what;
            EXPECT_EQ(damaged[0].kind, kind) << what;
            EXPECT_EQ(damaged[0].file, notePath(folder, kind)) << what;
            EXPECT_NE(damaged[0].problem.find(problem), std::string::npos) << what << ": " << damaged[0].problem;
        };
        for (size_t keep = 0; keep < whole.size(); ++keep) {
            quarnel::test::writeFile(notePath(folder, kind), whole.substr(0, keep));
            expectDamaged("cut after " + std::to_string(keep) + " bytes", keep == 0 ? "It is empty" : "");
        }
        const std::map<Damage::What, std::string> problems = {
            {Damage::Garbage, ""},
            {Damage::Link, "symbolic link"},
            {Damage::LinkToPipe, "symbolic link"},
            {Damage::Pipe, "named pipe"},
            {Damage::Directory, "It is a directory"},
            {Damage::OtherAccount, "belongs to the account nobody"},
            {Damage::SecondName, "It has a second name"}};
        for (const Damage& d : damagesOf(whole, false))
            if (problems.count(d.what)) {
                plantNote(folder, kind, whole, d, aside);
                expectDamaged(d.name(), problems.at(d.what));
            }
        removeNoteFile(folder, kind);
    }
}

// A note of the account's own folder with a second name (a snapshot backup
// taken while it stood, cp -al) is read whole, under a name of its own that
// its reader gives it; the snapshot's file is left as it was.
TEST(NoteReaders, ANoteWithASecondNameInTheAccountsOwnFolderIsReadUnderANameOfItsOwn)
{
    quarnel::test::TempDir dir;
    const fs::path folder = dir / "notes", aside = dir / "aside";
    fs::create_directories(folder);
    fs::create_directories(aside);
    fs::permissions(folder, fs::perms::owner_all);
    const NoteFacts facts = notedFactsIn(dir.path());
    for (NoteKind kind : kNoteKinds) {
        SCOPED_TRACE(noteFileName(kind));
        plantNote(folder, kind, wholeNote(kind, facts), {Damage::SecondName}, aside);
        const fs::path other = aside / ("second-name-" + noteFileName(kind));
        const std::string kept = standing(other);
        const auto inode = [](const fs::path& p) {
            struct stat st {};
            return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
        };
        const ino_t snapshots = inode(other);
        const std::vector<DamagedNote> damaged = damagedNotes(folder, facts.installation);
        EXPECT_TRUE(damaged.empty()) << damaged.front().problem;
        EXPECT_EQ(fs::hard_link_count(notePath(folder, kind)), 1u);
        EXPECT_EQ(standing(notePath(folder, kind)), kept);
        EXPECT_EQ(standing(other), kept);
        EXPECT_EQ(inode(other), snapshots);
        EXPECT_NE(inode(notePath(folder, kind)), snapshots);
        removeNoteFile(folder, kind);
    }
}

// A pull's note gives the mark of each hold it copied, every abstract's or
// (noted before the marks were) none; anything between is damaged.
TEST(NoteReaders, APullsNoteGivesTheMarkOfEachHoldItCopiedOrNone)
{
    quarnel::test::TempDir dir;
    writeNote(dir.path(), NoteKind::Moves, {"pull", "token t1", "5 0123456789abcdef", "6 fedcba9876543210", "claimed", "5"});
    const NoteRead<HeldMove> marked = readMoveNote(dir.path());
    ASSERT_TRUE(marked.whole());
    EXPECT_EQ(marked->ids, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(marked->holds, (std::vector<std::string>{"0123456789abcdef", "fedcba9876543210"}));
    EXPECT_EQ(marked->claimed, (std::vector<int32_t>{5}));
    const std::vector<std::vector<std::string>> damaged = {
        {"pull", "token t1", "5 0123456789abcdef", "6"},
        {"pull", "token t1", "5", "6 0123456789abcdef"},
        {"pull", "token t1", "5 0123456789abcde", "6 0123456789abcdef"},
        {"pull", "token t1", "5 0123456789ABCDEF"},
        {"hold OTH", "token t1", "5 0123456789abcdef"},
        {"pull", "token t1", "5 0123456789abcdef", "claimed", "5 0123456789abcdef"}};
    for (const std::vector<std::string>& lines : damaged) {
        removeNoteFile(dir.path(), NoteKind::Moves);
        writeNote(dir.path(), NoteKind::Moves, lines);
        EXPECT_TRUE(readMoveNote(dir.path()).damaged().has_value()) << lines[2];
    }
}

// A damaged note is never replaced by a command's own note.
TEST(NoteReaders, ADamagedNoteIsNeverWrittenOver)
{
    quarnel::test::TempDir dir;
    quarnel::test::writeFile(notePath(dir.path(), NoteKind::Moves), "hold DEM\n1\nzz\n");
    EXPECT_THROW(writeNote(dir.path(), NoteKind::Moves, {"pull", "1"}), std::runtime_error);
    EXPECT_EQ(quarnel::test::readFile(notePath(dir.path(), NoteKind::Moves)), "hold DEM\n1\nzz\n");
}

// A bundle of three taken in for the test user, with the tests' view of
// what the registrar's stores and folders hold.
struct BundleInWork {
    explicit BundleInWork(DbProvider tracking = DbProvider::SQLite) : inst(tracking)
    {
        HeadlessProgram h(inst);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', 3);
        ScriptedMessageBox boxes;
        takeIn(*h.s, "B.DAT");
        ids = inProcessIds(*h.s->gInProcessDB);
        bundleId = shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetActiveBundleID();
    }
    shell::test::ShellInstallation inst;
    std::vector<int32_t> ids;
    int32_t bundleId = 0;
};

// What a damaged note of each kind lets the registrar do after the start:
// every move across stores waits; opening and correcting the abstracts
// goes on unless the store itself is in doubt (a take-in's note), and
// holding, rejecting and marking one at a time unless the note is the one
// those write (the dispositions').
struct WaitCase {
    NoteKind kind;
    bool resume;    // the abstracts can be opened
    bool dispose;   // one abstract can be held, rejected, marked
};

class DamagedNoteAfterTheStart : public ::testing::TestWithParam<WaitCase> {};

TEST_P(DamagedNoteAfterTheStart, TheRegistrarWorksWhereItIsSafeAndTheRestWaitsNamingTheNote)
{
    const WaitCase c = GetParam();
    BundleInWork bundle;
    ProgramForUser tst(bundle.inst, "TST");
    shell::AppSession& s = tst.session();
    const fs::path folder = inProcessFolder(s.stores());
    const fs::path note = notePath(folder, c.kind);
    quarnel::test::writeFile(note, "zz\n");
    std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "NEW.DAT", std::ios::binary) << demoBundle('9', 2);
    const std::string before = registrarsWorld(s);

    ScriptedMessageBox boxes;
    tst.services().StartupFinished(s);
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The box names the note by its folder's own name.
    const std::string named = (s.gInProcessFolder->path() / note.filename()).string();
    EXPECT_NE(boxes.shown()[0].text.find(named), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(registrarsWorld(s), before);

    // Each refused command says so in one box naming the note, and changes nothing.
    const auto refused = [&](const std::string& what, const std::string& lead, const std::function<void()>& command) {
        SCOPED_TRACE(what);
        const std::string was = registrarsWorld(s);
        boxes.clear();
        command();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind(lead, 0), 0u) << boxes.shown()[0].text;
        EXPECT_NE(boxes.shown()[0].text.find(named), std::string::npos);
        EXPECT_EQ(registrarsWorld(s), was);
    };
    HeadlessEnd end(s);
    if (c.resume) {
        boxes.clear();
        tst.services().run(shell::ShellCommand::ResumeInProcess, s, nullptr, false);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
        EXPECT_NE(shownAbsRefIdOrZero(s.gCurrentRecord), 0) << "an abstract is open";
    } else {
        refused("Resume In-Process", "The abstracts in process cannot be opened now.",
                [&] { tst.services().run(shell::ShellCommand::ResumeInProcess, s, nullptr, false); });
        s.gCurrentRecord = shell::InProcessStore(s.stores(), s.inProcess()).pullAbstract(bundle.ids[0]);
    }
    if (c.dispose) {
        boxes.clear();
        EXPECT_TRUE(end.mod().marks().ReleaseAbstract());
        EXPECT_EQ(editsError(*s.gInProcessDB, shownAbsRefIdOrZero(s.gCurrentRecord)), 0) << "marked";
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_TRUE(end.mod().marks().UndoReleaseAllAbstract());
    } else {
        refused("Mark for Release", "No abstract can be held, rejected or marked now.",
                [&] { EXPECT_FALSE(end.mod().marks().ReleaseAbstract()); });
        refused("Hold", "No abstract can be held, rejected or marked now.", [&] {
            EXPECT_FALSE(end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "TST"));
        });
    }
    refused("a take-in", "No bundle can be taken in now.", [&] { takeIn(s, "NEW.DAT"); });
    refused("Select Held Abstracts", "No held abstract can be pulled back now.",
            [&] { EXPECT_TRUE(end.mod().held().MoveAbstractsFromHeldToInProc({bundle.ids[0]}).empty()); });
    refused("Hold All", "Hold All and Reject All cannot run now.",
            [&] { EXPECT_FALSE(end.mod().held().HoldAllAbstracts("TST")); });
    refused("Reject All", "Hold All and Reject All cannot run now.",
            [&] { EXPECT_FALSE(end.mod().rejected().RejectAllAbstracts()); });
    refused("Release", "The bundle cannot be released now.",
            [&] { end.end().release(ReleaseRequest::Release); });
    EXPECT_EQ(whatMayRun(s.stores(), s.inProcess(), s.objects(), Command::Abort, true).why.rfind(
                  "The bundle cannot be aborted now.", 0),
              0u);
    const fs::path accepted = fs::path(s.gCurrentUser->AccBunDir()) / acceptedCopyName(bundle.bundleId);
    refused("Abort Bundle", "The bundle cannot be aborted now.", [&] {
        end.mod().abort().AbortBundle(bundle.bundleId, {},
                                      BundleAbort::PutBack{accepted, fs::path(s.gCurrentUser->RawAbsDir()) / "B.DAT"});
    });
    EXPECT_EQ(quarnel::test::readFile(note), "zz\n");

    // Mended (here: removed), the work goes on.
    fs::remove(note);
    boxes.clear();
    end.end().release(ReleaseRequest::Release);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 3) << "nothing was marked, nothing released";
    EXPECT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].title, std::optional<std::string>("Quarnel Release"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedNoteAfterTheStart,
                         ::testing::Values(WaitCase{NoteKind::Intake, false, false},
                                           WaitCase{NoteKind::Processing, false, false},
                                           WaitCase{NoteKind::Dispositions, true, false},
                                           WaitCase{NoteKind::Moves, true, true},
                                           WaitCase{NoteKind::RejectedAbstract, true, true},
                                           WaitCase{NoteKind::WholeDisposition, true, true},
                                           WaitCase{NoteKind::BundleEnding, true, true},
                                           WaitCase{NoteKind::Abort, true, true}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                             std::string name = noteFileName(info.param.kind);
                             for (char& ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

// The box's advice, followed, for the notes whose removal the start makes
// good from what the stores show: a release stopped once its file held
// every abstract and the store was empty (its note at its "released"
// stage), and a Hold All that held every abstract, stopped before its
// release. The note then loses its closing line: the start names it and
// says what the next start does once it is removed; removed as advised, the
// next start ends the bundle that never ended: its summary (what the release
// file holds), the report offer and the accumulation of its stored failures.
struct RemovedCase {
    const char* name;
    NoteKind kind;
    int32_t released;   // the abstracts the release file holds
};

class DamagedNoteRemoved : public ::testing::TestWithParam<RemovedCase> {};

TEST_P(DamagedNoteRemoved, TheNextStartEndsTheBundleTheStoresShowEmptied)
{
    const RemovedCase c = GetParam();
    BundleInWork bundle;
    int32_t failures = 0;
    {
        HeadlessProgram h(bundle.inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        failures = storedFailures(*h.s->gEditDB);
        if (c.kind == NoteKind::WholeDisposition) {
            ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));
        } else {
            end.mod().marks().ReleaseAllAbstract();
        }
    }
    ASSERT_GT(failures, 0);
    if (c.kind == NoteKind::BundleEnding)
        runChildKilledAt([&] {
            HeadlessProgram h(bundle.inst);
            ScriptedMessageBox boxes;
            dieAt("release-engine-done");
            HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
        });
    fs::path note;
    {
        HeadlessProgram h(bundle.inst);
        note = notePath(h.s->gInProcessFolder->path(), c.kind);
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    }
    std::string text = quarnel::test::readFile(note);
    ASSERT_TRUE(text.ends_with("\nend\n"));
    text.resize(text.size() - 4);
    quarnel::test::writeFile(note, text);
    {
        ProgramForUser tst(bundle.inst, "TST");
        ScriptedMessageBox boxes;
        tst.services().StartupFinished(tst.session());
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string& box = boxes.shown()[0].text;
        EXPECT_NE(box.find(note.string()), std::string::npos) << box;
        EXPECT_NE(box.find("Once it is removed, Quarnel's next start "), std::string::npos) << box;
        EXPECT_EQ(storedFailures(*tst.session().gEditDB), failures) << "nothing done";
    }
    fs::remove(note);
    ProgramForUser tst(bundle.inst, "TST");
    shell::AppSession& s = tst.session();
    ScriptedMessageBox boxes;
    tst.services().StartupFinished(s);
    ASSERT_EQ(boxes.shown().size(), 2u) << "nothing finished or said";
    const std::string file = (fs::path(s.gQuarnedAbstractsDir) / release::releaseFileName(bundle.bundleId)).string();
    EXPECT_EQ(boxes.shown()[0].text,
              std::to_string(c.released) + " abstracts rebundled as \r" +
                  (c.released > 0 ? file : "(no release file: no abstract was released)") +
                  "\r0 abstracts remain in-process.");
    EXPECT_EQ(boxes.shown()[1].text, "Press OK to view, print, or save the KETREL report.?");
    EXPECT_EQ(tst.viewedReports.size(), 2u);
    EXPECT_EQ(storedFailures(*s.gEditDB), 0);
    EXPECT_EQ(accumulatedRows(*s.gTrackDB), failures);
    EXPECT_FALSE(fs::exists(note));
    // Once ended, a start has nothing more to do.
    boxes.clear();
    tst.services().StartupFinished(s);
    for (const MessageBoxRequest& b : boxes.shown())
        ADD_FAILURE() << "box: " << b.text;
}

INSTANTIATE_TEST_SUITE_P(Notes, DamagedNoteRemoved,
                         ::testing::Values(RemovedCase{"ReleaseStoppedAtItsSummary", NoteKind::BundleEnding, 3},
                                           RemovedCase{"HoldAllStoppedBeforeItsRelease", NoteKind::WholeDisposition, 0}),
                         [](const ::testing::TestParamInfo<RemovedCase>& info) { return info.param.name; });

// An abort is finished only with the bundle's file at hand: back at its
// target, or in the accepted copy to put back from. Without either the
// start removes nothing and names the note; once the copy is back, the next
// start finishes the abort. A target in a folder the raw folder's check
// refuses (a raw folder chosen for that run, since given to another group)
// is no file at hand either; with the copy back, the file goes back into
// the raw folder set at login, and a box says so.
TEST(AbortNote, WithoutTheBundlesFileAtHandNothingIsRemoved)
{
    for (const bool refusedFolder : {false, true}) {
        SCOPED_TRACE(refusedFolder ? "a target in a folder of another group" : "a target in the raw folder");
        BundleInWork bundle;
        HeadlessProgram h(bundle.inst);
        shell::AppSession& s = *h.s;
        const fs::path raw = s.gCurrentUser->RawAbsDir(), other = bundle.inst.root() / "Raw2";
        fs::create_directory(other);
        ASSERT_EQ(::chown(other.c_str(), static_cast<uid_t>(-1), 65534), 0);
        const fs::path accepted = fs::path(s.gCurrentUser->AccBunDir()) / acceptedCopyName(bundle.bundleId);
        const fs::path target = (refusedFolder ? other : raw) / "B.DAT";
        const fs::path away = bundle.inst.root() / "away.BUN";
        writeNote(inProcessFolder(s.stores()), NoteKind::Abort,
                  {std::to_string(bundle.bundleId), accepted.string(), target.string()});
        fs::rename(accepted, away);
        const std::string before = registrarsWorld(s);
        {
            ScriptedMessageBox boxes;
            HeadlessEnd(s).recoverAtStart();
            ASSERT_EQ(boxes.shown().size(), 1u);
            const std::string& text = boxes.shown()[0].text;
            EXPECT_NE(text.find(notePath(s.gInProcessFolder->path(), NoteKind::Abort).string()), std::string::npos)
                << text;
            EXPECT_NE(text.find(refusedFolder ? "it is not a folder of the installation's group"
                                              : "but neither is there"),
                      std::string::npos)
                << text;
            EXPECT_EQ(registrarsWorld(s), before);
            EXPECT_EQ(registeredRows(*s.gTrackDB), 3);
        }
        fs::rename(away, accepted);
        ScriptedMessageBox boxes;
        HeadlessEnd(s).recoverAtStart();
        if (refusedFolder) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_NE(boxes.shown()[0].text.find("as " + (raw / "B.DAT").string()), std::string::npos)
                << boxes.shown()[0].text;
            EXPECT_TRUE(folderEntries(other).empty());
        } else {
            EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
        }
        EXPECT_EQ(fs::file_size(raw / "B.DAT"), 3u * (6694u + 2u)) << "the file is back";
        EXPECT_EQ(bundleRows(*s.gTrackDB), 0);
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_FALSE(fs::exists(accepted));
        EXPECT_FALSE(fs::exists(notePath(inProcessFolder(s.stores()), NoteKind::Abort)));
    }
}

// An abort stopped once it was done but for its note (its archive not yet
// removed either), its file then taken in again by a colleague on the
// workstation: the bundle is no longer registered and nothing of it is left
// in the registrar's store, so there is nothing to finish. The start ends
// the note (and removes the archive left) with no box, the registrar works
// on, and the colleague's bundle stays as it is.
class AbortNoteOfABundleTakenInAgain : public ::testing::TestWithParam<DbProvider> {};

TEST_P(AbortNoteOfABundleTakenInAgain, IsEndedAtTheStart)
{
    BundleInWork bundle(GetParam());
    const std::string digits = acceptedCopyName(bundle.bundleId).substr(1, 7);
    fs::path folder, archive;
    {
        HeadlessProgram h(bundle.inst);
        ScriptedMessageBox boxes;
        addUser(*h.s, "OTH", "Other, Otto");
        folder = h.s->gInProcessFolder->path();
        const fs::path accepted = fs::path(h.s->gCurrentUser->AccBunDir()) / acceptedCopyName(bundle.bundleId);
        const fs::path target = fs::path(h.s->gCurrentUser->RawAbsDir()) / "B.DAT";
        archive = fs::path(h.s->gCurrentUser->ArchBunDir()) / ("Z" + digits + ".BUN");
        ASSERT_TRUE(fs::exists(archive));
        fs::copy_file(archive, bundle.inst.root() / "archive.BUN");
        HeadlessEnd(*h.s).mod().abort().AbortBundle(bundle.bundleId, {}, BundleAbort::PutBack{accepted, target});
        writeNote(folder, NoteKind::Abort, {std::to_string(bundle.bundleId), accepted.string(), target.string()});
        fs::copy_file(bundle.inst.root() / "archive.BUN", archive);
    }
    {
        HeadlessProgram o(bundle.inst, "OTH");
        ScriptedMessageBox boxes;
        takeIn(*o.s, "B.DAT");
        ASSERT_EQ(inProcessRows(*o.s->gInProcessDB), 3);
    }
    HeadlessProgram h(bundle.inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    for (const MessageBoxRequest& b : boxes.shown())
        ADD_FAILURE() << "box: " << b.text;
    EXPECT_FALSE(fs::exists(notePath(folder, NoteKind::Abort)));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(refusedForDamagedNotes(folder, NoteWork::TakeIn, notesInstallation(h.s->objects())), "");
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
    EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
}

INSTANTIATE_TEST_SUITE_P(Tracking, AbortNoteOfABundleTakenInAgain, shell::test::bothTrackingDatabases(),
                         shell::test::trackingName);

// A rejection into RejAbs.BUN is finished only for what the stores confirm:
// the abstract's record in the file after the noted length, and the
// abstract out of the store (or taken out now).
struct RejectCase {
    const char* name;
    int which;          // the abstract named (0..2), or -1: one never registered
    bool appended;      // its record follows the noted length in the file
    bool outOfStore;    // it had left the store before the stop
    bool rejected;      // the start finishes the rejection
};

class RejectNoteAtTheStart : public ::testing::TestWithParam<std::tuple<RejectCase, DbProvider>> {};

TEST_P(RejectNoteAtTheStart, FinishesOnlyWhatTheStoresConfirm)
{
    const auto [c, tracking] = GetParam();
    BundleInWork bundle(tracking);
    HeadlessProgram h(bundle.inst);
    shell::AppSession& s = *h.s;
    HeadlessEnd end(s);
    const int32_t id = c.which < 0 ? 999999 : bundle.ids[static_cast<size_t>(c.which)];
    const std::string record = c.which < 0 ? std::string() : abstractText(*s.gInProcessDB, id);
    // Another registrar's abstract before, the noted length after it.
    end.mod().rejected().AppendRejectedAbstract(abstractText(*s.gInProcessDB, bundle.ids[2]));
    const uintmax_t length = fs::file_size(end.mod().rejected().rejectedAbstractsFile());
    if (c.appended)
        end.mod().rejected().AppendRejectedAbstract(record);
    if (c.outOfStore)
        inOneTransaction(*s.gInProcessDB, [&] { inprocess::InProcessTables(*s.gInProcessDB).remove(id); });
    writeNote(inProcessFolder(s.stores()), NoteKind::RejectedAbstract,
              {std::to_string(id) + " " + std::to_string(length) + " store 0"});
    const auto rejectEvents = [&] {
        return eventsNamed(*s.gTrackDB, "Reject Abstract", id);
    };
    const int32_t inProcessBefore = inProcessRows(*s.gInProcessDB);
    const uintmax_t fileBefore = fs::file_size(end.mod().rejected().rejectedAbstractsFile());

    ScriptedMessageBox boxes;
    end.recoverAtStart();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
    EXPECT_EQ(rejectEvents(), c.rejected ? 1 : 0);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB, id), c.rejected || c.outOfStore ? 0 : 1);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), inProcessBefore - (c.rejected && !c.outOfStore ? 1 : 0));
    EXPECT_EQ(fs::file_size(end.mod().rejected().rejectedAbstractsFile()), fileBefore) << "the file is never cut";
    if (c.which >= 0 && storedFailures(*s.gEditDB, id) > 0) {
        EXPECT_EQ(failuresWithDisposition(*s.gEditDB, "Rejected", id) > 0, c.rejected);
    }
    EXPECT_FALSE(fs::exists(notePath(inProcessFolder(s.stores()), NoteKind::RejectedAbstract)));
}

const RejectCase kRejectCases[] = {
    {"NeverRegistered", -1, false, true, false},
    {"AppendedStillInTheStore", 0, true, false, true},
    {"AppendedAndOutOfTheStore", 0, true, true, true},
    {"NotAppendedStillInTheStore", 1, false, false, false},
    {"NotAppendedOutOfTheStore", 1, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RejectNoteAtTheStart,
                         ::testing::Combine(::testing::ValuesIn(kRejectCases),
                                            ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL)),
                         [](const ::testing::TestParamInfo<std::tuple<RejectCase, DbProvider>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    quarnel::test::providerName(std::get<1>(info.param));
                         });

} // namespace
} // namespace quarnel::disposition::test
