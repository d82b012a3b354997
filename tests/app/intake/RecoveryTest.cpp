// A process killed in the middle of a take-in or a release: the next start
// completes or undoes the work, and no abstract is lost or doubled. Each
// case runs the work in a child process that kills itself (SIGKILL) at a
// chosen point; no window is involved, so the child needs no display.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "BundleIntake.h"
#include "ComError.h"
#include "CrashPoints.h"
#include "DamagedNotes.h"
#include "DbErrors.h"
#include "DemoBundles.h"
#include "DefaultShellServices.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "IntakeJournal.h"
#include "FileCalls.h"
#include "Login.h"
#include "ModGlobal.h"
#include "ModSystem.h"
#include "ServerDatabase.h"
#include "SqlStatement.h"
#include "Startup.h"
#include "TempDir.h"
#include "frmMainMDI.h"
#include "clsUser.h"
#include "QuarnEngine.h"
#include "Registrations.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

// Kills the process at the n-th status of the registration.
struct DieDuringRegistration : RegistrationProgress {
    int left;
    explicit DieDuringRegistration(int n) : left(n) {}
    void show(const BundleInformation&) override {}
    void setStatus(const std::string&, int32_t) override
    {
        if (--left == 0)
            std::raise(SIGKILL);
    }
    void finish() override {}
};

std::string providerLabel(DbProvider p) { return quarnel::test::providerName(p); }

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct KillCase {
    const char* stop;
    bool filed;
    DbProvider tracking;
};

class TakeInKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(TakeInKilled, TheNextStartCompletesOrUndoesIt)
{
    const auto [stop, filed, tracking] = GetParam();
    shell::test::ShellInstallation inst(tracking);
    const std::string bundle = demoBundle('9', 3);
    fs::path raw;
    int32_t firstNumber = 0;
    {
        HeadlessProgram h(inst);
        raw = fs::path(h.s->gCurrentUser->RawAbsDir()) / "KILLED.DAT";
        firstNumber = countRows(*h.s->gTrackDB, "SELECT AbsRefID FROM AbsRefID");
    }
    { std::ofstream(raw, std::ios::binary) << bundle; }
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        DieDuringRegistration dying(2);
        if (std::string(stop) == "registration") {
            h.s->gBundleEngine->setCommitEvery(1);
            h.s->gBundleEngine->setProgress(&dying);
        } else {
            dieAt(stop);
        }
        takeIn(*h.s, "KILLED.DAT");
    });

    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    if (std::string(stop) == "registration") {
        // Within the same run, the next OK finishes it first.
        takeIn(*h.s, "KILLED.DAT");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind("The bundle taken in before (KILLED.DAT) was not finished; it has "
                                              "been finished now",
                                              0),
                  0u)
            << boxes.shown()[0].text;
        boxes.clear();
    } else {
        EXPECT_TRUE(CompletePendingIntake(h.s->stores(), h.s->inProcess(), h.s->objects()));
    }
    EXPECT_FALSE(CompletePendingIntake(h.s->stores(), h.s->inProcess(), h.s->objects())) << "the note is gone once the work is done";
    Connection& track = *h.s->gTrackDB;
    Connection& in = *h.s->gInProcessDB;
    if (filed) {
        EXPECT_EQ(bundleRows(track), 1);
        EXPECT_EQ(registeredRows(track), 3);
        EXPECT_EQ(inProcessRows(in), 3);
        // The numbers of the block the stopped run took, none left unused, and
        // the store holds the abstracts under the numbers they were registered by.
        EXPECT_EQ(countRows(track, "SELECT MIN(AbsRefID) FROM Abstract_Registration"), firstNumber);
        EXPECT_EQ(inProcessIds(in), (std::vector<int32_t>{firstNumber, firstNumber + 1, firstNumber + 2}));
        EXPECT_EQ(countRows(track, "SELECT AbsRefID FROM AbsRefID"), firstNumber + 3);
        EXPECT_FALSE(fs::exists(raw));
    } else {
        EXPECT_EQ(bundleRows(track), 0);
        EXPECT_EQ(inProcessRows(in), 0);
        EXPECT_EQ(fileText(raw), bundle) << "the file as received is kept";
        // And it can be taken in again.
        takeIn(*h.s, "KILLED.DAT");
        EXPECT_EQ(inProcessRows(in), 3);
        EXPECT_EQ(bundleRows(track), 1);
    }
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
}

