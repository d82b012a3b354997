// A raw folder the administrator has made a drop folder with the sticky bit
// (chmod +t, as drop folders often are), into which a colleague of the
// installation's group, the account that receives the bundles, puts them:
// there only a file's owner, the folder's owner or the administrator may
// remove or replace it. A file of the colleague's cannot leave the raw folder
// once taken in, and would be listed and taken in again: it is not taken in
// (an archive is not unpacked), with a box saying which file, why and what
// lets it be taken in; once the administrator has given it to the registrar,
// it is. An abort whose file would go back over a file of the colleague's
// asks for another name; one noted before the colleague's file came is
// finished by the start beside it. The same colleague's delivery in the
// raw folder as the set-up makes it (open to the group, no sticky bit),
// which the registrar may replace: the abort asks before, saying whose it
// is, and replaces nothing else, live or at the start. And a removal that
// fails on any folder (a failing disk) never leaves a bundle to be taken in
// twice unsaid. Played as root with account and group numbers the test
// picks.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "CrashPoints.h"
#include "FileCalls.h"
#include "GroupOfRegistrars.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "NoteFile.h"
#include "RawFolder.h"
#include "TempDir.h"
#include "clsUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

namespace qt = quarnel::test;
using qt::folderEntries;
using qt::readFile;
using qt::writeFile;

// An installation shared with the two registrars' group as the set-up
// shares it, its raw folder given the sticky bit by the administrator (or,
// not `sticky`, as the set-up leaves it), and work done in a process of
// either account, as the program starts it (0 when none of its checks
// failed).
struct DropFolder {
    explicit DropFolder(bool sticky = true)
    {
        shareWithGroup(inst.root(), accounts.group, true);
        give(raw, 0, accounts.group, 02770 | (sticky ? S_ISVTX : 0));
    }
    int registrar(const std::function<void()>& work) const
    {
        return as(accounts.registrar, accounts.registrarOwn, work);
    }
    int colleague(const std::function<void()>& work) const
    {
        return as(accounts.colleague, accounts.colleagueOwn, work);
    }
    // What a box says of a file of the colleague's in the raw folder.
    std::string colleaguesFile(const std::string& name) const
    {
        return (raw / name).string() + " is a plain file of the account " + std::to_string(accounts.colleague.uid) +
               ", and its folder " + raw.string() +
               " has the sticky bit: only that account, the folder's owner root or the administrator may remove or "
               "replace it.";
    }

