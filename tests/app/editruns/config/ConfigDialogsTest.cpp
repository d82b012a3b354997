// The open, save-as and remove dialogs: the protocol through
// gEditSet.ConfigName, the list with its default mark, the messages and
// questions, and what removing does to the table and the active name.

#include "ConfigDialogs.h"
#include "EditConfigStore.h"
#include "EditRunsFixture.h"
#include "frmSaveConfig.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using ::testing::ElementsAre;

// Drives the open, save-as and remove dialogs against the table of configurations, partly through
// their logic classes and partly through the real window. The edit set's ConfigName carries the
// conversation: kOpenRequest in it before the dialog is made asks for open mode, and afterwards it
// holds the chosen name, or nothing after a cancel. The logic classes are used in a fixed order:
// Activate, then a name by setText or Click, then Ok, Remove or Cancel. Each test starts with two
// configurations, the active default one and "Std".
constexpr const char* kSeeded = "Quarnel Default";

class ConfigDialogsTest : public EditRunsTest {
protected:
    void SetUp() override
    {
        EditRunsTest::SetUp();
        // The default flag is off while "Std" is stored, so only the seeded configuration carries
        // it. Name and flag are then set back, which makes the seeded one active again.
        es().setDefault(false);
        StoreConfig(*s->gEditDB, es(), "Std", {});
        es().setConfigName(kSeeded);
        es().setDefault(true);
    }
    edits::EditSet& es() { return *run.gEditSet; }
    int32_t rows(const std::string& name)
    {
        return s->gEditDB->scalar("SELECT COUNT(*) FROM EditConfigOptions WHERE ConfigName = ?", {Variant(name)})
            .toInt32();
    }
    // Gives an empty text when no box was shown, so a missing message fails the comparison instead
    // of calling back() on an empty vector.
    std::string lastText() const { return boxes.shown().empty() ? std::string() : boxes.shown().back().text; }
};

TEST_F(ConfigDialogsTest, OpenModeListsTheConfigurationsAndFindsOnlyExactNames)
{
    es().setConfigName(kOpenRequest);
    SaveConfigLogic d(s->gEditDB, es());
    d.Activate();
    EXPECT_TRUE(d.openMode());
    EXPECT_EQ(d.caption(), "Open Configuration");
    EXPECT_EQ(d.text(), "");
    // The asterisk marks the default configuration in the list only. Click(0) has to take it off
    // again, or the lookup would search for a name that is not in the table.
    EXPECT_THAT(d.items(), ElementsAre("Quarnel Default*", "Std"));
    d.Click(0);
    EXPECT_EQ(d.text(), kSeeded) << "the default mark is not part of the name";

    // "std" differs from the stored "Std" only in case, and opening still refuses it, whereas
    // saving treats the two as the same name.
    for (const char* wrong : {"std", "Nothing"}) {
        d.setText(wrong);
        EXPECT_FALSE(d.Ok());
        EXPECT_EQ(lastText(), std::string(wrong) + "\nConfiguration name not found!");
        EXPECT_EQ(boxes.shown().back().title, "Open Configuration");
    }
    d.setText("Std");
    EXPECT_TRUE(d.Ok());
    EXPECT_EQ(es().ConfigName(), "Std");
}

TEST_F(ConfigDialogsTest, CancelLeavesAnEmptyName)
{
    es().setConfigName(kOpenRequest);
    SaveConfigLogic d(s->gEditDB, es());
    d.Activate();
    d.Cancel();
    // The request must not stay behind, or the caller could take it for a chosen name.
    EXPECT_EQ(es().ConfigName(), "");
}

TEST_F(ConfigDialogsTest, SaveModeChecksTheNameAndAsksBeforeReplacingAnother)
{
    SaveConfigLogic d(s->gEditDB, es());
    d.Activate();
    EXPECT_EQ(d.caption(), "Save Configuration As");
    // Box, selection and name start from the active configuration: its default flag is on and it
    // is the first in the list.
    EXPECT_TRUE(d.makeDefault());
    EXPECT_EQ(d.selected(), 0);
    EXPECT_EQ(d.text(), kSeeded);

    // An asterisk is refused anywhere in the name, since the list uses it as the default mark.
    const struct {
        const char* name;
        const char* message;
    } refused[] = {{"", "Configuration name cannot be blank."},
                   {"A*B", "Configuration name cannot contain asterisks."}};
    for (const auto& r : refused) {
        d.setText(r.name);
        EXPECT_FALSE(d.Ok());
        EXPECT_EQ(lastText(), r.message);
        EXPECT_EQ(boxes.shown().back().icon, MsgIcon::Exclamation);
    }

    boxes.answer(MsgResult::No);
    d.setText("Std");
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(lastText(), "Std\nThis configuration already exists.\nDo you want to replace it?");
    // Answering No leaves the edit set with the name it had, so nothing is saved under the other
    // one.
    EXPECT_EQ(es().ConfigName(), kSeeded);

    // The table finds names without regard to case: saving as "std" would
    // write over "Std", so it asks too.
    boxes.answer(MsgResult::No);
    d.setText("std");
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(lastText(), "std\nThis configuration already exists.\nDo you want to replace it?");

    boxes.clear();
    d.setText(kSeeded);
    d.setMakeDefault(false);
    EXPECT_TRUE(d.Ok()) << "its own name is an ordinary save";
    EXPECT_TRUE(boxes.shown().empty());
    // The cleared check box reaches the edit set through Ok.
    EXPECT_FALSE(es().Default());
}

