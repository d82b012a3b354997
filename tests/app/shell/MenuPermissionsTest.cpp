/*
 * Checks how six yes/no permissions are worked out from the state of the in-process store and how
 * they reach the main window's menus and buttons. The first tests call the functions directly:
 * BuildMnuStatus turns the state into a string of six characters, and PlanMnuStatus turns that
 * string, the available commands and any module answers into enabled flags, tags and pictures. The
 * fixture tests then run the same path through MainWindowLogic and a real frmMainMDI. They share
 * the session, its database and the services object, which records the commands that ran.
 * Permissions are a snapshot, so a change in the store shows only after the next SetMnuStatus.
 */
#include "AppSession.h"
#include "MainWindowLogic.h"
#include "MenuPermissions.h"
#include "MessageBox.h"
#include "ShellTestSupport.h"
#include "PlaceholderEditor.h"
#include "clsUser.h"
#include "frmMainMDI.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel::shell {
namespace {

struct PermissionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // In the table S is true for the rows with a filled store, R for those with results, and G for
    // those with the grid shown or an abstract open.
    bool S, R, G;
    const char* expected;
};

class BuildMnuStatusCases : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(BuildMnuStatusCases, GivesTheSixPositions)
{
    const PermissionCase& c = GetParam();
    int gridAsked = 0;
    const std::string s = BuildMnuStatus(c.S, c.R, [&] {
        ++gridAsked;
        return c.G;
    });
    EXPECT_EQ(s, c.expected);
}