constexpr DbProvider kFile = DbProvider::SQLite;
constexpr DbProvider kServer = DbProvider::PostgreSQL;

INSTANTIATE_TEST_SUITE_P(
    Stops, TakeInKilled,
    ::testing::Values(KillCase{"intake-converted", false, kFile}, KillCase{"intake-registered", false, kFile},
                      KillCase{"intake-filed", true, kFile}, KillCase{"registration", true, kFile},
                      KillCase{"register-journaled", true, kFile}, KillCase{"register-committed", true, kFile},
                      KillCase{"intake-registered-abstracts", true, kFile},
                      KillCase{"intake-converted", false, kServer}, KillCase{"intake-registered", false, kServer},
                      KillCase{"intake-filed", true, kServer}, KillCase{"registration", true, kServer},
                      KillCase{"register-journaled", true, kServer}, KillCase{"register-committed", true, kServer},
                      KillCase{"intake-registered-abstracts", true, kServer}),
    [](const ::testing::TestParamInfo<KillCase>& info) {
        std::string name = std::string(info.param.stop) + "_" + providerLabel(info.param.tracking);
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

// Between the stopped take-in and the next start another account of the
// group puts a link in place of the raw folder, to a private folder of the
// registrar's that holds files of the names the note gives (the raw file,
// the converted copy in its take-in folder). The note names a folder that no
// longer passes the raw folder's check: the take-in is completed or undone
// from the stores and the filed copies, nothing is removed through the link,
// and a box names the link and what was left in the folder. Once the folder
// is put back, the next start removes the take-in's folder left in it.
TEST(TakeInStopped, ALinkPutInPlaceOfTheRawFolderSinceLeadsNoRemovalToAPrivateFile)
{
    for (const auto& [stop, filed] : {std::pair("intake-converted", false), std::pair("intake-filed", true)}) {
        SCOPED_TRACE(stop);
        shell::test::ShellInstallation inst;
        fs::path rawFolder;
        {
            HeadlessProgram h(inst);
            rawFolder = h.s->gCurrentUser->RawAbsDir();
        }
        quarnel::test::writeFile(rawFolder / "KILLED.DAT", demoBundle('9', 3));
        runChildKilledAt([&] {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            dieAt(stop);
            takeIn(*h.s, "KILLED.DAT");
        });
        quarnel::test::TempDir home;
        const fs::path privateFolder = home / "private";
        fs::create_directory(privateFolder);
        quarnel::test::writeFile(privateFolder / "KILLED.DAT", "the registrar's own");
        for (const std::string& name : quarnel::test::folderEntries(rawFolder))
            if (name.rfind("temp.", 0) == 0)
                for (const std::string& file : quarnel::test::folderEntries(rawFolder / name)) {
                    fs::create_directory(privateFolder / name);
                    quarnel::test::writeFile(privateFolder / name / file, "the registrar's own");
                }
        // Every file under the private folder with what it holds.
        const auto privateFiles = [&] {
            std::map<std::string, std::string> files;
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(privateFolder))
                files[e.path().lexically_relative(privateFolder).string()] =
                    e.is_regular_file() ? quarnel::test::readFile(e.path()) : "(folder)";
            return files;
        };
        const std::map<std::string, std::string> before = privateFiles();
        // The take-in's folder, the raw file it holds (its folder "received")
        // and, while not filed, the converted copy are named.
        ASSERT_EQ(before.size(), filed ? 3u : 4u);
        fs::rename(rawFolder, rawFolder.string() + ".real");
        fs::create_directory_symlink(privateFolder, rawFolder);

        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            EXPECT_TRUE(CompletePendingIntake(h.s->stores(), h.s->inProcess(), h.s->objects()));
            EXPECT_TRUE(disposition::damagedNotes(inProcessFolder(h.s->stores()),
                                                  disposition::notesInstallation(h.s->objects()))
                            .empty());
            ASSERT_EQ(boxes.shown().size(), 1u);
            const std::string& text = boxes.shown()[0].text;
            EXPECT_NE(text.find(rawFolder.string() + " is a symbolic link to " + privateFolder.string()),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(filed ? "must not be taken in again" : "has been undone"), std::string::npos)
                << text;
            EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), filed ? 3 : 0);
            EXPECT_EQ(privateFiles(), before);
            EXPECT_FALSE(CompletePendingIntake(h.s->stores(), h.s->inProcess(), h.s->objects())) << "finished";
        }

        fs::remove(rawFolder);
        fs::rename(rawFolder.string() + ".real", rawFolder);
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), filed ? 3 : 0);
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), filed ? 3 : 0);
        if (filed) {
            // Its records registered, the file the take-in held is not given
            // back as one still to be taken in: it goes beside its name.
            ASSERT_EQ(boxes.shown().size(), 1u) << boxesText(boxes);
            EXPECT_TRUE(boxes.shown()[0].text.starts_with("KILLED.DAT holds the same abstracts as bundle 1 "
                                                          "(KILLED.DAT), taken in on "))
                << boxes.shown()[0].text;
            EXPECT_TRUE(boxes.shown()[0].text.ends_with(
                "it was taken in before, so it was not given back to the raw folder as a file still to be taken in. "
                "It is in the raw folder beside its name, as " + (rawFolder / "KILLED-2.DAT").string() +
                ". Taken in again, its abstracts would be registered, edited and released twice: have it removed."))
                << boxes.shown()[0].text;
            EXPECT_FALSE(fs::exists(rawFolder / "KILLED.DAT"));
            EXPECT_TRUE(fs::is_regular_file(rawFolder / "KILLED-2.DAT"));
        } else {
            EXPECT_TRUE(boxes.shown().empty()) << boxesText(boxes);
            EXPECT_TRUE(fs::is_regular_file(rawFolder / "KILLED.DAT"));
        }
        for (const std::string& name : quarnel::test::folderEntries(rawFolder))
            EXPECT_EQ(name.rfind("temp.", 0), std::string::npos) << "a take-in folder left: " << name;
        EXPECT_EQ(privateFiles(), before);
    }
}

