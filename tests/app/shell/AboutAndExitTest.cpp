/*
 * Checks what the About, credits and splash windows show, what closing the main window asks and
 * shuts, and how bundle files are packed into zips. The window tests run on fake services or a
 * logged-in session. Boxes go to a ScriptedMessageBox, so an answer has to be queued before the
 * action that asks, and the boxes are read after it. The archive test needs no session: it works
 * on a temporary folder, and its steps build on one another, from the empty folder to the files
 * and then the zips.
 */
#include "AppSession.h"
#include "AtomicWrite.h"
#include "BundleArchiving.h"
#include "Login.h"
#include "StartupWindows.h"
#include "MessageBox.h"
#include "PlantedName.h"
#include "ShellTestSupport.h"
#include "frmCompany.h"
#include "frmMainMDI.h"
#include "ProgramVersion.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <filesystem>

namespace quarnel::shell {
namespace {

// A conversion library whose version fills its whole field without a NUL.
class FullWidthConversion : public ConversionLibrary {
public:
    // Bytes 0 to 15 hold the version and byte 16 is already the "D" of the date, so a reader that
    // looked for a NUL would show the date as part of the version. The width alone has to end it.
    void vexGet_Morvet_dll_info(char* info) override
    {
        std::memset(info, 0, kInfoSize);
        std::memcpy(info, "1234567890ABCDEF", 16);
        std::memcpy(info + 16, "Dec 14 2026", 11);
    }
};

class FullWidthStaging : public StagingLibrary {
public:
    // Copies 11 bytes, the ten digits and their NUL, so this version ends itself, unlike the
    // conversion library's.
    void CStage_VB_get_version(char* buffer) override { std::memcpy(buffer, "0123456789\0", 11); }
};

// The libraries are members, so the references handed out are good only while this object lives.
// It is declared before the window that uses it.
class StubServices : public test::FakeServices {
public:
    StagingLibrary& stagingLibrary() override { return stagingFull; }
    ConversionLibrary& conversionLibrary() override { return conversionFull; }
    FullWidthStaging stagingFull;
    FullWidthConversion conversionFull;
};

TEST(About, ShowsTheProgramAndLibraryVersionsWhole)
{
    test::ensureApplication();
    StubServices services;
    frmCompany about(services);
    EXPECT_EQ(about.windowTitle(), "About Quarnel");
    EXPECT_EQ(about.findChild<QLabel*>("Label9")->text(), "Quarnel");
    // The number the build was given, as CMake gives it to this test.
    EXPECT_EQ(about.findChild<QLabel*>("Label6")->text().toStdString(), QUARNEL_BUILD_VERSION);
    EXPECT_EQ(about.findChild<QLabel*>("Label3")->text(), "Collaborative Staging Algorithm");
    EXPECT_EQ(about.findChild<QLabel*>("lblCSVersion")->text(), "Version 0123456789");
    EXPECT_EQ(about.findChild<QLabel*>("lblNAACCRConversion")->text(), "NAACCR Conversion");
    // All 16 characters are there and nothing of the date that follows them in the buffer.
    EXPECT_EQ(about.findChild<QLabel*>("lblNAACCRConversionVersion")->text(), "Version 1234567890ABCDEF");
    EXPECT_EQ(about.findChild<QLabel*>("Label6")->font().family(), "Arial");

    frmCredits credits;
    EXPECT_EQ(credits.windowTitle(), "Credits:");
    EXPECT_EQ(credits.findChild<QLabel*>("Caption1")->text(), "The Vexalon system is the work of:");
    EXPECT_EQ(credits.findChild<QLabel*>("Caption2")->text(), "Their contributions were supported by:");
    EXPECT_GT(credits.findChild<QListWidget*>("List1")->count(), 0);
}

TEST(Splash, ShowsNameAndVersionAndClosesOnAClick)
{
    test::ensureApplication();
    frmBeta splash;
    splash.show();
    auto* name = splash.findChild<QLabel*>("Label1");
    EXPECT_EQ(name->text(), "Quarnel");
    EXPECT_EQ(splash.findChild<QLabel*>("Label2")->text().toStdString(), std::string("Version ") + QUARNEL_BUILD_VERSION);
    // The click lands on the label and not on the window itself, so the splash has to close on
    // clicks that its children receive too.
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_FALSE(splash.isVisible());
}

class ExitTest : public test::LoggedInTest {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so the command is already provided when the fixture prepares
        // its session.
        services.provided[ShellCommand::ReleaseOnExit] = true;
        LoggedInTest::SetUp();
    }
};

TEST_F(ExitTest, WithNothingOpenItClosesWithoutAQuestion)
{
    frmMainMDI w(*session);
    w.show();
    ScriptedMessageBox boxes;
    w.mnuExit_Click();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(session->gClosing);
    EXPECT_FALSE(w.isVisible());
    // The list holds the addresses of the session's connection pointers, hence the two
    // dereferences before isOpen.
    for (auto* c : {&session->gTrackDB, &session->gInProcessDB, &session->gEditDB, &session->gControlDB,
                    &session->gCatvalsDB})
        EXPECT_FALSE((*c)->isOpen());
    EXPECT_TRUE(services.ran.empty());
}

TEST_F(ExitTest, WithAnAbstractOpenItOffersTheRelease)
{
    // Closing shuts the session's databases, so each answer gets a session and a main window of
    // its own. The services are shared between the rounds, which is why their list of commands run
    // is cleared first.
    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        services.ran.clear();
        auto s = test::openSession(inst, services);
        CompleteLogin(*s, "TST");
        frmMainMDI w(*s);
        // No abstract is loaded here: showing the navigation frame is enough for the close to
        // count one as open.
        w.editorWindow()->findChild<QWidget*>("frameNavigation")->show();
        w.show();
        ScriptedMessageBox boxes;
        boxes.answer(answer);
        w.close();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "Do you want to release the abstract(s)?");
        EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
        EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
        // Yes runs one command and No runs none, but the window's databases are shut after either
        // answer.
        EXPECT_EQ(services.ran.size(), answer == MsgResult::Yes ? 1u : 0u);
        EXPECT_FALSE(s->gTrackDB->isOpen());
    }
}

