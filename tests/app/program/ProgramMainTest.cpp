// The program's process as a registrar starts it, under the registrar's own
// umask (022, one that keeps everything to the registrar, one that keeps
// nothing back), with a home folder the registrar's main group may enter:
// the program logs in, a report is printed to a PDF file and saved with
// Save As through the window library's file dialog, and the program ends.
// What the program and the window library made in the home folder (the
// file dialog's settings in ~/.config, the folder of the program's lock in
// the registrar's runtime folder, the PDF file, the saved report) has no
// bit that umask takes away, and the
// program's own files there are the registrar's alone; what it wrote into
// the installation (the user's in-process store) is the installation
// group's to read and write whatever the umask.
#include "Login.h"
#include "PlantedName.h"
#include "ProgramMain.h"
#include "ProgramPrinter.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "frmTextViewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::program::test {
namespace {

namespace fs = std::filesystem;

// What the child's program does once its application object is made
// (qAddPreRoutine takes a plain function).
std::function<void()> scriptOfTheRun;
void startTheScript()
{
    QTimer::singleShot(0, [] { scriptOfTheRun(); });
}

QWidget* shownWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

bool windowExists(const char* name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name)
            return true;
    return false;
}

// Calls `act` from the event loop, every few milliseconds, until it answers
// true.
void repeatUntilDone(const std::function<bool()>& act)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (act()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// The registrar's part, in the registrar's process: the program started on
// `ini` as its entry starts it, TST logged in through the login window; once
// the main window is up and the event loop runs, `report` printed to
// `pdf` and saved as `saved` through the file dialog; then the program
// ends. The program's exit status, 3 when a step failed (said on standard
// error).
int runTheProgram(const fs::path& ini, const fs::path& report, const fs::path& pdf, const fs::path& saved)
{
    scriptOfTheRun = [=] {
        const auto failed = [](const char* what) {
            std::fprintf(stderr, "%s\n", what);
            QCoreApplication::exit(3);
        };
        // A message box is no part of this road: it is said, and closed.
        repeatUntilDone([failed] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "box: %s\n", box->text().toLocal8Bit().constData());
                box->close();
                failed("a message box was shown");
            }
            return false;
        });
        repeatUntilDone([] {
            QWidget* login = shownWindow("frmAuthorize");
            if (!login)
                return false;
            QTest::keyClicks(login->findChild<QLineEdit*>("txtUserId"), "TST");
            QTest::keyClicks(login->findChild<QLineEdit*>("txtPassword"), "TEST1");
            login->findChild<QAbstractButton*>("cmdOk")->click();
            return true;
        });
        // The event loop of the main window: start-up is over (its login
        // and waiting windows are gone) and no modal window runs.
        repeatUntilDone([=] {
            if (!shownWindow("frmMainMDI") || windowExists("frmAuthorize") || windowExists("frmWait") ||
                QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget())
                return false;
            auto* viewer = editruns::frmTextViewer::open(report);
            // The print dialog chooses a PDF file, as a registrar without a
            // printer does.
            shell::setPrintDialogRunner([pdf](QPrinter& printer, QWidget*, const char*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(QString::fromStdString(pdf.string()));
                return true;
            });
            viewer->findChild<QAbstractButton*>("cmdPrint")->click();
            shell::setPrintDialogRunner(nullptr);
            // The window library's own file dialog.
            repeatUntilDone([saved] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return false;
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(saved.string()));
                static_cast<QDialog*>(dialog)->accept();   // as its Save button does
                return true;
            });
            viewer->findChild<QAbstractButton*>("cmdSaveAs")->click();
            viewer->close();
            if (!fs::exists(pdf) || !fs::exists(saved))
                failed("the report was not printed to the PDF file and saved");
            else
                QCoreApplication::quit();
            return true;
        });
    };
    qAddPreRoutine(startTheScript);
    std::string iniArgument = ini.string();
    char name[] = "quarnel", option[] = "--ini";
    char* argv[] = {name, option, iniArgument.data(), nullptr};
    return ProgramMain(3, argv);
}

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(ProgramMain, WhatTheProgramMakesOutsideTheInstallationFollowsTheRegistrarsUmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing a registrar needs root";
    // The registrar, of the installation's group, and the registrar's main
    // group, which other accounts share.
    const quarnel::test::GroupOfTwo accounts = quarnel::test::madeUpGroupOfTwo();
    const quarnel::test::Account& registrar = accounts.first;
    const gid_t mainGroup = quarnel::test::unusedGroup();
    for (const mode_t umask : {mode_t{022}, mode_t{077}, mode_t{000}}) {
        SCOPED_TRACE("umask 0" + std::to_string(umask / 8) + std::to_string(umask % 8));
        const shell::test::ShellInstallation inst;
        if (!shell::test::shareInstallationWithGroup(inst.root(), accounts.group, true))
            GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
        const fs::path report = inst.root() / "Reports" / "R0000001.TXT";
        quarnel::test::writeFile(report, "EDIT REPORT\r\n");
        ASSERT_EQ(::chown(report.c_str(), 0, accounts.group), 0);
        ASSERT_EQ(::chmod(report.c_str(), 0660), 0);
        quarnel::test::TempDir homes;
        ASSERT_EQ(::chmod(homes.path().c_str(), 0755), 0);
        const fs::path home = homes / "registrar";
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), registrar.uid, mainGroup), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0750), 0);
        const fs::path pdf = home / "report.pdf", saved = home / "report.txt";

        const int status = quarnel::test::runAs(registrar, mainGroup, accounts.group, [&] {
            ::setenv("HOME", home.c_str(), 1);
            for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
                ::unsetenv(name);
            // The registrar's own runtime folder, as a login session has
            // one.
            const fs::path runtime = home / "run";
            if (::mkdir(runtime.c_str(), 0700) != 0)
                return 4;
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::umask(umask);
            return runTheProgram(inst.ini(), report, pdf, saved);
        });
        ASSERT_EQ(status, 0);

        // Made by the window library and the program as the umask says.
        for (const fs::path& p : {home / ".config", home / ".config" / "QtProject.conf"})
            EXPECT_TRUE(fs::exists(p)) << p;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(home)) {
            struct stat st {};
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, registrar.uid) << e.path();
            EXPECT_EQ(st.st_mode & umask, 0u) << e.path() << std::oct << ": mode 0" << (st.st_mode & 07777);
        }
        EXPECT_EQ(modeOf(home / ".config"), 0777 & ~umask);
        EXPECT_EQ(modeOf(home / ".config" / "QtProject.conf"), 0666 & ~umask);
        // The program's own: the registrar's alone.
        EXPECT_EQ(modeOf(home / "run" / "quarnel"), 0700u);
        EXPECT_EQ(modeOf(pdf), 0600u);
        EXPECT_EQ(modeOf(saved), 0600u);
        // In the installation: the group's to read and write.
        const fs::path store = inst.root() / "InProcess" / "TST" / shell::kInProcessDbName;
        struct stat st {};
        ASSERT_EQ(::stat(store.c_str(), &st), 0) << store;
        EXPECT_EQ(st.st_gid, accounts.group);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
    }
}

} // namespace
} // namespace quarnel::program::test