// The number after "Error Messages from Original File" in a report.
std::string originalErrorsLine(const fs::path& report)
{
    std::ifstream in(report, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t line = text.find("Error Messages from Original File");
    if (line == std::string::npos)
        return text;
    const std::string count = text.substr(line, text.find('\r', line) - line);
    return count.substr(count.find('='));
}

// The server commits the bundle's registration but its reply never arrives
// (the connection is lost at that moment): the take-in stops, and by the time
// the registrar takes the bundle in again no registration of it is left.
// When the server can be reached again at once, the take-in undoes it
// itself on a new connection; when not, the next start does.
TEST(TakeInCutAtTheServer, ARegistrationWhoseReplyWasLostIsUndone)
{
    for (const bool backAtOnce : {true, false}) {
        SCOPED_TRACE(backAtOnce ? "the server back at once" : "the server out of reach until the next start");
        shell::test::ShellInstallation inst(kServer);
        const std::string bundle = demoBundle('9', 3);
        fs::path raw;
        std::string database;
        {
            HeadlessProgram h(inst);
            raw = fs::path(h.s->gCurrentUser->RawAbsDir()) / "CUT.DAT";
            database = h.s->gTrackDB->scalar("SELECT current_database()").toText();
            std::ofstream(raw, std::ios::binary) << bundle;
            ScriptedMessageBox boxes;
            bool converted = false, cut = false;
            setCrashPointHook([&](const CrashPoint& p) {
                if (p.name && std::string(p.name) == "intake-converted")
                    converted = true;
                else if (converted && !cut && p.connection && p.connection->provider() == kServer &&
                         std::string(p.statement) == "COMMIT") {
                    cut = true;
                    if (!backAtOnce)
                        quarnel::test::asServerAdministrator("postgres", "ALTER DATABASE " + database +
                                                                             " ALLOW_CONNECTIONS false");
                    quarnel::test::cutServerConnection(*p.connection);
                    throw ComError(dberr::ProviderFailure, "Quarnel.Connection",
                                   "The connection to the database server was lost (cut by the test)");
                }
            });
            takeIn(*h.s, "CUT.DAT");
            setCrashPointHook({});
            EXPECT_TRUE(cut);
            EXPECT_FALSE(boxes.shown().empty());
        }
        quarnel::test::asServerAdministrator("postgres", "ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        EXPECT_EQ(CompletePendingIntake(h.s->stores(), h.s->inProcess(), h.s->objects()), !backAtOnce) << "the take-in's note stands while its work does";
        EXPECT_FALSE(CompletePendingIntake(h.s->stores(), h.s->inProcess(), h.s->objects()));
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 0);
        EXPECT_EQ(fileText(raw), bundle);
        takeIn(*h.s, "CUT.DAT");
        EXPECT_EQ(bundleRows(*h.s->gTrackDB), 1);
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_TRUE(boxes.shown().empty());
    }
}

// A take-in stopped after its bundle was registered and before any of its
// abstracts was (in its first batch, journaled in the store), whose note is
// then removed as the box about a damaged note allows: nothing would ever
// end that registration. The next start, or the next take-in, drops it, and
// the file is then taken in once. A registration with no abstract that is
// not this store's take-in's (a colleague's take-in under way on the same
// tracking database, or this registrar's own on another workstation) stays.
class RegistrationLeftWithoutItsNote : public ::testing::TestWithParam<DbProvider> {};

TEST_P(RegistrationLeftWithoutItsNote, IsDroppedByTheNextStartOrTakeInAndNoOtherIs)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "the next start" : "the next take-in");
        shell::test::ShellInstallation inst(GetParam());
        {
            HeadlessProgram h(inst);
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "LEFT.DAT", std::ios::binary)
                << demoBundle('9', 3);
        }
        runChildKilledAt([&] {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            h.s->gBundleEngine->setCommitEvery(1);
            dieAt("register-journaled");
            takeIn(*h.s, "LEFT.DAT");
        });

        HeadlessProgram h(inst);
        Connection& track = *h.s->gTrackDB;
        ASSERT_EQ(bundleRows(track), 1);
        ASSERT_EQ(registeredRows(track), 0);
        const int32_t left = inprocess::Registrations(track).highestBundleId();
        const fs::path accepted = fs::path(h.s->gCurrentUser->AccBunDir()) / acceptedCopyName(left);
        ASSERT_TRUE(fs::exists(accepted));
        const fs::path note = intakeNotePath(inProcessFolder(h.s->stores()));
        if (atStart) {
            // While the note stands damaged, nothing of its take-in is touched.
            fs::resize_file(note, fs::file_size(note) / 2);
            ScriptedMessageBox damaged;
            HeadlessEnd(*h.s).recoverAtStart();
            ASSERT_EQ(bundleRows(track, left), 1);
        }
        ASSERT_TRUE(fs::remove(note));
        // Take-ins under way elsewhere, each with its bundle registered and
        // none of its abstracts yet.
        for (const auto& [id, user] : {std::pair<int32_t, std::string>{left + 1, "OTH"}, {left + 2, h.s->gUserId}})
            inprocess::Registrations(track).addBundle({id, Variant("ELSEWHERE.DAT"), Variant(), Variant(user),
                                                       Variant(""), Variant(), Variant("Selected"), Variant("S"),
                                                       Variant("")});
        track.execute("UPDATE BundleID SET BundleId = ?", {Variant(left + 3)});

        ScriptedMessageBox boxes;
        if (atStart)
            HeadlessEnd(*h.s).recoverAtStart();
        else
            takeIn(*h.s, "LEFT.DAT");
        EXPECT_EQ(bundleRows(track, left), 0);
        EXPECT_FALSE(fs::exists(accepted));
        EXPECT_EQ(bundleRows(track, left + 1), 1) << "a colleague's";
        EXPECT_EQ(bundleRows(track, left + 2), 1) << "the registrar's on another workstation";
        if (atStart)
            takeIn(*h.s, "LEFT.DAT");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
        EXPECT_EQ(registeredRows(track), 3);
        EXPECT_EQ(bundleRows(track), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, RegistrationLeftWithoutItsNote,
                         ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) { return providerLabel(info.param); });

