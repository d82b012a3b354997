// The registry's daily road through the program's own windows: a zipped
// bundle unpacked, taken in, converted, registered and filed; the edits run;
// one abstract held for another user, one rejected, the bundle released;
// the held abstract pulled back by that user; a second bundle aborted.
#include "IntakeFixture.h"

#include "AppSession.h"
#include "BundleIntake.h"
#include "InProcessStore.h"
#include "QuarnEngine.h"
#include "RegistrationWindow.h"
#include "SqlStatement.h"
#include "VexFlexGrid.h"
#include "frmMainMDI.h"
#include "ProgramPrinter.h"
#include "frmTextViewer.h"
#include "clsUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


// With the tracking database in a file and on the server.
class IntakeEndToEndOn : public ::testing::TestWithParam<DbProvider> {};

// The program's registration window, looked at while the engine registers
// a bundle taken in through the selection window. Its "Reporting Hospital"
// is the first record's; records that name none show the source the bundle
// was registered under. The file's name and the bundle's own values show as
// they stand, never taken for markup.
TEST_P(IntakeEndToEndOn, TheRegistrationWindowShowsTheBundleBeingRegisteredAndOpensOnTheScreen)
{
    struct Case {
        const char* reportingHospital;   // columns 276 to 285 of the version 9 records
        const char* shown;
        const char* file = "B.DAT";
    };
    for (const Case& c : {Case{"0000001002", "0000001002"}, Case{"          ", "Demo Hospital"},
                          Case{"<b>1</b>02", "<b>1</b>02", "<b>B.DAT"}}) {
        SCOPED_TRACE(c.shown);
        shell::test::ShellInstallation inst(GetParam());
        ScriptedMessageBox boxes;
        ProgramForUser tst(inst, "TST");
        struct Watched : RegistrationProgress {
            RegistrationWindow window;
            std::map<std::string, std::string> shown;
            bool plain = true;
            QRect frame, area;
            void show(const BundleInformation& info) override
            {
                window.show(info);
                QWidget* w = window.window();
                auto* layout = static_cast<QGridLayout*>(w->findChild<QGroupBox*>()->layout());
                for (int r = 0; r < layout->rowCount(); ++r) {
                    const auto* value = static_cast<QLabel*>(layout->itemAtPosition(r, 1)->widget());
                    shown[static_cast<QLabel*>(layout->itemAtPosition(r, 0)->widget())->text().toStdString()] =
                        value->text().toStdString();
                    plain = plain && value->textFormat() == Qt::PlainText;
                }
                frame = w->frameGeometry();
                area = w->screen()->availableGeometry();
            }
            void setStatus(const std::string& text, int32_t percent) override { window.setStatus(text, percent); }
            void finish() override { window.finish(); }
        } watched;
        tst.session().gBundleEngine->setProgress(&watched);
        std::string bundle = demoBundle('9', 2);
        for (size_t record = 0; record + 5966 <= bundle.size(); record += 5966 + 2)
            bundle.replace(record + 275, 10, c.reportingHospital);
        { std::ofstream(tst.rawFolder() / c.file, std::ios::binary) << bundle; }
        QString chosen;
        Qt::TextFormat chosenFormat = Qt::RichText;
        onModal("frmBundSel", [&](QWidget* w) {
            chooseListItem(w, "File1", c.file);
            const auto* name = w->findChild<QLabel*>("lblSelFileName");
            chosen = name->text();
            chosenFormat = name->textFormat();
            fillBundleSelection(w, c.file);
        });
        tst.main().findChild<QAction*>("mnuNewBundle")->trigger();
        tst.session().gBundleEngine->setProgress(nullptr);
        ASSERT_EQ(inProcessIds(*tst.session().gInProcessDB).size(), 2u);

        EXPECT_EQ(chosen, c.file);
        EXPECT_EQ(chosenFormat, Qt::PlainText);
        EXPECT_TRUE(watched.plain);
        EXPECT_EQ(watched.shown["Reporting Hospital"], c.shown);
        EXPECT_EQ(watched.shown["Record Type"], "A");
        EXPECT_EQ(watched.shown["No of Abstracts"], "2");
        EXPECT_FALSE(watched.shown["NAACCR Version"].empty());
        EXPECT_EQ(watched.shown.count("Number of Abstracts"), 0u);
        EXPECT_TRUE(watched.area.contains(watched.frame)) << "the whole window, title bar and all, on the screen";
        EXPECT_LE(std::abs(watched.frame.center().y() - watched.area.center().y()), 2);
        EXPECT_EQ(watched.window.window(), nullptr);   // gone once the abstracts are registered
    }
}

