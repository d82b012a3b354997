// A raw folder the registrar chooses for the run (Configure > Options >
// Default Folders, the folder picker): a take-in, a release, an abort into
// the folder the Save As proposes, and a process killed inside the take-in
// or the abort, then the next start (whose raw folder is the one set at
// login again), go as they go from the raw folder set at login: no note read
// as damaged, every abstract once. A folder the raw folder's check refuses
// is not chosen, and the folder set stays.
#include "AppSession.h"
#include "DamagedNotes.h"
#include "DispositionRun.h"
#include "FolderSelect.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "TempDir.h"
#include "clsUser.h"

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

TEST(ChosenRawFolder, ARegistrarsDayFromItGoesAsFromTheRawFolderSetAtLogin)
{
    shell::test::ShellInstallation inst;
    const fs::path raw2 = raw2Of(inst);
    {
        HeadlessProgram h(inst);
        addUser(*h.s, "OTH", "Other, Otto");
    }
    quarnel::test::writeFile(raw2 / "DAY.DAT", demoBundle('9', 3));
    quarnel::test::writeFile(raw2 / "BACK.DAT", demoBundle('9', 3));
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

} // namespace
} // namespace quarnel::intake::test