// A take-in completed at the next start gets its processing after intake
// at that start, before editing: its failures are the bundle's original
// errors, so the edit reports count them as an uninterrupted take-in's would.
TEST(TakeInCompletedAtTheNextStart, KeepsItsOriginalErrorsAndReports)
{
    shell::test::ShellInstallation inst;
    {
        HeadlessProgram h(inst);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "KILLED.DAT", std::ios::binary) << demoBundle('9', 3);
    }
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        DieDuringRegistration dying(2);
        h.s->gBundleEngine->setCommitEvery(1);
        h.s->gBundleEngine->setProgress(&dying);
        takeIn(*h.s, "KILLED.DAT");
    });

    ScriptedMessageBox boxes;
    ProgramForUser tst(inst, "TST");
    shell::AppSession& s = tst.session();
    tst.services().StartupFinished(s);
    ASSERT_EQ(inProcessRows(*s.gInProcessDB), 3);
    EXPECT_TRUE(readIntakeNote(inProcessFolder(s.stores()), disposition::notesInstallation(s.objects())).absent());
    const int32_t failures = storedFailures(*s.gEditDB);
    ASSERT_GT(failures, 0) << "the demo abstracts fail demo edits";
    EXPECT_EQ(originalFailures(*s.gEditDB), failures);
    EXPECT_FALSE(processingDue(inProcessFolder(s.stores())));

    // Released: both reports are written, the detailed one with the
    // original errors.
    click(&tst.editor(), "cmdAllRecs(1)");
    click(&tst.editor(), "Release");
    ASSERT_EQ(tst.viewedReports.size(), 2u);
    EXPECT_EQ(originalErrorsLine(tst.viewedReports[0]), "=  " + std::to_string(failures) + " ");
    EXPECT_TRUE(fs::exists(tst.viewedReports[1]));
    EXPECT_EQ(accumulatedOriginalFailures(*s.gTrackDB), failures);
}

