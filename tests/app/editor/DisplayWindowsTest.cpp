// The display types window and the display fields window on the offscreen
// platform, over a fresh installation's edits database.
#include "AppSession.h"
#include "Connection.h"
#include "DisplayTypes.h"
#include "EditorTestSupport.h"
#include "MessageBox.h"
#include "ModalWindow.h"
#include "NAACCRLayout.h"
#include "QtItemLists.h"
#include "Recordset.h"
#include "VbHelpers.h"
#include "frmDispType.h"
#include "frmGrdFlds.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// Finds a widget by its object name. A missing one is recorded as a failure and returned as null;
// ASSERT cannot be used here, because it needs a function that returns void.
template <typename W>
W* child(QWidget* window, const char* name)
{
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The entries as they are shown, flags behind the tab included.
std::vector<std::string> texts(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Presses the button through a mouse event instead of calling a handler, so the connection between
// button and code is tested as well.
void click(QWidget* window, const char* button) { QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton); }

// Opens the real windows over one session. The message boxes are recorded and answered by the
// test, and the editor's combo is replaced by one of the fixture's own, so the effects outside a
// window can be checked too.
class DisplayWindowsTest : public ::testing::Test {
protected:
    DisplayWindowsTest()
        : types(f.session().gEditDB, f.layout()), fieldSet(f.session().gEditDB, f.layout(), f.editor())
    {
    }

    Connection& db() { return *f.session().gEditDB; }
    // Reads the table itself, as "id:name" in id order, so a test does not rely on what the
    // window's list claims.
    std::vector<std::string> storedTypes()
    {
        std::vector<std::string> out;
        auto rs = Recordset::create();
        rs->open("SELECT DISPLAYID, DISPLAYNAME FROM DISPLAYTYPES ORDER BY DISPLAYID", f.session().gEditDB,
                 adOpenForwardOnly, adLockReadOnly, adCmdText);
        for (; !rs->eof(); rs->moveNext())
            out.push_back(rs->value("DISPLAYID").concatText() + ":" + rs->value("DISPLAYNAME").concatText());
        return out;
    }
    // "item:sequence:protected:invisible:default" per stored field of a type.
    std::vector<std::string> storedFields(int32_t id) { return test::storedDisplayFields(f.session().gEditDB, id); }
    // Gives the window two callbacks in place of the editor: whether its grid is visible, and how
    // to refill its combo. Both capture the fixture, so the window must not outlive it.
    std::unique_ptr<frmDispType> typesWindow()
    {
        return std::make_unique<frmDispType>(types, EditorDisplayCombo{[this] { return gridVisible; }, [this] { types.LoadDisplay(comboItems, true); }},
                                             [this](int32_t topic) { helpTopics.push_back(topic); });
    }
    // Each call makes a new window over the same types, field set and editor state, which lets a
    // test open one again and see what was stored.
    std::unique_ptr<frmGrdFlds> fieldsWindow()
    {
        return std::make_unique<frmGrdFlds>(types, fieldSet, f.layout(), f.editor(),
                                            [this](int32_t topic) { helpTopics.push_back(topic); });
    }
    std::string description(const char* field)
    {
        return f.layout().FieldDescription(f.layout().IndexByFieldName(field));
    }

    test::EditorFixture f;
    DisplayTypes types;
    DisplayFieldSet fieldSet;
    ScriptedMessageBox messages;
    QComboBox combo;
    // Holds a reference to combo, so it has to be declared after it.
    ComboBoxItems comboItems{combo};
    // Read each time the window asks, so a test can change it while the window is open.
    bool gridVisible = false;
    // The topic numbers asked for by the Help buttons, in order.
    std::vector<int32_t> helpTopics;
};

// ---------------------------------------------------------------------------
// Display types

TEST_F(DisplayWindowsTest, AddAndDeleteByName)
{
    auto w = typesWindow();
    auto* list = child<QListWidget>(w.get(), "lstDisplays");
    auto* name = child<QLineEdit>(w.get(), "txtName");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"PATIENT", "TUMOR"}));

    // Twelve characters are typed; the first ten are kept and the last two dropped.
    QTest::keyClicks(name, "seer d1xyz12");
    EXPECT_EQ(name->text().toStdString(), "SEER D1XYZ") << "upper case, at most 10 characters";
    // Pasted text is not converted.
    name->clear();
    // Goes through the clipboard and Ctrl+V because the upper-casing applies to typed keys; the
    // lower-case name is needed for the comparison of names below.
    QApplication::clipboard()->setText(QStringLiteral("seer d1"));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text().toStdString(), "seer d1");
    click(w.get(), "cmdAdd");
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"1:PATIENT", "2:TUMOR", "3:seer d1"}));
    // The entry carries the new DISPLAYID as its user data.
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).toInt(), 3);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(combo.count() == 0) << "the editor's grid is hidden: its combo stays";

    // An upper-case twin is no duplicate; an exact one is.
    gridVisible = true;
    name->setText(QStringLiteral("SEER D1"));
    click(w.get(), "cmdAdd");
    EXPECT_EQ(storedTypes().size(), 4u);
    EXPECT_EQ(combo.count(), 5) << "ALL FIELDS and the four types";
    EXPECT_EQ(combo.itemText(0).toStdString(), "ALL FIELDS");
    // The name is still in the box, so the second click tries to add the same one again. The box
    // with the Stop icon appears and the table keeps its four rows.
    click(w.get(), "cmdAdd");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].title, std::optional<std::string>("Duplicate Name"));
    EXPECT_EQ(messages.shown()[0].icon, MsgIcon::Stop);
    EXPECT_EQ(storedTypes().size(), 4u);

    // Blank: only the status line speaks.
    name->setText(QStringLiteral("   "));
    click(w.get(), "cmdAdd");
    EXPECT_EQ(child<QLabel>(w.get(), "pnlStatus")->text().toStdString(), " Invalid or Missing Name.");

    // Delete takes the name in the box, whichever entry is selected.
    list->setCurrentRow(0);
    name->setText(QStringLiteral("seer d1"));
    // Drops the duplicate-name message, so that the count of one below is the delete's own.
    messages.clear();
    click(w.get(), "cmdDelete");
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"1:PATIENT", "2:TUMOR", "4:SEER D1"}));
    EXPECT_EQ(name->text().toStdString(), "");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Project seer d1 is removed from the list.");

    name->setText(QStringLiteral("NOSUCH"));
    click(w.get(), "cmdDelete");
    EXPECT_EQ(messages.shown().back().text, "Unable to locate display type name.  Delete cancelled.");
    EXPECT_EQ(messages.shown().back().title, std::optional<std::string>("Delete"));
    // Without a selection the delete stops at that, before any name is looked up, although the
    // name decides what is deleted.
    list->setCurrentRow(-1);
    click(w.get(), "cmdDelete");
    EXPECT_EQ(messages.shown().back().text, "Please select a display type from the list first.");
    auto* help = child<QPushButton>(w.get(), "cmdHelp");
    EXPECT_EQ(help->toolTip().toStdString(), "Help") << "a picture button says what it does";
    click(w.get(), "cmdHelp");
    EXPECT_EQ(helpTopics, std::vector<int32_t>{10160});
}

