// The program's help: the help file an installation gets (a topic for every
// field of the layout, the windows' numbered topics, the codes' help ids),
// its viewer with contents and search, and F1 and the Help commands.
#include "AppSession.h"
#include "ContextHelp.h"
#include "FieldDescription.h"
#include "HelpDocument.h"
#include "HelpFile.h"
#include "MessageBox.h"
#include "ShellTestSupport.h"
#include "SqlStatement.h"
#include "TempDir.h"
#include "frmHelp.h"
#include "frmMainMDI.h"
#include "frmTavUserID.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include <fstream>

#include <gtest/gtest.h>

namespace quarnel::shell {
namespace {

using test::ShellInstallation;

// One installation's help file for the whole binary: making one is slow.
const ShellInstallation& installation()
{
    // Built on the first call and kept until the program ends. The tests share it, so none of them
    // may change its files.
    static const ShellInstallation inst;
    return inst;
}

std::string helpPath()
{
    return (installation().root() / "Help" / "Quarnel.html").string();
}

// Parsed once and shared as const. The topic pointers that find returns are used straight from
// this one object.
const HelpFile& installedHelp()
{
    static const HelpFile file = HelpFile::load(helpPath());
    return file;
}

class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        // The path is set before a test opens the viewer, which reads its topics from there.
        SetProgramHelpFile(helpPath());
    }
    void TearDown() override
    {
        // The program keeps a single viewer, so it is deleted here; otherwise the next test would
        // start with this one's topic and tab. Deleting null is harmless when a test opened none.
        delete HelpWindow();
        SetProgramHelpFile("");
    }
};

TEST(HelpFileTest, EveryFieldOfTheLayoutHasATopicNumberedByItsItemNumber)
{
    test::ensureApplication();
    const HelpFile& help = installedHelp();
    for (const setup::FieldSpec& f : setup::FieldDescription::version10().fields()) {
        const HelpTopic* t = help.find(f.itemNo);
        // An ASSERT and not an EXPECT, because the lines below dereference the topic.
        ASSERT_NE(t, nullptr) << f.name;
        EXPECT_EQ(t->group, "Fields of the record");
        EXPECT_NE(t->title.find(f.description), std::string::npos) << f.name;
        for (const std::string& fact : {"Item number " + std::to_string(f.itemNo), "Field name " + f.name,
                                        "Columns " + std::to_string(f.start) + " to " + std::to_string(f.end()),
                                        "Length " + std::to_string(f.length)})
            EXPECT_NE(t->text.find(fact), std::string::npos) << f.name << ": " << fact;
    }
    // A date field says how to type a date; a protected one that it cannot be changed.
    EXPECT_NE(help.find(390)->text.find("MM/DD/YYYY"), std::string::npos);
    EXPECT_NE(help.find(10)->text.find("Protected"), std::string::npos);
}

TEST(HelpFileTest, TheWindowsTopicsAndTheCodesHelpIdsAreThere)
{
    test::ensureApplication();
    const HelpFile& help = installedHelp();
    for (int32_t topic : {1, 5005, 10160, 10165, 10225})
        EXPECT_NE(help.find(topic), nullptr) << topic;
    EXPECT_EQ(help.find(10225)->title, "Doctor search");
    // Every help id of the installation's primary-site and histology codes.
    auto db = Connection::create();
    db->open(connectionStringFor(installation().root() / "Mdbs" / "Catvals.mdb"), "", "");
    // UNION drops duplicates, so an id used in several of the three tables is looked up once. The
    // ids come from the installation's own database, so a code added there without a help topic
    // fails here.
    SqlStatement ids(*db, "SELECT HelpID FROM VexSites UNION SELECT HelpID FROM Histology2 "
                          "UNION SELECT HelpID FROM Histology3");
    int count = 0;
    while (ids.step()) {
        ++count;
        EXPECT_NE(help.find(ids.column(0).toInt32()), nullptr) << ids.column(0).toInt32();
    }
    // Without this, a query that returned no rows would pass, since the loop would check nothing.
    EXPECT_GT(count, 10);
    // One id is followed to its content: topic 20180 has to carry the code and its description,
    // not merely exist.
    const HelpTopic* site = help.find(20180);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->title, "Primary site C180");
    EXPECT_NE(site->text.find("Large bowel, first segment"), std::string::npos);
}

