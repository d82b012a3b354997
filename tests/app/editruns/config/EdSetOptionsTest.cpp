// The edits system configuration window: opening without a change, the
// changed mark, the date checks (also on closing), switching the edit set
// with its per-edit options, saving through Save As, closing with the
// question, the folder picker; then the window itself driven as a person
// would.

#include "ConfigDialogs.h"
#include "EdSetOptions.h"
#include "EditConfigCommands.h"
#include "EditorEditRuns.h"
#include "EditorServices.h"
#include "EditRunsFixture.h"
#include "FolderSelect.h"
#include "frmEdSetOptions.h"
#include "frmFolderSelect.h"

#include "ModalWindow.h"
#include "TempDir.h"
#include "clsUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

// The dialogs as a person answers them: the save dialog takes the next
// scripted name (none: Cancel).
class PlayedWindows : public ConfigWindows {
public:
    // Keeps the session, not the edit set: the set behind gEditSet can be replaced during a test,
    // so showSaveConfig looks it up again on each call.
    explicit PlayedWindows(EditRunSession& run) : run_(run) {}
    void showIndividualEdits() override {}
    // The dialog has no return value. Its outcome travels back in the shared edit set's
    // configuration name, where an empty name stands for Cancel, so the caller has to read
    // ConfigName afterwards.
    void showSaveConfig() override
    {
        ++saveDialogs;
        edits::EditSet& es = *run_.gEditSet;
        if (names.empty()) {
            es.setConfigName("");
            return;
        }
        es.setConfigName(names.front());
        // Each name serves one dialog. A second dialog in the same test is cancelled unless the
        // script holds a second name.
        names.erase(names.begin());
    }
    void showDelConfig() override {}
    void showFolderSelect(const std::string&) override {}
    void showEditActivity() override {}

    std::vector<std::string> names;
    int saveDialogs = 0;

private:
    EditRunSession& run_;
};

// Drives the window's logic without a window. The logic is already open when a test body starts,
// so the form is filled from the stored default configuration.
class EdSetOptionsTest : public EditRunsTest {
protected:
    void SetUp() override
    {
        EditRunsTest::SetUp();
        // Made before the logic, which is handed a reference to it. The member order below also
        // makes the logic go first on destruction.
        windows = std::make_unique<PlayedWindows>(run);
        logic = std::make_unique<EdSetOptionsLogic>(s->stores(), s->folders(), s->inProcess(), s->editSettings(),
                                                    s->objects(), *runs, *windows);
        logic->Open();
    }
    void TearDown() override
    {
        // The logic was built over the fixture's session objects, so it has to go before the base
        // class takes those down.
        logic.reset();
        EditRunsTest::TearDown();
    }
    // Read through the session each time, because switching sets or opening a configuration may
    // put another object there. A reference held across such a call may be stale.
    edits::EditSet& es() { return *run.gEditSet; }
    OptionsForm& form() { return logic->form(); }
    // Searches the current edit set only, and gives null for a name that is not in it. The same
    // name can therefore lead to a different edit after chooseEditSet.
    std::shared_ptr<edits::Edit> edit(const std::string& name)
    {
        for (const auto& e : *es().Edits())
            if (e->EditName() == name)
                return e;
        return nullptr;
    }
    // A fresh installation holds one configuration, the default, so a result of 1 means that
    // nothing was added.
    int32_t configs() { return s->gEditDB->scalar("SELECT COUNT(*) FROM EditConfigOptions").toInt32(); }

    std::unique_ptr<PlayedWindows> windows;
    std::unique_ptr<EdSetOptionsLogic> logic;
};