    const TwoRegistrars accounts;
    const shell::test::ShellInstallation inst;
    const fs::path raw = inst.root() / "Raw";

private:
    int as(const qt::Account& account, gid_t own, const std::function<void()>& work) const
    {
        return qt::runAs(account, own, accounts.group, [&] {
            ::umask(007);
            keepInstallationGroupOfWrittenFiles(inst.root());
            work();
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
    }
};

bool playsAccounts() { return ::geteuid() == 0; }

// The registrar's own RS.TXT (`bundle`) taken in from the drop folder, then
// `thenAsRegistrar` done in the registrar's process; then the colleague's
// next delivery, `delivery`, under the same name.
void takenInThenDelivered(const DropFolder& drop, const std::string& bundle, const std::string& delivery,
                          const std::function<void()>& thenAsRegistrar = {})
{
    EXPECT_EQ(drop.registrar([&] {
                  writeFileAtomically(drop.raw / "RS.TXT", bundle);
                  {
                      HeadlessProgram h(drop.inst);
                      ScriptedMessageBox boxes;
                      takeIn(*h.s, "RS.TXT");
                      EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
                  }
                  if (thenAsRegistrar)
                      thenAsRegistrar();
              }),
              0);
    ASSERT_EQ(drop.colleague([&] { writeFileAtomically(drop.raw / "RS.TXT", delivery); }), 0);
}

// In the registrar's process: Abort Bundle, its Save As answered with the
// proposed name, killed once the abort is noted, before its file is put back.
void abortKilledAfterItsNote(const DropFolder& drop)
{
    runChildKilledAt([&] {
        HeadlessProgram k(drop.inst);
        ScriptedMessageBox killed;
        dieAt("abort-noted");
        ProposedSaveAs view;
        abortBundle(*k.s, view);
    });
}

// `names` added to the names of a folder, in its order.
std::vector<std::string> with(std::vector<std::string> entries, const std::vector<std::string>& names)
{
    entries.insert(entries.end(), names.begin(), names.end());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// No take-in folder ("temp." or "temp1.") is left in the raw folder.
void expectNoTakeInFolderLeft(const fs::path& raw)
{
    for (const std::string& name : folderEntries(raw))
        EXPECT_NE(name.rfind("temp", 0), 0u) << "left in the raw folder: " << name;
}

TEST(StickyRawFolder, AColleaguesFileIsNotTakenInUntilTheAdministratorGivesItToTheRegistrar)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    for (const bool zip : {false, true}) {
        const std::string name = zip ? "RS.ZIP" : "RS.TXT";
        SCOPED_TRACE(name);
        const DropFolder drop;
        const fs::path file = drop.raw / name;
        const std::string bundle = demoBundle('9', 3);
        const std::vector<std::string> empty = folderEntries(drop.raw);
        ASSERT_EQ(drop.colleague([&] {
                      if (zip)
                          writeZip(file, {{"RS1.TXT", bundle}});
                      else
                          writeFileAtomically(file, bundle);
                  }),
                  0);
        const std::string received = readFile(file);

        // The registrar's take-in: refused, nothing registered or unpacked.
        EXPECT_EQ(drop.registrar([&] {
                      HeadlessProgram h(drop.inst);
                      ScriptedMessageBox boxes;
                      takeIn(*h.s, name);
                      ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                      const MessageBoxRequest& box = boxes.shown()[0];
                      EXPECT_EQ(box.icon, MsgIcon::Stop);
                      const std::string said =
                          name +
                          (zip ? " was not unpacked: once unpacked, the archive must leave the raw folder, and it "
                                 "cannot.\r\n"
                               : " was not taken in: once taken in, it must leave the raw folder, and you may not "
                                 "remove it from there.\r\n") +
                          drop.colleaguesFile(name) + "\r\n";
                      EXPECT_EQ(box.text.rfind(said, 0), 0u) << box.text;
                      EXPECT_NE(box.text.find("Once its owner or the administrator has given it to you"),
                                std::string::npos)
                          << box.text;
                      EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
                      EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
                      EXPECT_FALSE(
                          fs::exists(disposition::intakeNotePath(disposition::inProcessFolder(h.s->stores()))));
                  }),
                  0);
        EXPECT_EQ(folderEntries(drop.raw), with(empty, {name})) << "nothing unpacked, nothing left";
        EXPECT_EQ(readFile(file), received);
        EXPECT_TRUE(folderEntries(drop.inst.root() / "Bundles/Accepted").empty());

        // As the box says: the administrator gives it to the registrar, who
        // takes it in once; it leaves the raw folder.
        give(file, drop.accounts.registrar.uid, drop.accounts.group, 0660);
        EXPECT_EQ(drop.registrar([&] {
                      HeadlessProgram h(drop.inst);
                      ScriptedMessageBox boxes;
                      if (zip) {
                          takeIn(*h.s, name);
                          ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                          EXPECT_EQ(boxes.shown()[0].text,
                                    " Selected file has been unzipped. Please select one of the files from the list "
                                    "box.");
                      }
                      takeIn(*h.s, zip ? "RS1.TXT" : name);
                      EXPECT_EQ(boxes.shown().size(), zip ? 1u : 0u) << boxesText(boxes);
                      EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
                      EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
                  }),
                  0);
        EXPECT_EQ(folderEntries(drop.raw), empty) << "gone from the raw folder";
    }
}

// The registrar's own file in the sticky raw folder goes as anywhere; and
// Abort Bundle whose Save As names a file the colleague has put there since
// (the next delivery under the usual name) refuses that name before
// anything is done and asks again.
TEST(StickyRawFolder, AnAbortOverAColleaguesFileAsksForAnotherName)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const DropFolder drop;
    const fs::path& raw = drop.raw;
    const std::string bundle = demoBundle('A', 3), delivery = demoBundle('9', 2);
    takenInThenDelivered(drop, bundle, delivery, [&] { EXPECT_FALSE(fs::exists(raw / "RS.TXT")); });

    // Save As answered with the proposed name, then with another.
    struct TwoAnswers : ProposedSaveAs {
        std::vector<std::string> answers{"RS.TXT", "RS-MINE.TXT"};
        std::vector<fs::path> folders;
        std::optional<fs::path> saveBundleAs(const std::string& name, const fs::path& folder) override
        {
            EXPECT_EQ(name, "RS.TXT");
            folders.push_back(folder);
            if (answers.empty())
                return std::nullopt;
            const std::string answer = answers.front();
            answers.erase(answers.begin());
            return folder / answer;
        }
    };
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  TwoAnswers view;
                  abortBundle(*h.s, view);
                  EXPECT_EQ(view.folders, (std::vector<fs::path>{raw, raw}));
                  ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                  EXPECT_EQ(boxes.shown()[0].text, "The bundle's file cannot be saved as " +
                                                       (raw / "RS.TXT").string() + ". " +
                                                       drop.colleaguesFile("RS.TXT") + "\r\nChoose another name for it.");
                  EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
              }),
              0);
    EXPECT_EQ(readFile(raw / "RS.TXT"), delivery) << "the colleague's file as it was";
    EXPECT_EQ(readFile(raw / "RS-MINE.TXT"), bundle);
}

