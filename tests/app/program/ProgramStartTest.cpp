// The program started as a registrar starts it, through the very start-up
// the program runs (the configuration file, the five databases, the
// start-up checks, the login window, the main window, the work a stop
// left), then one bundle's road through its windows: taken in, a value
// corrected, a name typed, an abstract held for another user, the bundle
// released with its reports and its edit results accumulated; the other
// user then starts the program on another workstation of the same tracking
// database and pulls the held abstract back. With the tracking database in
// a file and on a server.
#include "StartedProgram.h"

#include "AppSession.h"
#include "BundleIntake.h"
#include "EditorSession.h"
#include "InProcessStore.h"
#include "Installation.h"
#include "NAACCRLayout.h"
#include "PasswordHash.h"
#include "QuarnelIni.h"
#include "QuarnelModules.h"
#include "ServerDatabase.h"
#include "frmMainMDI.h"
#include "frmTextViewer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quarnel::intake::test {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

std::string fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored text of `column` as the database holds it, in hexadecimal.
std::string storedHex(Connection& track, const std::string& column, const std::string& table, int32_t absRefId)
{
    const std::string hex = track.provider() == DbProvider::PostgreSQL
                                ? "upper(encode(convert_to(" + column + ", 'UTF8'), 'hex'))"
                                : "hex(" + column + ")";
    track.setLatin1Text(false);
    const std::string text =
        track.scalar("SELECT " + hex + " FROM " + table + " WHERE AbsRefID = ?", {Variant(absRefId)}).concatText();
    track.setLatin1Text(true);
    return text;
}

class ProgramStart : public ::testing::TestWithParam<DbProvider> {};

TEST_P(ProgramStart, LogsInAndWalksABundlesRoadToTheAccumulatedEditResultsAndAnotherWorkstation)
{
    shell::test::ensureApplication();
    const shell::test::ShellInstallation inst(GetParam());
    const std::string tracking = *ReadQuarnelIni(inst.ini(), inikeys::TrackingDbConnectionString.section,
                                                 inikeys::TrackingDbConnectionString.key);
    {
        // The second registrar, in the shared user table.
        auto track = Connection::create();
        track->open(tracking, "", "");
        track->execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES ('OTH', 'Other, Otto', ?)",
                       {Variant(hashPassword("OTHER1"))});
    }
    const std::string latin1Name = "M\xdcLLER";   // typed in the editor: Latin-1 in the record
    std::string held;
    int32_t heldId = 0;
    {
        ScriptedMessageBox startBoxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        ASSERT_EQ(tst.status, -1) << (startBoxes.shown().empty() ? "" : startBoxes.shown()[0].text);
        EXPECT_TRUE(startBoxes.shown().empty()) << startBoxes.shown()[0].text;
        ASSERT_NE(tst.modules.program().mainWindow(), nullptr);
        EXPECT_TRUE(tst.modules.program().mainWindow()->isVisible());
        shell::AppSession& s = tst.modules.session();
        EXPECT_EQ(s.gTrackDB->provider(), GetParam());

        EditorDriver d(tst.driven());
        const NAACCRLayout& layout = d.layout();
        d.takeIn({demoRecord(layout, 0, {{"Sex", "7"}}), demoRecord(layout, 0, {{"Sex", "8"}}),
                  demoRecord(layout, 0, {{"Sex", "9"}})});
        ASSERT_TRUE(d.consistent("the take-in"));
        const std::vector<int32_t> ids = inProcessIds(*s.gInProcessDB);
        ASSERT_EQ(ids.size(), 3u);
        const int32_t bundleId = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
        ASSERT_EQ(d.shownId(), ids[0]);

        // The first failing field is selected; the corrected value is stored.
        ASSERT_EQ(layout.FieldName(static_cast<int16_t>(d.editor().gCurrentField)), "Sex");
        d.typeAndEnter("2");
        ASSERT_TRUE(d.consistent("the correction"));
        EXPECT_EQ(d.field(d.stored(ids[0]), "Sex"), "2");

        // The next abstract: a name typed, then held for the other user.
        ASSERT_EQ(d.shownId(), ids[1]);
        d.clickRow(layout.FieldRow(layout.IndexByFieldName("LastName")));
        d.typeAndEnter(latin1Name);
        EXPECT_EQ(d.field(d.stored(ids[1]), "LastName").substr(0, 6), latin1Name);
        held = d.stored(ids[1]);
        d.holdFor("OTH");
        ASSERT_TRUE(d.consistent("the hold"));

        // The last, with the same name typed, marked for release, and the bundle released.
        ASSERT_EQ(d.shownId(), ids[2]);
        d.clickRow(layout.FieldRow(layout.IndexByFieldName("LastName")));
        d.typeAndEnter(latin1Name);
        d.press("cmdHeldAbs(1)");
        d.boxes.clear();
        d.press("Release");
        ASSERT_TRUE(d.consistent("the release"));

        Connection& track = *s.gTrackDB;
        const std::string seven = acceptedCopyName(bundleId).substr(1, 7);
        const std::string released = fileBytes(fs::path(s.gQuarnedAbstractsDir) / ("P" + seven + ".BUN"));
        ASSERT_EQ(released.size(), 2 * (6694u + 2u));   // the corrected one and the marked one
        std::vector<std::string> sexes = {d.field(released.substr(0, 6694), "Sex"),
                                          d.field(released.substr(6696, 6694), "Sex")};
        std::sort(sexes.begin(), sexes.end());
        EXPECT_EQ(sexes, (std::vector<std::string>{"2", "9"}));
        EXPECT_NE(released.find(latin1Name + " "), std::string::npos) << "the typed name, as Latin-1 bytes";
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_EQ(registeredRowsOfBundle(track, bundleId), 3);
        EXPECT_EQ(heldRowsFor(track, "OTH", ids[1]), 1);
        // The typed name is held as UTF-8 in the tracking database (and read back as the record's bytes).
        heldId = ids[1];
        EXPECT_THAT(storedHex(track, "Abstract", "tblProcessHeld", heldId), HasSubstr("4DC39C4C4C4552"));
        EXPECT_EQ(heldAbstract(track, heldId), held);

        // The reports were offered, written and shown; the edit results accumulated.
        std::vector<fs::path> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<editruns::frmTextViewer*>(w); v && v->isVisible()) {
                shown.push_back(v->file());
                v->close();
            }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<fs::path>{fs::path(s.gReportsDir) / ("R" + seven + ".TXT"),
                                                fs::path(s.gReportsDir) / ("S" + seven + ".TXT")}));
        EXPECT_EQ(storedFailures(*s.gEditDB), 0);
        EXPECT_GT(accumulatedRowsOfBundle(track, bundleId), 0);
    }

    // Another workstation: on a server, an installation of its own that
    // joins the tracking database; with a tracking file, the same one.
    quarnel::test::TempDir other;
    fs::path ini = inst.ini();
    if (GetParam() == DbProvider::PostgreSQL) {
        setup::InstallOptions join;
        join.trackingServer = tracking;
        join.joinTrackingServer = true;
        setup::createInstallation(other / "ws2", join);
        ini = other / "ws2" / "Quarnel.ini";
    }
    ScriptedMessageBox startBoxes;
    StartedProgram oth(ini, "OTH", "OTHER1");
    ASSERT_EQ(oth.status, -1) << (startBoxes.shown().empty() ? "" : startBoxes.shown()[0].text);
    EditorDriver d(oth.driven());
    onModal("frmPullHeldAbstracts", [&](QWidget* w) {
        auto* grid = w->findChild<QTableWidget*>("MSFlexGrid1");
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 0)->text().toInt(), heldId);
        grid->selectRow(0);
        click(w, "cmdOk");
    });
    oth.modules.program().mainWindow()->findChild<QAction*>("mnuHeldAbs")->trigger();
    shell::AppSession& s = oth.modules.session();
    EXPECT_TRUE(s.gHeldMode);
    ASSERT_TRUE(d.consistent("the pull"));
    EXPECT_EQ(d.stored(heldId), held) << "the held abstract arrives byte for byte";
    EXPECT_EQ(d.shownId(), heldId);
    EXPECT_EQ(heldRows(*s.gTrackDB), 0);
}

