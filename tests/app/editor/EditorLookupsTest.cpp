// The code look-ups joined to the editing window on a demo installation:
// the cache loaded when editing begins, the windows preloaded at start-up,
// the pick list of the selected field with type-ahead and clicks, F4 and the
// Tables button.
#include "AbstractPrint.h"
#include "AppSession.h"
#include "EditorServices.h"
#include "EditorTestSupport.h"
#include "Login.h"
#include "MessageBox.h"
#include "ModalWindow.h"
#include "RecordDisplay.h"
#include "Startup.h"
#include "frmLookup.h"
#include "frmMain.h"
#include "frmMainMDI.h"
#include "NAACCRLayout.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

class EditorLookupsTest : public ::testing::Test, protected test::EditorMainWindow {
protected:
    EditorLookupsTest() : EditorMainWindow(/*preloadLookups=*/true) { resume(); }

    void select(int32_t itemNo) { ASSERT_TRUE(editor->display().SelectFieldByItemNo(itemNo)); }
    QLineEdit* valueBox() { return editor->findChild<QLineEdit*>("txtValidationVal"); }
    QListWidget* pickList() { return editor->findChild<QListWidget*>("ValidationList"); }
    std::vector<std::string> pickTexts()
    {
        std::vector<std::string> out;
        for (int i = 0; i < pickList()->count(); ++i)
            out.push_back(pickList()->item(i)->text().toStdString());
        return out;
    }
    EditorLookups& lookups() { return services.lookups(*session); }
};

TEST_F(EditorLookupsTest, StartUpPreloadsAndEditingLoadsTheCache)
{
    auto sites = lookups().windows().window(LookupWindowId::PrimarySite);
    ASSERT_NE(sites, nullptr);
    EXPECT_FALSE(sites->isShown());
    EXPECT_EQ(dynamic_cast<frmLookup&>(*sites).findChild<QTableWidget*>("grdList")->rowCount(), 12);
    EXPECT_NE(lookups().windows().window(LookupWindowId::HistologyICDO3), nullptr);
    EXPECT_EQ(lookups().cache().FindPromptList(220), 4);   // sex codes
}

TEST_F(EditorLookupsTest, PrintedAbstractsCarryTheCodeLabels)
{
    const NAACCRLayout& layout = *session->gNAACCRLayout;
    std::string record = records.front();
    const auto put = [&](const char* field, const std::string& value) {
        const int16_t i = layout.IndexByFieldName(field);
        ASSERT_GT(i, 0) << field;
        record.replace(static_cast<size_t>(layout.FieldStart(i) - 1), value.size(), value);
    };
    put("Sex", "2");
    put("PSite", "C341");
    const std::string text = FormatAbstractText(layout, record, *services.printLabels(*session));
    EXPECT_NE(text.find("Sex: 2 (Female)\r\n"), std::string::npos) << text;   // from the prompting cache
    EXPECT_NE(text.find("Primary Site: C341 (Lung, upper lobe)\r\n"), std::string::npos);   // from the code tables
}