TEST(HelpFileTest, ATopicNumberGivenTwiceOrAFileWithoutTopicsIsRefused)
{
    // The page claims number 10 for a topic of its own, but the layout has a field with item
    // number 10, whose generated topic gets the same number. The clash has to stop the making of
    // the file, as a number must lead to one topic.
    const std::string program = R"(<html><body><div class="topic" id="t10" data-group="G"><h2>Mine</h2></div>
<!-- generated topics --></body></html>)";
    // A try block and not EXPECT_THROW, because the message has to name the number that clashes.
    try {
        setup::MakeHelpDocument(program, setup::FieldDescription::version10(), {});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("help topic 10 is given twice"), std::string::npos) << e.what();
    }
    EXPECT_THROW(setup::MakeHelpDocument("<html></html>", setup::FieldDescription::version10(), {}),
                 std::runtime_error);
    // A heading outside a topic block does not count as a topic, so this page has none and is
    // refused when read.
    EXPECT_THROW(HelpFile::parse("<html><body><h2>No topic</h2></body></html>", "x.html"), std::runtime_error);
    EXPECT_THROW(HelpFile::load("/nonexistent/Quarnel.html"), std::runtime_error);
}

TEST(HelpFileTest, SearchFindsTopicsHoldingEveryWordTitlesFirst)
{
    test::ensureApplication();
    const HelpFile& help = installedHelp();
    struct Case {
        std::string words;
        int32_t first;   // 0: nothing found
    };
    // Only the first hit is compared, so a case pins the ranking and not the whole list. The
    // capitals in "DISPLAY fields" show that case does not matter, and an empty search finds
    // nothing rather than everything.
    for (const Case& c : {Case{"doctor search", 10225}, Case{"DISPLAY fields", 10165}, Case{"record type", 10},
                          Case{"printer setup pdf", 6}, Case{"", 0}, Case{"zebra quagga", 0}}) {
        const auto found = help.search(c.words);
        if (c.first == 0) {
            EXPECT_TRUE(found.empty()) << c.words;
            continue;
        }
        ASSERT_FALSE(found.empty()) << c.words;
        EXPECT_EQ(found.front()->number, c.first) << c.words;
    }
}

TEST_F(HelpViewerTest, OpensAtATopicFollowsLinksAndSaysWhenATopicIsMissing)
{
    frmHelp* w = ShowHelpTopic(10225);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->currentAnchor(), "t10225");
    EXPECT_EQ(ShowHelpTopic(20), w);   // the one viewer, at the new topic
    EXPECT_EQ(w->currentAnchor(), "t20");
    // The contents follow the topic; choosing an entry shows it.
    auto* contents = w->findChild<QTreeWidget*>("tvwContents");
    ASSERT_NE(contents->currentItem(), nullptr);
    EXPECT_EQ(contents->currentItem()->text(0).toStdString(), installedHelp().find(20)->title);
    // Child 1 is the second entry of the first group, topic 2. Changing the current item is enough
    // to show it; no click is needed.
    contents->setCurrentItem(contents->topLevelItem(0)->child(1));
    EXPECT_EQ(w->currentAnchor(), "t2");
    // A link inside a topic stays in the viewer.
    emit w->findChild<QTextBrowser*>("txtTopic")->anchorClicked(QUrl("#t10165"));
    EXPECT_EQ(w->currentTopic(), 10165);
    // A missing number returns false but leaves the viewer open with a message in place of the
    // topic, and with no current anchor.
    EXPECT_FALSE(w->showTopic(424242));
    EXPECT_EQ(w->currentAnchor(), "");
    EXPECT_NE(w->findChild<QTextBrowser*>("txtTopic")->toPlainText().indexOf("no topic numbered 424242"), -1);
    // Escape closes the viewer, as it closes the program's dialogs.
    w->activateWindow();
    // Qt's shortcuts depend on which window is active, so the viewer is made active before the key
    // is sent.
    QApplication::setActiveWindow(w);
    QTest::keyClick(w->findChild<QTextBrowser*>("txtTopic"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(HelpViewerTest, SearchListsTheTopicsFoundAndShowsTheOneChosen)
{
    frmHelp* w = ShowHelpSearch();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QTabWidget*>("tabHelp")->currentIndex(), 1);
    // Typing alone fills the list; no Enter or button follows.
    QTest::keyClicks(w->findChild<QLineEdit*>("txtSearch"), "doctor");
    auto* found = w->findChild<QListWidget*>("lstTopics");
    ASSERT_GT(found->count(), 0);
    EXPECT_EQ(found->item(0)->text(), "Doctor search");
    // Selecting the row already shows its topic.
    found->setCurrentRow(0);
    EXPECT_EQ(w->currentAnchor(), "t10225");
}

TEST_F(HelpViewerTest, F1OpensTheNearestHelpContextOrTheContents)
{
    // Two boxes in one window: one inside a panel that gets a help context, the other directly on
    // the window with no context above it.
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* box = new QLineEdit(panel);
    auto* other = new QLineEdit(&window);
    SetHelpContext(panel, 10160);
    window.show();
    QTest::keyClick(box, Qt::Key_F1);   // the panel's context reaches the box
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->currentAnchor(), "t10160");
    // The box's own context now wins over the panel's, as the search starts at the control and
    // moves outwards.
    SetHelpContext(box, 230);
    QTest::keyClick(box, Qt::Key_F1);
    EXPECT_EQ(HelpWindow()->currentAnchor(), "t230");
    QTest::keyClick(other, Qt::Key_F1);   // no context: the contents, the topic as it was
    EXPECT_EQ(HelpWindow()->findChild<QTabWidget*>("tabHelp")->currentIndex(), 0);
    EXPECT_EQ(HelpWindow()->currentAnchor(), "t230");
}