// Stopped while the offer of the reports was on screen: the program's next
// start offers them again, written as they would have been (the edit set of
// the stored failures named, their original errors counted), and the edit
// results are accumulated once.
TEST(EndCutAtTheReportOffer, TheNextStartOffersTheBundlesReports)
{
    shell::test::ShellInstallation inst;
    int32_t failures = 0;
    {
        HeadlessProgram h(inst);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary) << demoBundle('9', 3);
        ScriptedMessageBox boxes;
        takeIn(*h.s, "ONE.DAT");
        HeadlessEnd(*h.s).mod().marks().ReleaseAllAbstract();
        failures = storedFailures(*h.s->gEditDB);
    }
    ASSERT_GT(failures, 0);
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        setMessageBoxHandler([](const MessageBoxRequest& box) {
            if (box.text == "Press OK to view, print, or save the KETREL report.?")
                std::raise(SIGKILL);
            return MsgResult::OK;
        });
        HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
    });

    ScriptedMessageBox boxes;
    ProgramForUser tst(inst, "TST");
    shell::AppSession& s = tst.session();
    tst.services().StartupFinished(s);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Press OK to view, print, or save the KETREL report.?");
    ASSERT_EQ(tst.viewedReports.size(), 2u);
    std::ifstream in(tst.viewedReports[0], std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Editset                                = Demo"), std::string::npos) << report;
    EXPECT_EQ(originalErrorsLine(tst.viewedReports[0]), "=  " + std::to_string(failures) + " ");
    EXPECT_EQ(accumulatedRowsOfBundle(*s.gTrackDB, 1), failures);
    EXPECT_EQ(storedFailures(*s.gEditDB), 0);
}