// A raw folder the administrator has since closed to the group's writes
// takes no file back: the abort is refused before anything is noted, and
// goes once the folder is given back.
TEST(StickyRawFolder, AnAbortIntoARawFolderTheRegistrarMayNotWriteIsRefusedBeforeAnythingIsNoted)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const DropFolder drop;
    const fs::path& raw = drop.raw;
    const std::string bundle = demoBundle('A', 3);
    takenInThenDelivered(drop, bundle, demoBundle('9', 2));
    fs::remove(raw / "RS.TXT");
    give(raw, 0, drop.accounts.group, 02750 | S_ISVTX);
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  ProposedSaveAs view;
                  abortBundle(*h.s, view);
                  ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                  EXPECT_EQ(boxes.shown()[0].text.rfind("The bundle was not aborted, and nothing was changed: its "
                                                        "file cannot be put back at " +
                                                            (raw / "RS.TXT").string() + ". (The raw bundle folder " +
                                                            raw.string() +
                                                            " is not used: it does not let you write in it "
                                                            "(Permission denied).",
                                                        0),
                            0u)
                      << boxes.shown()[0].text;
                  EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
                  EXPECT_FALSE(fs::exists(
                      disposition::notePath(disposition::inProcessFolder(h.s->stores()), disposition::NoteKind::Abort)));
              }),
              0);
    give(raw, 0, drop.accounts.group, 02770 | S_ISVTX);
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  ProposedSaveAs view;
                  abortBundle(*h.s, view);
                  EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
              }),
              0);
    EXPECT_EQ(readFile(raw / "RS.TXT"), bundle);
}

// An abort noted before the colleague's file came under its name (the
// process stopped there): the start puts the file back beside it, says
// where, and the registrar is in; no later start says anything of it.
TEST(StickyRawFolder, AStoppedAbortWhosePlaceAColleaguesFileHoldsIsFinishedBesideIt)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const DropFolder drop;
    const fs::path& raw = drop.raw;
    const std::string bundle = demoBundle('A', 3), delivery = demoBundle('9', 2);
    takenInThenDelivered(drop, bundle, delivery, [&] { abortKilledAfterItsNote(drop); });
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  HeadlessEnd(*h.s).recoverAtStart();
                  ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                  EXPECT_EQ(boxes.shown()[0].text,
                            "The abort of bundle 1, which a stopped run left, is being finished. Its file was to "
                            "go back as " +
                                (raw / "RS.TXT").string() + ", but " + drop.colleaguesFile("RS.TXT") +
                                "\r\rSo the file was put back beside it as " + (raw / "RS-2.TXT").string() +
                                "; RS.TXT stays as it is.");
                  EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
                  EXPECT_FALSE(fs::exists(
                      disposition::notePath(disposition::inProcessFolder(h.s->stores()), disposition::NoteKind::Abort)));
              }),
              0);
    EXPECT_EQ(readFile(raw / "RS.TXT"), delivery);
    EXPECT_EQ(readFile(raw / "RS-2.TXT"), bundle);
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  HeadlessEnd(*h.s).recoverAtStart();
                  EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
                  takeIn(*h.s, "RS-2.TXT");
                  EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
              }),
              0);
}