TEST_F(HelpViewerTest, AHelpFileThatCannotBeReadIsSaid)
{
    // Replaces the path set by the fixture. The failure gives null and a single box that names the
    // file, so the user can tell which one is wanting.
    SetProgramHelpFile("/nonexistent/Help/Quarnel.html");
    ScriptedMessageBox boxes;
    EXPECT_EQ(ShowHelpTopic(10), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("/nonexistent/Help/Quarnel.html"), std::string::npos);
}

class HelpCommandsTest : public test::LoggedInTest {
protected:
    void SetUp() override
    {
        LoggedInTest::SetUp();
        // Comes after the base set-up, because the path is taken from the session that it
        // prepares.
        SetProgramHelpFile(session->gHelpFile);
    }
    void TearDown() override
    {
        delete HelpWindow();
        SetProgramHelpFile("");
    }
};

TEST_F(HelpCommandsTest, TheHelpMenuTheHelpButtonAndTheUserWindowsHelp)
{
    frmMainMDI w(*session);
    w.action("mnuContents")->trigger();
    // An ASSERT, since the rest of the test goes through this pointer.
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->findChild<QTabWidget*>("tabHelp")->currentIndex(), 0);
    EXPECT_EQ(HelpWindow()->currentAnchor(), "t1");
    w.action("mnuSrchHlpOn")->trigger();
    EXPECT_EQ(HelpWindow()->findChild<QTabWidget*>("tabHelp")->currentIndex(), 1);

    // The Help button sends F1 for the control that has the focus.
    w.show();
    QApplication::setActiveWindow(&w);
    auto* focused = new QLineEdit(&w);
    SetHelpContext(focused, 10165);
    focused->setFocus();
    // Lets the focus change take effect before it is tested.
    QApplication::processEvents();
    // The button acts on the control that has the focus, and a platform may not grant it to a test
    // window. The topic is checked only where the focus really arrived.
    if (QApplication::focusWidget() == focused) {
        w.button("cmdAbsHelp")->click();
        EXPECT_EQ(HelpWindow()->currentAnchor(), "t10165");
    }

    // This window needs only the session's stores. Its Help button leads to the window's own
    // topic, 5005, and moves the viewer that is already open.
    frmTavUserID users(session->stores());
    users.findChild<QPushButton*>("cmdHelp")->click();
    EXPECT_EQ(HelpWindow()->currentAnchor(), "t5005");
}

} // namespace
} // namespace quarnel::shell