TEST_F(DisplayWindowsTest, IdsSkipAllFieldsAndEndAt32767)
{
    // The next id is the highest plus one, here 9999, which is reserved and therefore passed over.
    db().execute("INSERT INTO DISPLAYTYPES (DISPLAYID, DISPLAYNAME) VALUES (9998, 'HIGH')");
    EXPECT_EQ(types.AddDisplayType("NEXT"), 10000) << "9999 is the editor's ALL FIELDS";

    // 32767 is the largest signed 16-bit number. The next id would be 32768, so the add has to be
    // refused with a message that names the limit.
    db().execute("INSERT INTO DISPLAYTYPES (DISPLAYID, DISPLAYNAME) VALUES (32767, 'LAST')");
    auto w = typesWindow();
    child<QLineEdit>(w.get(), "txtName")->setText(QStringLiteral("FULL"));
    click(w.get(), "cmdAdd");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_NE(messages.shown()[0].text.find("32767"), std::string::npos) << messages.shown()[0].text;
    // The refused name must not stay in the list, or the list would show a type that has no id in
    // the table.
    EXPECT_EQ(texts(child<QListWidget>(w.get(), "lstDisplays")).back(), "LAST") << "nothing unstored is listed";
    EXPECT_EQ(storedTypes().back(), "32767:LAST");
}