class ReleaseKilled : public ::testing::TestWithParam<std::tuple<const char*, DbProvider>> {};

TEST_P(ReleaseKilled, TheNextStartCompletesItWithoutDuplicates)
{
    shell::test::ShellInstallation inst(std::get<1>(GetParam()));
    std::vector<int32_t> ids;
    {
        HeadlessProgram h(inst);
        { std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "REL.DAT", std::ios::binary) << demoBundle('9', 3); }
        ScriptedMessageBox boxes;
        takeIn(*h.s, "REL.DAT");
        ids = inProcessIds(*h.s->gInProcessDB);
        setAsideForRelease(*h.s, ids);
    }
    const std::string stop = std::get<0>(GetParam());
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        dieAt(stop);
        end.end().release(ReleaseRequest::Release);
    });

    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd end(*h.s);
    ModSystem& mod = end.mod();
    EXPECT_TRUE(end.end().completePending());
    // The registrar is told what the release did, wherever it stopped.
    std::string summary;
    for (const MessageBoxRequest& b : boxes.shown())
        if (b.title == std::optional<std::string>("Quarnel Release"))
            summary = b.text;
    EXPECT_EQ(summary.rfind("1 abstracts rebundled as \r", 0), 0u) << summary;
    EXPECT_TRUE(summary.ends_with(".BUN\r0 abstracts remain in-process.")) << summary;
    EXPECT_FALSE(end.end().completePending());
    EXPECT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH", ids[0]), 1);
    EXPECT_EQ(fs::file_size(mod.rejected().rejectedAbstractsFile()), 6694u);
    EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    size_t released = 0;
    for (const auto& e : fs::directory_iterator(h.s->gQuarnedAbstractsDir))
        released += fs::file_size(e.path());
    EXPECT_EQ(released, 6694u + 2u) << "one record released, once";
}

