/*
 * Checks the arithmetic behind resizing and centring forms, calling the functions directly with
 * plain numbers and opening no window.
 */
#include "WindowUtils.h"

#include <gtest/gtest.h>

namespace quarnel::widgets {
namespace {

TEST(ResizeScale, FollowsTheDesignOf800By479PixelsAt96Dpi)
{
    // Full-screen client area 800 x (479 + menu 20 + tool bar 29 + status bar 26).
    const ResizeScale same = resizeScale(800, 479 + 20 + 29 + 26, 20, 96);
    EXPECT_DOUBLE_EQ(same.x, 1.0);
    EXPECT_DOUBLE_EQ(same.y, 1.0);
    EXPECT_FALSE(same.largeFonts);

    // 1024 / 800 gives 1.28 across while the height still gives 1.0.
    const ResizeScale wide = resizeScale(1024, 479 + 20 + 29 + 26, 20, 96);
    EXPECT_DOUBLE_EQ(wide.x, 1.28);
    EXPECT_DOUBLE_EQ(wide.font, 1.0);   // the smaller of the two

    EXPECT_TRUE(resizeScale(1024, 768, 20, 120).largeFonts);
}

TEST(ResizeScale, ControlsParkedOffTheWindowKeepTheirDistanceFromMinus75000)
{
    EXPECT_DOUBLE_EQ(scaledLeftTwips(-75000, 1.28), -75000);
    // -74000 lies 1000 twips right of -75000, and only those 1000 are scaled.
    EXPECT_DOUBLE_EQ(scaledLeftTwips(-74000, 1.28), -75000 + 1000 * 1.28);
    EXPECT_DOUBLE_EQ(scaledLeftTwips(100, 1.28), 128);
}

TEST(CenterForm, LargerThanTheScreenGivesANegativeTopLeft)
{
    EXPECT_EQ(centeredTopLeft({800, 600}, {400, 200}), QPoint(200, 200));
    // (800 - 1001) / 2 is -100.5, and the half is dropped towards zero.
    EXPECT_EQ(centeredTopLeft({800, 600}, {1001, 700}), QPoint(-100, -50));
}

} // namespace
} // namespace quarnel::widgets
