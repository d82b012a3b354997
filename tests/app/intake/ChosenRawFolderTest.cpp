// A raw folder the registrar chooses for the run (Configure > Options >
// Default Folders, the folder picker): a take-in, a release, an abort into
// the folder the Save As proposes, and a process killed inside the take-in
// or the abort, then the next start (whose raw folder is the one set at
// login again), go as they go from the raw folder set at login: no note read
// as damaged, every abstract once. A folder the raw folder's check refuses
// is not chosen, and the folder set stays. A cut abort whose chosen folder
// is gone or refused by the next start is finished into the raw folder set
// at login.
#include "Accounts.h"
#include "AppSession.h"
#include "DamagedNotes.h"
#include "DispositionRun.h"
#include "FolderSelect.h"
#include "GroupOfRegistrars.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "QuarnelIni.h"
#include "TempDir.h"
#include "clsUser.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

// Raw2 beside Raw: the same owner, group and mode.
fs::path raw2Of(const shell::test::ShellInstallation& inst)
{
    const fs::path raw = inst.root() / "Raw", raw2 = inst.root() / "Raw2";
    struct stat st {};
    EXPECT_EQ(::stat(raw.c_str(), &st), 0);
    fs::create_directory(raw2);
    EXPECT_EQ(::chown(raw2.c_str(), st.st_uid, st.st_gid), 0);
    EXPECT_EQ(::chmod(raw2.c_str(), st.st_mode & 07777), 0);
    return raw2;
}

void choose(shell::AppSession& s, const fs::path& folder)
{
    editruns::FolderSelectLogic picker(s.folders(), s.objects(), editruns::FolderSelectLogic::kRawAbstractsTag);
    ASSERT_TRUE(picker.Ok(folder.string()));
    ASSERT_EQ(s.gCurrentUser->RawAbsDir(), folder.string());
}

// No box of the run says a note cannot be read whole, or that a folder is
// refused.
void expectNoDamageNamed(const ScriptedMessageBox& boxes)
{
    for (const MessageBoxRequest& b : boxes.shown()) {
        EXPECT_EQ(b.text.find("cannot be read whole"), std::string::npos) << b.text;
        EXPECT_EQ(b.text.find("could not be read"), std::string::npos) << b.text;
        EXPECT_EQ(b.text.find("not aborted"), std::string::npos) << b.text;
        EXPECT_EQ(b.text.find("is not used"), std::string::npos) << b.text;
    }
}

void expectNoDamagedNote(shell::AppSession& s)
{
    const std::vector<disposition::DamagedNote> damaged = disposition::damagedNotes(
        disposition::inProcessFolder(s.stores()), disposition::notesInstallation(s.objects()));
    for (const disposition::DamagedNote& d : damaged)
        ADD_FAILURE() << d.file << ": " << d.problem;
}

// The installation's raw folder set in Configure > Options (its key in
// Quarnel.ini) is not the user's: a take-in folder of this account's left
// there with the file it took out of it, and no note naming it (a take-in
// of an earlier version stopped before its note), is found by the next
// start, which puts the file back there and removes the folder.
TEST(ChosenRawFolder, TheStartGivesBackWhatATakeInLeftInTheInstallationsRawFolderToo)
{
    shell::test::ShellInstallation inst;
    const fs::path raw2 = raw2Of(inst);
    std::string ini;
    {
        HeadlessProgram h(inst);
        ini = h.s->gIniFile;
    }
    writeQuarnelIniKey(ini, inikeys::RawAbstracts.section, inikeys::RawAbstracts.key, raw2.string());
    const fs::path left = raw2 / "temp.Ab12Cd";
    fs::create_directories(left / "received");
    const std::string bundle = demoBundle('9', 3);
    quarnel::test::writeFile(left / "received" / "RS.TXT", bundle);
    HeadlessProgram h(inst);
    ASSERT_EQ(h.s->gRawAbstractsDir, raw2.string());
    ASSERT_NE(h.s->gCurrentUser->RawAbsDir(), raw2.string());
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
    EXPECT_EQ(quarnel::test::readFile(raw2 / "RS.TXT"), bundle);
    EXPECT_FALSE(fs::exists(left));
}