// The colleague's `work`, in a process of the colleague's, done while the
// registrar's process stands at the program's point `at` (a crash point):
// the registrar's process, armed, waits there until it is done, as though
// the colleague's delivery came just then.
class ColleagueAt {
public:
    ColleagueAt(const DropFolder& drop, std::string at, std::function<void()> work) : at_(std::move(at))
    {
        EXPECT_EQ(::pipe(ready_), 0);
        EXPECT_EQ(::pipe(go_), 0);
        thread_ = std::thread([this, &drop, work = std::move(work)] {
            char c = 0;
            if (::read(ready_[0], &c, 1) == 1 && c == 'r') {
                done_ = drop.colleague(work) == 0;
                EXPECT_EQ(::write(go_[1], "g", 1), 1);
            }
        });
    }
    ~ColleagueAt()
    {
        done();
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            ::close(fd);
    }
    // In the registrar's process, before the work that passes the point.
    void arm()
    {
        setCrashPointHook([this, passed = false](const CrashPoint& p) mutable {
            if (passed || !p.name || at_ != p.name)
                return;
            passed = true;
            char c = 0;
            EXPECT_EQ(::write(ready_[1], "r", 1), 1);
            EXPECT_EQ(::read(go_[0], &c, 1), 1);
        });
    }
    // Once the registrar's process has ended: whether the colleague's work
    // was done (the point passed).
    bool done()
    {
        if (thread_.joinable()) {
            EXPECT_EQ(::write(ready_[1], "x", 1), 1);
            thread_.join();
        }
        return done_;
    }

private:
    std::string at_;
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    std::thread thread_;
    bool done_ = false;
};

// Save As answered with the proposed name every time it is asked.
struct CountedSaveAs : ProposedSaveAs {
    std::optional<fs::path> saveBundleAs(const std::string& name, const fs::path& folder) override
    {
        ++asked;
        return ProposedSaveAs::saveBundleAs(name, folder);
    }
    int asked = 0;
};

// Abort Bundle whose Save As names a file that stands in the raw folder as
// the set-up makes it (no sticky bit: the registrar may replace it): the
// program asks itself, saying, of a colleague's file, whose it is and that
// it has not been taken in; its safe answer, No, asks for the name again,
// and Yes replaces that file. The registrar's own file gets the plain
// question.
// A drop folder as the set-up makes it (open to the group, no sticky bit) and
// the colleague's delivery of mode 0640, which the registrar may read and
// move but not link. Where the file system refuses the rename that replaces
// nothing (RENAME_NOREPLACE: NFS), the take-in moves the file into its own
// new folder by a plain rename, which can replace nothing there, and takes
// it in once. Where the move fails for another cause (a failing disk), a box
// says what failed, on which file, and what to do; nothing is taken in or
// noted, the file stays, and no take-in folder is left in the drop folder.
TEST(SharedRawFolder, ADeliveryIsTakenOutOfADropFolderWithoutTheRenameThatReplacesNothing)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const DropFolder drop(false);
    const fs::path file = drop.raw / "RS.TXT";
    ASSERT_EQ(drop.colleague([&] {
                  writeFileAtomically(file, demoBundle('9', 3));
                  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
              }),
              0);
    const std::string received = readFile(file);
    const std::vector<std::string> before = folderEntries(drop.raw);

    qt::failFileCalls(file, "rename", EIO);
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  takeIn(*h.s, "RS.TXT");
                  ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                  const std::string& box = boxes.shown()[0].text;
                  EXPECT_EQ(box.rfind("RS.TXT was not taken in: it could not be moved out of the raw folder into "
                                      "the take-in's own folder " + (drop.raw / "temp.").string(),
                                      0),
                            0u)
                      << box;
                  EXPECT_NE(box.find("/received, where a take-in keeps the file it takes in from other registrars."
                                     "\r\nWhat failed: the move of " + file.string() +
                                     " (Input/output error).\r\nNothing was taken in, RS.TXT stays where it is in "
                                     "the raw folder, and the take-in's folder was removed. Once the cause is "
                                     "mended (a failing disk, a network file system out of reach), take RS.TXT in "
                                     "again."),
                            std::string::npos)
                      << box;
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
                  EXPECT_FALSE(fs::exists(disposition::intakeNotePath(disposition::inProcessFolder(h.s->stores()))));
              }),
              0);
    qt::stopFailingFileCalls();
    EXPECT_EQ(folderEntries(drop.raw), before) << "no take-in folder is left";
    EXPECT_EQ(readFile(file), received);

    qt::failFileCalls(file, "rename noreplace", EINVAL);
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  takeIn(*h.s, "RS.TXT");
                  EXPECT_GT(qt::failedFileCalls(), 0);
                  EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
                  EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
              }),
              0);
    qt::stopFailingFileCalls();
    EXPECT_FALSE(fs::exists(file));
    expectNoTakeInFolderLeft(drop.raw);
}