TEST_F(EdSetOptionsTest, OpeningShowsTheDefaultConfigurationAndClosingAsksNothing)
{
    EXPECT_EQ(form().caption, "System Configuration: Quarnel Default");
    EXPECT_EQ(form().displayTypes.front(), "ALL FIELDS");
    EXPECT_EQ(form().display, 0);
    EXPECT_EQ(form().editSets, (std::vector<std::string>{"Demo", "Demo Dates"}));
    // The order is fixed: index 0 is the lower bound and index 1 the upper bound for the diagnosis
    // date, all as MMDDYYYY text.
    EXPECT_EQ(form().dates, (std::array<std::string, 3>{"01011973", "12312030", "12312030"}));
    EXPECT_TRUE(form().runSingle && form().runMulti && form().runMultiEnabled);
    EXPECT_TRUE(form().setDefaultChecked);
    // The options that do not mark the configuration as changed.
    form().chkErrors = true;
    logic->setCR(true);
    logic->setTextMode(3);
    // Close answers whether the window may go. With nothing marked as changed it goes without a
    // question, yet the three settings above still take effect.
    EXPECT_TRUE(logic->Close());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(s->gTextEditMode, 3) << "in force until the program ends";
    EXPECT_TRUE(run.gCRAtEnd);
}

TEST_F(EdSetOptionsTest, DateBoxesAreCheckedWhenLeftAndBeforeClosing)
{
    // A null message means the date is accepted. Months 13 and 00 try both ends of the range. Day
    // 32 is refused while 31 February passes, so the day is not measured against the length of its
    // month.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {{"0101197", "All eight digits are required: MMDDYYYY."},
                 {"13011990", "Month (MM) is out of range: MMDDYYYY."},
                 {"12321990", "Day (DD) is out of range: MMDDYYYY."},
                 {"00011990", "Month (MM) is out of range: MMDDYYYY."},
                 {"02311990", nullptr}};
    for (const auto& c : cases) {
        // Emptied for each case, so that the count of one below belongs to this date alone.
        boxes.clear();
        form().dates[1] = c.text;
        EXPECT_EQ(logic->leaveDate(BoundDate::UpperDX), c.message == nullptr) << c.text;
        if (!c.message) {
            EXPECT_TRUE(boxes.shown().empty());
            // The accepted date comes last on purpose: the refused ones before it had locked the
            // other two boxes, and this shows that a good date unlocks them.
            EXPECT_EQ(form().dateEnabled, (std::array<bool, 3>{true, true, true}));
            continue;
        }
        // An assertion, not an expectation, since the lines below read the first box and need it
        // to exist.
        ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_EQ(boxes.shown()[0].title, "Upper Bound Diagnosis Date");
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::None);
        // Only the box in error, index 1, stays usable, so the person has to correct it before
        // going to another date.
        EXPECT_EQ(form().dateEnabled, (std::array<bool, 3>{false, true, false}));
    }

    // An invalid date never reaches the edit set or the engine: the window stays.
    boxes.clear();
    // Seven digits in the lower bound. The upper bound still holds 02311990 from the last case,
    // which passes, so the one message must come from this box.
    form().dates[0] = "1301199";
    EXPECT_FALSE(logic->Close());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Lower Bound Date");
    EXPECT_EQ(es().LowerBDt(), "01011973");
    // Saving meets the same barrier as closing: the stored row keeps its old lower bound although
    // the form holds the short one.
    logic->mnuSave();
    EXPECT_EQ(s->gEditDB->scalar("SELECT LowerBDt FROM EditConfigOptions").toText(), "01011973");
}