TEST(ChosenRawFolder, ARegistrarsDayFromItGoesAsFromTheRawFolderSetAtLogin)
{
    shell::test::ShellInstallation inst;
    const fs::path raw2 = raw2Of(inst);
    {
        HeadlessProgram h(inst);
        addUser(*h.s, "OTH", "Other, Otto");
    }
    quarnel::test::writeFile(raw2 / "DAY.DAT", demoBundle('9', 3));
    quarnel::test::writeFile(raw2 / "BACK.DAT", demoBundle('9', 3, 3));
    HeadlessProgram h(inst);
    shell::AppSession& s = *h.s;
    ScriptedMessageBox boxes;
    choose(s, raw2);

    // Taken in, one held, one rejected, one released.
    takeIn(s, "DAY.DAT");
    std::vector<int32_t> ids = inProcessIds(*s.gInProcessDB);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_FALSE(fs::exists(raw2 / "DAY.DAT"));
    EXPECT_EQ(folderEntries(raw2), std::vector<std::string>{"BACK.DAT"}) << "no take-in folder left";
    setAsideForRelease(s, ids);
    {
        HeadlessEnd end(s);
        end.end().release(ReleaseRequest::Release);
    }
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    expectNoDamagedNote(s);

    // Taken in, then aborted into the folder the Save As proposes.
    takeIn(s, "BACK.DAT");
    ids = inProcessIds(*s.gInProcessDB);
    ASSERT_EQ(ids.size(), 3u);
    ProposedSaveAs view;
    abortBundle(s, view);
    EXPECT_EQ(view.proposed, raw2);
    EXPECT_TRUE(fs::is_regular_file(raw2 / "BACK.DAT"));
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_EQ(bundleRows(*s.gTrackDB), 1) << "the released bundle's alone";
    EXPECT_EQ(registeredRows(*s.gTrackDB), 3);
    expectNoDamagedNote(s);
    expectNoDamageNamed(boxes);
}

// Killed inside the take-in from the chosen folder, or inside the abort
// into it; the next start's raw folder is the one set at login.
struct Stop {
    const char* at;
    bool abort;
};
constexpr Stop kStops[] = {{"intake-converted", false}, {"intake-registered", false}, {"intake-filed", false},
                           {"abort-noted", true},       {"abort-put-back", true}};

TEST(ChosenRawFolder, KilledInsideATakeInOrAnAbortFromItTheNextStartFinishesIt)
{
    for (const Stop& stop : kStops) {
        SCOPED_TRACE(stop.at);
        shell::test::ShellInstallation inst;
        const fs::path raw2 = raw2Of(inst);
        quarnel::test::writeFile(raw2 / "KILLED.DAT", demoBundle('9', 3));
        if (stop.abort) {
            HeadlessProgram h(inst);
            choose(*h.s, raw2);
            takeIn(*h.s, "KILLED.DAT");
            ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        }
        runChildKilledAt([&] {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            choose(*h.s, raw2);
            dieAt(stop.at);
            if (stop.abort) {
                ProposedSaveAs view;
                abortBundle(*h.s, view);
            } else {
                takeIn(*h.s, "KILLED.DAT");
            }
        });

        HeadlessProgram h(inst);
        shell::AppSession& s = *h.s;
        ScriptedMessageBox boxes;
        EXPECT_NE(s.gCurrentUser->RawAbsDir(), raw2.string()) << "the choice lasted for its run only";
        HeadlessEnd(s).recoverAtStart();
        expectNoDamageNamed(boxes);
        expectNoDamagedNote(s);
        Connection& track = *s.gTrackDB;
        const int32_t in = inProcessRows(*s.gInProcessDB);
        if (stop.abort || in == 0) {
            // Aborted, or undone before it was filed: the file back in the
            // chosen folder, nothing of it in the stores.
            EXPECT_EQ(in, 0);
            EXPECT_EQ(bundleRows(track), 0);
            EXPECT_EQ(registeredRows(track), 0);
            EXPECT_TRUE(fs::is_regular_file(raw2 / "KILLED.DAT"));
        } else {
            // Completed: every abstract once.
            EXPECT_EQ(in, 3);
            EXPECT_EQ(bundleRows(track), 1);
            EXPECT_EQ(registeredRows(track), 3);
            EXPECT_FALSE(fs::exists(raw2 / "KILLED.DAT"));
        }
        EXPECT_TRUE(disposition::readIntakeNote(disposition::inProcessFolder(s.stores()),
                                                disposition::notesInstallation(s.objects()))
                        .absent());
        for (const std::string& name : folderEntries(raw2))
            EXPECT_EQ(name.rfind("temp.", 0), std::string::npos) << "a take-in folder left: " << name;
    }
}