INSTANTIATE_TEST_SUITE_P(Stops, ReleaseKilled,
                         ::testing::Combine(::testing::Values("release-held-written", "release-rejected-appended",
                                                              "release-set-aside-done", "release-engine-done"),
                                            ::testing::Values(kFile, kServer)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, DbProvider>>& info) {
                             std::string name = std::string(std::get<0>(info.param)) + "_" +
                                                providerLabel(std::get<1>(info.param));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// A disposition writes the edits database, then commits the store: killed
// between the two, the next start puts the edit results back in step with
// the store, so that the header, the counter and the release agree.
TEST(DispositionKilled, BetweenItsTwoCommitsTheNextStartPutsTheMarksInStep)
{
    shell::test::ShellInstallation inst;
    {
        HeadlessProgram h(inst);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary) << demoBundle('9', 3);
        ScriptedMessageBox boxes;
        takeIn(*h.s, "ONE.DAT");
    }
    runChildKilledAt([&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        dieAt("disposition-edits-committed");
        HeadlessEnd(*h.s).mod().marks().ReleaseAllAbstract();
    });
    HeadlessProgram h(inst);
    const auto marked = [&] {
        return failuresWithDisposition(*h.s->gEditDB, "Release");
    };
    ASSERT_GT(marked(), 0) << "the edit results say marked, the store does not";
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(passingRows(*h.s->gInProcessDB), 0);
    EXPECT_TRUE(boxes.shown().empty());
}

// A take-in killed around its conversion or an extraction leaves its own
// folder in the raw folder, with health data in it: the next start removes
// the folders of this account's take-ins that no note names and no running
// take-in holds, and nothing else that lies there.
TEST(TakeInFoldersLeftBehind, TheNextStartRemovesThemAndNothingElse)
{
    shell::test::ShellInstallation inst;
    fs::path raw;
    {
        HeadlessProgram h(inst);
        raw = h.s->gCurrentUser->RawAbsDir();
    }
    const auto folder = [&](const std::string& name, bool withCopy) {
        fs::create_directories(raw / name);
        if (withCopy)
            std::ofstream(raw / name / "B.DAT", std::ios::binary) << "converted records";
        return raw / name;
    };
    const fs::path leftFull = folder("temp.Ab12Cd", true), leftEmpty = folder("temp1.Zz99Yy", false);
    const fs::path held = folder("temp.HeLd01", true), named = folder("temp.NaMe01", true);
    const fs::path notOurs = folder("temp.longer-name", true), plain = folder("temp", true);
    std::ofstream(raw / "temp.NOTDIR", std::ios::binary) << "a file of that shape";
    {
        // A take-in under way holds its folder; a noted one names its copy.
        TakeInFolderHold hold(held);
        HeadlessProgram h(inst);
        IntakeNote note;
        note.stage = IntakeStage::Converted;
        note.rawPath = (raw / "B.DAT").string();
        note.convertedPath = (named / "B.DAT").string();
        writeIntakeNote(inProcessFolder(h.s->stores()), note, inst.root());
        const int removed = removeLeftTakeInFolders(inst.root(), raw, inProcessFolder(h.s->stores()));
        EXPECT_EQ(removed, 2);
        removeIntakeNote(inProcessFolder(h.s->stores()));
    }
    EXPECT_FALSE(fs::exists(leftFull));
    EXPECT_FALSE(fs::exists(leftEmpty));
    for (const fs::path& kept : {held, named, notOurs, plain, raw / "temp.NOTDIR"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // The start itself runs it.
    folder("temp.Again1", true);
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    EXPECT_FALSE(fs::exists(raw / "temp.Again1"));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::exists(plain));
}

// A take-in killed at each call of its own on a file, from the first on: at
// every one, a raw file held out of the raw folder in the take-in's folder
// is named by the take-in's note, so that no start passes it over; and the
// next start leaves it taken in once or back in the raw folder, and no
// take-in folder behind.
TEST(TakeInKilledAtAnyFileCall, LeavesItsFileInTheRawFolderOrNamedByItsNote)
{
    const std::string bundle = demoBundle('9', 3);
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed at file call " + std::to_string(n));
        ASSERT_LT(n, 200) << "the take-in never ended";
        shell::test::ShellInstallation inst;
        const fs::path notes = inst.root() / "InProcess" / "TST";
        fs::path raw;
        {
            HeadlessProgram h(inst);
            raw = h.s->gCurrentUser->RawAbsDir();
        }
        std::ofstream(raw / "RS.TXT", std::ios::binary) << bundle;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            quarnel::test::armFileCalls(inst.root(), n);
            takeIn(*h.s, "RS.TXT");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (!WIFSIGNALED(status))
            break;   // the take-in made fewer calls
        const NoteRead<IntakeNote> note = readIntakeNote(notes, inst.root());
        for (const std::string& entry : quarnel::test::folderEntries(raw))
            EXPECT_TRUE(!fs::exists(raw / entry / "received" / "RS.TXT") ||
                        (note.whole() && fs::path(note->rawPath) == raw / "RS.TXT"))
                << "RS.TXT is held in " << entry << ", and no note names it"
                << (note.whole() ? " (the note names " + note->rawPath + ")"
                                 : note.damaged() ? " (damaged: " + note.damaged()->problem + ")" : " (none)");
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd(*h.s).recoverAtStart();
        const bool takenIn = bundleRows(*h.s->gTrackDB) == 1;
        EXPECT_EQ(registeredRows(*h.s->gTrackDB), takenIn ? 3 : 0);
        EXPECT_EQ(fs::exists(raw / "RS.TXT"), !takenIn);
        for (const std::string& entry : quarnel::test::folderEntries(raw))
            EXPECT_NE(entry.rfind("temp", 0), 0u) << entry << " is left in the raw folder";
    }
}

// Writes stopped part-way leave temporary files in the installation folder,
// the registrar's folder and the shared folders; the next start removes
// those of this account that no writer holds.
TEST(TemporaryFilesLeftBehind, TheNextStartRemovesThoseNoWriterHolds)
{
    shell::test::ShellInstallation inst;
    std::vector<fs::path> left;
    fs::path released;
    {
        HeadlessProgram h(inst);
        left = {inst.root() / ".Quarnel.ini.tmp-0a1b2c3d4e",
                inProcessFolder(h.s->stores()) / ".Release.pending.tmp-abcdefghij",
                fs::path(h.s->gReportsDir) / ".R0000001.TXT.tmp-0123456789",
                fs::path(h.s->gCurrentUser->AccBunDir()) / ".A0000001.BUN.tmp-zzzzzzzzzz"};
        released = h.s->gQuarnedAbstractsDir;
    }
    for (const fs::path& p : left)
        std::ofstream(p, std::ios::binary) << "half";
    AtomicFileWriter live(released / "P0000001.BUN");
    live.write("being written");
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    HeadlessEnd(*h.s).recoverAtStart();
    for (const fs::path& p : left)
        EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(live.temporaryPath())) << "a copy at work keeps its file";
}