TEST_F(EdSetOptionsTest, SwitchingTheEditSetOffersToCarryThePerEditOptions)
{
    // Three edits leave the set's options: 8 suppresses the edit, 3 skips on empty and on fail, 0
    // means no skips. These are the 3 edits counted in the question.
    edit("Sex")->setEditOption(8);
    edit("Birth Date")->setEditOption(3);
    edit("Grade")->setEditOption(0);   // not in the other set
    // Cleared so that the changed mark checked at the end can only come from the switch itself.
    es().setUnsaved(false);
    // Answers are queued ahead, because the box appears and is answered inside chooseEditSet.
    boxes.answer(MsgResult::Yes);
    logic->chooseEditSet(1);
    EXPECT_EQ(es().EditSetName(), "Demo Dates");
    EXPECT_EQ(es().CurEditSet(), 1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "The last edit set had options specified for 3 edit(s).\n\nDo you want to apply "
                                      "those options to the same edits (if present) in this edit set?");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
    // Two and not three: Sex and Birth Date exist in both sets, Grade only in the first.
    EXPECT_EQ(boxes.shown()[1].text, "Options from previous edits applied to 2 edit(s) in current edit set.");
    EXPECT_EQ(edit("Sex")->EditOption(), 8);
    EXPECT_EQ(edit("Birth Date")->EditOption(), 3);
    // An edit that had no option of its own before the switch goes on following the set.
    EXPECT_EQ(edit("Date of Diagnosis")->EditOption(), KZ_EDSETOPTION);
    EXPECT_TRUE(es().Unsaved());

    // Choosing the set already active does nothing; back to Demo the
    // options are not carried when the answer is No.
    boxes.clear();
    logic->chooseEditSet(1);
    EXPECT_TRUE(boxes.shown().empty());
    boxes.answer(MsgResult::No);
    logic->chooseEditSet(0);
    // Only the question appears. The report of applied options belongs to the answer Yes.
    EXPECT_EQ(boxes.shown().size(), 1u);
    // Neither the carried 8 nor the 8 given to this edit in Demo at the start is there: the set
    // comes back with its edits following the set.
    EXPECT_EQ(edit("Sex")->EditOption(), KZ_EDSETOPTION);
}

TEST_F(EdSetOptionsTest, SaveOnUntitledGoesThroughSaveAs)
{
    logic->mnuNew();
    EXPECT_EQ(form().caption, "System Configuration: Untitled");
    EXPECT_EQ(es().DisplayName(), "ALL FIELDS");
    // A new configuration has its own starting dates; the upper bounds differ from the 12312030 of
    // the stored default.
    EXPECT_EQ(form().dates, (std::array<std::string, 3>{"01011973", "12312001", "12312001"}));
    form().skipFail = true;
    // The name has to be in the script before mnuSave, which runs the dialog to its end before it
    // returns.
    windows->names = {"Evening"};
    logic->mnuSave();
    EXPECT_EQ(windows->saveDialogs, 1);
    EXPECT_EQ(form().caption, "System Configuration: Evening");
    EXPECT_FALSE(es().Unsaved());
    // The tick was put straight into the form, so the 1 in the new row shows that saving collects
    // the form's values first.
    EXPECT_EQ(s->gEditDB->scalar("SELECT SkipFail FROM EditConfigOptions WHERE ConfigName = 'Evening'").toInt32(), 1);

    // Open gives it back; a cancelled open keeps the name.
    windows->names = {"Quarnel Default"};
    // Open asks for its name through the same dialog call as Save As, which is why the scripted
    // name works here too.
    logic->mnuOpen();
    EXPECT_EQ(es().ConfigName(), "Quarnel Default");
    EXPECT_FALSE(form().skipFail);
    // The script is now empty, so the dialog blanks the shared name as a Cancel does. The logic
    // has to put the former name back.
    logic->mnuOpen();
    EXPECT_EQ(es().ConfigName(), "Quarnel Default");
}

TEST_F(EdSetOptionsTest, SavingWithoutADisplayTypeStoresNothing)
{
    // Minus one is a list without a selection. The save has to stop before it writes, since there
    // is no display type to store.
    form().display = -1;
    es().setUnsaved(true);
    EXPECT_FALSE(logic->SaveConfig("Nowhere"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No Display Type Selected!");
    EXPECT_EQ(boxes.shown()[0].title, "System Configuration");
    EXPECT_EQ(configs(), 1);
    // The mark must survive a refused save, or a later close would drop the changes without
    // asking.
    EXPECT_TRUE(es().Unsaved());
}

TEST_F(EdSetOptionsTest, ClosingAChangedConfigurationAsks)
{
    // Marks the configuration as changed without altering a value, which is enough to make closing
    // ask.
    logic->optionClicked();
    // Cancel here refers to the closing itself: Close returns false and the window stays.
    boxes.answer(MsgResult::Cancel);
    EXPECT_FALSE(logic->Close());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "Quarnel Default\n\nConfiguration has not been saved.\nDo you wish to save it now?");
    EXPECT_EQ(boxes.shown()[0].title, "Save configuration?");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNoCancel);

    // Yes on an untitled configuration, then Cancel in Save As: closes, stores nothing.
    logic->mnuNew();
    logic->optionClicked();
    form().reports = "/elsewhere/reports";
    // No name is scripted, so the Save As that follows this Yes is cancelled. That does not hold
    // the window open, unlike Cancel in the question.
    boxes.answer(MsgResult::Yes);
    EXPECT_TRUE(logic->Close());
    EXPECT_EQ(windows->saveDialogs, 1);
    EXPECT_EQ(configs(), 1);
    // The folder is in force for the session although no configuration was stored: storing and
    // applying are separate steps.
    EXPECT_EQ(s->gReportsDir, "/elsewhere/reports");
}

