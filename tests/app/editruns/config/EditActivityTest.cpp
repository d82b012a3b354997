// The latest edit activity window sets the edit to debug; the following
// runs stop in the debugger window at every line of that edit, stepped
// through here as a person would, until "<none>" switches it off.

#include "EditRunsFixture.h"
#include "frmEdSetRslt.h"
#include "frmKetrelDebugger.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using ::testing::HasSubstr;

// What one debugger window showed, copied out because the window is gone by the time the test
// looks.
struct Shown {
    QString caption;
    QString fields;
    bool stepEnabled = false;
};

class EditActivityTest : public EditRunsTest {
protected:
    void SetUp() override
    {
        EditRunsTest::SetUp();
        // The presenter is registered globally but belongs to this fixture, so TearDown has to
        // withdraw it before the member is destroyed.
        setEditDebugPresenter(&presenter);
        // Answers every debugger window: Step while it may, else Close.
        connect();
    }
    void TearDown() override
    {
        setEditDebugPresenter(nullptr);
        EditRunsTest::TearDown();
    }
    void connect()
    {
        // A run blocks inside each modal debugger window, so the test body cannot press anything.
        // The timer still fires in the window's own event loop and answers from there.
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Ticks with no modal window, or with a different one, are ignored.
            if (!w || w->objectName() != "DBEDIT")
                return;
            auto* step = w->findChild<QPushButton*>("cmdStep");
            // Recorded before the click, which moves the window on or closes it.
            shown.push_back({w->windowTitle(), w->findChild<QPlainTextEdit*>("txtFields")->toPlainText(),
                             step->isEnabled()});
            QTest::mouseClick(step->isEnabled() ? step : w->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        });
        answerer.start(10);
    }
    void chooseEditToDebug(const QString& text)
    {
        frmEdSetRslt window(run);
        EXPECT_EQ(window.windowTitle(), "Review Latest Edit Activity");
        auto* combo = window.findChild<QComboBox*>("cbDebugEdit");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->itemText(0), "<none>");
        combo->setCurrentText(text);
        // The choice must outlive the window: later runs read it from the session's edit set.
        QTest::mouseClick(window.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    }
    void runOnce(int32_t id)
    {
        std::string record = demoAbstract("sex 7", id);
        runs->RunEdits_Batch(record, true);
    }

    QtEditDebugPresenter presenter;
    QTimer answerer;
    std::vector<Shown> shown;
};

TEST_F(EditActivityTest, TheChosenEditIsSteppedThroughInTheDebuggerWindow)
{
    chooseEditToDebug("Record Type");
    EXPECT_EQ(run.gEditSet->DebugEdit(), "Record Type");
    runOnce(301);
    // At least one stop on a line and the closing "Finished" window.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front().caption.toStdString(), "KETREL Runtime Debugger  -  Debugging: Record Type");
    EXPECT_TRUE(shown.front().stepEnabled);
    EXPECT_FALSE(shown.front().fields.isEmpty()) << "the edit's fields and values";
    EXPECT_EQ(shown.back().caption.toStdString(), "KETREL Runtime Debugger  -  Finished: Record Type");
    EXPECT_FALSE(shown.back().stepEnabled) << "only Close once the edit finished";
    // Leaves out the last window, which is the finished one. Written as i + 1 so that an empty
    // list does not wrap the unsigned size.
    for (size_t i = 0; i + 1 < shown.size(); ++i)
        EXPECT_THAT(shown[i].caption.toStdString(), HasSubstr("Debugging: Record Type"));

    // Drops the windows of the first run, so that an empty list afterwards speaks for the second
    // run alone.
    shown.clear();
    chooseEditToDebug("<none>");
    EXPECT_EQ(run.gEditSet->DebugEdit(), "");
    runOnce(302);
    EXPECT_TRUE(shown.empty()) << "the debugger is off";
}

} // namespace

} // namespace quarnel::editruns::test