// The archives are the installation's group's to read and write, whatever
// the registrar's umask (one that keeps everything to its owner here).
TEST(ArchiveBundles, AddsEveryDatFileToTheZipOfItsBaseAfterTheTilde)
{
    quarnel::test::TempDir dir;
    const auto folder = dir.path() / "Archive";
    std::filesystem::create_directories(folder);
    // Under this mask a file created with mode 0666 ends up as 0600. The 0660 expected at the end
    // therefore has to be set by the archiving itself.
    const quarnel::test::ScopedUmask mask(077);
    // Names the installation whose group keeps its rights, and takes the name back on leaving the
    // scope. The destructor also runs when an ASSERT returns early, so the setting does not leak
    // into later tests.
    struct Named {
        explicit Named(const std::filesystem::path& installation) { keepInstallationGroupOfWrittenFiles(installation); }
        ~Named() { keepInstallationGroupOfWrittenFiles({}); }
    } named(dir.path());
    ScriptedMessageBox boxes;
    // The folder exists but is empty: the result is 0 archives and one box, not an error.
    EXPECT_EQ(ArchiveBundles(dir.path().string()), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "There is no bundle available in AcceptedBundle folder to be archived");
    EXPECT_EQ(boxes.shown()[0].title, "Archive Information");

    quarnel::test::writeFile(folder / "AB~12.dat", "first");
    quarnel::test::writeFile(folder / "CD.dat", "second");
    quarnel::test::writeFile(folder / "x.y.dat", "third");
    quarnel::test::writeFile(folder / "notes.txt", "not a bundle");
    // "AB~12.dat" gives "12" and "CD.dat", without a tilde, keeps "CD"; "notes.txt" is passed
    // over. The indexes below rely on the entries coming in name order.
    const auto entries = archiveEntries(folder);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].zipBase, "12");
    EXPECT_EQ(entries[1].zipBase, "CD");
    EXPECT_EQ(entries[2].zipBase, "x");   // the name is cut at its first "."

    EXPECT_EQ(ArchiveBundles(dir.path().string()), 3);
    for (const char* zipName : {"12.zip", "CD.zip", "x.zip"}) {
        int err = 0;
        zip_t* z = zip_open((folder / zipName).c_str(), ZIP_RDONLY, &err);
        ASSERT_NE(z, nullptr) << zipName;
        // One entry per zip: bundles with different bases are not gathered into one archive.
        EXPECT_EQ(zip_get_num_entries(z, 0), 1) << zipName;
        zip_close(z);
        EXPECT_EQ(std::filesystem::status(folder / zipName).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read | std::filesystem::perms::group_write)
            << zipName;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "AB~12.dat"));   // the files stay
}

} // namespace
} // namespace quarnel::shell