TEST_P(IntakeEndToEndOn, ResumingTheInProcessStoreOffersTheDispositionCommands)
{
    shell::test::ShellInstallation inst(GetParam());
    ScriptedMessageBox boxes;
    {
        ProgramForUser tst(inst, "TST");
        { std::ofstream(tst.rawFolder() / "B.DAT", std::ios::binary) << demoBundle('9', 2); }
        onModal("frmBundSel", [&](QWidget* w) { fillBundleSelection(w, "B.DAT"); });
        tst.main().findChild<QAction*>("mnuNewBundle")->trigger();
        ASSERT_EQ(inProcessIds(*tst.session().gInProcessDB).size(), 2u);
    }
    ProgramForUser tst(inst, "TST");
    EXPECT_FALSE(tst.control<QPushButton>("cmdHeldAbs(0)")->isEnabled());
    tst.main().mnuResumeInProcess_Click();
    for (const char* name : {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)", "cmdAllRecs(0)", "Release"})
        EXPECT_TRUE(tst.control<QPushButton>(name)->isEnabled()) << name;
    EXPECT_EQ(tst.control<QLineEdit>("txtInpro")->text(), "2");

    // A release that leaves an abstract in process empties the editor, and
    // the commands wait for an abstract on screen; resuming shows that
    // abstract in a grid set up again.
    click(&tst.editor(), "cmdHeldAbs(2)");
    click(&tst.editor(), "Release");
    ASSERT_EQ(inProcessIds(*tst.session().gInProcessDB).size(), 1u);
    for (const char* name : {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)", "cmdAllRecs(0)", "cmdAllRecs(1)"})
        EXPECT_FALSE(tst.control<QPushButton>(name)->isEnabled()) << name;
    tst.main().mnuResumeInProcess_Click();
    const auto* grid = tst.control<grid::VexFlexGrid>("grdFieldValue");
    ASSERT_NE(grid, nullptr);
    EXPECT_GT(grid->Rows(), 1);
    EXPECT_EQ(tst.control<QLineEdit>("txtRecordNum")->text().toInt(), inProcessIds(*tst.session().gInProcessDB)[0]);
}

TEST_P(IntakeEndToEndOn, ZippedBundleTakenInEditedHeldRejectedReleasedPulledBackAndASecondAborted)
{
    shell::test::ShellInstallation inst(GetParam());
    ScriptedMessageBox boxes;
    std::string releaseSummary;
    int32_t heldId = 0;
    {
        ProgramForUser tst(inst, "TST");
        shell::AppSession& s = tst.session();
        addUser(s, "OTH", "Other, Otto");
        const fs::path raw = tst.rawFolder();
        // A file of the member's name is there already: the member arrives
        // under the next name of the clash rule.
        { std::ofstream(raw / "B01.DAT") << "kept as it is"; }
        writeZip(raw / "NEWBUN.ZIP", {{"B01.DAT", demoBundle('9', 3)}});

        onModal("frmBundSel", [&](QWidget* w) {
            fillBundleSelection(w, "NEWBUN.ZIP");
            // Unpacked: the window stays for the choice of a member.
            fillBundleSelection(w, "B02.DAT");
        });
        tst.main().findChild<QAction*>("mnuNewBundle")->trigger();

        ASSERT_FALSE(boxes.shown().empty());

        EXPECT_EQ(boxes.shown().front().text,
                  " Selected file has been unzipped. Please select one of the files from the list box.");
        EXPECT_FALSE(fs::exists(raw / "NEWBUN.ZIP"));
        EXPECT_EQ(fileText(raw / "B01.DAT"), "kept as it is");
        EXPECT_FALSE(fs::exists(raw / "B02.DAT")) << "the raw file goes once the bundle is filed";
        const std::vector<int32_t> ids = inProcessIds(*s.gInProcessDB);
        ASSERT_EQ(ids.size(), 3u);
        const int32_t bundleId = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
        EXPECT_EQ(bundleRows(*s.gTrackDB, bundleId), 1);
        EXPECT_EQ(registeredRowsOfBundle(*s.gTrackDB, bundleId), 3);
        EXPECT_TRUE(fs::exists(fs::path(s.gAcceptedBundleDir) / acceptedCopyName(bundleId)));
        // Converted to version 10 and edited with the real engine.
        const std::string first = shell::InProcessStore(s.stores(), s.inProcess()).pullAbstract(ids[0]);
        ASSERT_EQ(first.size(), 6694u);
        EXPECT_EQ(first[18], 'A');
        EXPECT_FALSE(tst.control("grdFieldValue")->isHidden());
        EXPECT_EQ(tst.main().windowTitle().toStdString(), "Quarnel In-Process from raw bundle");

        // Abstract 1 held for OTH, abstract 3 rejected, abstract 2 marked and released.
        tst.editRuns().navigation()->GoToAbstract(ids[0]);
        click(&tst.editor(), "cmdHeldAbs(0)");
        // The user panel stands over the tab, near its top left, whole.
        const QWidget* users = tst.editor().findChild<QWidget*>("pnlUsers");
        ASSERT_NE(users, nullptr);
        EXPECT_FALSE(users->isHidden());
        EXPECT_EQ(users->pos(), QPoint(16, 30));
        EXPECT_TRUE(users->autoFillBackground());
        EXPECT_GE(users->width(), users->sizeHint().width());
        EXPECT_GE(users->height(), users->minimumSizeHint().height());
        EXPECT_TRUE(users->height() >= users->sizeHint().height() ||
                    users->geometry().bottom() < users->parentWidget()->height())
            << "cut short only to fit in the tab";
        chooseListItem(&tst.editor(), "lstUsers", "OTH");
        click(&tst.editor(), "CmdlstOk");
        tst.editRuns().navigation()->GoToAbstract(ids[2]);
        click(&tst.editor(), "cmdHeldAbs(2)");
        EXPECT_EQ(tst.control<QLineEdit>("txtCount(0)")->text(), "1");
        EXPECT_EQ(tst.control<QLineEdit>("txtCount(2)")->text(), "1");
        tst.editRuns().navigation()->GoToAbstract(ids[1]);
        click(&tst.editor(), "cmdHeldAbs(1)");
        boxes.clear();
        tst.services().openReport = {};   // the reports open in the program's own report window
        click(&tst.editor(), "Release");

        const fs::path releaseFile = fs::path(s.gQuarnedAbstractsDir) / ("P" + acceptedCopyName(bundleId).substr(1));
        ASSERT_TRUE(fs::exists(releaseFile));
        EXPECT_EQ(fs::file_size(releaseFile), 6694u + 2u);
        const fs::path rejected = fs::path(s.gRejectedAbsDir) / "RejAbs.BUN";
        ASSERT_TRUE(fs::exists(rejected));
        EXPECT_EQ(fs::file_size(rejected), 6694u);
        EXPECT_EQ(heldRowsFor(*s.gTrackDB, "OTH", ids[0]), 1);
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_EQ(setAsideRows(*s.gInProcessDB), 0);
        for (const MessageBoxRequest& b : boxes.shown())
            if (b.title == std::optional<std::string>("Quarnel Release"))
                releaseSummary = b.text;
        // The release offered the edit reports (OK): both written and shown,
        // the bundle's failures moved to the tracking database.
        const std::string seven = acceptedCopyName(bundleId).substr(1, 7);
        std::vector<editruns::frmTextViewer*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<editruns::frmTextViewer*>(w); v && v->isVisible())
                shown.push_back(v);
        ASSERT_EQ(shown.size(), 2u);
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->file() < b->file(); });
        EXPECT_EQ(shown[0]->file(), fs::path(s.gReportsDir) / ("R" + seven + ".TXT"));
        EXPECT_EQ(shown[0]->windowTitle().toStdString(), "R" + seven + ".TXT - Quarnel");
        EXPECT_TRUE(shown[0]->text().startsWith(QString(30, ' ') + "EDIT DETAILED REPORT\n"));
        EXPECT_NE(shown[0]->text().indexOf("User ID: TST"), -1);
        EXPECT_EQ(shown[1]->file(), fs::path(s.gReportsDir) / ("S" + seven + ".TXT"));
        // Save As keeps a copy of the report, byte for byte.
        const fs::path copy = fs::path(s.gReportsDir) / "copy.txt";
        EXPECT_TRUE(shown[0]->saveAs(copy));
        EXPECT_EQ(readBytes(copy), readBytes(shown[0]->file()));
        // Print to a PDF file chosen in the print dialog: the user's own file.
        const fs::path pdf = fs::path(s.gReportsDir) / "report.pdf";
        shell::setPrintDialogRunner([&](QPrinter& printer, QWidget*, const char*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            return true;
        });
        shown[0]->findChild<QPushButton*>("cmdPrint")->click();
        shell::setPrintDialogRunner({});
        shell::ProgramPrinter().setOutputFileName("");
        EXPECT_EQ(readBytes(pdf).substr(0, 5), "%PDF-");
        // Escape closes a report window, as it closes the program's dialogs.
        for (auto* v : shown) {
            v->activateWindow();
            QApplication::setActiveWindow(v);
            QTest::keyClick(v->findChild<QWidget*>("txtReport"), Qt::Key_Escape);
            EXPECT_FALSE(v->isVisible()) << v->file();
        }
        EXPECT_EQ(storedFailures(*s.gEditDB), 0);
        EXPECT_GT(accumulatedRowsOfBundle(*s.gTrackDB, bundleId), 0);
        heldId = ids[0];
    }
    EXPECT_NE(releaseSummary.find("1 abstracts rebundled as \r"), std::string::npos) << releaseSummary;
    EXPECT_NE(releaseSummary.find("P0000001.BUN"), std::string::npos) << releaseSummary;
    EXPECT_NE(releaseSummary.find("\r0 abstracts remain in-process."), std::string::npos) << releaseSummary;

    {
        ProgramForUser oth(inst, "OTH");
        onModal("frmPullHeldAbstracts", [&](QWidget* w) {
            auto* grid = w->findChild<QTableWidget*>("MSFlexGrid1");
            ASSERT_EQ(grid->rowCount(), 1);
            EXPECT_EQ(grid->item(0, 0)->text().toInt(), heldId);
            EXPECT_EQ(grid->item(0, 5)->text(), "TST");
            grid->selectRow(0);
            click(w, "cmdOk");
        });
        oth.main().findChild<QAction*>("mnuHeldAbs")->trigger();
        EXPECT_EQ(oth.main().windowTitle().toStdString(), "Quarnel Previously Held Abstract(s)");
        EXPECT_EQ(inProcessRows(*oth.session().gInProcessDB, heldId), 1);
        EXPECT_EQ(heldRows(*oth.session().gTrackDB), 0);
        EXPECT_TRUE(oth.session().gHeldMode);
    }

    {
        ProgramForUser tst(inst, "TST");
        shell::AppSession& s = tst.session();
        { std::ofstream(tst.rawFolder() / "SECOND.TXT", std::ios::binary) << demoBundle('A', 2); }
        onModal("frmBundSel", [&](QWidget* w) { fillBundleSelection(w, "SECOND.TXT"); });
        tst.main().findChild<QAction*>("mnuNewBundle")->trigger();
        const int32_t second = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
        const std::vector<int32_t> ids = inProcessIds(*s.gInProcessDB);
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_GT(storedFailures(*s.gEditDB), 0);
        const std::string acceptedCopy = fileText(fs::path(s.gAcceptedBundleDir) / acceptedCopyName(second));
        click(&tst.editor(), "cmdAbort");
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_EQ(storedFailures(*s.gEditDB, ids[0]) + storedFailures(*s.gEditDB, ids[1]), 0);
        EXPECT_EQ(bundleRows(*s.gTrackDB, second), 0);
        EXPECT_EQ(registeredRowsOfBundle(*s.gTrackDB, second), 0);
        EXPECT_EQ(eventsOf(*s.gTrackDB, ids[0]) + eventsOf(*s.gTrackDB, ids[1]), 0);
        // The bundle's file is back in the raw folder under its own name,
        // its records with their line ends again, and the accepted copy is
        // gone.
        std::string putBack = acceptedCopy;
        for (size_t end = 6694; end + 2 <= putBack.size(); end += 6696)
            putBack.replace(end, 2, "\r\n");
        EXPECT_EQ(fileText(tst.rawFolder() / "SECOND.TXT"), putBack);
        EXPECT_FALSE(fs::exists(fs::path(s.gAcceptedBundleDir) / acceptedCopyName(second)));

        // And it is taken in again as it was the first time.
        boxes.clear();
        onModal("frmBundSel", [&](QWidget* w) { fillBundleSelection(w, "SECOND.TXT"); });
        tst.main().findChild<QAction*>("mnuNewBundle")->trigger();
        for (const MessageBoxRequest& b : boxes.shown())
            EXPECT_EQ(b.text.find("Problem with the input file"), std::string::npos) << b.text;
        EXPECT_EQ(inProcessIds(*s.gInProcessDB).size(), 2u);
        EXPECT_FALSE(fs::exists(tst.rawFolder() / "SECOND.TXT"));
    }
}