// Ends every session of the tracking database on the server, as a restart
// of the server does (the same signal and farewell to each).
void restartServerUnder(shell::AppSession& s)
{
    const std::string database = s.gTrackDB->scalar("SELECT current_database()").toText();
    quarnel::test::asServerAdministrator(
        "postgres", "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" + database + "'");
}

// A nightly restart of the server under a workstation that sits idle, at
// the main window and then in the editor: the registrar's next ordinary
// actions (a take-in, a release) go on without a word.
TEST(ProgramOnServer, AnIdleWorkstationGoesOnAfterTheServerRestarts)
{
    shell::test::ensureApplication();
    const shell::test::ShellInstallation inst(DbProvider::PostgreSQL);
    ScriptedMessageBox startBoxes;
    StartedProgram tst(inst.ini(), "TST", "TEST1");
    ASSERT_EQ(tst.status, -1) << (startBoxes.shown().empty() ? "" : startBoxes.shown()[0].text);
    shell::AppSession& s = tst.modules.session();
    EditorDriver d(tst.driven());
    const NAACCRLayout& layout = d.layout();

    restartServerUnder(s);
    d.takeIn({demoRecord(layout, 0, {{"Sex", "7"}}), demoRecord(layout, 0, {{"Sex", "8"}})});
    ASSERT_TRUE(d.consistent("the take-in after a restart"));
    const int32_t bundleId = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
    EXPECT_EQ(registeredRowsOfBundle(*s.gTrackDB, bundleId), 2);

    restartServerUnder(s);
    d.press("cmdAllRecs(1)");
    d.press("Release");
    ASSERT_TRUE(d.consistent("the release after a restart"));
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_GT(accumulatedRowsOfBundle(*s.gTrackDB, bundleId), 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<editruns::frmTextViewer*>(w))
            v->close();
    for (const MessageBoxRequest& b : d.boxes.shown())
        EXPECT_THAT(b.text, ::testing::Not(HasSubstr("server"))) << b.text;
}

INSTANTIATE_TEST_SUITE_P(Tracking, ProgramStart, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return std::string(quarnel::test::providerName(info.param));
                         });

} // namespace
} // namespace quarnel::intake::test