TEST(SharedRawFolder, SaveAsOverAFileAsksWhoseItIsAndReplacesItOnlyOnYes)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    for (const bool colleagues : {true, false}) {
        SCOPED_TRACE(colleagues ? "the colleague's delivery" : "a file of the registrar's own");
        const DropFolder drop(false);
        const fs::path& raw = drop.raw;
        const std::string bundle = demoBundle('A', 3), delivery = demoBundle('9', 2);
        takenInThenDelivered(drop, bundle, delivery, [&] {
            if (!colleagues)
                writeFileAtomically(raw / "MINE.TXT", delivery);
        });
        if (!colleagues)
            fs::rename(raw / "MINE.TXT", raw / "RS.TXT");   // the registrar's own under the name
        const std::string question =
            colleagues ? (raw / "RS.TXT").string() + " is a plain file of the account " +
                             std::to_string(drop.accounts.colleague.uid) +
                             ", and it has not been taken in: a delivery, it may be. Replaced by the bundle's file, "
                             "it is lost, and no copy of it is kept.\r\nDo you want to replace it?"
                       : "RS.TXT already exists.\r\nDo you want to replace it?";
        EXPECT_EQ(drop.registrar([&] {
                      HeadlessProgram h(drop.inst);
                      ScriptedMessageBox boxes;
                      boxes.answer(MsgResult::No);
                      boxes.answer(MsgResult::Yes);
                      CountedSaveAs view;
                      abortBundle(*h.s, view);
                      EXPECT_EQ(view.asked, 2) << "No asks for the name again";
                      ASSERT_EQ(boxes.shown().size(), 2u) << boxesText(boxes);
                      for (const MessageBoxRequest& box : boxes.shown()) {
                          EXPECT_EQ(box.text, question);
                          EXPECT_EQ(box.buttons, MsgButtons::YesNo);
                          EXPECT_EQ(box.defaultAnswer, std::optional(MsgResult::No));
                      }
                      EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
                  }),
                  0);
        EXPECT_EQ(readFile(raw / "RS.TXT"), bundle) << "replaced, as the registrar said";
        EXPECT_FALSE(fs::exists(raw / "RS-2.TXT"));
    }
}

// The file the registrar chose to replace is the one replaced, not what
// has its name by the time the file is put back: the colleague's next
// delivery, put under the name after the registrar said Yes, stays, and the
// bundle's file goes beside it with a box.
TEST(SharedRawFolder, TheFileReplacedIsTheOneChosenNotOneThatCameSince)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const DropFolder drop(false);
    const fs::path& raw = drop.raw;
    const std::string bundle = demoBundle('A', 3), delivery = demoBundle('9', 2), next = demoBundle('8', 1);
    takenInThenDelivered(drop, bundle, delivery);
    ColleagueAt delivered(drop, "abort-noted", [&] { writeFileAtomically(raw / "RS.TXT", next); });
    EXPECT_EQ(drop.registrar([&] {
                  HeadlessProgram h(drop.inst);
                  ScriptedMessageBox boxes;
                  boxes.answer(MsgResult::Yes);
                  ProposedSaveAs view;
                  delivered.arm();
                  abortBundle(*h.s, view);
                  ASSERT_EQ(boxes.shown().size(), 2u) << boxesText(boxes);
                  EXPECT_EQ(boxes.shown()[0].text.rfind((raw / "RS.TXT").string() + " is a plain file of the account " +
                                                            std::to_string(drop.accounts.colleague.uid) +
                                                            ", and it has not been taken in",
                                                        0),
                            0u)
                      << boxes.shown()[0].text;
                  EXPECT_EQ(boxes.shown()[1].text,
                            "Bundle 1 is being aborted. Its file was to go back as " + (raw / "RS.TXT").string() +
                                ", but " + (raw / "RS.TXT").string() + " is now a plain file of the account " +
                                std::to_string(drop.accounts.colleague.uid) +
                                ", which came under that name after you chose it: a delivery, it may be, not yet "
                                "taken in.\r\rSo the file was put back beside it as " +
                                (raw / "RS-2.TXT").string() + "; RS.TXT stays as it is.");
                  EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
              }),
              0);
    EXPECT_TRUE(delivered.done());
    EXPECT_EQ(readFile(raw / "RS.TXT"), next) << "the delivery that came since, as delivered";
    EXPECT_EQ(readFile(raw / "RS-2.TXT"), bundle);
}