TEST_F(EdSetOptionsTest, FolderPickerSetsTheReportsFolderUntilTheProgramEnds)
{
    quarnel::test::TempDir dir;
    const auto chosen = dir.path() / "reports";
    std::filesystem::create_directories(chosen);
    {
        frmFolderSelect picker(s->folders(), s->objects(), FolderSelectLogic::kReportsTag);
        EXPECT_EQ(picker.windowTitle(), "Default Reports Folder");
        // The path must be accepted before Ok is pressed, otherwise the check below would say
        // nothing about the choice.
        ASSERT_TRUE(picker.setPath(QString::fromStdString(chosen.string())));
        QTest::mouseClick(picker.findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
    }
    // Compared as paths, so that a doubled separator in the text makes no difference.
    EXPECT_EQ(std::filesystem::path(s->gReportsDir), chosen);

    const std::string raw = s->gCurrentUser->RawAbsDir();
    {
        frmFolderSelect picker(s->folders(), s->objects(), FolderSelectLogic::kRawAbstractsTag);
        // Moves the picker away from the current folder, so that Cancel has a choice to discard.
        picker.setPath(QString::fromStdString(dir.path().string()));
        QTest::mouseClick(picker.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    }
    EXPECT_EQ(s->gCurrentUser->RawAbsDir(), raw);
    EXPECT_EQ(s->gCurrentUser->status(), "Folder status change cancelled");
    // Escape and closing the window must both count as Cancel. The status is blanked each time so
    // that the message left by the round before cannot pass for a new one.
    for (const bool escape : {true, false}) {
        s->gCurrentUser->setStatus("");
        frmFolderSelect picker(s->folders(), s->objects(), FolderSelectLogic::kRawAbstractsTag);
        picker.setPath(QString::fromStdString(dir.path().string()));
        picker.show();
        if (escape)
            QTest::keyClick(&picker, Qt::Key_Escape);
        else
            picker.close();
        EXPECT_EQ(s->gCurrentUser->RawAbsDir(), raw);
        EXPECT_EQ(s->gCurrentUser->status(), "Folder status change cancelled") << escape;
    }

    // This folder was not created, so the picker meets a missing start folder. It reports this
    // while being constructed, before anything is clicked.
    s->gReportsDir = (dir.path() / "gone").string();
    boxes.clear();
    frmFolderSelect picker(s->folders(), s->objects(), FolderSelectLogic::kReportsTag);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, ::testing::StartsWith("Error setting the folder: "));
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
}

// Typed key by key, letters beyond ASCII included (which QTest's key clicks
// do not type).
void typeText(QWidget& box, const QString& text)
{
    for (const QChar c : text) {
        // The key code is 0 and the letter travels as the event's text, which a line edit inserts.
        // One event goes out per QChar; the letters beyond ASCII used below take one each.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&box, &release);
    }
}

// A folder beside Raw with the same owner, group and mode, named in the file
// system's bytes.
std::string rawFolderBeside(const shell::test::ShellInstallation& inst, const std::string& name)
{
    const std::filesystem::path raw = inst.root() / "Raw", folder = inst.root() / name;
    struct stat st {};
    // Were this to fail, the zeroed struct would hand the new folder to owner 0 with no
    // permissions at all.
    EXPECT_EQ(::stat(raw.c_str(), &st), 0);
    std::filesystem::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), st.st_uid, st.st_gid), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits. The mode
    // is set after the owner, since changing the owner may clear the set-id bits, and explicitly,
    // since creation is subject to the umask.
    EXPECT_EQ(::chmod(folder.c_str(), st.st_mode & 07777), 0);
    return folder.string();
}