TEST_F(ConfigDialogsTest, RemovingTheActiveConfigurationLeavesItUntitledInMemory)
{
    DelConfigLogic d(s->gEditDB, es());
    d.Activate();
    d.setText("Gone");
    EXPECT_FALSE(d.Remove());
    EXPECT_EQ(lastText(), "Gone\nConfiguration name not found!");

    boxes.answer(MsgResult::No);
    d.setText(kSeeded);
    EXPECT_FALSE(d.Remove());
    EXPECT_EQ(lastText(), std::string(kSeeded) + "\n\nActive Configuration Selected!\nDo you want to delete this configuration ?");
    EXPECT_EQ(rows(kSeeded), 1);

    boxes.answer(MsgResult::Yes);
    EXPECT_TRUE(d.Remove());
    EXPECT_EQ(rows(kSeeded), 0);
    // Only the table row is gone. The edit set goes on without a stored name and is no longer the
    // default.
    EXPECT_EQ(es().ConfigName(), "Untitled");
    EXPECT_FALSE(es().Default());
    // "Std" does not take over the mark, so the table is left with no default at all.
    EXPECT_EQ(s->gEditDB->scalar("SELECT COUNT(*) FROM EditConfigOptions WHERE QNDefault <> 0").toInt32(), 0);
}

TEST_F(ConfigDialogsTest, RemovingAnotherConfigurationKeepsTheActiveName)
{
    DelConfigLogic d(s->gEditDB, es());
    d.Activate();
    // The second entry is "Std", which is not active, so the question comes without the warning
    // about the active configuration.
    d.Click(1);
    boxes.answer(MsgResult::Yes);
    EXPECT_TRUE(d.Remove());
    EXPECT_EQ(lastText(), "Std\n\nDo you want to delete this configuration ?");
    EXPECT_EQ(rows("Std"), 0);
    EXPECT_EQ(es().ConfigName(), kSeeded);
}

TEST_F(ConfigDialogsTest, DoubleClickInTheOpenWindowChoosesTheItem)
{
    es().setConfigName(kOpenRequest);
    // The constructor already settles the mode, as the title shows before the window is opened, so
    // the request has to be in place first.
    frmSaveConfig window(s->gEditDB, es());
    EXPECT_EQ(window.windowTitle(), "Open Configuration");
    EXPECT_TRUE(window.findChild<QCheckBox*>("MakeDefault")->isHidden());
    auto* list = window.findChild<QListWidget*>("Configs");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Quarnel Default*");
    // The signal is sent directly, without mouse events, and must both choose the item and accept
    // the dialog.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(es().ConfigName(), "Std");
}

TEST_F(ConfigDialogsTest, TypedNameInTheSaveWindow)
{
    frmSaveConfig window(s->gEditDB, es());
    auto* name = window.findChild<QLineEdit*>("ConfigName");
    // The box starts with the active configuration's name, which would otherwise stay in front of
    // the typed one.
    name->clear();
    QTest::keyClicks(name, "Night's run");
    QTest::mouseClick(window.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    EXPECT_EQ(es().ConfigName(), "Night's run");
    EXPECT_TRUE(es().Default()) << "the check box started from the configuration's flag";
}

TEST_F(ConfigDialogsTest, EscapeOrTheCloseBoxInTheSaveWindowSavesNothing)
{
    for (const bool escape : {true, false}) {
        // Set anew for each round, because the cancel in the first leaves the name empty.
        es().setConfigName(kSeeded);
        frmSaveConfig window(s->gEditDB, es());
        // QDialog turns a close into a reject only while it is visible.
        window.show();
        QTest::keyClicks(window.findChild<QLineEdit*>("ConfigName"), "Other");
        if (escape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.close();
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_EQ(es().ConfigName(), "") << escape;
        EXPECT_EQ(rows("Other"), 0);
    }
}

} // namespace

} // namespace quarnel::editruns::test