// Killed once the abort's note was written, before its file was back; then
// the folder chosen for that run is gone or fails the raw folder's check.
// The next start puts the file back whole in the raw folder set at login,
// under a name no file there has, says where in a box, and finishes the
// abort; nothing is written in the chosen folder. The registrar then logs
// in and takes the file in as any other.
enum class Loss { Removed, Renamed, OtherGroup, Link, GroupMayNoLongerWrite };

void lose(Loss loss, const fs::path& raw2)
{
    const fs::path raw3 = raw2.parent_path() / "Raw3";
    switch (loss) {
    case Loss::Removed: fs::remove_all(raw2); return;
    case Loss::Renamed: fs::rename(raw2, raw3); return;
    case Loss::OtherGroup: ASSERT_EQ(::chown(raw2.c_str(), static_cast<uid_t>(-1), 65534), 0); return;
    case Loss::Link:
        fs::rename(raw2, raw3);
        fs::create_directory_symlink(raw3, raw2);
        return;
    case Loss::GroupMayNoLongerWrite: ASSERT_EQ(::chmod(raw2.c_str(), 0700), 0); return;
    }
}

// A raw folder outside the installation that passes the raw folder's check:
// the installation's group's, which the group may read and write.
fs::path outsideRawFolder(const shell::test::ShellInstallation& inst, const quarnel::test::TempDir& dir)
{
    struct stat st {};
    EXPECT_EQ(::stat(inst.root().c_str(), &st), 0);
    const fs::path folder = dir / "Shared";
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), st.st_gid), 0);
    EXPECT_EQ(::chmod(folder.c_str(), 0770), 0);
    return folder;
}

// KILLED.DAT (returned) taken in from Raw2 chosen for the run, then its
// abort killed once noted.
std::string cutAbortFromChosenFolder(const shell::test::ShellInstallation& inst, const fs::path& raw2)
{
    // Of the layout taken in as it comes: put back, the same bytes.
    const std::string bundle = demoBundle('A', 3);
    quarnel::test::writeFile(raw2 / "KILLED.DAT", bundle);
    {
        HeadlessProgram h(inst);
        choose(*h.s, raw2);
        takeIn(*h.s, "KILLED.DAT");
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    }
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        choose(*h.s, raw2);
        dieAt("abort-noted");
        ProposedSaveAs view;
        abortBundle(*h.s, view);
    });
    return bundle;
}

// The abort finished: nothing of the bundle left in the stores or filed,
// no note; and the abort is not to be finished again.
void expectAborted(shell::AppSession& s)
{
    expectNoDamagedNote(s);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_EQ(bundleRows(*s.gTrackDB), 0);
    EXPECT_EQ(registeredRows(*s.gTrackDB), 0);
    EXPECT_TRUE(folderEntries(s.gCurrentUser->AccBunDir()).empty()) << "the accepted copy gone";
    EXPECT_FALSE(
        fs::exists(disposition::notePath(disposition::inProcessFolder(s.stores()), disposition::NoteKind::Abort)));
}

// The next login after it: nothing left to finish, no box, and the file
// put back as `name` taken in as any other.
void expectTakenInAgain(const shell::test::ShellInstallation& inst, const std::string& name)
{
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    for (const MessageBoxRequest& b : boxes.shown())
        ADD_FAILURE() << "box: " << b.text;
    takeIn(*h.s, name);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
    EXPECT_FALSE(fs::exists(inst.root() / "Raw" / name));
}