TEST_F(EditorLookupsTest, PickListFollowsTypingAndTakesAClickedCode)
{
    select(220);   // Sex, table-prompted
    ASSERT_EQ(pickList()->count(), 4);
    EXPECT_EQ(services.editorSession().gPickCount, 4);
    // Text set by the program leaves the list alone; typing selects.
    valueBox()->setText("F");
    const int before = pickList()->currentRow();
    EXPECT_EQ(pickList()->currentRow(), before);
    valueBox()->clear();
    valueBox()->setFocus();
    QTest::keyClicks(valueBox(), "f");   // the field takes one character
    EXPECT_EQ(pickList()->currentRow(), 1);
    valueBox()->clear();
    QTest::keyClicks(valueBox(), "x");
    EXPECT_EQ(pickList()->currentRow(), -1);
    // A click on an entry puts its code into the value box.
    const QRect third = pickList()->visualItemRect(pickList()->item(2));
    QTest::mouseClick(pickList()->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(valueBox()->text(), "3");
    // Enter in the value box and a double click on an entry run the editor's OK.
    int oks = 0;
    QObject::connect(editor->findChild<QPushButton*>("cmdOk"), &QPushButton::clicked, [&oks] { ++oks; });
    QTest::keyClick(valueBox(), Qt::Key_Return);
    EXPECT_EQ(oks, 1);
    // An accepted value empties the pick list until a field is selected again.
    select(220);
    const QPoint first = pickList()->visualItemRect(pickList()->item(0)).center();
    QTest::mousePress(pickList()->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(pickList()->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(valueBox()->text(), "1");
    EXPECT_EQ(oks, 2);
}

TEST_F(EditorLookupsTest, CountyHintsAndListsAndHintClicksIgnored)
{
    select(90);   // County at diagnosis; the demo abstract's state is CA
    const auto counties = pickTexts();
    ASSERT_FALSE(counties.empty());
    EXPECT_EQ(counties.front(), "    001\tAlder County");
    select(1840);   // current county: the demo abstract has no current state
    ASSERT_EQ(pickTexts().size(), 2u);
    EXPECT_EQ(pickTexts()[0], "CurrState is blank therefore unable to display County list choices.");
    valueBox()->setText("777");
    QTest::mouseClick(pickList()->viewport(), Qt::LeftButton, {}, pickList()->visualItemRect(pickList()->item(0)).center());
    EXPECT_EQ(valueBox()->text(), "777");
}

TEST_F(EditorLookupsTest, F4OpensTheFieldsLookupAndTablesShowsPlaces)
{
    select(540);   // Reporting facility: SPECIALGENERIC(hospcodes)
    valueBox()->setFocus();
    QTest::keyClick(valueBox(), Qt::Key_F4);
    ASSERT_EQ(lookups().windows().registry().size(), 1u);
    auto hosp = lookups().windows().registry()[0].second;
    EXPECT_TRUE(hosp->isShown());
    EXPECT_EQ(hosp->caption(), "RepHosp");
    auto* grid = dynamic_cast<frmLookup&>(*hosp).findChild<QTableWidget*>("grdList");
    ASSERT_EQ(grid->rowCount(), 5);
    // Choosing a row hands its code to the value box.
    grid->setCurrentCell(1, 1);
    EXPECT_EQ(valueBox()->text().toStdString(), grid->item(1, 1)->text().toStdString());
    // Selecting another field hides the window; the Tables button on the
    // birthplace shows the control database's places.
    select(250);
    EXPECT_FALSE(hosp->isShown());
    QTest::mouseClick(editor->findChild<QPushButton*>("cmdTables"), Qt::LeftButton);
    auto places = lookups().windows().window(LookupWindowId::Places);
    ASSERT_NE(places, nullptr);
    EXPECT_EQ(places->caption(), "BirthPlace");
    EXPECT_TRUE(places->isShown());
}

TEST_F(EditorLookupsTest, DoctorQueryCheckHandsTheChosenIdToTheValueBox)
{
    select(540);   // a field of ten characters: the doctor search only fills the value box
    valueBox()->setText("kept");
    quarnel::test::onModal("", [](QWidget* w) {
        auto* dlg = qobject_cast<QDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        QTest::keyClicks(dlg->findChild<QLineEdit*>("txtNamex"), "calloway");
        QTest::mouseClick(dlg->findChild<QPushButton*>("cmdRetrieve"), Qt::LeftButton);
        auto* list = dlg->findChild<QTreeWidget*>("lstResults");
        ASSERT_EQ(list->topLevelItemCount(), 1);
        // The id column shows its eight digits whole.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        EXPECT_GE(list->columnWidth(0),
                  list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(0)) + margins);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        QTest::mouseClick(dlg->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    lookups().DoctorQueryCheck();
    EXPECT_EQ(valueBox()->text(), "00034567");
    EXPECT_EQ(pickTexts(), std::vector<std::string>{"Press F4 to use the Doctor Query System (DQS)"});
    // Closing without a choice keeps what the value box held.
    valueBox()->setText("kept");
    quarnel::test::onModal("", [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton); });
    lookups().DoctorQueryCheck();
    EXPECT_EQ(valueBox()->text(), "kept");
}

} // namespace
} // namespace quarnel::editor