// Covers all eight combinations of the three flags. The fifth character follows R alone. G matters
// only when S is true: with an empty store both values of G give "100101" without results, while
// with a filled store G turns "010001" into "001000", moving the 1 from the second place to the
// third and clearing the sixth.
INSTANTIATE_TEST_SUITE_P(
    EveryState, BuildMnuStatusCases,
    ::testing::Values(PermissionCase{"EmptyStoreWithResults", false, true, false, "100111"},
                      PermissionCase{"EmptyStoreWithResultsGridShown", false, true, true, "100111"},
                      PermissionCase{"EmptyStoreNoResults", false, false, false, "100101"},
                      PermissionCase{"EmptyStoreNoResultsGridShown", false, false, true, "100101"},
                      PermissionCase{"StoreNoAbstractOpen", true, false, false, "010001"},
                      PermissionCase{"StoreNoAbstractOpenWithResults", true, true, false, "010011"},
                      PermissionCase{"StoreAbstractOpen", true, false, true, "001000"},
                      PermissionCase{"StoreAbstractOpenWithResults", true, true, true, "001010"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused button has to stay enabled, or a click could not bring up the message that explains
// the refusal. New Bundle is the exception: refusal greys both its button and its menu entry. Menu
// entries are greyed on refusal, as mnuResumeInProcess shows.
TEST(PlanMnuStatus, RefusedButtonsStayClickableExceptNewBundleAndMissingCommandsAreDisabled)
{
    auto all = [](ShellCommand) { return true; };
    const MnuStatusPlan refused = PlanMnuStatus("000000", all);
    EXPECT_FALSE(refused.mnuNewBundle);
    EXPECT_FALSE(refused.cmdNewBund.enabled);
    EXPECT_EQ(refused.cmdNewBund.picture, "new1.bmp");
    EXPECT_TRUE(refused.cmdResumeInPro.enabled);
    EXPECT_EQ(refused.cmdResumeInPro.tag, "0");
    EXPECT_FALSE(refused.mnuResumeInProcess);
    EXPECT_EQ(refused.cmdEditsConfig.picture, "editsconfig1.bmp");

    const MnuStatusPlan allowed = PlanMnuStatus("1x1111", all);   // any other character counts as "1"
    EXPECT_TRUE(allowed.mnuResumeInProcess);
    EXPECT_EQ(allowed.cmdResumeInPro.picture, "Open.bmp");
    EXPECT_TRUE(allowed.mnuDirectories);

    // Every character permits, yet no command exists, so the entries that need one are disabled.
    // The tag still reads "1": it records the permission, while the enabled flag also depends on
    // the command being there.
    const MnuStatusPlan none = PlanMnuStatus("111111", [](ShellCommand) { return false; });
    EXPECT_FALSE(none.mnuNewBundle);
    EXPECT_FALSE(none.cmdNewBund.enabled);
    EXPECT_EQ(none.cmdNewBund.tag, "1");
    EXPECT_FALSE(none.cmdResumeInPro.enabled);
    EXPECT_FALSE(none.mnuOptions);
    EXPECT_TRUE(none.mnuRelease);   // no command of its own
}

// A command its module answers for goes by that answer alone, whatever the
// string says; a refusal of the permissions' kind keeps the window's own
// words, any other the answer's. The others go by the string.
TEST(PlanMnuStatus, ACommandAnsweredForGoesByItsAnswer)
{
    using disposition::CommandAnswer;
    using Kind = CommandAnswer::Kind;
    // Records each query, so the test can prove that exactly three commands are asked about, once
    // each and in this order. EditsConfiguration is not among them.
    std::vector<ShellCommand> asked;
    const auto answers = [&](ShellCommand c) -> std::optional<CommandAnswer> {
        asked.push_back(c);
        switch (c) {
        case ShellCommand::NewBundle: return CommandAnswer::refused(Kind::BundleNotEnded, "Press Release first.");
        case ShellCommand::ResumeInProcess: return CommandAnswer{};
        case ShellCommand::HeldAbstracts:
            return CommandAnswer::refused(Kind::AbstractsInProcess, disposition::kHeldRefused.text,
                                          disposition::kHeldRefused.title);
        // An empty optional means that the module does not answer for this command, which leaves
        // the decision to the string.
        default: return std::nullopt;
        }
    };
    // The string offers a new bundle and held abstracts, refuses Resume.
    const MnuStatusPlan p = PlanMnuStatus("100111", [](ShellCommand) { return true; }, answers);
    EXPECT_EQ(asked, (std::vector<ShellCommand>{ShellCommand::NewBundle, ShellCommand::ResumeInProcess,
                                                ShellCommand::HeldAbstracts}));
    EXPECT_FALSE(p.mnuNewBundle);
    EXPECT_FALSE(p.cmdNewBund.enabled);
    EXPECT_EQ(p.cmdNewBund.picture, "new1.bmp");
    EXPECT_TRUE(p.mnuResumeInProcess);
    EXPECT_EQ(p.cmdResumeInPro.tag, "1");
    EXPECT_EQ(p.cmdResumeInPro.picture, "Open.bmp");
    EXPECT_FALSE(p.mnuHeldAbs);
    EXPECT_EQ(p.cmdOpenHeldAbs.tag, "0");
    EXPECT_TRUE(p.mnuOptions) << "not answered for: the string's";

    // An answer that cannot be told now is offered: the gate asks again.
    const MnuStatusPlan open = PlanMnuStatus(
        "010001", [](ShellCommand) { return true; }, [](ShellCommand) -> std::optional<CommandAnswer> {
            return CommandAnswer::refused(Kind::CannotTell, "The store cannot be read now.");
        });
    EXPECT_TRUE(open.mnuNewBundle);
    EXPECT_TRUE(open.mnuHeldAbs);
}

class MainWindowPermissions : public test::LoggedInTest {
protected:
    void SetUp() override
    {
        // Marks these four commands as available. Without this their entries would be disabled
        // whatever the permissions say, and the tests below could not tell a refusal from a
        // missing command.
        for (auto c : {ShellCommand::NewBundle, ShellCommand::ResumeInProcess, ShellCommand::HeldAbstracts,
                       ShellCommand::EditsConfiguration})
            services.provided[c] = true;
        LoggedInTest::SetUp();
    }
};

TEST_F(MainWindowPermissions, FollowTheInProcessStoreAndTheEditor)
{
    // Building the window already applies the permissions: the entries below match the empty store
    // before the test has called SetMnuStatus itself.
    frmMainMDI w(*session);
    EXPECT_EQ(w.findChild<QLabel*>("pnlUserID")->text(), "TST");
    EXPECT_EQ(w.findChild<QLabel*>("pnlLogo")->text(), " Vexalon ");
    EXPECT_TRUE(w.action("mnuNewBundle")->isEnabled());
    EXPECT_TRUE(w.action("mnuHeldAbs")->isEnabled());
    EXPECT_FALSE(w.action("mnuResumeInProcess")->isEnabled());

    // A refused button answers with its message and does nothing.
    {
        // Lives only for this block; the later block makes its own, so each count of shown boxes
        // starts from zero.
        ScriptedMessageBox boxes;
        w.button("cmdResumeInPro")->click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "There is no abstract in the Inprocess database to be processed.");
        EXPECT_EQ(boxes.shown()[0].title, "Open Inprocess Abstract");
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
        EXPECT_TRUE(services.ran.empty());
    }

    // One row is enough to make the store count as filled. New Bundle and held abstracts swap with
    // Resume, while the options stay allowed because no abstract is open yet.
    session->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (7, 'x')");
    w.SetMnuStatus();
    EXPECT_FALSE(w.action("mnuNewBundle")->isEnabled());
    EXPECT_FALSE(w.button("cmdNewBund")->isEnabled());
    EXPECT_TRUE(w.action("mnuResumeInProcess")->isEnabled());
    EXPECT_FALSE(w.action("mnuHeldAbs")->isEnabled());
    EXPECT_TRUE(w.action("mnuOptions")->isEnabled());

    // An abstract open in the editor: no resume, no edits configuration.
    w.editorWindow()->findChild<QWidget*>("frameNavigation")->show();
    // With the store filled and the frame shown, the third place becomes 1, seen in the tag of
    // cmdRelease, and the second and sixth become 0.
    w.SetMnuStatus();
    EXPECT_FALSE(w.action("mnuResumeInProcess")->isEnabled());
    EXPECT_EQ(w.logic().permissions().cmdRelease.tag, "1");
    EXPECT_FALSE(w.action("mnuOptions")->isEnabled());
    {
        ScriptedMessageBox boxes;
        w.button("cmdEditsConfig")->click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, " KETREL Configuration");
    }
}

TEST_F(MainWindowPermissions, RefusalsFollowThePermissionsLastApplied)
{
    using G = MainWindowLogic::Guarded;
    // Uses the logic without a window, so nothing has applied permissions before the explicit call
    // below.
    MainWindowLogic logic(*session);
    // Nothing applied yet: every command may run.
    for (G g : {G::NewBundleButton, G::NewBundleMenu, G::ResumeInProcess, G::HeldAbstracts, G::EditsConfiguration})
        EXPECT_FALSE(logic.refusal(g).has_value());

    session->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (7, 'x')");
    ASSERT_TRUE(logic.SetMnuStatus().has_value());
    EXPECT_FALSE(logic.refusal(G::ResumeInProcess).has_value());
    EXPECT_FALSE(logic.refusal(G::EditsConfiguration).has_value());
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(logic.refusal(G::HeldAbstracts).has_value());
    EXPECT_EQ(logic.refusal(G::HeldAbstracts)->text, "There is no held abstract in the database.");
    // The button and the menu entry word their refusal differently.
    ASSERT_TRUE(logic.refusal(G::NewBundleButton) && logic.refusal(G::NewBundleMenu));
    EXPECT_NE(logic.refusal(G::NewBundleButton)->text, logic.refusal(G::NewBundleMenu)->text);

    // The state changes only when permissions are applied again.
    session->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    // The table is empty again, but the refusal still comes from the snapshot taken while it held
    // a row. After SetMnuStatus the two answers trade places.
    EXPECT_TRUE(logic.refusal(G::HeldAbstracts).has_value());
    logic.SetMnuStatus();
    EXPECT_FALSE(logic.refusal(G::HeldAbstracts).has_value());
    EXPECT_TRUE(logic.refusal(G::ResumeInProcess).has_value());
}

// The menus and buttons follow the answer the commands' module gives: a
// refusal of its own is shown in its words (information icon), one of the
// permissions' kind in the window's words for the button and the menu.
TEST_F(MainWindowPermissions, RefusedCommandsAnswerWithTheirAnswersWords)
{
    using disposition::CommandAnswer;
    using Kind = CommandAnswer::Kind;
    // The answers have to be in place before the window is built, since its constructor applies
    // them.
    services.answers[ShellCommand::NewBundle] = CommandAnswer::refused(Kind::BundleNotEnded, "Press Release first.");
    services.answers[ShellCommand::HeldAbstracts] = CommandAnswer::refused(
        Kind::AbstractsInProcess, disposition::kHeldRefused.text, disposition::kHeldRefused.title);
    services.answers[ShellCommand::ResumeInProcess] = CommandAnswer{};
    frmMainMDI w(*session);   // an empty store: the string offers the first two, not Resume
    EXPECT_FALSE(w.action("mnuNewBundle")->isEnabled());
    EXPECT_FALSE(w.action("mnuHeldAbs")->isEnabled());
    EXPECT_TRUE(w.action("mnuResumeInProcess")->isEnabled());

    using G = MainWindowLogic::Guarded;
    ScriptedMessageBox boxes;
    w.button("cmdOpenHeldAbs")->click();
    ASSERT_TRUE(w.logic().refusal(G::NewBundleButton).has_value());
    EXPECT_EQ(w.logic().refusal(G::NewBundleButton)->text, "Press Release first.");
    EXPECT_EQ(w.logic().refusal(G::NewBundleMenu)->title, "Quarnel");
    // One box, from the click alone: asking the logic for a refusal only returns the words and
    // shows nothing.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "There is no held abstract in the database.");
    EXPECT_EQ(boxes.shown()[0].title, "Held Abstract");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
    EXPECT_TRUE(services.ran.empty());
}

TEST_F(MainWindowPermissions, ModuleCommandsStayDisabledUntilProvided)
{
    // Undoes what SetUp provided, before the window reads it. The second group of names stays
    // enabled because those entries do not depend on the provided commands.
    services.provided.clear();
    frmMainMDI w(*session);
    for (const char* name : {"mnuNewBundle", "mnuResumeInProcess", "mnuHeldAbs", "mnuOptions", "mnuPrintCurrent",
                             "mnuPrintAll", "mnuDisplayTypes", "mnuDisplayFields",
                             "mnuCloseBundle", "mnuGeneralOptions"})
        EXPECT_FALSE(w.action(name)->isEnabled()) << name;
    for (const char* name : {"cmdNewBund", "cmdOpenHeldAbs", "cmdEditsConfig", "cmdPrintAbs"})
        EXPECT_FALSE(w.button(name)->isEnabled()) << name;
    for (const char* name : {"mnuUsers", "mnuContents", "mnuPrintSetup", "mnuAbout", "mnuCredits", "mnuExit"})
        EXPECT_TRUE(w.action(name)->isEnabled()) << name;
    EXPECT_TRUE(w.button("cmdConfigUsers")->isEnabled());
}

TEST_F(MainWindowPermissions, PrintingNeedsAnOpenAbstractUntilPrintAllWasChosen)
{
    services.provided[ShellCommand::PrintAbstracts] = true;
    frmMainMDI w(*session);
    ScriptedMessageBox boxes;
    w.button("cmdPrintAbs")->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No current abstract");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(services.ran.empty());

    w.action("mnuPrintAll")->trigger();
    w.button("cmdPrintAbs")->click();   // the choice is kept
    ASSERT_EQ(services.ran.size(), 2u);
    // The second member of a recorded run is the print-all flag; it is true although this run came
    // from the plain print button.
    EXPECT_TRUE(services.ran[1].second);
    EXPECT_EQ(boxes.shown().size(), 1u);

    // A failed print-all run drops the choice: the button needs an open
    // abstract again.
    services.runResult = false;
    // The choice still holds at this click, so a third run is recorded, and it is this run's
    // failure that drops the choice.
    w.button("cmdPrintAbs")->click();
    ASSERT_EQ(services.ran.size(), 3u);
    // Lets runs succeed again, so that the next click can be stopped only by the dropped choice
    // and not by another failure. The number of runs therefore stays at 3.
    services.runResult = true;
    w.button("cmdPrintAbs")->click();
    EXPECT_EQ(services.ran.size(), 3u);
    EXPECT_EQ(boxes.shown().size(), 2u);
}

TEST_F(MainWindowPermissions, AMissingPictureIsFatal)
{
    // Has to happen before the window is built, because the pictures are needed as soon as the
    // constructor applies the permissions.
    std::filesystem::remove(inst.root() / "Bitmaps" / "Open1.bmp");
    ScriptedMessageBox boxes;
    try {
        frmMainMDI w(*session);
        // Reached only when the constructor returns normally, which would mean that the missing
        // file went unreported.
        FAIL() << "no fatal report";
    } catch (const FatalReport& r) {
        EXPECT_EQ(r.box().title, "Error Message from ModuleSystemModule");
        // Searches for fragments instead of comparing the whole text, so the rest of the report's
        // wording may change without breaking the test.
        EXPECT_NE(r.box().text.find("(Error in SetMnuStatus)"), std::string::npos);
        EXPECT_NE(r.box().text.find("(SetMnuStatus)"), std::string::npos);
    }
}

} // namespace
} // namespace quarnel::shell