// Names beyond ASCII are the file system's UTF-8 bytes: the picker's list
// shows them, its Ok chooses the folder shown, and a name typed on the
// Default Folders tab is the folder of that name. A name that is not UTF-8
// (shown byte for byte) is kept as it is when the tab is saved unchanged.
TEST_F(EdSetOptionsTest, FolderNamesBeyondAsciiAreTheFileSystemsNames)
{
    // One folder name in two forms: the bytes on disk and the text on screen. The bytes C3 9C, for
    // example, are the one letter U+00DC.
    struct Name {
        const char* bytes;
        const char* shown;
    };
    const Name names[] = {{"Raw \xC3\x9C \xC3\xA9", "Raw \u00DC \u00E9"},
                          {"Rohdaten \xE2\x82\xAC \xE6\x97\xA5", "Rohdaten \u20AC \u65E5"}};
    for (const Name& n : names) {
        SCOPED_TRACE(n.bytes);
        const std::string folder = rawFolderBeside(inst, n.bytes);
        boxes.clear();
        {
            frmFolderSelect picker(s->folders(), s->objects(), FolderSelectLogic::kRawAbstractsTag);
            ASSERT_TRUE(picker.setPath(QString::fromStdString(inst.root().string())));
            auto* list = picker.findChild<QListWidget*>("Dir1");
            // Looked up by the text a person sees. Exactly one match means the bytes were decoded
            // as UTF-8 and not letter by letter.
            const QList<QListWidgetItem*> shown = list->findItems(QString::fromUtf8(n.shown), Qt::MatchExactly);
            ASSERT_EQ(shown.size(), 1);
            // Shown before the item's rectangle is asked for, so that the list is laid out and the
            // clicks land on the row.
            picker.show();
            const QRect at = list->visualItemRect(shown[0]);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
            ASSERT_EQ(picker.findChild<QLabel*>("lblPath")->text(), QString::fromUtf8(folder.c_str()));
            QTest::mouseClick(picker.findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
        }
        // The streamed text is evaluated only when the check fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        EXPECT_EQ(s->gCurrentUser->RawAbsDir(), folder);

        // Typed on the tab: back to Raw, then to the folder again.
        for (const std::string& typed : {(inst.root() / "Raw").string(), folder}) {
            // A new window for each round, so that its box starts from the folder the round before
            // put in force.
            frmEdSetOptions window(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(), *runs);
            window.show();
            auto* box = window.findChild<QLineEdit*>("txtRawAbstracts");
            // Selects the old path so that the first typed letter replaces it.
            box->selectAll();
            typeText(*box, QString::fromStdString(typed));
            QTest::mouseClick(window.findChild<QCheckBox*>("cbSkipEmpty"), Qt::LeftButton);
            boxes.answer(MsgResult::Yes);
            QTest::mouseClick(window.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
            // The choice has to arrive in two places, the user's own setting and the session's
            // folder, and in the same bytes.
            EXPECT_EQ(s->gCurrentUser->RawAbsDir(), typed);
            EXPECT_EQ(s->gRawAbstractsDir, typed);
        }
        // Other boxes, such as the question about saving, may appear. Only a refusal of the folder
        // counts as a failure.
        for (const MessageBoxRequest& b : boxes.shown())
            EXPECT_EQ(b.text.find("was not chosen"), std::string::npos) << b.text;
    }

    // A name that is not UTF-8 shows byte for byte and stays as it was.
    const std::string latin1 = rawFolderBeside(inst, "Raw \xDC");
    s->gCurrentUser->setRawAbsDir(latin1);
    frmEdSetOptions window(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(), *runs);
    window.show();
    EXPECT_EQ(window.findChild<QLineEdit*>("txtRawAbstracts")->text(),
              QString::fromStdString((inst.root() / "Raw ").string()) + QChar(0xDC));
    // Only a check box is touched. The folder text goes through the save unedited, which is the
    // case where the original bytes must be kept.
    QTest::mouseClick(window.findChild<QCheckBox*>("cbSkipEmpty"), Qt::LeftButton);
    boxes.answer(MsgResult::Yes);
    QTest::mouseClick(window.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    EXPECT_EQ(s->gCurrentUser->RawAbsDir(), latin1);
}

TEST_F(EdSetOptionsTest, WindowMarksOnlyWhatThePersonChanges)
{
    // Built over the same session as the fixture's logic, so es() sees what the window does to the
    // edit set.
    frmEdSetOptions window(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(), *runs);
    window.show();
    EXPECT_EQ(window.windowTitle(), "System Configuration: Quarnel Default");
    EXPECT_FALSE(es().Unsaved()) << "filling the window is no change";

    // "&Help" on the menu bar answers at once; it opens no menu.
    auto* help = window.findChild<QAction*>("mnuHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->menu(), nullptr);
    EXPECT_TRUE(window.findChild<QMenuBar*>()->actions().contains(help));
    help->trigger();
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "Help for this feature is under construction!");
    boxes.clear();
    auto* single = window.findChild<QCheckBox*>("cbRunSingle");
    auto* multi = window.findChild<QCheckBox*>("cbRunMulti");
    // Running multi-field edits depends on running single-field ones: taking this tick away clears
    // the other box and disables it.
    QTest::mouseClick(single, Qt::LeftButton);
    EXPECT_FALSE(multi->isChecked());
    EXPECT_FALSE(multi->isEnabled());
    EXPECT_TRUE(es().Unsaved());

    auto* lower = window.findChild<QLineEdit*>("LowerBDt");
    lower->selectAll();
    QTest::keyClicks(lower, "12/3x1");
    EXPECT_EQ(lower->text(), "1231") << "only digits are taken";

    // The date check comes before the question about saving, so this No cannot close the window
    // while the date is short.
    boxes.answer(MsgResult::No);
    QTest::mouseClick(window.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible()) << "the short date keeps the window open";
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "All eight digits are required: MMDDYYYY.");

    // Typed on behind the 1231 still in the box, which makes 12311999, a complete date.
    QTest::keyClicks(lower, "1999");
    boxes.answer(MsgResult::No);
    QTest::mouseClick(window.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    // The answer was No, so nothing is stored, but the edit set still takes the new date and the
    // cleared tick.
    EXPECT_EQ(es().LowerBDt(), "12311999") << "closing puts the options in force";
    EXPECT_FALSE(es().RunSingle());
    EXPECT_EQ(s->gCurrentUser->status(), "Ready");
}

TEST_F(EdSetOptionsTest, TheProgramsConfigureCommandOpensTheWindow)
{
    editor::EditorServices services;
    // The runs alone do not offer the configuration command; the object in the block below
    // registers it.
    EditorEditRuns editRuns(*s, services);
    EXPECT_FALSE(services.provides(shell::ShellCommand::EditsConfiguration));
    {
        EditConfigCommands commands(services, editRuns);
        EXPECT_TRUE(services.provides(shell::ShellCommand::EditsConfiguration));
        EXPECT_NE(editDebugPresenter(), nullptr);
        QString seen;
        // Has to be set up before the command runs: the window is modal, so run() returns only
        // after this handler has pressed Close.
        quarnel::test::onModal("", [&seen](QWidget* w) {
            seen = w->windowTitle();
            QTest::mouseClick(w->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        });
        EXPECT_TRUE(services.run(shell::ShellCommand::EditsConfiguration, *s, nullptr));
        EXPECT_EQ(seen, "System Configuration: Quarnel Default");
    }
    // The debugger presenter lasts as long as the commands object and is withdrawn when that goes
    // out of scope.
    EXPECT_EQ(editDebugPresenter(), nullptr);
}

} // namespace

} // namespace quarnel::editruns::test