// The colleague's next delivery comes under the name after Save As found
// it free: while the abort runs (between its note and the put-back's
// rename), or while the program stands stopped there (killed, or an I/O
// error at the put-back's rename) until the next start finishes it. In the
// raw folder as the set-up makes it as in a sticky drop folder, the
// delivery stays byte for byte as delivered, the bundle's file goes beside
// it, and a box says so; nothing of the bundle is left registered, and no
// later start says anything of it.
TEST(SharedRawFolder, ADeliveryUnderTheNameAfterSaveAsStaysAndTheBundleGoesBesideIt)
{
    if (!playsAccounts())
        GTEST_SKIP() << "playing two accounts of one group needs root";
    enum class When { WhileItRuns, KilledAfterItsNote, IoErrorAtThePutBack };
    for (const bool sticky : {false, true})
        for (const When when : {When::WhileItRuns, When::KilledAfterItsNote, When::IoErrorAtThePutBack}) {
            SCOPED_TRACE(std::string(sticky ? "a sticky drop folder" : "the set-up's own raw folder") + ", " +
                         (when == When::WhileItRuns          ? "while the abort runs"
                          : when == When::KilledAfterItsNote ? "killed after its note"
                                                             : "an I/O error at the put-back's rename"));
            const DropFolder drop(sticky);
            const fs::path& raw = drop.raw;
            const std::string bundle = demoBundle('A', 3), delivery = demoBundle('9', 2);
            const std::string colleague = std::to_string(drop.accounts.colleague.uid);
            const std::string why =
                sticky ? drop.colleaguesFile("RS.TXT")
                : when == When::WhileItRuns
                    ? (raw / "RS.TXT").string() + " is now a plain file of the account " + colleague +
                          ", which came under that name after you chose it: a delivery, it may be, not yet taken in."
                    : (raw / "RS.TXT").string() + " is a plain file of the account " + colleague +
                          ", not the bundle's file: a delivery, it may be, not yet taken in.";
            const std::string said =
                (when == When::WhileItRuns
                     ? std::string("Bundle 1 is being aborted. ")
                     : std::string("The abort of bundle 1, which a stopped run left, is being finished. ")) +
                "Its file was to go back as " + (raw / "RS.TXT").string() + ", but " + why +
                "\r\rSo the file was put back beside it as " + (raw / "RS-2.TXT").string() + "; RS.TXT stays as it is.";
            const auto expectSaid = [&](const ScriptedMessageBox& boxes) {
                ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                EXPECT_EQ(boxes.shown()[0].text, said);
            };
            if (when == When::WhileItRuns) {
                ColleagueAt delivered(drop, "abort-noted", [&] { writeFileAtomically(raw / "RS.TXT", delivery); });
                EXPECT_EQ(drop.registrar([&] {
                              writeFileAtomically(raw / "RS.TXT", bundle);
                              HeadlessProgram h(drop.inst);
                              ScriptedMessageBox boxes;
                              takeIn(*h.s, "RS.TXT");
                              EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
                              ProposedSaveAs view;
                              delivered.arm();
                              abortBundle(*h.s, view);
                              expectSaid(boxes);
                          }),
                          0);
                EXPECT_TRUE(delivered.done());
            } else {
                takenInThenDelivered(drop, bundle, delivery, [&] {
                    if (when == When::KilledAfterItsNote) {
                        abortKilledAfterItsNote(drop);
                        return;
                    }
                    HeadlessProgram h(drop.inst);
                    ScriptedMessageBox boxes;
                    ProposedSaveAs view;
                    qt::failFileCalls(fs::canonical(raw) / "RS.TXT", "rename to", EIO);
                    EXPECT_THROW(abortBundle(*h.s, view), FatalReport);
                    qt::stopFailingFileCalls();
                    EXPECT_GT(qt::failedFileCalls(), 0);
                    ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
                    EXPECT_NE(boxes.shown()[0].text.find("The abort is noted but stopped part-way: the bundle's file "
                                                         "is not yet back in the raw folder"),
                              std::string::npos)
                        << boxes.shown()[0].text;
                });
                EXPECT_EQ(drop.registrar([&] {
                              HeadlessProgram h(drop.inst);
                              ScriptedMessageBox boxes;
                              HeadlessEnd(*h.s).recoverAtStart();
                              expectSaid(boxes);
                          }),
                          0);
            }
            EXPECT_EQ(readFile(raw / "RS.TXT"), delivery) << "the colleague's delivery as delivered";
            EXPECT_EQ(readFile(raw / "RS-2.TXT"), bundle);
            EXPECT_EQ(drop.registrar([&] {
                          HeadlessProgram h(drop.inst);
                          ScriptedMessageBox boxes;
                          HeadlessEnd(*h.s).recoverAtStart();
                          EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
                          EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
                          EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
                          EXPECT_FALSE(fs::exists(disposition::notePath(disposition::inProcessFolder(h.s->stores()),
                                                                        disposition::NoteKind::Abort)));
                      }),
                      0);
        }
}