// The README's way to make a bundle of many abstracts gives one that a
// take-in accepts whole; the demo records without --bundle are refused, as
// it says. Its command is read from the README and run, with fewer
// abstracts, into the test installation's raw folder.
TEST(ReadmeLargeBundle, IsTakenInWholeAndTheRecordsWithoutBundleAreRefused)
{
    std::string command;
    for (const std::string& c : quarnel::test::readmeCommands(
             quarnel::test::readmeSection("## The tracking database on a server")))
        if (c.rfind("/opt/quarnel-src/build/tools/quarnel-demorecords ", 0) == 0)
            command = c;
    ASSERT_NE(command.find(" --count 20000 --bundle"), std::string::npos) << command;
    shell::test::ShellInstallation inst;
    quarnel::test::TempDir tmp;
    HeadlessProgram h(inst);
    const fs::path raw = h.s->gCurrentUser->RawAbsDir();
    const auto ran = [&](std::string c) {
        c.replace(0, 23, quarnel::test::binaryDir().string() + "/");
        c.replace(c.find("/opt/quarnel/Raw/"), 17, raw.string() + "/");
        c.replace(c.find("~/big-expected.txt"), 18, (tmp / "big-expected.txt").string());
        c.replace(c.find("--count 20000"), 13, "--count 150");
        return std::system(c.c_str());
    };
    ASSERT_EQ(ran(command), 0);
    takeIn(*h.s, "BIG.TXT", FirstEdits::Skip);
    Connection& track = *h.s->gTrackDB;
    EXPECT_EQ(registeredRows(track), 150);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 150);

    // Without --bundle: refused whole, nothing registered.
    h.s->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    std::string plain = command;
    plain.erase(plain.find(" --bundle"), 9);
    ASSERT_EQ(ran(plain), 0);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "BIG.TXT", FirstEdits::Skip);
    EXPECT_EQ(registeredRows(track), 150);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("Problem with the input file:", 0), 0u) << boxes.shown()[0].text;
    EXPECT_TRUE(fs::exists(raw / "BIG.TXT")) << "the file stays where it was";
}

INSTANTIATE_TEST_SUITE_P(Tracking, IntakeEndToEndOn, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return std::string(quarnel::test::providerName(info.param));
                         });

} // namespace
} // namespace quarnel::intake::test