TEST(ChosenRawFolder, ACutAbortWhoseChosenFolderIsLostIsFinishedIntoTheRawFolderSetAtLogin)
{
    const struct {
        const char* name;
        Loss loss;
        bool outside;                          // the chosen folder outside the installation
        std::vector<std::string> takenInRaw;
        std::string putBackAs;
        const char* why;   // what the box says of the chosen folder
    } cases[] = {
        {"removed", Loss::Removed, false, {}, "KILLED.DAT", "No such file or directory"},
        {"renamed", Loss::Renamed, false, {}, "KILLED.DAT", "No such file or directory"},
        {"another group", Loss::OtherGroup, false, {}, "KILLED.DAT", "it is not a folder of the installation's group"},
        {"a link in its place", Loss::Link, false, {}, "KILLED.DAT", "is a symbolic link"},
        {"outside, its mode no longer the group's", Loss::GroupMayNoLongerWrite, true, {}, "KILLED.DAT",
         "that the group may read and write"},
        {"its name taken in Raw", Loss::Removed, false, {"KILLED.DAT", "killed-2.dat"}, "KILLED-3.DAT",
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::test::ShellInstallation inst;
        quarnel::test::TempDir elsewhere;
        const fs::path raw = inst.root() / "Raw", raw2 = c.outside ? outsideRawFolder(inst, elsewhere) : raw2Of(inst);
        for (const std::string& name : c.takenInRaw)
            quarnel::test::writeFile(raw / name, "another file " + name);
        const std::string bundle = cutAbortFromChosenFolder(inst, raw2);
        lose(c.loss, raw2);
        {
            HeadlessProgram h(inst);
            shell::AppSession& s = *h.s;
            ScriptedMessageBox boxes;
            ASSERT_EQ(s.gCurrentUser->RawAbsDir(), raw.string());
            HeadlessEnd(s).recoverAtStart();
            expectAborted(s);
            EXPECT_EQ(quarnel::test::readFile(raw / c.putBackAs), bundle) << "the file whole, as it was taken in";
            for (const std::string& name : c.takenInRaw)
                EXPECT_EQ(quarnel::test::readFile(raw / name), "another file " + name);
            for (const fs::path& chosen : {raw2, raw2.parent_path() / "Raw3"})
                EXPECT_FALSE(fs::exists(chosen / "KILLED.DAT")) << "nothing written in " << chosen;
            ASSERT_EQ(boxes.shown().size(), 1u);
            const std::string& text = boxes.shown()[0].text;
            EXPECT_NE(text.find((raw2 / "KILLED.DAT").string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
            EXPECT_NE(text.find("put back in the raw folder " + raw.string() + " as " + (raw / c.putBackAs).string()),
                      std::string::npos)
                << text;
            if (!c.takenInRaw.empty()) {
                EXPECT_NE(text.find((raw / "KILLED.DAT").string() + " is another file, which stays as it is"),
                          std::string::npos)
                    << text;
            }
        }
        expectTakenInAgain(inst, c.putBackAs);
    }
}

// The start that puts the file back elsewhere killed on its way: the next
// start puts it back at the same place, never a second copy beside it.
TEST(ChosenRawFolder, AStartKilledWhilePuttingTheFileBackElsewhereIsFinishedByTheNext)
{
    for (const char* stop : {"abort-noted-elsewhere", "abort-put-back"}) {
        SCOPED_TRACE(stop);
        shell::test::ShellInstallation inst;
        const fs::path raw = inst.root() / "Raw", raw2 = raw2Of(inst);
        std::vector<std::string> inRaw = folderEntries(raw);
        const std::string bundle = cutAbortFromChosenFolder(inst, raw2);
        lose(Loss::Removed, raw2);
        runChildKilledAt([&] {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            dieAt(stop);
            HeadlessEnd(*h.s).recoverAtStart();
        });
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd(*h.s).recoverAtStart();
            expectAborted(*h.s);
        }
        inRaw.push_back("KILLED.DAT");
        std::sort(inRaw.begin(), inRaw.end());
        EXPECT_EQ(folderEntries(raw), inRaw) << "one copy";
        EXPECT_EQ(quarnel::test::readFile(raw / "KILLED.DAT"), bundle);
        expectTakenInAgain(inst, "KILLED.DAT");
    }
}

// When the raw folder set at login cannot take the file either, the start
// stops as at any stopped abort, naming both folders and what mends each,
// and changes nothing; once the raw folder is given back to the group as its
// box says, the next start finishes the abort.
TEST(ChosenRawFolder, WhenTheRawFolderSetAtLoginRefusesItTooTheStartStopsNamingBoth)
{
    shell::test::ShellInstallation inst;
    const fs::path raw = inst.root() / "Raw", raw2 = raw2Of(inst);
    struct stat installation {};
    ASSERT_EQ(::stat(inst.root().c_str(), &installation), 0);
    const std::string group = groupName(installation.st_gid);
    const std::vector<std::string> inRaw = folderEntries(raw);
    const std::string bundle = cutAbortFromChosenFolder(inst, raw2);
    lose(Loss::Removed, raw2);
    ASSERT_EQ(::chown(raw.c_str(), static_cast<uid_t>(-1), 65534), 0);
    std::string advice;
    {
        HeadlessProgram h(inst);
        shell::AppSession& s = *h.s;
        ScriptedMessageBox boxes;
        const std::string accepted = folderEntries(s.gCurrentUser->AccBunDir()).at(0);
        EXPECT_THROW(HeadlessEnd(s).recoverAtStart(), FatalReport);
        ASSERT_FALSE(boxes.shown().empty());
        const std::string& text = boxes.shown().back().text;
        for (const std::string& said :
             {"The raw bundle folder " + raw2.string() + " is not used: " + raw2.string() +
                  " cannot be opened (No such file or directory)",
              "Nor can it go back into the raw folder " + raw.string() + ": The raw bundle folder " + raw.string() +
                  " is not used: it is not a folder of the installation's group " + group,
              "(chgrp " + group + " " + raw.string() + ")",
              std::string("the bundle's file is not yet back in the raw folder, and its rows are all still in the "
                          "databases"),
              std::string("Once the cause is mended, start Quarnel again: the start finishes the abort")})
            EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
        const size_t at = text.find("(chgrp ");
        ASSERT_NE(at, std::string::npos);
        advice = text.substr(at + 1, text.find(')', at) - at - 1);
        EXPECT_EQ(folderEntries(raw), inRaw) << "nothing written there";
        EXPECT_EQ(folderEntries(s.gCurrentUser->AccBunDir()), std::vector<std::string>{accepted});
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 3);
        EXPECT_EQ(registeredRows(*s.gTrackDB), 3);
        EXPECT_TRUE(
            fs::exists(disposition::notePath(disposition::inProcessFolder(s.stores()), disposition::NoteKind::Abort)));
    }
    // The box's command, word for word: the folder given to the
    // installation's group.
    ASSERT_EQ(std::system(advice.c_str()), 0) << advice;
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        expectAborted(*h.s);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("as " + (raw / "KILLED.DAT").string()), std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_EQ(quarnel::test::readFile(raw / "KILLED.DAT"), bundle);
    expectTakenInAgain(inst, "KILLED.DAT");
}

// Abort Bundle in the running program into the chosen folder once it is gone
// or refused: refused in a box, nothing noted or changed; the abort into the
// raw folder set at login then goes as any.
struct AnsweredSaveAs : ProposedSaveAs {
    explicit AnsweredSaveAs(fs::path folder) : folder(std::move(folder)) {}
    std::optional<fs::path> saveBundleAs(const std::string& name, const fs::path& proposedFolder) override
    {
        proposed = proposedFolder;
        return folder / name;
    }
    fs::path folder;
};

TEST(ChosenRawFolder, AnAbortIntoTheChosenFolderOnceItIsLostIsRefusedAndLosesNothing)
{
    const struct {
        Loss loss;
        const char* said;
    } cases[] = {{Loss::Removed, "cannot be opened (No such file or directory)"},
                 {Loss::OtherGroup, "it is not a folder of the installation's group"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        shell::test::ShellInstallation inst;
        const fs::path raw = inst.root() / "Raw", raw2 = raw2Of(inst);
        const std::string bundle = demoBundle('A', 3);
        quarnel::test::writeFile(raw2 / "LIVE.DAT", bundle);
        HeadlessProgram h(inst);
        shell::AppSession& s = *h.s;
        choose(s, raw2);
        takeIn(s, "LIVE.DAT");
        const std::vector<std::string> accepted = folderEntries(s.gCurrentUser->AccBunDir());
        lose(c.loss, raw2);
        {
            ScriptedMessageBox boxes;
            ProposedSaveAs view;
            abortBundle(s, view);
            ASSERT_EQ(boxes.shown().size(), 1u);
            const std::string& text = boxes.shown()[0].text;
            EXPECT_EQ(text.rfind("The bundle was not aborted, and nothing was changed: ", 0), 0u) << text;
            EXPECT_NE(text.find((raw2 / "LIVE.DAT").string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
            EXPECT_EQ(inProcessRows(*s.gInProcessDB), 3);
            EXPECT_EQ(registeredRows(*s.gTrackDB), 3);
            EXPECT_EQ(folderEntries(s.gCurrentUser->AccBunDir()), accepted);
            EXPECT_FALSE(fs::exists(
                disposition::notePath(disposition::inProcessFolder(s.stores()), disposition::NoteKind::Abort)));
            EXPECT_FALSE(fs::exists(raw2 / "LIVE.DAT"));
        }
        ScriptedMessageBox boxes;
        AnsweredSaveAs intoRaw(raw);
        abortBundle(s, intoRaw);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
        expectAborted(s);
        EXPECT_EQ(quarnel::test::readFile(raw / "LIVE.DAT"), bundle);
    }
}

// A folder the raw folder's check refuses (outside the installation, not
// the group's) is named, and the raw folder set stays; nothing else changes.
TEST(ChosenRawFolder, AFolderTheRawFoldersCheckRefusesIsNotChosen)
{
    shell::test::ShellInstallation inst;
    HeadlessProgram h(inst);
    shell::AppSession& s = *h.s;
    const std::string before = s.gCurrentUser->RawAbsDir();
    quarnel::test::TempDir home;   // 0700, not the installation's group's to use
    ScriptedMessageBox boxes;
    editruns::FolderSelectLogic picker(s.folders(), s.objects(), editruns::FolderSelectLogic::kRawAbstractsTag);
    EXPECT_FALSE(picker.Ok(home.path().string()));
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string& text = boxes.shown()[0].text;
    EXPECT_EQ(text.rfind("The folder " + home.path().string() + " was not chosen, and the raw bundle folder stays " +
                             before + ".",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("The raw bundle folder " + home.path().string() + " is not used: it lies outside the "
                        "installation folder"),
              std::string::npos)
        << text;
    EXPECT_EQ(s.gCurrentUser->RawAbsDir(), before);

    // The reports folder is chosen as before.
    editruns::FolderSelectLogic reports(s.folders(), s.objects(), editruns::FolderSelectLogic::kReportsTag);
    EXPECT_TRUE(reports.Ok(home.path().string()));
    EXPECT_EQ(s.gReportsDir, home.path().string());
    EXPECT_TRUE(s.gReportsDirChosen);
}


// Killed inside a take-in from the chosen folder, then that folder lost
// before the next start (renamed, removed, given to another group, a link in
// its place; one outside the installation no longer the group's to write).
// The start finishes the take-in from the stores and the filed copies, and
// touches nothing in the lost folder wherever it went: one box names what it
// left there. A filed take-in is completed, and the box names the take-in's
// folder that holds the raw file as received, the bundle it was taken in as
// and its accepted copy, and that it must not be taken in again; one not
// filed is undone, and the box names the take-in's folder with the raw file
// and the converted copy. The next login goes on with no box, and the bundle is
// registered once.
struct CutTakeInStage {
    const char* stop;
    bool filed;
};
constexpr CutTakeInStage kCutTakeInStages[] = {
    {"intake-filed", true}, {"intake-registered-abstracts", true}, {"intake-converted", false}};

struct LostChosenFolder {
    const char* name;
    Loss loss;
    bool outside;
    const char* why;   // what the box says of the folder
};
const LostChosenFolder kLostChosenFolders[] = {
    {"renamed", Loss::Renamed, false, "cannot be opened (No such file or directory)."},
    {"removed", Loss::Removed, false, "cannot be opened (No such file or directory)."},
    {"another group", Loss::OtherGroup, false, "it is not a folder of the installation's group"},
    {"a link in its place", Loss::Link, false, "is a symbolic link to "},
    {"outside, its mode no longer the group's", Loss::GroupMayNoLongerWrite, true,
     "that the group may read and write"},
};

// The box of the start: `before`, the refusal's words of the folder (`why`
// among them), then `after`.
void expectBoxNaming(const std::string& text, const std::string& before, const char* why, const std::string& after)
{
    EXPECT_EQ(text.rfind(before, 0), 0u) << before << "\n---\n" << text;
    EXPECT_NE(text.find(why, before.size()), std::string::npos) << why << "\n---\n" << text;
    EXPECT_TRUE(text.ends_with(after)) << after << "\n---\n" << text;
    EXPECT_EQ(text.find("Have the administrator"), std::string::npos) << "no advice that gives the folder back as it is";
}

TEST(ChosenRawFolder, ACutTakeInWhoseFolderIsLostBeforeTheNextStartNamesWhatItLeftThere)
{
    for (const LostChosenFolder& lost : kLostChosenFolders)
        for (const CutTakeInStage& stage : kCutTakeInStages) {
            SCOPED_TRACE(std::string(lost.name) + ", killed at " + stage.stop);
            shell::test::ShellInstallation inst;
            quarnel::test::TempDir elsewhere;
            const fs::path raw2 = lost.outside ? outsideRawFolder(inst, elsewhere) : raw2Of(inst);
            {
                HeadlessProgram h(inst);
                addUser(*h.s, "OTH", "Other, Otto");   // setAsideForRelease holds one for OTH
            }
            quarnel::test::writeFile(raw2 / "RX.TXT", demoBundle('9', 3));
            runChildKilledAt([&] {
                HeadlessProgram h(inst);
                ScriptedMessageBox boxes;
                choose(*h.s, raw2);
                dieAt(stage.stop);
                takeIn(*h.s, "RX.TXT");
            });
            std::string takeInFolder;
            for (const std::string& name : folderEntries(raw2))
                if (name.rfind("temp.", 0) == 0)
                    takeInFolder = name;
            ASSERT_FALSE(takeInFolder.empty()) << "the take-in's folder is left";
            lose(lost.loss, raw2);
            // Where the folder is now, and all it holds: left as it is.
            const fs::path now = lost.loss == Loss::Renamed || lost.loss == Loss::Link ? raw2.parent_path() / "Raw3"
                                 : lost.loss == Loss::Removed                            ? fs::path()
                                                                                         : raw2;
            const std::map<std::string, std::string> left = now.empty() ? std::map<std::string, std::string>{}
                                                                        : snapshot(now);
            if (!now.empty()) {
                EXPECT_TRUE(left.contains(takeInFolder + "/received/RX.TXT")) << "held out of the raw folder";
            }
            const std::map<std::string, std::string> outside = snapshot(elsewhere.path());
            {
                HeadlessProgram h(inst);
                shell::AppSession& s = *h.s;
                ScriptedMessageBox boxes;
                HeadlessEnd(s).recoverAtStart();
                expectNoDamagedNote(s);
                EXPECT_TRUE(disposition::readIntakeNote(disposition::inProcessFolder(s.stores()),
                                                        disposition::notesInstallation(s.objects()))
                                .absent());
                Connection& track = *s.gTrackDB;
                EXPECT_EQ(inProcessRows(*s.gInProcessDB), stage.filed ? 3 : 0);
                EXPECT_EQ(bundleRows(track), stage.filed ? 1 : 0);
                EXPECT_EQ(registeredRows(track), stage.filed ? 3 : 0);
                const std::vector<std::string> accepted = folderEntries(s.gCurrentUser->AccBunDir());
                EXPECT_EQ(accepted, stage.filed ? std::vector<std::string>{"A0000001.BUN"} : std::vector<std::string>{});
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Exclamation);
                const std::string refusal = "The raw bundle folder " + raw2.string() + " is not used: ";
                if (stage.filed)
                    expectBoxNaming(boxes.shown()[0].text,
                                    "The take-in of RX.TXT, which a stopped run left, has been completed: it was taken "
                                    "in as bundle 1, whose accepted copy is " +
                                        (fs::path(s.gCurrentUser->AccBunDir()) / "A0000001.BUN").string() +
                                        ".\rThe take-in's folder " + (raw2 / takeInFolder).string() +
                                        ", which holds RX.TXT as it was received, was not removed. " + refusal,
                                    lost.why,
                                    " Nothing in it was read or removed.\r\rRX.TXT in it must not be taken in again: "
                                    "its abstracts are registered as bundle 1 already, and would be registered twice. "
                                    "Have it removed with that folder, wherever it is now.");
                else
                    expectBoxNaming(boxes.shown()[0].text,
                                    "The take-in of RX.TXT, which a stopped run left, has been undone: nothing of it was "
                                    "taken in.\rThe take-in's folder " +
                                        (raw2 / takeInFolder).string() +
                                        ", which holds RX.TXT as it was received (in its folder received) and a "
                                        "converted copy of it, was not removed. " + refusal,
                                    lost.why,
                                    " Nothing in it was read or removed.\r\rHave RX.TXT moved from there back into "
                                    "the raw folder, and that folder removed, wherever it is now: RX.TXT was not "
                                    "taken in, and may be taken in as any other file.");
            }
            if (!now.empty()) {
                EXPECT_EQ(snapshot(now), left) << "nothing in the lost folder touched";
            }
            EXPECT_EQ(snapshot(elsewhere.path()), outside) << "nothing outside the installation touched";
            // As the box says: what it names removed where the folder is now.
            if (!now.empty()) {
                if (!stage.filed)
                    fs::rename(now / takeInFolder / "received" / "RX.TXT", now / "RX.TXT");
                EXPECT_GT(fs::remove_all(now / takeInFolder), 0u);
            }

            // The next login: nothing left to finish, and the registrar goes
            // on; the bundle stays registered once.
            HeadlessProgram h(inst);
            shell::AppSession& s = *h.s;
            ScriptedMessageBox boxes;
            HeadlessEnd(s).recoverAtStart();
            for (const MessageBoxRequest& b : boxes.shown())
                ADD_FAILURE() << "box: " << b.text;
            if (stage.filed) {
                setAsideForRelease(s, inProcessIds(*s.gInProcessDB));
                HeadlessEnd(s).end().release(ReleaseRequest::Release);
                EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
            }
            quarnel::test::writeFile(inst.root() / "Raw" / "NEXT.DAT", demoBundle('9', 3, 5));
            takeIn(s, "NEXT.DAT");
            EXPECT_EQ(inProcessRows(*s.gInProcessDB), 3);
            EXPECT_EQ(registeredRows(*s.gTrackDB), stage.filed ? 6 : 3);
            EXPECT_EQ(bundleRows(*s.gTrackDB), stage.filed ? 2 : 1);
        }
}

// The start that finishes such a take-in killed while its box is up: the
// next start says it again, and registers nothing twice.
TEST(ChosenRawFolder, AStartKilledWhileItsBoxIsUpSaysItAgain)
{
    shell::test::ShellInstallation inst;
    const fs::path raw2 = raw2Of(inst);
    quarnel::test::writeFile(raw2 / "RX.TXT", demoBundle('9', 3));
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        choose(*h.s, raw2);
        dieAt("intake-filed");
        takeIn(*h.s, "RX.TXT");
    });
    lose(Loss::Renamed, raw2);
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        setMessageBoxHandler([](const MessageBoxRequest&) -> MsgResult {
            std::raise(SIGKILL);
            return MsgResult::OK;
        });
        HeadlessEnd(*h.s).recoverAtStart();
    });
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("must not be taken in again"), std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
    EXPECT_EQ(registeredRows(*h.s->gTrackDB), 3);
    EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
}

} // namespace
} // namespace quarnel::intake::test
