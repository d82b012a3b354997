// The window of Mark All and of the release: what it says, and that it is
// drawn at each new step and a few times a second within one, never at every
// abstract.
#include "ReleaseWindow.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace quarnel::intake::test {
namespace {

using Logic = ReleaseWindowLogic;

TEST(ReleaseWindowLogic, DrawsAtEachStepAndAFewTimesASecondWithinOne)
{
    Logic logic;
    const Logic::Clock::time_point t0{};
    EXPECT_TRUE(logic.report("Marking the abstracts for release", 0, 10000, t0));
    EXPECT_FALSE(logic.report("Marking the abstracts for release", 500, 10000, t0 + std::chrono::milliseconds(40)));
    // What is shown follows every report, drawn or not.
    EXPECT_EQ(logic.countText(), "500 of 10000 abstracts");
    EXPECT_EQ(logic.percent(), 5);
    EXPECT_TRUE(logic.report("Marking the abstracts for release", 1000, 10000, t0 + Logic::kRedrawEvery));
    EXPECT_TRUE(logic.report("Releasing the abstracts", 0, 0, t0 + Logic::kRedrawEvery));
    EXPECT_EQ(logic.countText(), "");
    EXPECT_EQ(logic.percent(), -1) << "a step without a count";
    logic.reset();
    EXPECT_TRUE(logic.report("Releasing the abstracts", 0, 0, t0 + Logic::kRedrawEvery));
}

TEST(ReleaseWindow, ShowsTheStepAndHowFarItIsUntilTheWorkIsOver)
{
    shell::test::ensureApplication();
    ReleaseWindow window;
    EXPECT_EQ(window.window(), nullptr);
    window.step("Writing the release file P0000001.BUN", 2500, 10000);
    QWidget* w = window.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->objectName(), "frmReleaseProgress");
    EXPECT_EQ(w->windowTitle(), "Quarnel Release");
    EXPECT_EQ(w->findChild<QLabel*>("lblStep")->text(), "Writing the release file P0000001.BUN");
    EXPECT_EQ(w->findChild<QLabel*>("lblCount")->text(), "2500 of 10000 abstracts");
    EXPECT_EQ(w->findChild<QProgressBar*>("pnlStatus")->value(), 25);
    window.step("Releasing the abstracts", 0, 0);
    EXPECT_EQ(w->findChild<QProgressBar*>("pnlStatus")->maximum(), 0) << "busy, without a count";
    window.finish();
    EXPECT_EQ(window.window(), nullptr);
}

} // namespace
} // namespace quarnel::intake::test