// An accumulation of the end of a bundle that failed stays noted. The
// abstracts it was to take, held for the registrar himself, are pulled back
// meanwhile: they are at work again, and whatever finishes the accumulation
// (the next start, or the next Release) leaves them their stored failures.
TEST(PendingAccumulation, LeavesTheStoredFailuresOfAbstractsPulledBackMeanwhile)
{
    const auto refuse = [](Connection& track, bool on) {
        if (on)
            track.execute("CREATE TRIGGER refuse BEFORE INSERT ON editresults_accumulate "
                          "BEGIN SELECT RAISE(ABORT, 'connection lost'); END");
        else
            track.execute("DROP TRIGGER refuse");
    };
    for (const bool nextStart : {true, false}) {
        SCOPED_TRACE(nextStart ? "finished by the next start" : "finished by the next Release");
        shell::test::ShellInstallation inst;
        {
            HeadlessProgram h(inst);
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary)
                << demoBundle('9', 3);
        }
        int32_t results = 0;
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            takeIn(*h.s, "ONE.DAT");
            results = storedFailures(*h.s->gEditDB);
            ASSERT_GT(results, 0);
            refuse(*h.s->gTrackDB, true);
            HeadlessEnd end(*h.s);
            if (end.mod().held().HoldAllAbstracts("TST"))
                end.end().release(ReleaseRequest::HoldAll);
            refuse(*h.s->gTrackDB, false);
            ASSERT_EQ(accumulatedRows(*h.s->gTrackDB), 0);
            end.mod().held().MoveAbstractsFromHeldToInProc(heldIdsFor(*h.s->gTrackDB, "TST"));
            ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 3);
            EXPECT_EQ(storedFailures(*h.s->gEditDB), results);
        }
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        h.s->gHeldMode = shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetAbstractsStatus();
        if (nextStart)
            end.recoverAtStart();
        else
            end.end().release(ReleaseRequest::Release);
        const std::vector<int32_t> erring = erringIds(*h.s->gInProcessDB);
        ASSERT_FALSE(erring.empty());
        for (int32_t id : erring) {
            EXPECT_GT(storedFailures(*h.s->gEditDB, id), 0) << "abstract " << id << " in process";
            EXPECT_EQ(accumulatedRows(*h.s->gTrackDB, id),
                      0)
                << "abstract " << id << " in process";
        }
    }
}

} // namespace
} // namespace quarnel::intake::test