// ---------------------------------------------------------------------------
// Display fields

TEST_F(DisplayWindowsTest, ATypeMadeFilledWithFieldsSavedAndDeleted)
{
    // Made in the display types window.
    auto typesW = typesWindow();
    child<QLineEdit>(typesW.get(), "txtName")->setText(QStringLiteral("STAGE"));
    click(typesW.get(), "cmdAdd");
    ASSERT_EQ(storedTypes().back(), "3:STAGE");

    // Filled in the display fields window.
    auto w = fieldsWindow();
    auto* displays = child<QListWidget>(w.get(), "lstDisplays");
    auto* from = child<QListWidget>(w.get(), "lstFrom");
    auto* to = child<QListWidget>(w.get(), "lstTo");
    ASSERT_EQ(displays->count(), 3);
    // Remembered so that the fields taken from this list can be counted later.
    const int offered = from->count();
    // A click on the entry in the viewport, where a list receives its mouse events, chooses the
    // type as a user would.
    QTest::mouseClick(displays->viewport(), Qt::LeftButton, {}, displays->visualItemRect(displays->item(2)).center());
    EXPECT_EQ(child<QLabel>(w.get(), "lblProject")->text().toStdString(), " For STAGE");
    EXPECT_EQ(to->count(), 0);

    // Finds the entry by its layout index, which is its item data, because the shown text is a
    // description and not the field name.
    const auto add = [&](const char* field) {
        from->setCurrentRow(static_cast<int>(ListWidgetItems(*from).findData(f.layout().IndexByFieldName(field))));
        click(w.get(), "cmdAdd");
    };
    add("PSite");
    add("HistTypeICDO3");
    add("Grade");
    EXPECT_EQ(texts(to), (std::vector<std::string>{description("PSite"), description("HistTypeICDO3"),
                                                   description("Grade")}))
        << "added one after the other, in that order";
    EXPECT_EQ(from->count(), offered - 3);
    // The field added last is the selected one, so Grade moves from row 2 to row 1.
    click(w.get(), "cmdUp");   // Grade above histology
    EXPECT_EQ(to->currentRow(), 1);
    click(w.get(), "cmdDown");
    click(w.get(), "cmdDown");   // the last: nothing
    EXPECT_EQ(to->currentRow(), 2);

    // Grade protected with default 9.
    to->setCurrentRow(2);
    // Has to be set up before the click on Properties: the dialog runs its own event loop inside
    // that click, and the test gets control back only when it is closed.
    quarnel::test::onModal("", [&](QWidget* props) {
        EXPECT_EQ(props->windowTitle().toStdString(), "Properties: " + description("Grade"));
        child<QCheckBox>(props, "chkProtected")->setChecked(true);
        click(props, "cmdOK");   // no default: refused, stays open
        // The blanks around the 9 are typed on purpose; the entry text and the stored row must
        // both show a bare 9.
        child<QLineEdit>(props, "txtDefault")->setText(QStringLiteral(" 9 "));
        click(props, "cmdOK");
    });
    click(w.get(), "cmdProperties");
    EXPECT_EQ(messages.shown().back().text, "Protected Fields MUST have a Default Value");
    // The entry gains its tab and flags as soon as the dialog is accepted, before anything is
    // stored.
    EXPECT_EQ(to->item(2)->text().toStdString(), description("Grade") + "\tp,=9");
    EXPECT_TRUE(f.editor().gDisplayFieldsChanged);

    // Writes the list to the database in the order shown, numbered from 1; Grade is third,
    // protected and with its default.
    click(w.get(), "cmdApply");
    EXPECT_EQ(storedFields(3), (std::vector<std::string>{"400:1:0:0:NULL", "522:2:0:0:NULL", "440:3:1:0:9"}));
    EXPECT_EQ(child<QLabel>(w.get(), "pnlStatus")->text().toStdString(), " Display field set is updated.");

    // Close asks, since a properties change is pending; No keeps the stored set.
    messages.answer(MsgResult::No);
    click(w.get(), "cmdCancel");
    EXPECT_EQ(messages.shown().back().text, "Do You Wish to Save Your Changes ?");
    EXPECT_FALSE(f.editor().gDisplayFieldsChanged);

    // Loaded again: the stored order and flags.
    auto again = fieldsWindow();
    auto* displays2 = child<QListWidget>(again.get(), "lstDisplays");
    QTest::mouseClick(displays2->viewport(), Qt::LeftButton, {}, displays2->visualItemRect(displays2->item(2)).center());
    // Entries loaded from a stored type have a tab even without flags, unlike the ones added by
    // hand above, and their descriptions are trimmed.
    EXPECT_EQ(texts(child<QListWidget>(again.get(), "lstTo")),
              (std::vector<std::string>{vb::Trim(description("PSite")) + "\t", vb::Trim(description("HistTypeICDO3")) + "\t",
                                        vb::Trim(description("Grade")) + "\tp,=9"}));

    // Deleted in the display types window: type and fields gone.
    auto typesW2 = typesWindow();
    auto* list = child<QListWidget>(typesW2.get(), "lstDisplays");
    // Delete wants both a selected entry and the name in the box, so the test supplies both.
    list->setCurrentRow(2);
    child<QLineEdit>(typesW2.get(), "txtName")->setText(QStringLiteral("STAGE"));
    click(typesW2.get(), "cmdDelete");
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"1:PATIENT", "2:TUMOR"}));
    // Deleting the type has to take its field rows along, or a later type given id 3 again would
    // inherit them.
    EXPECT_TRUE(storedFields(3).empty());
}