// The removal of a raw file or an archive fails (a failing disk) once it is
// taken in or unpacked: the take-in had taken it out of the raw folder
// first, so it is listed no more all the same; the box names the bundle it
// became (or that the archive was unpacked), and the next start removes it
// with nothing to say.
TEST(FailingRemoval, ARawFileOrArchiveThatCannotBeRemovedIsNeverThereTwiceUnsaid)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "an archive" : "a raw file");
        shell::test::ShellInstallation inst;
        fs::path raw;
        std::vector<std::string> before;
        const std::string name = zip ? "RS.ZIP" : "RS.TXT";
        {
            HeadlessProgram h(inst);
            raw = h.s->gCurrentUser->RawAbsDir();
            before = folderEntries(raw);
            if (zip)
                writeZip(raw / name, {{"RS1.TXT", demoBundle('9', 3)}, {"RS2.TXT", demoBundle('9', 2)}});
            else
                writeFile(raw / name, demoBundle('9', 3));
            ScriptedMessageBox boxes;
            // An archive is marked unpacked (its folder renamed) before its
            // members are placed, and removed from there.
            qt::failFileCalls(fs::canonical(raw) / (zip ? "temp1.*" : "temp.*") / (zip ? "registered" : "received") / name,
                              "unlink", EIO);
            takeIn(*h.s, name);
            qt::stopFailingFileCalls();
            EXPECT_EQ(qt::failedFileCalls(), 1);
            ASSERT_EQ(boxes.shown().size(), zip ? 2u : 1u) << boxesText(boxes);
            const std::string& text = boxes.shown().back().text;
            EXPECT_EQ(boxes.shown().back().icon, MsgIcon::Exclamation);
            if (zip) {
                EXPECT_TRUE(text.starts_with("RS.ZIP was unpacked, but " + raw.string() + "/temp1.")) << text;
                EXPECT_TRUE(text.ends_with("/registered/RS.ZIP could not be removed (Input/output error); it is out "
                                           "of the raw folder, and the next start of Quarnel removes it."))
                    << text;
                EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
            } else {
                EXPECT_TRUE(text.starts_with("RS.TXT was taken in as bundle 1, whose accepted copy is " +
                                             (fs::path(h.s->gCurrentUser->AccBunDir()) / "A0000001.BUN").string() +
                                             ", but it could not be removed from " + raw.string() + "/temp."))
                    << text;
                EXPECT_TRUE(text.ends_with("/received, where the take-in set it apart from the raw folder "
                                           "(Input/output error).\r\rIt is no longer in the raw folder, so it is "
                                           "not offered again, and the next start of Quarnel removes it."))
                    << text;
                EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
                EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
                EXPECT_FALSE(fs::exists(disposition::intakeNotePath(disposition::inProcessFolder(h.s->stores()))));
            }
            std::vector<std::string> listed = shell::plainFilesOf(shell::openRawFolder(inst.root(), raw));
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, zip ? with(before, {"RS1.TXT", "RS2.TXT"}) : before) << "listed once, or no more";
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
        EXPECT_EQ(folderEntries(raw), zip ? with(before, {"RS1.TXT", "RS2.TXT"}) : before) << "nothing left";
        expectNoTakeInFolderLeft(raw);
    }
}

// An abort whose accepted copy cannot be removed (a failing disk) is done
// all the same, and its box names the copy left, not to be kept.
TEST(FailingRemoval, AnAbortedBundlesFiledCopyThatCannotBeRemovedIsNamed)
{
    shell::test::ShellInstallation inst;
    HeadlessProgram h(inst);
    const fs::path raw = h.s->gCurrentUser->RawAbsDir();
    const std::string bundle = demoBundle('A', 3);
    writeFile(raw / "RS.TXT", bundle);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "RS.TXT");
    const fs::path accepted = fs::path(h.s->gCurrentUser->AccBunDir()) / "A0000001.BUN";
    ASSERT_TRUE(fs::exists(accepted));
    qt::failFileCalls(fs::canonical(accepted), "unlink", EIO);
    ProposedSaveAs view;
    abortBundle(*h.s, view);
    qt::stopFailingFileCalls();
    EXPECT_EQ(qt::failedFileCalls(), 1);
    ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
    EXPECT_EQ(boxes.shown()[0].text, "Bundle 1 was aborted, but a copy of it filed at its take-in could not be "
                                     "removed: " +
                                         accepted.string() +
                                         " (Input/output error).\rHave it removed: it holds a bundle no longer "
                                         "registered.");
    EXPECT_EQ(readFile(raw / "RS.TXT"), bundle);
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_FALSE(
        fs::exists(disposition::notePath(disposition::inProcessFolder(h.s->stores()), disposition::NoteKind::Abort)));
}

// A file the raw folder holds under two names (a hard link) would still be
// listed under the other once taken in: neither is taken in (nor unpacked)
// until one name is removed; then the other is, once.
TEST(SecondName, AFileTheRawFolderHoldsTwiceIsNotTakenInUntilOneNameGoes)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "an archive" : "a raw file");
        shell::test::ShellInstallation inst;
        HeadlessProgram h(inst);
        const fs::path raw = h.s->gCurrentUser->RawAbsDir();
        const std::string name = zip ? "RS.ZIP" : "RS.TXT", other = zip ? "COPY.ZIP" : "COPY.TXT";
        const std::vector<std::string> before = folderEntries(raw);
        if (zip)
            writeZip(raw / name, {{"RS1.TXT", demoBundle('9', 3)}});
        else
            writeFile(raw / name, demoBundle('9', 3));
        fs::create_hard_link(raw / name, raw / other);
        {
            ScriptedMessageBox boxes;
            takeIn(*h.s, name);
            ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
            const std::string done = zip ? "unpacked" : "taken in";
            EXPECT_EQ(boxes.shown()[0].text,
                      name + " was not " + done + ": the raw folder holds the same file under a second name, " +
                          other + ", which would still list it once " + name + " is " + done + ", and it would be " +
                          done + " again.\r\nNothing was " + done +
                          ". Have one of the two names removed, then choose the other.");
            EXPECT_EQ(folderEntries(raw), with(before, {other, name}));
            EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
        }
        fs::remove(raw / name);
        ScriptedMessageBox boxes;
        takeIn(*h.s, other);
        if (zip)
            takeIn(*h.s, "RS1.TXT");
        EXPECT_EQ(boxes.shown().size(), zip ? 1u : 0u) << boxesText(boxes);
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
        EXPECT_EQ(folderEntries(raw), before);
    }
}

} // namespace
} // namespace quarnel::intake::test