TEST_F(DisplayWindowsTest, SaveWithoutTypeAndPropertiesWithoutField)
{
    auto w = fieldsWindow();
    // No display type has been chosen, so there is nothing to save under and a message appears
    // instead.
    click(w.get(), "cmdApply");
    EXPECT_EQ(messages.shown().back().title, std::optional<std::string>("Project Missing"));
    click(w.get(), "cmdProperties");
    EXPECT_EQ(messages.shown().back().text, "Select a field in this display type, then choose Properties.");
    click(w.get(), "cmdHelp");
    EXPECT_EQ(helpTopics, std::vector<int32_t>{10165});
}

TEST_F(DisplayWindowsTest, ClearAndDropReturnFieldsInLayoutOrder)
{
    auto w = fieldsWindow();
    auto* displays = child<QListWidget>(w.get(), "lstDisplays");
    auto* from = child<QListWidget>(w.get(), "lstFrom");
    auto* to = child<QListWidget>(w.get(), "lstTo");
    // Taken before a type is chosen, while this list still offers its full set; the state after
    // Clear is compared with it.
    const std::vector<std::string> allOffered = texts(from);
    QTest::mouseClick(displays->viewport(), Qt::LeftButton, {}, displays->visualItemRect(displays->item(1)).center());
    ASSERT_EQ(to->count(), 7) << "TUMOR's fields";
    EXPECT_EQ(to->item(1)->text().toStdString(), vb::Trim(description("PSite")) + "\tp");

    // A drop of lstTo's second entry below the last makes it the last.
    to->setCurrentRow(1);
    // Calls the logic behind the drop directly, without simulating a drag. Row 99 lies past the
    // end and counts as the last place, so the entry goes from index 1 to index 6.
    w->logic().DropOnTo(true, 99);
    EXPECT_EQ(to->item(6)->text().toStdString(), vb::Trim(description("PSite")) + "\tp");

    // Sends the seven fields back. The first list must be whole again and in its old order,
    // although the second one had been rearranged.
    click(w.get(), "cmdClear");
    EXPECT_EQ(to->count(), 0);
    std::vector<std::string> back = texts(from);
    // Cuts the text at a tab, if there is one, so that only the descriptions are compared.
    for (std::string& t : back)
        t = t.substr(0, t.find('\t'));
    EXPECT_EQ(back.size(), allOffered.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(vb::Trim(back[i]), vb::Trim(allOffered[i])) << i;
}

} // namespace
} // namespace quarnel::editor
